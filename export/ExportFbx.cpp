#include "export/ExportFbx.h"

#include <string>

#include "core/Console.h"
#include "core/CpuCeiling.h"
#include "export/SceneBuilder.h"
#include "fbx/base/FbxPathUtils.h"
#include "fbx/io/FbxIOModule.h"
#include "fbx/io/FbxIOSettings.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSceneModule.h"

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

  // Without its option tree the manager's exports would run on settings
  // nobody chose: such a manager counts as not made.
  FbxIOSettings* settings = FbxIOSettings::Create(g_fbxManager, "IOSRoot");
  if (!settings || !g_fbxManager->SetIOSettings(settings)) {
    DestroyFbxManager();
    return false;
  }

  // Plug-ins come only from the executable's own folder; none is normal.
  const FbxString folder = FbxGetApplicationFolder();
  if (!folder.IsEmpty()) g_fbxManager->LoadPluginFolder(folder.Buffer(), "so");

  int major = 0, minor = 0, revision = 0;
  FbxManager::GetFileFormatVersion(major, minor, revision);
  ConsolePrint("FBX version number for this version of the FBX core is %d.%d.%d\n", major, minor, revision);
  return true;
}

RunOutcome ExportFBX(const SharedHandle<PMXModel>& model, RunContext& run) {
  FbxManager* manager = g_fbxManager;
  if (!manager || !model) return RunOutcome::WriteFailed;
  // A scene that cannot be made is answered by the construction.
  FbxScene* scene = FbxScene::Create(manager, "");
  const RunOutcome built = SceneBuilder::CreateScene(model, manager, scene, run);
  if (built != RunOutcome::Completed) return built;
  // The file is begun only within the ceiling, and its writing stops at it;
  // it is held with the side files, and all are committed together at the
  // end, so a run stopped at its ceiling leaves every old output as it was.
  const std::string& fbx = run.outputs.fbx;
  if (run.ceiling.Passed()) return StopAtCeiling(run.ceiling, CeilingStopPlace("FBX", fbx, "before its writing"));
  if (SaveSceneWithFallback(*manager, run.outputs.fbx, scene, run.ceiling, run.outputs.files))
    return RunOutcome::Completed;
  if (!run.ceiling.Stopped()) return RunOutcome::WriteFailed;
  return StopAtCeiling(run.ceiling, CeilingStopPlace("FBX", fbx, "in its writing"));
}

}  // namespace VELDRUN
