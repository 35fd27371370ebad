// Saving the finished scene: one export through the exporter, and the four
// phases of directory and file name that are tried before giving up, unless
// the output folder itself went or the first export failed for a cause no
// other name or place mends. The file is held complete among the run's
// outputs, which replace the user's existing files only together; the FBX
// library writes it on a stream and knows nothing of them.
#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include "core/Console.h"
#include "core/OutputMessages.h"
#include "core/CpuCeiling.h"
#include "export/ExportFbx.h"
#include "export/OutputFileStream.h"
#include "fbx/io/FbxExporter.h"
#include "fbx/io/FbxIOPluginRegistry.h"
#include "fbx/io/FbxIOSettings.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxScene.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/OutputSet.h"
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

// Cancels the export once the run's CPU ceiling is passed: the progress
// callback's data.
struct CeilingWatch {
  const CpuCeiling& ceiling;
  static bool Within(void* watch, float, const char*) {
    return !static_cast<const CeilingWatch*>(watch)->ceiling.Passed();
  }
};

// One export named nativePath (the system's bytes), cancelled past the
// ceiling: written on `stream` when given, else at that path; on failure
// *error gets the exporter's status text.
bool ExportScene(FbxManager& manager, FbxScene* scene, const char* nativePath, FbxStream* stream, FbxString* error,
                 const CpuCeiling& ceiling) {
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
  CeilingWatch watch{ceiling};
  exporter->SetProgressCallback(&CeilingWatch::Within, &watch);
  // On a stream the exporter keeps the name it was given first: the
  // document's URLs carry it as they do for a file written at its name.
  bool initialized = exporter->Initialize(nativePath, format, settings);
  if (initialized && stream) initialized = exporter->InitializeOnStream(stream, nullptr, format, settings);
  if (!initialized) {
    ConsolePrint("Call to KFbxExporter::Initialize() failed.");
    exporter->Destroy();
    return false;
  }
  // The exporter closes the file before it answers: a failing flush or
  // close shows in its status.
  const bool result = exporter->Export(scene, false) && exporter->GetStatus().GetCode() == 0;
  if (!result && error) *error = exporter->GetStatus().GetMessage();
  exporter->Destroy();
  return result;
}

void SetCreateError(FbxString* error, const std::string& target, int cause) {
  if (!error) return;
  const std::string text = "Unable to create file " + target + ": " + std::strerror(cause != 0 ? cause : EIO);
  *error = text.c_str();
}

// One export as the output at target (the system's bytes) of `outputs`:
// written on the library's stream over the output's temporary, and held in
// the set only when the export succeeded; a failed or cancelled export
// leaves nothing held and no temporary. On failure *error gets why, and
// *cause the errno of the file's creation, a write, a seek or the close
// (0 when the export failed otherwise).
bool ExportAsOutput(FbxManager& manager, FbxScene* scene, const std::string& target, FbxString* error, int* cause,
                    const CpuCeiling& ceiling, Platform::OutputSet& outputs) {
  int failure = 0;
  std::unique_ptr<Platform::AtomicFile> file = outputs.Create(target, &failure);
  if (file) {
    OutputFileStream stream(std::move(file));
    if (!ExportScene(manager, scene, target.c_str(), &stream, error, ceiling)) {
      if (cause) *cause = stream.ErrorNumber();
      return false;
    }
    if (outputs.Hold(target, stream.TakeWrittenFile(), &failure)) return true;
  }
  SetCreateError(error, target, failure);
  if (cause) *cause = failure;
  return false;
}

// A cause of a failed export that no other name or place mends: the file
// was made, or could not be, for want of room, of a limit of the process or
// of a working device. Every phase writes under the same limits and puts
// its file in the same folder, so each would fail the same way and only
// bury the cause under the phases' lines.
bool NoPhaseMends(int cause) {
  switch (cause) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO:
    case EMFILE:
    case ENFILE:
    case ENOMEM:
      return true;
    default:
      return false;
  }
}

