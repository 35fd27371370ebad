#pragma once
// The two entries of the FBX export that the conversion driver calls, the
// process-wide manager they share and the save with its fallback phases.
#include <cstdint>

#include "core/AlignedArray.h"
#include "core/WideString.h"
#include "core/XMLConfig.h"
#include "mmd/bake/RunBudget.h"
#include "mmd/model/PMXModel.h"
#include "mmd/motion/VMDMotion.h"

class FbxManager;
class FbxIOSettings;
class FbxScene;

namespace VELDRUN {

// The one FBX manager of the process; null until CreateFbxManager.
FbxManager* GetFbxManager();

// Replaces any earlier manager by a new one with its option tree "IOSRoot"
// and the plug-ins of the executable's folder, and prints the FBX version.
bool CreateFbxManager();
// Destroys the manager (and every FBX object) when there is one.
void DestroyFbxManager();

enum class ExportStatus : uint8_t {
  Written,
  WriteFailed,     // no manager, no scene, or the save failed in every phase
  StoppedAtBound,  // a motion's bake stopped at its physics bounds: nothing written
};

// Builds the scene, the motions baked within `budget` (see
// SceneBuilder::CreateScene), and saves it as the output path with ".fbx".
ExportStatus ExportFBX(const SharedHandle<PMXModel>& model, const AlignedArray<SharedHandle<VMDMotion>>& motions,
                       const XMLConfig& config, const RunBudget& budget = RunBudget());

// The output path with the extension of its file name replaced by ".fbx".
WideString MakeFbxOutputPath(const WideString& outputPath);

// --- save (SaveScene*.cpp) ---
bool MoveOrCopyFile(const WideString& finalPath, const WideString& temporaryPath);
bool SaveSceneWithFallback(const NarrowString& utf8Name, FbxScene* scene);

}  // namespace VELDRUN
