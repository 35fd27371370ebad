// The run's context, made once from its checked estimate.
#include "mmd/bake/RunContext.h"

#include <algorithm>
#include <cstring>

#include "core/Console.h"
#include "core/Paths.h"
#include "core/SaturatingMath.h"
#include "mmd/bake/PhysicsBudget.h"
#include "core/TextConvert.h"
#include "platform/Folders.h"
#include "platform/TextCodec.h"

namespace VELDRUN {

// Drops the extension from path, appends suffix and converts the UTF-16 result to a native path;
// for example, dance.vmd with u".anim.bytes" becomes dance.anim.bytes in the same folder.
std::string OutputPath(const WideString& path, const char16_t* suffix) {
  const WideString named = PathRemoveExtension(path) + WideString(suffix);
  return Platform::Utf16ToPath(named.c_str(), named.size());
}

// Pairs each non-null motion, in order, with the next budget in estimate.bakes, so the estimate
// must list its bakes in that same order; once the budgets run out, the remaining motions are left
// out of the run. The physics byte limit is what the recordings leave of availableBytes.
RunContext MakeRunContext(const XMLConfig& config, const AlignedArray<SharedHandle<VMDMotion>>& motions,
                          const RunEstimate& estimate, uint64_t availableBytes) {
  RunContext run{config, {}, {}, CpuCeiling(kRunCpuCeilingNs), {}};
  // The estimates skip missing motions, as the run does.
  uint32_t next = 0;
  uint64_t recordings = 0;
  for (const SharedHandle<VMDMotion>& motion : motions) {
    if (!motion || next >= estimate.bakes.count) continue;
    const BakeBudget& bake = estimate.bakes[next++];
    run.motions.push_back(RunMotion{motion, bake, OutputPath(motion->path, u".anim.bytes")});
    recordings = SaturatingAdd(recordings, bake.bytes);
  }
  run.physics.workLimit = kPhysicsWorkPerRunLimit;
  // The driver's rebuild, as the check counts it.
  run.physics.workDone = uint64_t{estimate.physics.step.bodies} * estimate.physics.step.bodies;
  // For example, 1000 bytes available and 300 recorded leave 700; recordings of 1000 or more leave
  // 0 rather than wrapping.
  run.physics.bytesLimit = availableBytes > recordings ? availableBytes - recordings : 0;
  // Decided once for all the bakes, whatever their order.
  run.physics.countSteps = estimate.physics.everyPairTotal > kPhysicsWorkPerRunLimit ||
                           estimate.physics.everyPairBytes > run.physics.bytesLimit;
  // The four model outputs share the base of config.outputPath, so the folder checked for the FBX
  // stands for all four.
  run.outputs.fbx = OutputPath(config.outputPath, u".fbx");
  run.outputs.xml = OutputPath(config.outputPath, u".xml");
  run.outputs.modelBytes = OutputPath(config.outputPath, u".model.bytes");
  run.outputs.extraBytes = OutputPath(config.outputPath, u".extra.bytes");
  return run;
}

bool CheckOutputFolders(const RunContext& run) {
  // Every output is named <base><suffix>: a path whose file name is a
  // folder's, or only an extension, would write hidden files named after
  // nothing.
  const WideString fileName = PathFileName(run.config.outputPath);
  const bool namesAFolder = fileName.empty() || fileName == u"." || fileName == u"..";
  if (namesAFolder || PathRemoveExtension(fileName).empty()) {
    ConsolePrintW(namesAFolder ? u"[Error] The output path %s names a folder, not a file."
                               : u"[Error] The output path %s has no name before its extension.",
                  run.config.outputPath.c_str());
    return false;
  }
  // The FBX's folder comes first, then each motion's, so failures are reported in that order; the
  // loop below checks each distinct folder once and stops at the first that fails.
  std::vector<std::string> folders{Platform::FolderOfNative(run.outputs.fbx)};
  for (const RunMotion& motion : run.motions) folders.push_back(Platform::FolderOfNative(motion.animBytesPath));
  for (size_t i = 0; i < folders.size(); ++i) {
    const std::string& folder = folders[i];
    if (std::find(folders.begin(), folders.begin() + static_cast<std::ptrdiff_t>(i), folder) !=
        folders.begin() + static_cast<std::ptrdiff_t>(i))
      continue;
    if (!CheckOutputFolder(folder)) return false;
  }
  return true;
}

// On failure, cause carries the platform's error number, which becomes the strerror text, and the
// folder is turned back to UTF-16 to be printed.
bool CheckOutputFolder(const std::string& folder) {
  int cause = 0;
  if (Platform::CanCreateFilesIn(folder, &cause)) return true;
  const WideString shown(Platform::PathToUtf16(folder.data(), folder.size()));
  const WideString reason = Utf8ToWideString(NarrowString(std::strerror(cause)));
  ConsolePrintW(u"[Error] Can't write in the output folder %s: %s", shown.c_str(), reason.c_str());
  return false;
}

}  // namespace VELDRUN
