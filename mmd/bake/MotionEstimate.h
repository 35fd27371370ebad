#pragma once
// A motion of the run with the estimate of its bake, made once before the
// first bake and read by every check of the run's work and memory.
#include "core/AlignedArray.h"
#include "mmd/bake/Bake.h"
#include "mmd/motion/VMDMotion.h"

namespace VELDRUN {

struct MotionEstimate {
  SharedHandle<VMDMotion> motion;
  BakeBudget bake;  // EstimateBake of the motion
};

using MotionEstimates = AlignedArray<MotionEstimate>;

}  // namespace VELDRUN
