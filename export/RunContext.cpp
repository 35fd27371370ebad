// The run's context, made once from its checked estimate.
#include "export/RunContext.h"

#include <cstring>
#include <set>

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

// The descriptors the writing takes at a time besides the folders': the
// file being written, the save's phases, the copy of an adopted file.
constexpr size_t kDescriptorsWhileWriting = 8;

// An output of the run with the suffix its name ends in.
struct Output {
  const std::string* path;
  const char* suffix;
};

// What the checks look at: the run, the files it reads, and every output
// (the four of the model first, then the motions' in order) with its path.
struct OutputsUnderCheck {
  RunContext& run;
  const std::vector<std::string>& inputs;
  std::vector<Output> all;
  std::vector<std::string> paths;
};

OutputRefusal Refused(OutputRefusal::Why why, const std::string& path = {}) {
  OutputRefusal refusal;
  refusal.why = why;
  refusal.path = path;
  return refusal;
}

// The output path names a file, not a folder ("", ".", "..", a trailing
// '/').
OutputRefusal OutputPathNamesAFile(OutputsUnderCheck& check) {
  const WideString& outputPath = check.run.config.outputPath;
  const WideString fileName = PathFileName(outputPath);
  if (!fileName.empty() && fileName != u"." && fileName != u"..") return {};
  return Refused(OutputRefusal::Why::kPathNamesAFolder, Platform::Utf16ToPath(outputPath.c_str(), outputPath.size()));
}

// Every output is named <base><suffix>, with a base that is not empty, "."
// or ".." (it would write hidden files named after nothing), and a path the
// system takes.
OutputRefusal EveryOutputNameIsWhole(OutputsUnderCheck& check) {
  for (const Output& output : check.all) {
    const std::string name = Platform::FileNameOfNative(*output.path);
    const size_t length = std::strlen(output.suffix);
    const std::string base = name.size() >= length ? name.substr(0, name.size() - length) : std::string();
    if (base.empty() || base == "." || base == "..") return Refused(OutputRefusal::Why::kNoBaseName, *output.path);
    if (output.path->size() > Platform::PathBytesMax()) {
      OutputRefusal refusal = Refused(OutputRefusal::Why::kPathTooLong, *output.path);
      refusal.limit = Platform::PathBytesMax();
      return refusal;
    }
  }
  return {};
}

// One descriptor stays open a folder until the commit, beside the few the
// writing takes at a time: a run the process's descriptor limit cannot hold
// is refused now, not with some outputs written.
OutputRefusal DescriptorsHoldEveryFolder(OutputsUnderCheck& check) {
  std::set<std::string> folders;
  for (const Output& output : check.all) folders.insert(Platform::OutputSet::FolderPathOf(*output.path));
  const size_t left = Platform::DescriptorsLeft();
  if (left >= folders.size() + kDescriptorsWhileWriting) return {};
  OutputRefusal refusal = Refused(OutputRefusal::Why::kTooFewDescriptors);
  refusal.count = folders.size() + kDescriptorsWhileWriting;
  refusal.extra = kDescriptorsWhileWriting;
  refusal.limit = left;
  return refusal;
}

// Each folder is resolved and opened once (every output is then made,
// written and renamed in the folder opened here) and takes the output's
// name; a folder at an output's name would take the whole bake and then
// refuse the file.
OutputRefusal FoldersTakeEveryOutput(OutputsUnderCheck& check) {
  Platform::OutputSet& files = check.run.outputs.files;
  for (const Output& output : check.all) {
    OutputRefusal refusal;
    if (!files.OpenFolderOf(*output.path, &refusal.cause)) {
      refusal.why = OutputRefusal::Why::kFolderRefused;
      refusal.path = Platform::OutputSet::FolderPathOf(*output.path);
      return refusal;
    }
    const size_t nameMax = files.NameMaxOf(*output.path);
    if (Platform::FileNameOfNative(*output.path).size() > nameMax) {
      refusal = Refused(OutputRefusal::Why::kNameTooLong, *output.path);
      refusal.limit = nameMax;
      return refusal;
    }
    if (files.IsFolderAt(*output.path)) return Refused(OutputRefusal::Why::kFolderAtOutput, *output.path);
  }
  return {};
}

// An output path that names an existing folder (a link followed) is
// refused whatever its extension: the run would write beside it, and as
// the side folder of the FBX (-o proj.fbd) remove it.
OutputRefusal OutputPathIsNoFolder(OutputsUnderCheck& check) {
  const WideString& outputPath = check.run.config.outputPath;
  const std::string path = Platform::Utf16ToPath(outputPath.c_str(), outputPath.size());
  return Platform::IsFolderNative(path) ? Refused(OutputRefusal::Why::kPathNamesAFolder, path) : OutputRefusal{};
}

