#include "cli/Entry.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/ConfigChain.h"
#include "core/ConfigLimits.h"
#include "core/CpuCeiling.h"
#include "core/Console.h"
#include "core/JobQueue.h"
#include "core/Kakasi.h"
#include "core/OutputMessages.h"
#include "core/Paths.h"
#include "core/XMLConfig.h"
#include "export/ExportFbx.h"
#include "mmd/bake/PhysicsBudget.h"
#include "mmd/bake/RunBudget.h"
#include "export/RunContext.h"
#include "export/RunFiles.h"
#include "mmd/export/ExportNames.h"
#include "mmd/io/PMXImporter.h"
#include "mmd/model/PMXModel.h"
#include "mmd/physics/PhysicsMemory.h"
#include "mmd/physics/PhysicsWorld.h"
#include "mmd/motion/VMDMotion.h"
#include "platform/Console.h"
#include "platform/CpuLimit.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Memory.h"
#include "platform/Temporaries.h"
#include "unity/AnimBytes.h"
#include "unity/ExtraBytes.h"
#include "unity/ModelBytes.h"
#include "unity/ModelXml.h"

namespace VELDRUN {
namespace {

// Everything the entry owns for one run: configuration, physics world, model,
// motions; and the run's one CPU ceiling, which its caller holds.
struct ConversionRun {
  explicit ConversionRun(const CpuCeiling& ceiling_) : ceiling(ceiling_) {}

