#pragma once
// What all the bakes of a run will take, estimated once before the first
// and checked against every bound: each motion's frame numbers, the memory
// of the recordings and the physics world, the physics work and the IK
// work. A run refused leaves no partial output.
#include <cstdint>

#include "core/AlignedArray.h"
#include "core/WideString.h"
#include "core/XMLConfig.h"
#include "mmd/bake/Bake.h"
#include "mmd/bake/IKRunBudget.h"
#include "mmd/bake/PhysicsBudget.h"
#include "mmd/model/PMXModel.h"
#include "mmd/motion/VMDMotion.h"

namespace VELDRUN {

// A motion of the run with the estimate of its bake.
struct MotionEstimate {
  SharedHandle<VMDMotion> motion;
  BakeBudget bake;  // EstimateBake of the motion
};

struct RunEstimate {
  AlignedArray<MotionEstimate> motions;  // the motions estimated (null ones left out), in order
  PhysicsWork physics;                   // of every bake
  IKRunWork ik;                          // of every bake
};

// Every motion's bake estimated once, and the physics and IK work of them
// all from those estimates.
RunEstimate EstimateRun(const PMXModel& model, const AlignedArray<SharedHandle<VMDMotion>>& motions,
                        const XMLConfig& config);

// True when the run fits: the physics world (named by modelPath) and then
// each estimated motion's recording, the ones before it still held, within
// availableBytes; each motion's last frame within kLargestBakeFrame; the
// physics work within the run's ceiling of ceilingNs even on a fast
// machine, and the IK work within its bound. Otherwise false after one line
// naming the first that does not fit.
bool CheckRunBudget(const RunEstimate& estimate, const WideString& modelPath, uint64_t availableBytes,
                    const XMLConfig& config, uint64_t ceilingNs);

// The physics meter of a run that passed its check with `estimate` and
// availableBytes: the driver's rebuild already spent, the bytes the check
// left the world (availableBytes less every motion's recording), the steps
// counted unless every two bodies touching at every step of every bake
// stays within those bytes.
PhysicsAllowance RunPhysicsAllowance(const RunEstimate& estimate, uint64_t availableBytes);

}  // namespace VELDRUN
