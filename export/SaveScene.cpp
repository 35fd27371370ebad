// Saving the finished scene: one export through the exporter, and the four
// phases of directory and file name that are tried before giving up, unless
// the output folder itself went. The user's existing file is only ever
// replaced by a complete new one.
#include <string>

#include "core/Console.h"
#include "core/CpuCeiling.h"
#include "export/ExportFbx.h"
#include "export/RunContext.h"
#include "fbx/io/FbxExporter.h"
#include "fbx/io/FbxIOPluginRegistry.h"
#include "fbx/io/FbxIOSettings.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxScene.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Temporaries.h"
#include "platform/TextCodec.h"

namespace VELDRUN {
namespace {

std::string TempFolder() {
  const std::u16string folder = Platform::TempDirectory();
  return Platform::Utf16ToPath(folder.data(), folder.size());
}

// The writer format of the save: the first FBX writer described as "ascii",
// else the registry's native one.
int ChooseWriterFormat(FbxIOPluginRegistry& registry) {
  const int count = registry.GetWriterFormatCount();
  for (int i = 0; i < count; ++i) {
    if (!registry.IsFbxWriterFormat(i)) continue;
    const FbxString description(registry.GetWriterFormatDescription(i));
    if (description.Find("ascii", 0) >= 0) return i;
  }
  return registry.GetDefaultWriterFormat();
}

// Cancels the export once the run's CPU ceiling (userData) is passed.
bool WithinCeiling(void* ceiling, float, const char*) { return !static_cast<const CpuCeiling*>(ceiling)->Passed(); }

// One export to the path (the system's bytes), cancelled past the ceiling
// (when given); on failure *error gets the exporter's status text.
bool ExportScene(FbxManager& manager, FbxScene* scene, const char* nativePath, FbxString* error,
                 const CpuCeiling* ceiling) {
  if (!scene || !nativePath) return false;
  FbxExporter* exporter = FbxExporter::Create(&manager, "");
  if (!exporter) return false;
  int format = -1;
  if (FbxIOPluginRegistry* registry = manager.GetIOPluginRegistry()) format = ChooseWriterFormat(*registry);
  FbxIOSettings* settings = manager.GetIOSettings();
  if (settings) {
    settings->SetBoolOption("Export|AdvOptGrp|Fbx|Material", true);
    settings->SetBoolOption("Export|AdvOptGrp|Fbx|Texture", true);
    settings->SetBoolOption("Export|AdvOptGrp|Fbx|EMBEDDED", false);
    settings->SetBoolOption("Export|AdvOptGrp|Fbx|Shape", true);
    settings->SetBoolOption("Export|AdvOptGrp|Fbx|Gobo", true);
    settings->SetBoolOption("Export|AdvOptGrp|Fbx|Animation", true);
    settings->SetBoolOption("Export|AdvOptGrp|Fbx|Global_Settings", true);
  }
  if (ceiling) exporter->SetProgressCallback(WithinCeiling, const_cast<CpuCeiling*>(ceiling));
  if (!exporter->Initialize(nativePath, format, settings)) {
    ConsolePrint("Call to KFbxExporter::Initialize() failed.");
    exporter->Destroy();
    return false;
  }
  // The file is closed, and renamed onto its name, only when the exporter
  // lets its writer go at the end of the export; a failure there shows in
  // the status it shares with the writer.
  const bool result = exporter->Export(scene, false) && exporter->GetStatus().GetCode() == 0;
  if (!result && error) *error = exporter->GetStatus().GetMessage();
  exporter->Destroy();
  return result;
}

// A phase that writes the file under T and moves it onto the final path.
// The file is moved only when its export succeeded; T is gone afterwards
// (and goes too when the process is ended by a signal meanwhile).
bool SaveAndMove(FbxManager& manager, FbxScene* scene, const std::string& finalPath,
                 Platform::TemporaryPath& temporary, const CpuCeiling* ceiling) {
  if (temporary.Empty()) return false;
  const bool result = ExportScene(manager, scene, temporary.Path().c_str(), nullptr, ceiling);
  if (result && MoveOrCopyFile(finalPath, temporary.Path())) {
    temporary.Release();
    return true;
  }
  temporary.Remove();
  return false;
}

}  // namespace

bool MoveOrCopyFile(const std::string& finalPath, const std::string& temporaryPath) {
  return Platform::MoveFileOver(temporaryPath, finalPath);
}

bool SaveSceneWithFallback(FbxManager& manager, const std::string& target, FbxScene* scene,
                           const CpuCeiling& runCeiling) {
  const CpuCeiling* ceiling = &runCeiling;
  // An older file at the target stays until a new one replaces it, so
  // success is the export's own answer: the field layer renames only a
  // complete file onto the target.
  FbxString error;
  if (ExportScene(manager, scene, target.c_str(), &error, ceiling) && Platform::IsRegularFileNative(target))
    return true;
  // An export cancelled at the ceiling is not tried again elsewhere.
  auto stopped = [ceiling] { return ceiling && ceiling->Stopped(); };
  if (stopped()) return false;

  // The phases below try other names and places for a name the writer could
  // not create, and each ends in the target's folder: when that folder can
  // no longer take files (gone, replaced by a file, made read-only since the
  // run checked it), none of them can give the file, so that is said once.
  if (!CheckOutputFolder(Platform::FolderOfNative(target))) return false;

  ConsolePrint("[Warning] Saving phase 2.( Create to Temporary Directory & Final Name )");
  {
    // A private folder in the temporary directory, so that no file there
    // that happens to carry the final name is replaced.
    Platform::TemporaryPath folder;
    if (folder.CreateFolder(TempFolder(), "VNQ")) {
      Platform::TemporaryPath temporary;
      temporary.Adopt(Platform::JoinNative(folder.Path(), Platform::FileNameOfNative(target)), false);
      if (SaveAndMove(manager, scene, target, temporary, ceiling)) return true;
    }
  }
  if (stopped()) return false;

  ConsolePrint("[Warning] Saving phase 3.( Create to Final Directory & Temporary Name )");
  {
    // A new empty file "VNQ......tmp" reserves the name, so that no other
    // file of that name is touched.
    Platform::TemporaryPath temporary;
    temporary.CreateFile(Platform::FolderOfNative(target), "VNQ", ".tmp");
    if (SaveAndMove(manager, scene, target, temporary, ceiling)) return true;
  }
  if (stopped()) return false;

  ConsolePrint("[Warning] Saving phase 4.( Create to Temporary Directory & Temporary Name )");
  {
    Platform::TemporaryPath temporary;
    temporary.CreateFile(TempFolder(), "VNQ", ".tmp");
    if (SaveAndMove(manager, scene, target, temporary, ceiling)) return true;
  }
  if (stopped()) return false;

  ConsolePrintW(u"[Error] FileName is invalid.(Contains not supported string.) %s",
                Platform::PathToUtf16(target.data(), target.size()).c_str());
  if (!error.IsEmpty()) ConsolePrint("[Error] %s", error.Buffer());
  return false;
}

}  // namespace VELDRUN