  const CpuCeiling& ceiling;  // of the whole run
  CommandLine command;
  bool kakasiLoaded = false;
  XMLConfig config;
  AlignedArray<WideString> settingsRead;  // the settings files of the chain that were read
  SharedHandle<PhysicsWorld> physicsWorld;  // created before the model, released last
  SharedHandle<PMXModel> model;
  AlignedArray<SharedHandle<VMDMotion>> motions;  // loaded motions, command-line order
  // Once every output is in place, the run ends as a finished one
  // whatever ends it.
  Platform::RunFinish finish;
};

bool HasExtension(const WideString& argument, const char16_t* lowerExtension) {
  return ToLowerAscii(PathExtension(argument)).EqualsLiteral(lowerExtension);
}

// Banner and usage, for a run without arguments.
int PrintUsage() {
  ConsolePrint("veldrun build: %s %s", __DATE__, __TIME__);
  ConsolePrint("veldrun <input.pmx> <input.vmd> <input.vmd> ...");
  return kExitBadInput;
}

// The pause that -wait asks for before every exit.
void WaitPrompt(const ConversionRun& run) {
  if (!run.command.waitFlag) return;
  ConsolePrint("Press any key.");
  Platform::ConsoleWaitKey();
}

// The one end of every run that got past its arguments, whatever stopped
// it: what the run holds released in reverse order of creation, the
// prompt, then the job queue's workers stopped.
void EndRun(ConversionRun& run) {
  run.motions.Release();
  if (run.model) {
    run.model->TearDownPhysics();
    run.model->Clear();
  }
  run.model.reset();
  run.physicsWorld.reset();
  DestroyFbxManager();
  if (run.kakasiLoaded) {
    UnloadKakasi();
    run.kakasiLoaded = false;
  }
  WaitPrompt(run);
  LibKW::GlobalThreadQueue().Stop();
}

// The end of a run of the process: the prompt, then the job queue's workers
// stopped; nothing torn down (see RunConversion).
void EndProcessRun(const ConversionRun& run) {
  WaitPrompt(run);
  LibKW::GlobalThreadQueue().Stop();
}

// The run of the process with its ceiling, which the run reads by
// reference: never torn down, kept here, reachable, for the process's end.
struct ProcessRun {
  explicit ProcessRun(uint64_t ceilingNs) : ceiling(CpuCeiling::FromProcessStart(ceilingNs)), run(ceiling) {}
  const CpuCeiling ceiling;
  ConversionRun run;
};
ProcessRun* gProcessRun = nullptr;

// Physics world, then the model with its bodies and joints, built outside
// the world; then what their records alone tell of the world: the time
// they take to enter and leave it and the memory of the pairs they make
// there, each refused with a line of its own. A model refused as it is
// read (the work of its IK) has its own line too, and no other. Its
// bones as they are read and mapped to humanoid roles, and the count of
// those pairs, read the run's ceiling: past it, the run's stop line ends
// the run.
bool LoadModel(ConversionRun& run) {
  run.physicsWorld = std::make_shared<PhysicsWorld>();
  run.physicsWorld->Create(run.config);
  run.model = std::make_shared<PMXModel>();
  bool physicsEnabled = run.config.bulletPhysics.enabled != 0;
  const ModelLoad loaded = PMXImporter::LoadFile(*run.model, run.config, run.command.modelPath, physicsEnabled,
                                                 run.physicsWorld, run.ceiling);
  if (loaded == ModelLoad::Refused || loaded == ModelLoad::Stopped) return false;
  if (loaded != ModelLoad::Loaded) {
    ConsolePrintW(u"Can't open pmd/pmx file. %s", run.command.modelPath.c_str());
    return false;
  }
  return CheckWorldEntry(*run.model, run.command.motionPaths.count, run.ceiling.LimitNs()) &&
         CheckBodiesEnteringWorld(*run.model, Platform::MemoryAvailableBytes(), run.ceiling);
}

// Every motion in command-line order; the first failure ends the run, as
// does the run's ceiling passed while one is read (its stop line).
bool LoadMotions(ConversionRun& run) {
  for (const WideString& path : run.command.motionPaths) {
    SharedHandle<VMDMotion> motion = std::make_shared<VMDMotion>();
    if (!motion->Load(path, run.ceiling)) {
      if (run.ceiling.Stopped()) {
        PrintCeilingStop(run.ceiling, "Motion", path, "as it is read");
      } else {
        ConsolePrintW(u"Don't open vmd file. %s", path.c_str());
      }
      return false;
    }
    run.motions.PushBack(motion);
    ConsolePrintW(u"Open VMD %s", path.c_str());
  }
  return true;
}

// One .anim.bytes per motion, the model XML, .model.bytes and .extra.bytes,
// at the run's paths, each held complete with the FBX. The first file that
// could not be written ends the writing (none will be put in place):
// WriteFailed after its line; StoppedAtBound, after the ceiling's line, when
// the run passed its ceiling first.
RunOutcome WriteSideFiles(const PMXModel& model, RunContext& context) {
  Platform::OutputSet& files = context.outputs.files;
  const CpuCeiling& ceiling = context.ceiling;
  bool written = true;
  std::string at;  // the file whose writing passed the ceiling
  auto wrote = [&](bool ok, const std::string& path) {
    if (!ok && ceiling.Stopped()) at = path;
    written = ok;
    return ok;
  };
  for (const RunMotion& motion : context.motions) {
    ConsolePrint("Export anim.bytes.");
    if (!wrote(WriteAnimBytes(*motion.motion, motion.animBytesPath, files, ceiling), motion.animBytesPath)) break;
  }
  if (written) {
    ConsolePrint("Export model.xml.");
    wrote(WriteModelXml(model, context.config, context.outputs.xml, files, ceiling), context.outputs.xml);
  }
  if (written) {
    ConsolePrint("Export model.bytes.");
    if (wrote(WriteModelBytes(model, context.config, context.outputs.modelBytes, files, ceiling),
              context.outputs.modelBytes))
      wrote(WriteExtraBytes(model, context.config, context.outputs.extraBytes, files, ceiling),
            context.outputs.extraBytes);
  }
  if (!at.empty()) return StopAtCeiling(ceiling, CeilingStopPlace("Output", at, "in its writing"));
  return written ? RunOutcome::Completed : RunOutcome::WriteFailed;
}

// The one short phase that puts every output written at its name, all of
// them or none: the FBX and the side files were all held complete until
// now, so a run that stopped before it left every old output as it was.
// When putting back fails too, every output left new and every old file
// kept aside is named.
bool CommitOutputs(RunContext& context) {
  Platform::OutputSet& files = context.outputs.files;
  if (context.ceiling.Passed()) return false;
  std::vector<Platform::OutputSet::NotPutBack> notPutBack;
  const std::vector<Platform::OutputSet::Failure> failures = files.CommitAll(&notPutBack);
  // A folder that went, or no longer takes files, is what is named.
  for (const Platform::OutputSet::Failure& failure : failures)
    PrintOutputNotWritten(files, failure.target, failure.cause);
  for (const Platform::OutputSet::NotPutBack& output : notPutBack) PrintNotPutBack(output);
  return failures.empty();
}

// Once the new FBX is in place, the side folder an old multi-file project
// kept beside it (out.fbd for out.fbx) goes with everything in it unless it
// holds the run's files (ChooseSideFolder), the readers would take it for
// the file: moved aside at once, then removed within the run's ceiling and
// until a signal asks the run to end, every file of the run met there (by
// another name: a hard link, a bind mount) kept. What is left of it is
// named in one line.
void RemoveSideFolder(RunContext& context, const Platform::RunFinish& finish) {
  RunOutputs& outputs = context.outputs;
  if (outputs.sideFolder.empty()) return;
  // The outputs in place are files of the run too, wherever they are met.
  for (const std::string& output : OutputPathsOf(context)) {
    Platform::FileIdentity identity;
    if (outputs.files.IdentityAt(output, identity)) outputs.runFiles.insert(identity);
  }
  Platform::TreeRemovalBounds bounds;
  bounds.stop = [&] { return context.ceiling.Passed() || finish.EndAsked(); };
  bounds.keep = &outputs.runFiles;
  const Platform::OutputSet::FolderRemoval removal = outputs.files.RemoveFolderAt(outputs.sideFolder, bounds);
  PrintSideFolderLeft(outputs.sideFolder, removal, context.ceiling.Stopped());
}

// FBX file, then the side files, which read the export parents the scene
// construction sets; then all of them put in place together. The first
// output that cannot be written ends the run with none in place (the rest
// are not written), and so do a bake stopped at its bounds, a run past its
// ceiling and a scene that could not be made. Once they are in place the
// run is finished: a signal or the CPU limit that comes from then on ends
// it as one, after its last line (exit code 0).
RunOutcome ExportAll(ConversionRun& run, RunContext& context) {
  const SharedHandle<PMXModel>& model = run.model;
  ConsolePrint("Export FBX.");
  RunOutcome outcome = ExportFBX(model, context);
  if (outcome == RunOutcome::Completed) outcome = WriteSideFiles(*model, context);
  if (outcome != RunOutcome::Completed) {
    context.outputs.files.DiscardAll();
    return outcome;
  }
  if (!CommitOutputs(context)) {
    context.outputs.files.DiscardAll();
    if (context.ceiling.Stopped())
      return StopAtCeiling(context.ceiling,
                           CeilingStopPlace("Outputs", std::string(), "before they were put in place"));
    return RunOutcome::WriteFailed;
  }
  RemoveSideFolder(context, run.finish);
  ConsolePrint("End of export.");
  run.finish.Finish();
  return RunOutcome::Completed;
}

// The files the run reads, as the system's bytes: the model, the motions
// and the settings files read.
std::vector<std::string> InputsOf(const ConversionRun& run) {
  std::vector<std::string> inputs{Platform::NativePath(run.command.modelPath.str())};
  for (const WideString& path : run.command.motionPaths) inputs.push_back(Platform::NativePath(path.str()));
  for (const WideString& path : run.settingsRead) inputs.push_back(Platform::NativePath(path.str()));
  return inputs;
}

// The exit code of how the export ended.
int ExitCodeOf(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::Completed: return kExitSuccess;
    case RunOutcome::WriteFailed: return kExitOutputFailed;
    case RunOutcome::StoppedAtBound: return kExitBadInput;
    case RunOutcome::SceneNotMade: return kExitOutputFailed;
  }
  return kExitOutputFailed;
}

// The conversion from the configuration chain to the last side file; the
// exit code of where it ended.
int Convert(ConversionRun& run) {
  run.settingsRead =
      LoadConfigChain(run.command.exeArgument, run.command.modelPath,
                      run.command.addConfigGiven ? &run.command.addConfigPath : nullptr, run.config);
  ApplyDefaultsAndForcedFlags(run.config);
  SetFileAndOutputNames(run.config, run.command.modelPath, run.command.outputArgument);
  PrintEffectiveConfig(run.config);
  if (!CheckConfigLimits(run.config)) return kExitBadInput;

  if (!LoadModel(run) || !LoadMotions(run)) return kExitBadInput;
  ApplyVertexScaleForHeight(run.config, run.model->boundingBoxSize.y);
  if (!CheckVertexScaleLimit(run.config.globalSettings.vertexScale)) return kExitBadInput;
  // Every motion's bake fits: its frame numbers in a frame index, its
  // recording and the physics world in the memory the machine can give, and
  // the physics and IK work of all the bakes within their bounds. Checked
  // before anything is written, so a run refused leaves no partial output;
  // the bakes then hold the physics to the same bounds at every step. The
  // estimate's count of the rest pose's pairs reads the run's ceiling.
  // Under an address-space limit the stacks of the threads the bakes start
  // are counted too.
  const uint64_t available = Platform::MemoryAvailableBytes();
  const RunThreads threads{LibKW::GlobalThreadQueue().WorkerCount(), Platform::ThreadStackBytesUnderLimit()};
  const RunEstimate estimate = EstimateRun(*run.model, run.motions, run.config, run.ceiling, threads);
  if (!CheckRunBudget(estimate, run.command.modelPath, available, run.config, run.ceiling)) return kExitBadInput;
  RunContext context = MakeRunContext(run.config, estimate, available, run.ceiling);
  // An output that cannot be written where it is named, or that would
  // replace one of the run's inputs, is found now, not after the bake.
  const std::vector<std::string> inputs = InputsOf(run);
  if (!CheckOutputs(context, inputs)) return kExitOutputFailed;
  // The old project folder beside the output loses no file of the run.
  RunFiles files;
  if (!GatherRunFiles(*run.model, inputs, run.ceiling, files)) {
    PrintCeilingStop(run.ceiling, "Model", run.model->path, "as the files it names are looked for");
    return kExitBadInput;
  }
  ChooseSideFolder(context, files);

  // Physics rebuilt with the final settings, then the bones' export names.
  // The bodies enter the world only here, after every check of the run, not
  // as the model is read: a refused run never waits for them, and for many
  // bodies in a row entering takes minutes, read against the ceiling.
  if (!run.model->SetupPhysics(run.ceiling)) {
    PrintCeilingStop(run.ceiling, "Model", run.model->path, "as its rigid bodies enter the physics world");
    return kExitBadInput;
  }
  if (!PrepareExportNames(*run.model, run.config, run.ceiling)) return kExitBadInput;
  PrintConfigSummary(run.config);

  if (!CreateFbxManager()) {
    ConsolePrint("Unable to create the FBX manager");
    return kExitBadInput;
  }
  AddLoadedCode(files);
  context.outputs.runFiles = std::move(files.identities);
  return ExitCodeOf(ExportAll(run, context));
}

// KAKASI, the command line, then the conversion; the exit code.
int StartAndConvert(ConversionRun& run, const AlignedArray<WideString>& args) {
  run.kakasiLoaded = LoadKakasi();
  run.command = ParseCommandLine(args);
  return Convert(run);
}

}  // namespace

