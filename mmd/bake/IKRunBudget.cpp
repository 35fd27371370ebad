// Refuses a run whose bakes would spend more than kIKWorkPerRunLimit IK
// bone updates.
#include "mmd/bake/IKRunBudget.h"

#include "core/Console.h"
#include "core/SaturatingMath.h"
#include "mmd/bake/Bake.h"
#include "mmd/io/IKBudget.h"

namespace VELDRUN {

uint64_t BakePoses(const PMXModel& model, const VMDMotion& motion, const XMLConfig& config) {
  const BakeBudget bake = EstimateBake(model, motion, config);
  return SaturatingAdd(1 + bake.settleFrames, SaturatingMultiply(bake.frames, bake.subSteps));
}

IKRunWork MeasureIKRunWork(const PMXModel& model, const AlignedArray<SharedHandle<VMDMotion>>& motions,
                           const XMLConfig& config) {
  IKRunWork work;
  work.perPose = MeasureIKWork(model).total;
  for (const SharedHandle<VMDMotion>& motion : motions)
    if (motion) work.poses = SaturatingAdd(work.poses, BakePoses(model, *motion, config));
  work.total = SaturatingMultiply(work.poses, work.perPose);
  return work;
}

bool CheckIKRunWork(const PMXModel& model, const AlignedArray<SharedHandle<VMDMotion>>& motions,
                    const XMLConfig& config) {
  const IKRunWork work = MeasureIKRunWork(model, motions, config);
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
