// Refuses a model whose IK would cost more than kIKWorkPerPoseLimit a pose.
#include "mmd/io/IKBudget.h"

#include <cstdint>

#include "core/Console.h"
#include "core/SaturatingMath.h"
#include "mmd/pose/IKSolver.h"

namespace VELDRUN {

IKWork MeasureIKWork(const PMXModel& model) {
  IKWork work;
  // A PMX pose runs a pass over every bone after each chain it solves.
  const uint64_t pass = model.fileType == kFileTypePMX ? model.sortedBones.count : 0;
  for (const SharedHandle<PMXIK>& ik : model.ikList) {
    if (!ik) continue;
    const uint64_t share = SaturatingAdd(IKSolveWork(*ik), pass);
    work.total = SaturatingAdd(work.total, share);
    if (!work.largest || share > work.largestShare) {
      work.largest = ik.get();
      work.largestShare = share;
    }
  }
  return work;
}

bool CheckIKWork(const PMXModel& model) {
  const IKWork work = MeasureIKWork(model);
  if (work.total <= kIKWorkPerPoseLimit) return true;
  const PMXIK& ik = *work.largest;
  const PMXBone* bone = ik.bone.get();
  ConsolePrintW(
      u"[Error] IK bone %d:%s: links %u, iterations %d; the model's IK needs %llu bone updates per pose, "
      u"at most %llu.",
      bone ? bone->index : -1, bone ? bone->nameJp.c_str() : u"", ik.ikLinkList.count, ik.iteration,
      static_cast<unsigned long long>(work.total), static_cast<unsigned long long>(kIKWorkPerPoseLimit));
  return false;
}

}  // namespace VELDRUN