uint64_t RunCeilingNs(uint64_t limitEndsAtNs) {
  // The ceiling stops the run with a line naming where it stood; the
  // limit a little after it is the backstop of loops that do not read it.
  // Both count the CPU the kernel charges the limit (the ceiling takes the
  // larger of that and the CPU clock), so the margin covers only what a
  // run spends between two reads of the ceiling (a few tens of
  // milliseconds at most) and on to its stop line.
  const uint64_t margin = std::min<uint64_t>(1000000000ull, limitEndsAtNs / 4);
  return std::min(kRunCpuCeilingNs, limitEndsAtNs - margin);
}

CommandLine ParseCommandLine(const AlignedArray<WideString>& args) {
  CommandLine command;
  for (uint32_t i = 0; i < args.count; ++i) {
    const WideString& argument = args[i];
    if (i == 0) {
      command.exeArgument = argument;
      continue;
    }
    if (argument.EqualsLiteral(u"-wait")) {
      command.waitFlag = true;
    } else if (argument.EqualsLiteral(u"-conf")) {
      if (i + 1 < args.count) {
        command.addConfigPath = args[++i];
        command.addConfigGiven = true;
      }
    } else if (argument.EqualsLiteral(u"-o")) {
      if (i + 1 < args.count) command.outputArgument = args[++i];
    } else if (HasExtension(argument, u".pmd") || HasExtension(argument, u".pmx")) {
      if (command.modelPath.empty()) command.modelPath = argument;
    } else if (HasExtension(argument, u".vmd")) {
      command.motionPaths.PushBack(argument);
    }
  }
  return command;
}

