// The run's context, made once from its checked estimate.
#include "export/RunContext.h"

#include <algorithm>
#include <cstring>

#include "core/Console.h"
#include "core/Paths.h"
#include "core/TextConvert.h"
#include "export/ExportFbx.h"
#include "platform/Folders.h"
#include "platform/TextCodec.h"

namespace VELDRUN {

std::string OutputPath(const WideString& path, const char16_t* suffix) {
  const WideString named = PathRemoveExtension(path) + WideString(suffix);
  return Platform::Utf16ToPath(named.c_str(), named.size());
}

RunOutcome StopAtCeiling(const CpuCeiling& ceiling, const std::string& where) {
  PrintCeilingStop(ceiling, where.c_str());
  return RunOutcome::StoppedAtBound;
}

RunOutcome OutcomeOf(BakeResult bake) {
  return bake == BakeResult::Finished ? RunOutcome::Completed : RunOutcome::StoppedAtBound;
}

RunContext MakeRunContext(const XMLConfig& config, const RunEstimate& estimate, uint64_t availableBytes,
                          const CpuCeiling& ceiling) {
  RunContext run(config, ceiling);
  run.physics = RunPhysicsAllowance(estimate, availableBytes);
  run.motions.reserve(estimate.motions.count);
  for (const MotionEstimate& motion : estimate.motions)
    run.motions.push_back(RunMotion{motion.motion, motion.bake, OutputPath(motion.motion->path, u".anim.bytes")});
  run.outputs.fbx = OutputPath(config.outputPath, u".fbx");
  run.outputs.xml = OutputPath(config.outputPath, u".xml");
  run.outputs.modelBytes = OutputPath(config.outputPath, u".model.bytes");
  run.outputs.extraBytes = OutputPath(config.outputPath, u".extra.bytes");
  return run;
}

bool CheckOutputs(RunContext& run) {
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
  // Each folder is resolved and opened once: every output is then made,
  // written and renamed in the folder opened here.
  std::vector<const std::string*> paths{&run.outputs.fbx, &run.outputs.xml, &run.outputs.modelBytes,
                                        &run.outputs.extraBytes};
  for (const RunMotion& motion : run.motions) paths.push_back(&motion.animBytesPath);
  for (const std::string* path : paths) {
    int cause = 0;
    if (!run.outputs.files.OpenFolderOf(*path, &cause)) {
      PrintOutputFolderRefused(Platform::OutputSet::FolderPathOf(*path), cause);
      return false;
    }
  }
  return true;
}

}  // namespace VELDRUN
