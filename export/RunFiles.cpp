// The run's files besides its outputs, each once.
#include "export/RunFiles.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/WideString.h"
#include "mmd/model/PMXTexture.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Library.h"
#include "platform/TextCodec.h"

namespace VELDRUN {
namespace run_files {

// Paths looked at between two reads of the ceiling.
constexpr size_t kPathsBetweenCeilingReads = 256;

// Adds the path to `list` when it leads to a file whose identity, or that
// of the entry at the path, is new; nothing when no file is there (a
// folder is none: a name in a model never keeps a whole folder).
void AddPath(const std::string& path, std::vector<std::string>& list, Platform::FileIdentities& identities) {
  struct stat file, entry;
  if (!Platform::StatNative(path, file) || S_ISDIR(file.st_mode) || !Platform::StatNoFollow(path, entry)) return;
  const bool newFile = identities.insert(Platform::IdentityOf(file)).second;
  const bool newEntry = identities.insert(Platform::IdentityOf(entry)).second;
  if (newFile || newEntry) list.push_back(path);
}

}  // namespace run_files

bool GatherRunFiles(const PMXModel& model, const std::vector<std::string>& inputs, const CpuCeiling& ceiling,
                    RunFiles& files) {
  for (const std::string& input : inputs) run_files::AddPath(input, files.read, files.identities);
  CeilingMeter meter(ceiling, run_files::kPathsBetweenCeilingReads, CeilingMeter::FirstRead::AfterAStrideUnstopped);
  auto name = [&](const SharedHandle<PMXTexture>& texture) {
    if (!texture) return true;
    if (meter.Passed()) return false;
    const WideString path = texture->FilePath();
    run_files::AddPath(Platform::Utf16ToPath(path.c_str(), path.size()), files.named, files.identities);
    if (!texture->fileRead.empty()) run_files::AddPath(texture->fileRead, files.named, files.identities);
    return true;
  };
  for (const SharedHandle<PMXTexture>& texture : model.textures)
    if (!name(texture)) return false;
  for (const SharedHandle<PMXTexture>& texture : model.toonTextures)
    if (!name(texture)) return false;
  const std::u16string program = Platform::ExecutablePath();
  run_files::AddPath(Platform::Utf16ToPath(program.data(), program.size()), files.executed, files.identities);
  return true;
}

void AddLoadedCode(RunFiles& files) {
  for (const Platform::FileIdentity& code : Platform::LoadedCodeFiles()) files.identities.insert(code);
}

}  // namespace VELDRUN
