#include "cli/Entry.h"

#include "core/ConfigChain.h"
#include "core/ConfigLimits.h"
#include "core/Console.h"
#include "core/JobQueue.h"
#include "core/Kakasi.h"
#include "core/Paths.h"
#include "core/XMLConfig.h"
#include "export/ExportFbx.h"
#include "mmd/bake/RunBudget.h"
#include "mmd/export/ExportNames.h"
#include "mmd/io/PMXImporter.h"
#include "mmd/model/PMXModel.h"
#include "mmd/physics/PhysicsWorld.h"
#include "mmd/motion/VMDMotion.h"
#include "platform/Console.h"
#include "platform/Memory.h"
#include "unity/AnimBytes.h"
#include "unity/ExtraBytes.h"
#include "unity/ModelBytes.h"
#include "unity/ModelXml.h"

namespace VELDRUN {
namespace {

// Everything the entry owns for one run: configuration, physics world, model,
// motions.
struct ConversionRun {
  CommandLine command;
  bool kakasiLoaded = false;
  XMLConfig config;
  SharedHandle<PhysicsWorld> physicsWorld;  // created before the model, released last
  SharedHandle<PMXModel> model;
  AlignedArray<SharedHandle<VMDMotion>> motions;  // loaded motions, command-line order
  RunBudget budget;                               // what the run's check allowed the bakes
  // Set when an output file could not be written; the run goes on, and
  // ends with kExitOutputFailed.
  bool outputWriteFailed = false;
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

// Optional romaniser for the bone names; the run goes on without it.
void InitializeKakasi(ConversionRun& run) { run.kakasiLoaded = LoadKakasi(); }

// The pause that -wait asks for before every exit.
void WaitPrompt(const ConversionRun& run) {
  if (!run.command.waitFlag) return;
  ConsolePrint("Press any key.");
  Platform::ConsoleWaitKey();
}

// Releases what the run holds, in reverse order of creation.
void ReleaseAll(ConversionRun& run) {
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
}

// Ends a run that could not go on: the prompt, then everything released.
int Abort(ConversionRun& run) {
  WaitPrompt(run);
  ReleaseAll(run);
  return kExitBadInput;
}

// Default, -conf and per-model configuration files, merged into one record.
void LoadConfigurationChain(ConversionRun& run) {
  LoadConfigChain(run.command.exeArgument, run.command.modelPath, run.command.addConfigPath, run.config);
}

// Defaults for every unset key, then the flags that switch others off.
void ApplyConfigurationDefaults(ConversionRun& run) { ApplyDefaultsAndForcedFlags(run.config); }

// The configuration's file name and output path from the command line.
void SetModelAndOutputPaths(ConversionRun& run) {
  SetFileAndOutputNames(run.config, run.command.modelPath, run.command.outputArgument);
}

// "*** XMLConfig" and the whole effective configuration.
void PrintConfiguration(ConversionRun& run) { PrintEffectiveConfig(run.config); }

// Physics world, then the model with its bodies and joints.
bool LoadModel(ConversionRun& run) {
  run.physicsWorld = std::make_shared<PhysicsWorld>();
  run.physicsWorld->Create(run.config);
  run.model = std::make_shared<PMXModel>();
  bool physicsEnabled = run.config.bulletPhysics.enabled != 0;
  if (!PMXImporter::Load(*run.model, run.config, run.command.modelPath, physicsEnabled, run.physicsWorld)) {
    ConsolePrintW(u"Can't open pmd/pmx file. %s", run.command.modelPath.c_str());
    return false;
  }
  return true;
}

// Every motion in command-line order; the first failure ends the run.
bool LoadMotions(ConversionRun& run) {
  for (const WideString& path : run.command.motionPaths) {
    SharedHandle<VMDMotion> motion = std::make_shared<VMDMotion>();
    if (!motion->Load(path)) {
      ConsolePrintW(u"Don't open vmd file. %s", path.c_str());
      return false;
    }
    run.motions.PushBack(motion);
    ConsolePrintW(u"Open VMD %s", path.c_str());
  }
  return true;
}

// vertexScale from the model height, tolerances from importScale.
void ApplyVertexScale(ConversionRun& run) {
  if (run.model) ApplyVertexScaleForHeight(run.config, run.model->boundingBoxSize.y);
}

// Every motion's bake fits: its frame numbers in a frame index, its
// recording and the physics world in the memory the machine can give, and
// the physics and IK work of all the bakes within their bounds. Checked
// before anything is written, so a run refused leaves no partial output;
// the bakes then hold the physics to the same bounds at every step.
bool CheckBakeBudgets(ConversionRun& run) {
  const RunEstimate estimate = EstimateRun(*run.model, run.motions, run.config);
  const uint64_t available = Platform::MemoryAvailableBytes();
  if (!CheckRunBudget(estimate, run.motions, run.command.modelPath, available, run.config)) return false;
  run.budget = BudgetForBakes(estimate, available);
  return true;
}

// Physics rebuilt with the final settings, then the bones' export names.
void PrepareModelForExport(ConversionRun& run) {
  run.model->SetupPhysics();
  PrepareExportNames(*run.model, run.config);
}

// The short summary of the settings that matter most.
void PrintSummary(ConversionRun& run) { PrintConfigSummary(run.config); }

// The FBX manager that owns every FBX object of the export.
bool CreateManager(ConversionRun& run) {
  (void)run;
  return CreateFbxManager();
}

// One .anim.bytes per motion, the model XML, .model.bytes and .extra.bytes.
// A file that could not be written never stops the others; it only turns
// the exit code into kExitOutputFailed.
void WriteSideFiles(ConversionRun& run) {
  bool written = true;
  for (const SharedHandle<VMDMotion>& motion : run.motions) {
    ConsolePrint("Export anim.bytes.");
    written = WriteAnimBytes(*motion) && written;
  }
  if (run.model) {
    ConsolePrint("Export model.xml.");
    written = WriteModelXml(*run.model, run.config) && written;
    ConsolePrint("Export model.bytes.");
    written = WriteModelBytes(*run.model, run.config) && written;
    written = WriteExtraBytes(*run.model, run.config) && written;
  }
  ConsolePrint("End of export.");
  if (!written) run.outputWriteFailed = true;
}

// FBX file, then the side files, which read the export parents the scene
// construction sets. Their results never change the flow; an FBX file that
// was not written ends the run with kExitOutputFailed. False, with nothing
// written, when a bake stopped at its physics bounds.
bool ExportAll(ConversionRun& run) {
  ConsolePrint("Export FBX.");
  switch (ExportFBX(run.model, run.motions, run.config, run.budget)) {
    case ExportStatus::StoppedAtBound: return false;
    case ExportStatus::WriteFailed: run.outputWriteFailed = true; break;
    case ExportStatus::Written: break;
  }
  WriteSideFiles(run);
  return true;
}

// Normal end of a run.
int CleanUp(ConversionRun& run) {
  ReleaseAll(run);
  WaitPrompt(run);
  LibKW::GlobalThreadQueue().Stop();
  return run.outputWriteFailed ? kExitOutputFailed : kExitSuccess;
}

}  // namespace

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
      if (i + 1 < args.count) command.addConfigPath = args[++i];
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
  if (args.count < 2) return PrintUsage();

  ConversionRun run;
  InitializeKakasi(run);
  run.command = ParseCommandLine(args);

  LoadConfigurationChain(run);
  ApplyConfigurationDefaults(run);
  SetModelAndOutputPaths(run);
  PrintConfiguration(run);
  if (!CheckConfigLimits(run.config)) return Abort(run);

  if (!LoadModel(run)) return Abort(run);
  if (!LoadMotions(run)) return Abort(run);

  ApplyVertexScale(run);
  if (!CheckVertexScaleLimit(run.config.globalSettings.vertexScale)) return Abort(run);
  if (!CheckBakeBudgets(run)) return Abort(run);
  PrepareModelForExport(run);
  PrintSummary(run);

  if (!CreateManager(run)) {
    ConsolePrint("Unable to create the FBX manager");
    return Abort(run);
  }
  if (!ExportAll(run)) return Abort(run);
  return CleanUp(run);
}

}  // namespace VELDRUN
