#include "export/ExportFbx.h"

#include "core/Console.h"
#include "core/Paths.h"
#include "core/TextConvert.h"
#include "export/SceneBuilder.h"
#include "fbx/base/FbxPathUtils.h"
#include "fbx/io/FbxIOModule.h"
#include "fbx/io/FbxIOSettings.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSceneModule.h"
#include "platform/TextCodec.h"

namespace VELDRUN {
namespace {

FbxManager* g_fbxManager = nullptr;

}  // namespace

FbxManager* GetFbxManager() { return g_fbxManager; }

void DestroyFbxManager() {
  if (!g_fbxManager) return;
  // The option tree is an object of the manager and dies with it.
  g_fbxManager->Destroy();
  g_fbxManager = nullptr;
}

bool CreateFbxManager() {
  // The old manager goes first: two managers never live side by side.
  DestroyFbxManager();

  // The scene, animation and IO layers register their classes through these.
  if (!FbxManager::AddModule(&FbxSceneModule()) || !FbxManager::AddModule(&FbxIOModule())) return false;
  g_fbxManager = FbxManager::Create();
  if (!g_fbxManager) return false;

  FbxIOSettings* settings = FbxIOSettings::Create(g_fbxManager, "IOSRoot");
  g_fbxManager->SetIOSettings(settings);

  // Plug-ins come only from the executable's own folder; none is normal.
  const FbxString folder = FbxGetApplicationFolder();
  if (!folder.IsEmpty()) g_fbxManager->LoadPluginFolder(folder.Buffer(), "so");

  int major = 0, minor = 0, revision = 0;
  FbxManager::GetFileFormatVersion(major, minor, revision);
  ConsolePrint("FBX version number for this version of the FBX core is %d.%d.%d\n", major, minor, revision);
  return true;
}

WideString MakeFbxOutputPath(const WideString& outputPath) {
  WideString path = PathRemoveExtension(outputPath);
  path.Append(u".fbx");
  return path;
}

ExportStatus ExportFBX(const SharedHandle<PMXModel>& model, const AlignedArray<SharedHandle<VMDMotion>>& motions,
                       const XMLConfig& config, const RunBudget& budget) {
  FbxManager* manager = g_fbxManager;
  if (!manager || !model) return ExportStatus::WriteFailed;
  FbxScene* scene = FbxScene::Create(manager, "");
  if (!scene) return ExportStatus::WriteFailed;
  if (SceneBuilder::CreateScene(model, manager, scene, motions, config, budget) == SceneStatus::StoppedAtBound)
    return ExportStatus::StoppedAtBound;

  // The name's bytes as the file system takes them: a name that is not
  // UTF-8 keeps its own bytes.
  const WideString path = MakeFbxOutputPath(config.outputPath);
  const std::string name = Platform::Utf16ToPath(path.c_str(), path.size());
  return SaveSceneWithFallback(NarrowString(name.c_str()), scene) ? ExportStatus::Written : ExportStatus::WriteFailed;
}

}  // namespace VELDRUN