// A phase that writes the file under T, a path outside the output's folder,
// and takes it into the run's outputs as the final file. The file is taken
// only when its export succeeded; T is gone afterwards (and goes too when
// the process is ended by a signal meanwhile).
bool SaveAndAdopt(FbxManager& manager, FbxScene* scene, const std::string& finalPath,
                  Platform::TemporaryPath& temporary, const CpuCeiling& ceiling, Platform::OutputSet& outputs) {
  if (temporary.Empty()) return false;
  const bool result = ExportScene(manager, scene, temporary.Path().c_str(), nullptr, nullptr, ceiling);
  if (result && outputs.Adopt(temporary.Path(), finalPath)) {
    temporary.Release();
    return true;
  }
  temporary.Remove();
  return false;
}

// A name in the output's folder that no file is made under: the writer's
// name for the file of the third phase.
std::string PhaseThreeName(const std::string& target) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device device;
  std::string name = "VNQ";
  for (int i = 0; i < 6; ++i) name += kLetters[device() % (sizeof kLetters - 1)];
  return Platform::JoinNative(Platform::OutputSet::FolderPathOf(target), name + ".tmp");
}

}  // namespace

bool MoveOrCopyFile(const std::string& finalPath, const std::string& temporaryPath) {
  return Platform::MoveFileOver(temporaryPath, finalPath);
}

bool SaveSceneWithFallback(FbxManager& manager, const std::string& target, FbxScene* scene,
                           const CpuCeiling& ceiling, Platform::OutputSet& outputs) {
  // Every phase ends in the target's folder, opened once (by the run's
  // check, else here): when it cannot take files, none of them can give the
  // file, so that is said once and no phase is tried.
  int cause = 0;
  if (!outputs.OpenFolderOf(target, &cause)) {
    PrintOutputFolderRefused(Platform::OutputSet::FolderPathOf(target), cause);
    return false;
  }
  // An older file at the target stays until the run commits its outputs,
  // so success is the export's own answer: only a complete file is held.
  FbxString error;
  int failure = 0;
  if (ExportAsOutput(manager, scene, target, &error, &failure, ceiling, outputs)) return true;
  // An export cancelled at the ceiling is not tried again elsewhere.
  if (ceiling.Stopped()) return false;

  // The phases below try other names and places for a name the writer could
  // not create; when the folder itself can no longer take files (removed,
  // replaced, made read-only since it was opened), or the file failed for a
  // cause no name or place mends (a full disk, a file-size limit), that is
  // said instead, in one line.
  if (!outputs.CanStillCreateFor(target, &cause)) {
    PrintOutputFolderRefused(Platform::OutputSet::FolderPathOf(target), cause);
    return false;
  }
  if (NoPhaseMends(failure)) {
    PrintCantWrite(target, failure);
    return false;
  }

  ConsolePrint("[Warning] Saving phase 2.( Create to Temporary Directory & Final Name )");
  {
    // A private folder in the temporary directory, so that no file there
    // that happens to carry the final name is replaced.
    Platform::TemporaryPath folder;
    if (folder.CreateFolder(TempFolder(), "VNQ")) {
      Platform::TemporaryPath temporary;
      temporary.Adopt(Platform::JoinNative(folder.Path(), Platform::FileNameOfNative(target)), false);
      if (SaveAndAdopt(manager, scene, target, temporary, ceiling, outputs)) return true;
    }
  }
  if (ceiling.Stopped()) return false;

  ConsolePrint("[Warning] Saving phase 3.( Create to Final Directory & Temporary Name )");
  {
    // Written in the output's folder as the run's other outputs are, under
    // the writer's "VNQ......tmp" name, then held for the final name.
    const std::string named = PhaseThreeName(target);
    if (ExportAsOutput(manager, scene, named, nullptr, nullptr, ceiling, outputs) && outputs.Rename(named, target))
      return true;
    outputs.Discard(named);
  }
  if (ceiling.Stopped()) return false;

  ConsolePrint("[Warning] Saving phase 4.( Create to Temporary Directory & Temporary Name )");
  {
    Platform::TemporaryPath temporary;
    temporary.CreateFile(TempFolder(), "VNQ", ".tmp");
    if (SaveAndAdopt(manager, scene, target, temporary, ceiling, outputs)) return true;
  }
  if (ceiling.Stopped()) return false;

  ConsolePrintW(u"[Error] FileName is invalid.(Contains not supported string.) %s",
                Platform::PathToUtf16(target.data(), target.size()).c_str());
  if (!error.IsEmpty()) ConsolePrint("[Error] %s", error.Buffer());
  return false;
}

}  // namespace VELDRUN
