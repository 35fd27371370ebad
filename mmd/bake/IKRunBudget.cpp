// Refuses a run whose bakes would spend more than kIKWorkPerRunLimit IK
// bone updates.
#include "mmd/bake/IKRunBudget.h"

#include "core/Console.h"
#include "core/SaturatingMath.h"
#include "mmd/io/IKBudget.h"

namespace VELDRUN {

uint64_t BakePoses(const BakeBudget& bake) {
  return SaturatingAdd(1 + bake.settleFrames, SaturatingMultiply(bake.frames, bake.subSteps));
}

IKRunWork MeasureIKRunWork(const PMXModel& model, const AlignedArray<BakeBudget>& bakes) {
  IKRunWork work;
  work.perPose = MeasureIKWork(model).total;
  for (const BakeBudget& bake : bakes) work.poses = SaturatingAdd(work.poses, BakePoses(bake));
  work.total = SaturatingMultiply(work.poses, work.perPose);
  return work;
}

bool CheckIKRunWork(const IKRunWork& work, const XMLConfig& config) {
  if (work.total <= kIKWorkPerRunLimit) return true;
  ConsolePrint(
      "[Error] framePerSecond %d, animAwakeWaitingTime %d: the bakes pose the model %llu times at %llu IK bone "
      "updates a pose, %llu updates, at most %llu.",
      config.bulletPhysics.framePerSecond, config.globalSettings.animAwakeWaitingTime,
      static_cast<unsigned long long>(work.poses), static_cast<unsigned long long>(work.perPose),
      static_cast<unsigned long long>(work.total), static_cast<unsigned long long>(kIKWorkPerRunLimit));
  return false;
}

}  // namespace VELDRUN
