#pragma once
// The IK work the bakes of a run will do, checked before anything is
// written: a model within the IK bound of one pose still poses once per
// warm-up frame, settling frame and sub-step, and a long warm-up at a high
// frame rate multiplies that into hours.
#include <cstdint>

#include "core/AlignedArray.h"
#include "core/XMLConfig.h"
#include "mmd/bake/Bake.h"
#include "mmd/model/PMXModel.h"

namespace VELDRUN {

// IK bone updates one run may spend. Gene.pmx with its two motions at the
// default settings needs about 5 million (1,208 poses of 4,196), a
// five-minute dance at four times the frame rate about 300 million; a model
// at the IK bound of one pose (about 20 ms a pose) reaches this after 10,000
// poses, in about 3 to 4 minutes.
constexpr uint64_t kIKWorkPerRunLimit = 10000000000ull;

struct IKRunWork {
  uint64_t poses = 0;    // poses of every motion's bake
  uint64_t perPose = 0;  // IK bone updates of one pose (MeasureIKWork)
  uint64_t total = 0;    // poses x perPose, saturating
};

// Poses of one motion's bake (`bake` its EstimateBake): the warm-up's first
// pose and its animAwakeWaitingTime x 30 frames, the settling's one frame
// more, and one pose per sub-step of every frame.
uint64_t BakePoses(const BakeBudget& bake);

// The IK work of baking every motion on the model (`bakes` their
// estimates).
IKRunWork MeasureIKRunWork(const PMXModel& model, const AlignedArray<BakeBudget>& bakes);

// False, with a line naming the settings and the work, when the bakes need
// more than kIKWorkPerRunLimit.
bool CheckIKRunWork(const IKRunWork& work, const XMLConfig& config);

}  // namespace VELDRUN
