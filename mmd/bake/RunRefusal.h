#pragma once
// Why a run is refused before its bakes, and its one line: every check of
// the run's estimate returns a refusal, printed here, so that each line
// names the model or the motion and what it needs in one place.
#include <cstdint>

#include "core/CpuCeiling.h"
#include "core/WideString.h"
#include "core/XMLConfig.h"
#include "mmd/bake/MotionEstimate.h"
#include "mmd/bake/RunBudget.h"

namespace VELDRUN {

struct RunRefusal {
  enum class Why {
    kNone,
    kStoppedCountingPairs,  // the run passed its ceiling as the rest pose's pairs were counted
    kPhysicsMemory,
    kSceneMemory,
    kMeshMemory,
    kMaterialsMemory,
    kLastFrame,     // motion: its last frame beyond kLargestBakeFrame
    kBakeMemory,    // motion: its recording and curves
    kMorphMemory,   // motion: its morph tracks and keys in its side file
    kPhysicsWork,   // the bakes' physics past the ceiling
    kIKWork,        // the bakes' IK past the ceiling
  };
  Why why = Why::kNone;
  const MotionEstimate* motion = nullptr;  // the motion named, in the estimate
  uint64_t needed = 0;     // bytes, memory refusals
  uint64_t available = 0;  // bytes left for them

  explicit operator bool() const { return why != Why::kNone; }
};

// The one line ("[Error] ...", or the ceiling's stop line) of a refusal of
// the run of `estimate` on the model at modelPath, with its settings and
// ceiling; nothing for kNone.
void PrintRunRefusal(const RunRefusal& refusal, const RunEstimate& estimate, const WideString& modelPath,
                     const XMLConfig& config, const CpuCeiling& ceiling);

}  // namespace VELDRUN
