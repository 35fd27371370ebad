#pragma once
// One conversion's run as the driver makes it once, after the checks and
// before the scene: the configuration, each motion with its estimate, the
// meter of the physics all the bakes may spend, the run's CPU ceiling and
// the output paths. It goes by reference from the driver down to every bake.
// Here too how the run ended, and the line of a run stopped at its ceiling.
#include <cstdint>
#include <string>
#include <vector>

#include "core/AlignedArray.h"
#include "core/CpuCeiling.h"
#include "core/WideString.h"
#include "core/XMLConfig.h"
#include "export/RunFiles.h"
#include "mmd/bake/Bake.h"
#include "mmd/bake/PhysicsBudget.h"
#include "mmd/bake/RunBudget.h"
#include "mmd/model/PMXModel.h"
#include "mmd/motion/VMDMotion.h"
#include "platform/Folders.h"
#include "platform/OutputSet.h"

namespace VELDRUN {

// How a run, or the part of it done so far, ended: the one answer that the
// scene gives the export and the export the driver.
enum class RunOutcome : uint8_t {
  Completed,       // every motion baked; from the export: the FBX file written
  WriteFailed,     // an output file could not be written
  StoppedAtBound,  // a bake stopped at a bound of the run, or the run passed its CPU ceiling: stopped after a
                   // line, nothing to write
  SceneNotMade,    // from the scene: it, or an object it needs, could not be made: stopped after a line,
                   // nothing to write
};

// A run stopped at its CPU ceiling: the one line of PrintCeilingStop at
// `where`, a CeilingStopPlace ("Motion m.vmd: in its key reduction"), and
// StoppedAtBound.
RunOutcome StopAtCeiling(const CpuCeiling& ceiling, const std::string& where);

// The run's outcome of a bake: Completed when it finished, else
// StoppedAtBound (the bake printed its line).
RunOutcome OutcomeOf(BakeResult bake);

// A motion of the run with what is known of it before its bake.
struct RunMotion {
  SharedHandle<VMDMotion> motion;
  BakeBudget estimate;        // EstimateBake of this motion
  std::string animBytesPath;  // its .anim.bytes beside the motion file
};

// The files a run writes beside its output, each as the bytes the system
// takes for its path (the .anim.bytes are the motions'), and the set that
// holds them, written, until the run commits them together.
struct RunOutputs {
  std::string fbx;
  std::string xml;
  std::string modelBytes;
  std::string extraBytes;
  // The folders of every output, opened by CheckOutputs, and the outputs
  // written so far.
  Platform::OutputSet files;
  // The side folder of an older FBX project of the output's name (out.fbd
  // for out.fbx) that goes once the new FBX is in place: empty when the
  // run keeps it (ChooseSideFolder).
  std::string sideFolder;
  // The files of the run by identity (RunFiles), which that folder's
  // removal leaves wherever it meets them; the outputs join them once in
  // place.
  Platform::FileIdentities runFiles;
};

struct RunContext {
  // The context of nothing but the configuration and the run's ceiling: no
  // motion, a default physics meter, no output paths (MakeRunContext makes
  // a run's). Both outlive the context.
  RunContext(const XMLConfig& config_, const CpuCeiling& ceiling_) : config(config_), ceiling(ceiling_) {}

  const XMLConfig& config;
  std::vector<RunMotion> motions;  // the loaded motions, command-line order
  PhysicsAllowance physics;        // charged by every bake
  const CpuCeiling& ceiling;       // the run's one ceiling, read by every loop a model or motion can make long
  RunOutputs outputs;
};

// The path with the extension of its file name (the text from its last '.'
// after the last '/') replaced by suffix, as the system's bytes: the one
// rule every output's name follows.
std::string OutputPath(const WideString& path, const char16_t* suffix);

// The context of a run that passed its check (CheckRunBudget with
// `estimate` and availableBytes): each estimated motion with the bake
// estimated with it and its .anim.bytes; the physics meter of
// RunPhysicsAllowance; the run's `ceiling`; the other outputs from the
// configured output path.
RunContext MakeRunContext(const XMLConfig& config, const RunEstimate& estimate, uint64_t availableBytes,
                          const CpuCeiling& ceiling);

// True when every output of the run can be written where it is named,
// checked before the bake, which a bad name or folder would otherwise
// waste: the output path names a file with a name before its extension (not
// ".", nor "..", nor an existing folder whatever its extension), and so
// does each .anim.bytes beside its motion; each
// output's path and name fit what the system takes; the process may open a
// descriptor for every folder the run writes into (the output's, each
// motion's) and a few more to write with; every such folder is opened, once,
// into run.outputs.files, and this process may create files there; no
// folder stands at an output's name; no output is one of the run's `inputs`
// (the model, the motions, the settings files read; the system's bytes),
// nor are two outputs one file (unless they are of one motion named twice),
// by device and inode where the file exists and by resolved path; and the
// memory that lists the outputs' temporaries for removal on a signal is
// there. Otherwise false after one line naming the path or the folder and
// why.
bool CheckOutputs(RunContext& run, const std::vector<std::string>& inputs);

// Every output of the run: the FBX, the model XML, .model.bytes,
// .extra.bytes, then each motion's .anim.bytes.
std::vector<std::string> OutputPathsOf(const RunContext& run);

// Once the outputs are checked, before the bake: the side folder an older
// FBX project kept beside the output (out.fbd for out.fbx), which FBX
// readers would take for the new file, is to go once that file is in
// place (run.outputs.sideFolder), unless it holds, at any depth, one of
// the run's `files` (the file a path leads to; a named one's path too) or
// outputs (by device and inode, through links, "." and ".."): then it is
// kept, after one line naming the first and why.
void ChooseSideFolder(RunContext& run, const RunFiles& files);

}  // namespace VELDRUN
