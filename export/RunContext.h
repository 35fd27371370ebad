#pragma once
// One conversion's run as the driver makes it once, after the checks and
// before the scene: the configuration, each motion with its estimate, the
// meter of the physics all the bakes may spend, the run's CPU ceiling and
// the output paths. It goes by reference from the driver down to every bake.
#include <cstdint>
#include <string>
#include <vector>

#include "core/AlignedArray.h"
#include "core/CpuCeiling.h"
#include "core/WideString.h"
#include "core/XMLConfig.h"
#include "mmd/bake/Bake.h"
#include "mmd/bake/RunBudget.h"
#include "mmd/model/PMXModel.h"
#include "mmd/motion/VMDMotion.h"

namespace VELDRUN {

// A motion of the run with what is known of it before its bake.
struct RunMotion {
  SharedHandle<VMDMotion> motion;
  BakeBudget estimate;        // EstimateBake of this motion
  std::string animBytesPath;  // its .anim.bytes beside the motion file
};

// The files a run writes beside its output, each as the bytes the system
// takes for its path (the .anim.bytes are the motions').
struct RunOutputs {
  std::string fbx;
  std::string xml;
  std::string modelBytes;
  std::string extraBytes;
};

struct RunContext {
  // The context of nothing but the configuration: no motion, a default
  // physics meter, a ceiling from now on, no output paths (MakeRunContext
  // makes a run's).
  explicit RunContext(const XMLConfig& config_) : config(config_) {}

  const XMLConfig& config;
  std::vector<RunMotion> motions;  // the loaded motions, command-line order
  PhysicsAllowance physics;        // charged by every bake
  CpuCeiling ceiling;              // read by every loop a model or motion can make long
  RunOutputs outputs;
};

// The path with the extension of its file name (the text from its last '.'
// after the last '/') replaced by suffix, as the system's bytes: the one
// rule every output's name follows.
std::string OutputPath(const WideString& path, const char16_t* suffix);

// The context of a run that passed its check (CheckRunBudget with
// `estimate` and availableBytes): each estimated motion with the bake
// estimated with it and its .anim.bytes; the physics meter of
// RunPhysicsAllowance; a CPU ceiling of kRunCpuCeilingNs from now on (the
// driver counts from the process's start instead); the other outputs from
// the configured output path.
RunContext MakeRunContext(const XMLConfig& config, const RunEstimate& estimate, uint64_t availableBytes);

// True when the output path names a file with a name before its extension
// and every folder the run writes into (the output's, each motion's)
// exists and this process may create files there; otherwise false after one
// line naming the path, or the first folder that fails and why. Checked
// before the bake, which a missing folder would otherwise waste.
bool CheckOutputFolders(const RunContext& run);
// The same check and line for one folder.
bool CheckOutputFolder(const std::string& folder);

}  // namespace VELDRUN
