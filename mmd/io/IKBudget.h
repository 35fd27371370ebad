#pragma once
// The work a model's IK chains ask of every pose, checked once the model is
// read: a damaged or hostile file can hold chains of thousands of links at
// a thousand iterations, seconds of work for each pose of every frame.
#include <cstdint>

#include "mmd/model/PMXModel.h"

namespace VELDRUN {

// Bone updates one pose may spend on IK. Real models need a few thousand;
// a model at this bound still poses in about 20 ms (bench_ik_work).
constexpr uint64_t kIKWorkPerPoseLimit = 1000000;

struct IKWork {
  uint64_t total = 0;              // every chain at its worst, saturating
  const PMXIK* largest = nullptr;  // the chain with the largest share
  uint64_t largestShare = 0;
};

// Each chain's solve at its worst and, for PMX, the pass over every bone
// that follows each solve.
IKWork MeasureIKWork(const PMXModel& model);

// False, with a line naming the IK bone of the largest share, when the
// model's IK needs more than kIKWorkPerPoseLimit a pose.
bool CheckIKWork(const PMXModel& model);

}  // namespace VELDRUN
