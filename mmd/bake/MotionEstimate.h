#pragma once
// A motion of the run with the estimate of its bake, made once before the
// first bake and read by every check of the run's work and memory.
#include "core/AlignedArray.h"
#include "core/SaturatingMath.h"
#include "mmd/bake/Bake.h"
#include "mmd/motion/VMDMotion.h"

namespace VELDRUN {

// What a run holds for a motion's morph tracks and keys from its memory
// check on (the motion already read), measured by
// bench/scene_memory_bench.cpp (BM_HeldAfterTheCheck) as whole runs'
// resident peaks less the memory at the check: 211 bytes more for each
// track of one key (420,000 keys of names of their own) and 152 for each
// key of one track (420,000 keys of one morph), so 59 for a track. Each is
// rounded up.
constexpr uint64_t kMotionBytesPerMorphTrack = 64;
constexpr uint64_t kMotionBytesPerMorphKey = 160;

struct MotionEstimate {
  SharedHandle<VMDMotion> motion;
  BakeBudget bake;  // EstimateBake of the motion
  uint64_t morphKeys = 0;  // in all its morph tracks

  // What its morph tracks and keys hold (kMotionBytesPerMorph*),
  // saturating.
  uint64_t MorphBytes() const {
    return SaturatingAdd(SaturatingMultiply(motion->morphTracks.count, kMotionBytesPerMorphTrack),
                         SaturatingMultiply(morphKeys, kMotionBytesPerMorphKey));
  }
};

using MotionEstimates = AlignedArray<MotionEstimate>;

}  // namespace VELDRUN
