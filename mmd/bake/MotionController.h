#pragma once
// Binds one motion's tracks to the model's bones and morphs by name and
// writes the motion's state at a fractional frame into the model.
#include <cstdint>

#include "core/AlignedArray.h"
#include "core/XMLConfig.h"
#include "mmd/model/PMXModel.h"
#include "mmd/motion/VMDMotion.h"

namespace VELDRUN {

struct BoneBinding {
  PMXBone* bone = nullptr;
  BoneTrack* track = nullptr;
};

struct MorphBinding {
  PMXMorph* morph = nullptr;
  MorphTrack* track = nullptr;
};

// A show/IK entry's name and the bone it resolves to (null for none).
struct ShowIKBinding {
  ShowIKEntry entry;
  PMXBone* bone = nullptr;
};

// The motion's state at one frame, one value per binding, before it is
// written into the model.
struct MotionSample {
  AlignedArray<BoneMotionValue> bones;
  AlignedArray<float> morphs;
  ShowIKState showIK;
  uint8_t hasShowIK = 0;
};

class MotionController {
 public:
  // The model and the motion own what the bindings point to and must
  // outlive the controller.
  MotionController(const XMLConfig& config, PMXModel* model, VMDMotion* motion);
  MotionController(const MotionController&) = delete;
  MotionController& operator=(const MotionController&) = delete;

  void Evaluate(double frame);
  // Evaluate in two halves: Sample reads only the motion (it may run on
  // another thread while the model is in use), Apply writes the result into
  // the model.
  void Sample(double frame, MotionSample& out) const;
  void Apply(const MotionSample& sample);
  // The bone a show/IK entry names; resolved once per name when the
  // controller is made, so the lookup reads no bone names.
  PMXBone* ShowIKBone(const ShowIKEntry& entry) const;

  PMXModel* model = nullptr;
  VMDMotion* motion = nullptr;
  uint8_t supportIKDisabled = 0;
  uint8_t supportPhysicsDisabled = 0;
  AlignedArray<BoneBinding> boneBindings;
  AlignedArray<MorphBinding> morphBindings;
  AlignedArray<ShowIKBinding> showIKBindings;

 private:
  MotionSample scratch_;
};

}  // namespace VELDRUN
