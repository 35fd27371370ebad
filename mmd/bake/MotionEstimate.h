#pragma once
// A motion of the run with the estimate of its bake, made once before the
// first bake and read by every check of the run's work and memory.
#include "core/AlignedArray.h"
#include "core/SaturatingMath.h"
#include "mmd/bake/Bake.h"
#include "mmd/motion/VMDMotion.h"

namespace VELDRUN {

// What a run takes for a motion's morph tracks and keys beyond its record
// (read before the run's memory check, and held to the end): its side
// file, built whole as it is written after the FBX and freed before the
// next motion's. Measured by bench/scene_memory_bench.cpp
// (BM_HeldAfterTheCheck) as whole runs' resident peaks less the memory at
// the check: 211 bytes more for each track of one key (420,000 keys of
// names of their own) and 152 for each key of one track (420,000 keys of
// one morph), so 59 for a track; three such motions peak no higher than
// one. Each is rounded up.
constexpr uint64_t kMotionBytesPerMorphTrack = 64;
constexpr uint64_t kMotionBytesPerMorphKey = 160;

struct MotionEstimate {
  SharedHandle<VMDMotion> motion;
  BakeBudget bake;  // EstimateBake of the motion
  uint64_t morphKeys = 0;  // in all its morph tracks

  // What its side file takes for its morph tracks and keys
  // (kMotionBytesPerMorph*), saturating.
  uint64_t MorphBytes() const {
    return SaturatingAdd(SaturatingMultiply(motion->morphTracks.count, kMotionBytesPerMorphTrack),
                         SaturatingMultiply(morphKeys, kMotionBytesPerMorphKey));
  }
};

using MotionEstimates = AlignedArray<MotionEstimate>;

}  // namespace VELDRUN
