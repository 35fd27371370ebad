#pragma once
// Binds one motion's tracks to the model's bones and morphs by name and
// writes the motion's state at a fractional frame into the model.
#include <cstdint>

#include "core/AlignedArray.h"
#include "core/XMLConfig.h"
#include "mmd/PMXModel.h"
#include "mmd/VMDMotion.h"

namespace VELDRUN {

struct BoneBinding {
  PMXBone* bone = nullptr;
  BoneTrack* track = nullptr;
};

struct MorphBinding {
  PMXMorph* morph = nullptr;
  MorphTrack* track = nullptr;
};

class MotionController {
 public:
  // The model and the motion own what the bindings point to and must
  // outlive the controller.
  MotionController(const XMLConfig& config, PMXModel* model, VMDMotion* motion);
  MotionController(const MotionController&) = delete;
  MotionController& operator=(const MotionController&) = delete;

  void Evaluate(double frame);

  PMXModel* model = nullptr;
  VMDMotion* motion = nullptr;
  uint8_t supportIKDisabled = 0;
  uint8_t supportPhysicsDisabled = 0;
  AlignedArray<BoneBinding> boneBindings;
  AlignedArray<MorphBinding> morphBindings;
};

}  // namespace VELDRUN