int RunConversion(const AlignedArray<WideString>& args) {
  // Under an address-space or data limit the allocator's arenas, one a
  // thread (the job queue's workers, the bake's pose-ahead), would reserve
  // hundreds of MB the memory check never counts: all threads share one,
  // set before any of them starts. So would their stacks, 8 MB each: they
  // get kThreadStackBytesUnderLimit, which the check counts.
  Platform::BoundAllocatorArenasUnderLimit(1);
  Platform::BoundThreadStacksUnderLimit(kThreadStackBytesUnderLimit);
  if (args.count < 2) return PrintUsage();
  // The program's ceiling counts the process from its start: the reading of
  // the inputs and the checks too. Every loop that a model or motion can
  // make long reads it; a second past it the kernel's CPU limit ends
  // whatever still runs, the same way (while the outputs are being renamed
  // onto their names it waits for the renames' end), and a minute later in
  // any case.
  Platform::InstallCpuLimit(kRunCpuCeilingNs / 1000000000ull + 1, 60);
  // Once the outputs are committed, or the run stopped, the process has
  // nothing left to do: what the run holds (the scene, the model, the FBX
  // manager; seconds of CPU to free for a large model, read by no ceiling)
  // is left to the process's end.
  gProcessRun = new ProcessRun(RunCeilingNs(Platform::CpuLimitEndsAtNs()));
  const int exitCode = StartAndConvert(gProcessRun->run, args);
  EndProcessRun(gProcessRun->run);
  Platform::CheckLeaksBeforeExit();
  return exitCode;
}

int RunConversionWithin(const AlignedArray<WideString>& args, const CpuCeiling& ceiling) {
  if (args.count < 2) return PrintUsage();
  ConversionRun run(ceiling);
  const int exitCode = StartAndConvert(run, args);
  EndRun(run);
  return exitCode;
}

}  // namespace VELDRUN
