// Refuses a run whose bakes would pose the model past the run's ceiling
// even on a fast machine.
#include "mmd/bake/IKRunBudget.h"

#include "core/Console.h"
#include "core/SaturatingMath.h"
#include "mmd/io/IKBudget.h"

namespace VELDRUN {

// Converts counted updates to nanoseconds at the fastest rate: 5,000,000 updates at 1000 ps each
// give 5e9 ps, and dividing by 1000 gives 5,000,000 ns; the multiply saturates before the
// division.
uint64_t FastestIKNs(uint64_t updates) { return SaturatingMultiply(updates, kFastIKUpdatePicoseconds) / 1000; }

uint64_t BakePoses(const BakeBudget& bake) {
  // For example, 30 settling frames, 100 frames and 4 sub-steps give 1 + 30 + 100 × 4 = 431 poses.
  return SaturatingAdd(1 + bake.settleFrames, SaturatingMultiply(bake.frames, bake.subSteps));
}

IKRunWork MeasureIKRunWork(const PMXModel& model, const MotionEstimates& motions) {
  IKRunWork work;
  work.perPose = MeasureIKWork(model).total;
  // Poses add up over every motion's bake, and the per-pose work of the one model then multiplies
  // the sum.
  for (const MotionEstimate& motion : motions) work.poses = SaturatingAdd(work.poses, BakePoses(motion.bake));
  work.total = SaturatingMultiply(work.poses, work.perPose);
  return work;
}

// Refuses only work that even the fastest rate cannot finish within the ceiling.
bool IKRunWorkWithin(const IKRunWork& work, uint64_t ceilingNs) { return FastestIKNs(work.total) <= ceilingNs; }

bool CheckIKRunWork(const IKRunWork& work, const XMLConfig& config, uint64_t ceilingNs) {
  if (IKRunWorkWithin(work, ceilingNs)) return true;
  PrintIKRunWorkRefusal(work, config, ceilingNs);
  return false;
}

void PrintIKRunWorkRefusal(const IKRunWork& work, const XMLConfig& config, uint64_t ceilingNs) {
  // Recomputed here so that the printed seconds match the figure the check compared.
  const uint64_t leastNs = FastestIKNs(work.total);
  ConsolePrint(
      "[Error] framePerSecond %d, animAwakeWaitingTime %d: the bakes pose the model %llu times at %llu IK bone "
      "updates a pose, %llu updates, %.3f s of CPU even on a fast machine, past the run's ceiling of %.3f s.",
      config.bulletPhysics.framePerSecond, config.globalSettings.animAwakeWaitingTime,
      static_cast<unsigned long long>(work.poses), static_cast<unsigned long long>(work.perPose),
      static_cast<unsigned long long>(work.total), static_cast<double>(leastNs) / 1e9,
      static_cast<double>(ceilingNs) / 1e9);
}

}  // namespace VELDRUN
