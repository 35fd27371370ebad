// The run's context, made once from its checked estimate.
#include "export/RunContext.h"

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

namespace {

// The path as the console shows a path.
WideString Shown(const std::string& path) { return WideString(Platform::PathToUtf16(path.data(), path.size())); }

// Every output is named <base><suffix>: a base that is empty, "." or ".."
// would write hidden files named after nothing.
bool HasBaseName(const std::string& path, const char* suffix) {
  const std::string name = Platform::FileNameOfNative(path);
  const size_t length = std::strlen(suffix);
  const std::string base = name.size() >= length ? name.substr(0, name.size() - length) : std::string();
  if (!base.empty() && base != "." && base != "..") return true;
  ConsolePrintW(u"[Error] The output path %s has no name before its extension.", Shown(path).c_str());
  return false;
}

}  // namespace

bool CheckOutputs(RunContext& run, const std::vector<std::string>& inputs) {
  const WideString fileName = PathFileName(run.config.outputPath);
  if (fileName.empty() || fileName == u"." || fileName == u"..") {
    ConsolePrintW(u"[Error] The output path %s names a folder, not a file.", run.config.outputPath.c_str());
    return false;
  }
  RunOutputs& outputs = run.outputs;
  struct Output {
    const std::string* path;
    const char* suffix;
  };
  std::vector<Output> all{{&outputs.fbx, ".fbx"},
                          {&outputs.xml, ".xml"},
                          {&outputs.modelBytes, ".model.bytes"},
                          {&outputs.extraBytes, ".extra.bytes"}};
  for (const RunMotion& motion : run.motions) all.push_back({&motion.animBytesPath, ".anim.bytes"});

  for (const Output& output : all) {
    if (!HasBaseName(*output.path, output.suffix)) return false;
    if (output.path->size() > Platform::PathBytesMax()) {
      ConsolePrintW(u"[Error] The output path %s is longer than the system takes (%u bytes).",
                    Shown(*output.path).c_str(), static_cast<unsigned>(Platform::PathBytesMax()));
      return false;
    }
  }
  // Each folder is resolved and opened once: every output is then made,
  // written and renamed in the folder opened here.
  for (const Output& output : all) {
    int cause = 0;
    if (!outputs.files.OpenFolderOf(*output.path, &cause)) {
      PrintOutputFolderRefused(Platform::OutputSet::FolderPathOf(*output.path), cause);
      return false;
    }
    const size_t nameMax = outputs.files.NameMaxOf(*output.path);
    if (Platform::FileNameOfNative(*output.path).size() > nameMax) {
      ConsolePrintW(u"[Error] The output name of %s is longer than its folder takes (%u bytes).",
                    Shown(*output.path).c_str(), static_cast<unsigned>(nameMax));
      return false;
    }
  }
  // An output over an input would destroy what this run just read.
  for (const Output& output : all) {
    for (const std::string& input : inputs) {
      if (!Platform::SameFileNative(*output.path, input)) continue;
      ConsolePrintW(u"[Error] The output %s would replace the input %s.", Shown(*output.path).c_str(),
                    Shown(input).c_str());
      return false;
    }
  }
  return true;
}

}  // namespace VELDRUN