// An output over an input would destroy what this run just read.
OutputRefusal NoOutputReplacesAnInput(OutputsUnderCheck& check) {
  for (const Output& output : check.all) {
    for (const std::string& input : check.inputs) {
      if (!Platform::SameFileNative(*output.path, input)) continue;
      OutputRefusal refusal = Refused(OutputRefusal::Why::kReplacesInput, *output.path);
      refusal.other = input;
      return refusal;
    }
  }
  return {};
}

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

// Two outputs that are one file: the second would replace the first. The
// same motion named twice writes the same bytes twice, and is let be.
OutputRefusal NoTwoOutputsAreOneFile(OutputsUnderCheck& check) {
  for (const std::vector<size_t>& same : Platform::OutputSet::SameFiles(check.paths)) {
    if (OneMotionTwice(check.run, same)) continue;
    const std::string& first = check.paths[same[0]];
    const std::string& second = check.paths[same[1]];
    if (first == second) return Refused(OutputRefusal::Why::kWrittenTwice, first);
    OutputRefusal refusal = Refused(OutputRefusal::Why::kOneFile, first);
    refusal.other = second;
    return refusal;
  }
  return {};
}

// The list of temporaries that a terminating signal removes is sized now
// for this run's outputs, so that holding them takes no memory.
OutputRefusal SignalListHoldsEveryOutput(OutputsUnderCheck& check) {
  if (check.run.outputs.files.ReserveListFor(check.paths)) return {};
  OutputRefusal refusal = Refused(OutputRefusal::Why::kNoMemoryToList);
  refusal.count = check.paths.size();
  return refusal;
}

// The checks in the order they run: the first that refuses ends them.
using OutputCheck = OutputRefusal (*)(OutputsUnderCheck&);
constexpr OutputCheck kOutputChecks[] = {
    OutputPathNamesAFile,    EveryOutputNameIsWhole, DescriptorsHoldEveryFolder, FoldersTakeEveryOutput,
    OutputPathIsNoFolder,    NoOutputReplacesAnInput, NoTwoOutputsAreOneFile,   SignalListHoldsEveryOutput,
};

}  // namespace

bool CheckOutputs(RunContext& run, const std::vector<std::string>& inputs) {
  RunOutputs& outputs = run.outputs;
  OutputsUnderCheck check{run, inputs, {}, {}};
  check.all = {{&outputs.fbx, ".fbx"},
               {&outputs.xml, ".xml"},
               {&outputs.modelBytes, ".model.bytes"},
               {&outputs.extraBytes, ".extra.bytes"}};
  for (const RunMotion& motion : run.motions) check.all.push_back({&motion.animBytesPath, ".anim.bytes"});
  for (const Output& output : check.all) check.paths.push_back(*output.path);
  for (const OutputCheck checkOf : kOutputChecks) {
    const OutputRefusal refusal = checkOf(check);
    if (!refusal) continue;
    PrintOutputRefusal(refusal);
    return false;
  }
  return true;
}

std::vector<std::string> OutputPathsOf(const RunContext& run) {
  const RunOutputs& outputs = run.outputs;
  std::vector<std::string> paths{outputs.fbx, outputs.xml, outputs.modelBytes, outputs.extraBytes};
  for (const RunMotion& motion : run.motions) paths.push_back(motion.animBytesPath);
  return paths;
}

void ChooseSideFolder(RunContext& run, const RunFiles& files) {
  RunOutputs& outputs = run.outputs;
  const std::string folder = OutputPath(run.config.outputPath, u".fbd");
  const std::vector<std::string> written = OutputPathsOf(run);
  // A file the run reads or executes is where a link at its name leads; a
  // file the model names is at its name too (the model XML names that); an
  // output replaces a link at its name, and only its folder counts.
  const struct {
    const std::vector<std::string>& paths;
    RunFileUse use;
    bool follow;
  } kinds[] = {
      {files.read, RunFileUse::kReads, true},   {files.named, RunFileUse::kNames, true},
      {files.named, RunFileUse::kNames, false}, {files.executed, RunFileUse::kExecutes, true},
      {written, RunFileUse::kWrites, false},
  };
  for (const auto& kind : kinds) {
    const size_t held = outputs.files.FirstHeldIn(folder, kind.paths, kind.follow);
    if (held == kind.paths.size()) continue;
    outputs.sideFolder.clear();
    PrintSideFolderKept(folder, kind.paths[held], kind.use);
    return;
  }
  outputs.sideFolder = folder;
}

}  // namespace VELDRUN
