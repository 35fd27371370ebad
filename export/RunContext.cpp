// The run's context, made once from its checked estimate.
#include "export/RunContext.h"

#include <cstring>
#include <set>

#include "core/Console.h"
#include "core/OutputMessages.h"
#include "core/Paths.h"
#include "core/TextConvert.h"
#include "platform/Files.h"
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

// The descriptors the writing takes at a time besides the folders': the
// file being written, the save's phases, the copy of an adopted file.
constexpr size_t kDescriptorsWhileWriting = 8;

// The outputs (indices into the run's list, the four of the model first)
// are each the .anim.bytes of a motion, all of the same motion file.
bool OneMotionTwice(const RunContext& run, const std::vector<size_t>& outputs) {
  constexpr size_t kModelOutputs = 4;
  std::string first;
  for (size_t index : outputs) {
    if (index < kModelOutputs) return false;
    const WideString& path = run.motions[index - kModelOutputs].motion->path;
    const std::string motion = Platform::Utf16ToPath(path.c_str(), path.size());
    if (first.empty())
      first = motion;
    else if (!Platform::SameFileNative(first, motion))
      return false;
  }
  return true;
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
  // One descriptor stays open a folder until the commit, beside the few the
  // writing takes at a time: a run the process's descriptor limit cannot
  // hold is refused now, not with some outputs written.
  std::set<std::string> folders;
  for (const Output& output : all) folders.insert(Platform::OutputSet::FolderPathOf(*output.path));
  const size_t left = Platform::DescriptorsLeft();
  if (left < folders.size() + kDescriptorsWhileWriting) {
    ConsolePrint("[Error] The run's outputs need %u open files (one a folder, %u to write with); this process may "
                 "open %u more.",
                 static_cast<unsigned>(folders.size() + kDescriptorsWhileWriting),
                 static_cast<unsigned>(kDescriptorsWhileWriting), static_cast<unsigned>(left));
    return false;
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
    // A folder at an output's name would take the whole bake and then
    // refuse the file.
    if (outputs.files.IsFolderAt(*output.path)) {
      ConsolePrintW(u"[Error] The output %s is a folder, not a file.", Shown(*output.path).c_str());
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
  // Two outputs that are one file: the second would replace the first.
  // The same motion named twice writes the same bytes twice, and is let be.
  std::vector<std::string> paths;
  for (const Output& output : all) paths.push_back(*output.path);
  for (const std::vector<size_t>& same : Platform::OutputSet::SameFiles(paths)) {
    if (OneMotionTwice(run, same)) continue;
    const std::string& first = paths[same[0]];
    const std::string& second = paths[same[1]];
    if (first == second)
      ConsolePrintW(u"[Error] Two outputs of the run would both be written to %s.", Shown(first).c_str());
    else
      ConsolePrintW(u"[Error] The outputs %s and %s are one file.", Shown(first).c_str(), Shown(second).c_str());
    return false;
  }
  // The list of temporaries that a terminating signal removes is sized now
  // for this run's outputs, so that holding them takes no memory.
  if (!outputs.files.ReserveListFor(paths)) {
    ConsolePrint("[Error] Out of memory: the run's %u outputs cannot be listed for removal on a signal.",
                 static_cast<unsigned>(paths.size()));
    return false;
  }
  return true;
}

}  // namespace VELDRUN
