/*
 * Clears an IK chain and reads link bones by index.
 */
#include "mmd/model/PMXIK.h"

#include "mmd/model/PMXBone.h"

namespace VELDRUN {

void PMXIK::Reset() {
  bone.reset();
  target.reset();
  ikLinkList.Release();
  iteration = 0;
  constraintAngle = 0;
  disabled = 0;
}

SharedHandle<PMXBone> PMXIK::GetLinkBone(int32_t i) const {
  // The unsigned cast turns -1 into 4294967295, so one test rejects negatives too.
  if (static_cast<uint32_t>(i) >= ikLinkList.count) return {};
  return ikLinkList[static_cast<uint32_t>(i)].bone;
}

}  // namespace VELDRUN
