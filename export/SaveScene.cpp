// Saving the finished scene: one export through the exporter, and the four
// phases of directory and file name that are tried before giving up. The
// user's existing file is only ever replaced by a complete new one.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/Console.h"
#include "core/Paths.h"
#include "export/ExportFbx.h"
#include "fbx/io/FbxExporter.h"
#include "fbx/io/FbxIOPluginRegistry.h"
#include "fbx/io/FbxIOSettings.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxScene.h"
#include "platform/AtomicFile.h"
#include "platform/Files.h"
#include "platform/TextCodec.h"

namespace VELDRUN {
namespace {

std::string OsPath(const WideString& path) { return Platform::Utf16ToPath(path.c_str(), path.size()); }
WideString WidePath(const std::string& path) { return WideString(Platform::PathToUtf16(path.data(), path.size())); }

bool IsFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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

// One export; on failure *error gets the exporter's status text.
bool ExportScene(FbxScene* scene, const char* utf8Name, FbxString* error) {
  FbxManager* manager = GetFbxManager();
  if (!manager || !scene || !utf8Name) return false;
  FbxExporter* exporter = FbxExporter::Create(manager, "");
  if (!exporter) return false;
  int format = -1;
  if (FbxIOPluginRegistry* registry = manager->GetIOPluginRegistry()) format = ChooseWriterFormat(*registry);
  FbxIOSettings* settings = manager->GetIOSettings();
  if (settings) {
    settings->SetBoolOption("Export|AdvOptGrp|Fbx|Material", true);
    settings->SetBoolOption("Export|AdvOptGrp|Fbx|Texture", true);
    settings->SetBoolOption("Export|AdvOptGrp|Fbx|EMBEDDED", false);
    settings->SetBoolOption("Export|AdvOptGrp|Fbx|Shape", true);
    settings->SetBoolOption("Export|AdvOptGrp|Fbx|Gobo", true);
    settings->SetBoolOption("Export|AdvOptGrp|Fbx|Animation", true);
    settings->SetBoolOption("Export|AdvOptGrp|Fbx|Global_Settings", true);
  }
  if (!exporter->Initialize(utf8Name, format, settings)) {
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

// A new empty file "VNQ......tmp" in the folder, reserved so that no other
// file of that name is touched; empty text when it cannot be made.
std::string ReserveTemporaryName(const std::string& folder) {
  std::string name = folder.empty() ? std::string(".") : folder;
  if (name.back() != '/') name += '/';
  name += "VNQXXXXXX.tmp";
  const int fd = ::mkstemps(name.data(), 4);
  if (fd < 0) return std::string();
  ::close(fd);
  return name;
}

// A phase that writes the file under T and moves it onto the final path.
// The file is moved only when its export succeeded; T is gone afterwards.
bool SaveAndMove(FbxScene* scene, const WideString& finalPath, const std::string& temporary) {
  if (temporary.empty()) return false;
  const bool result = ExportScene(scene, temporary.c_str(), nullptr);
  if (result && MoveOrCopyFile(finalPath, WidePath(temporary))) return true;
  ::unlink(temporary.c_str());
  return false;
}

// Copies the file through a temporary file beside the target, which is
// renamed over it once every byte is written and closed.
bool CopyOver(const std::string& from, const WideString& to) {
  std::FILE* in = std::fopen(from.c_str(), "rb");
  if (!in) return false;
  Platform::AtomicFile out;
  bool ok = out.Open(std::u16string(to.c_str(), to.size()));
  char buffer[1 << 16];
  while (ok) {
    const size_t n = std::fread(buffer, 1, sizeof buffer, in);
    if (n > 0) ok = out.Write(buffer, n);
    if (n < sizeof buffer) {
      ok = ok && !std::ferror(in);
      break;
    }
  }
  std::fclose(in);
  if (!ok) {
    out.Discard();
    return false;
  }
  return out.Commit();
}

}  // namespace

bool SaveScene(FbxScene* scene, const char* utf8Name) { return ExportScene(scene, utf8Name, nullptr); }

bool MoveOrCopyFile(const WideString& finalPath, const WideString& temporaryPath) {
  const std::string temporary = OsPath(temporaryPath);
  const std::string target = OsPath(finalPath);
  if (!IsFile(temporary)) return false;
  // rename replaces the target in one step; the old file stays until then.
  if (std::rename(temporary.c_str(), target.c_str()) == 0) return true;
  if (errno != EXDEV) {
    ::unlink(temporary.c_str());
    return false;
  }
  const bool copied = CopyOver(temporary, finalPath);
  ::unlink(temporary.c_str());
  return copied;
}

bool SaveSceneWithFallback(const NarrowString& utf8Name, FbxScene* scene) {
  const std::string name(utf8Name.c_str(), utf8Name.size());
  const WideString finalPath = WidePath(name);
  const std::string target = OsPath(finalPath);

  // An older file at the target stays until a new one replaces it, so
  // success is the export's own answer: the field layer renames only a
  // complete file onto the target.
  FbxString error;
  if (ExportScene(scene, name.c_str(), &error) && IsFile(target)) return true;

  ConsolePrint("[Warning] Saving phase 2.( Create to Temporary Directory & Final Name )");
  {
    // A private folder in the temporary directory, so that no file there
    // that happens to carry the final name is replaced.
    std::string folder = OsPath(PathJoin(GetTempDirectory(), WideString(u"VNQXXXXXX")));
    if (::mkdtemp(folder.data())) {
      const std::string temporary = OsPath(PathJoin(WidePath(folder), PathFileName(finalPath)));
      const bool saved = SaveAndMove(scene, finalPath, temporary);
      ::rmdir(folder.c_str());
      if (saved) return true;
    }
  }

  ConsolePrint("[Warning] Saving phase 3.( Create to Final Directory & Temporary Name )");
  if (SaveAndMove(scene, finalPath, ReserveTemporaryName(OsPath(PathDirectory(finalPath))))) return true;

  ConsolePrint("[Warning] Saving phase 4.( Create to Temporary Directory & Temporary Name )");
  if (SaveAndMove(scene, finalPath, ReserveTemporaryName(OsPath(GetTempDirectory())))) return true;

  ConsolePrintW(u"[Error] FileName is invalid.(Contains not supported string.) %s", finalPath.c_str());
  if (!error.IsEmpty()) ConsolePrint("[Error] %s", error.Buffer());
  return false;
}

}  // namespace VELDRUN
