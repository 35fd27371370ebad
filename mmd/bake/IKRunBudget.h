#pragma once
// The IK work the bakes of a run will do, checked before anything is
// written: a model within the IK bound of one pose still poses once per
// warm-up frame, settling frame and sub-step, and a long warm-up at a high
// frame rate multiplies that into hours, which no ceiling of minutes can
// hold.
#include <cstdint>

#include "core/AlignedArray.h"
#include "core/XMLConfig.h"
#include "mmd/bake/Bake.h"
#include "mmd/bake/MotionEstimate.h"
#include "mmd/model/PMXModel.h"

namespace VELDRUN {

// The CPU one counted IK bone update takes at the least, on a fast machine,
// in picoseconds. bench/ik_work_bench.cpp measures 15 ns (a leg-like model)
// to 27 ns (one chain of 1,390 links) a counted update for models at the
// bound of one pose, 19 and 22 ns for Gene.pmx and Gene.pmd, and 2.3 ns for
// the bundled sample, whose chains settle long before the count's worst
// case, on this kind of machine; 1 ns is a machine more than twice as fast
// as the cheapest of them. Work that needs more than the run's ceiling even
// at this rate is refused before the bake; all other work is held to the
// ceiling itself as it runs.
constexpr uint64_t kFastIKUpdatePicoseconds = 1000;

// The CPU `updates` take at the least, in nanoseconds (saturating).
uint64_t FastestIKNs(uint64_t updates);

struct IKRunWork {
  uint64_t poses = 0;    // poses of every motion's bake
  uint64_t perPose = 0;  // IK bone updates of one pose (MeasureIKWork)
  uint64_t total = 0;    // poses x perPose, saturating
};

// Poses of one motion's bake (`bake` its EstimateBake): the warm-up's first
// pose and its animAwakeWaitingTime x 30 frames, the settling's one frame
// more, and one pose per sub-step of every frame.
uint64_t BakePoses(const BakeBudget& bake);

// The IK work of baking every motion on the model (`motions` their
// estimates).
IKRunWork MeasureIKRunWork(const PMXModel& model, const MotionEstimates& motions);

// True when the bakes need no more than `ceilingNs` of CPU at
// kFastIKUpdatePicoseconds an update.
bool IKRunWorkWithin(const IKRunWork& work, uint64_t ceilingNs);

// The line of bakes past the ceiling: the settings, the work and the
// seconds it needs at the least.
void PrintIKRunWorkRefusal(const IKRunWork& work, const XMLConfig& config, uint64_t ceilingNs);

// IKRunWorkWithin; else false after PrintIKRunWorkRefusal.
bool CheckIKRunWork(const IKRunWork& work, const XMLConfig& config, uint64_t ceilingNs);

}  // namespace VELDRUN
