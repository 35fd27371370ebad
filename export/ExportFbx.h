#pragma once
// The two entries of the FBX export that the conversion driver calls, the
// process-wide manager they share and the save with its fallback phases.
#include <cstdint>
#include <string>

#include "core/AlignedArray.h"
#include "core/CpuCeiling.h"
#include "core/WideString.h"
#include "core/XMLConfig.h"
#include "export/RunContext.h"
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
// False, with no manager left, when the manager or its option tree cannot
// be made.
bool CreateFbxManager();
// Destroys the manager (and every FBX object) when there is one.
void DestroyFbxManager();

// Builds the scene, the run's motions baked within its physics meter (see
// SceneBuilder::CreateScene), and saves it as the run's FBX output, held in
// run.outputs.files with the others until the run commits them, within the
// run's CPU ceiling. Completed when the file was written; WriteFailed
// without a manager or model, or when the save failed in every phase;
// StoppedAtBound, with nothing written, when a bake stopped at a bound of
// the run or the run passed its ceiling before the file was complete;
// SceneNotMade, with nothing written, when the scene or an animation stack
// or layer of it could not be made.
RunOutcome ExportFBX(const SharedHandle<PMXModel>& model, RunContext& run);

// --- save (SaveScene*.cpp) ---
// Moves the file at temporaryPath onto finalPath (both the system's bytes);
// false when there is no such file or the target was not replaced.
bool MoveOrCopyFile(const std::string& finalPath, const std::string& temporaryPath);
// Saves the scene as the output at target (the system's bytes) through the
// manager's exporter, with the fallback phases when the first export does
// not give the file; the file is held complete in `outputs`, whose commit
// puts it at the target, and false when no phase gives it. When the
// target's folder (opened once in `outputs`, by the run's check or else
// here) cannot take files, false with one line naming the folder and why,
// and no phase is tried; so too, with one line naming the file and the
// cause, when the first export failed for a cause no other name or place
// mends (no space or quota left, a file-size, descriptor or memory limit, a
// device error). An export is cancelled once the run's `ceiling` is passed,
// and no phase after it is tried: false, nothing held, no temporary left.
bool SaveSceneWithFallback(FbxManager& manager, const std::string& target, FbxScene* scene,
                           const CpuCeiling& ceiling, Platform::OutputSet& outputs);

}  // namespace VELDRUN
