#pragma once
// Binds one motion's tracks to the model's bones and morphs by name and
// writes the motion's state at a fractional frame into the model.
#include <cstdint>

#include "core/AlignedArray.h"
#include "core/CpuCeiling.h"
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
  // outlive the controller. Each track is bound as it is made, a line for
  // each name the model lacks; `ceiling` is read on the way (a motion of
  // hundreds of thousands of unknown names takes a second): past it the
  // binding stops where it stands and Bound() is false.
  MotionController(const XMLConfig& config, PMXModel* model, VMDMotion* motion, const CpuCeiling& ceiling);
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
  // False when the ceiling stopped the binding.
  bool Bound() const { return bound_; }

  PMXModel* model = nullptr;
  VMDMotion* motion = nullptr;
  uint8_t supportIKDisabled = 0;
  uint8_t supportPhysicsDisabled = 0;
  AlignedArray<BoneBinding> boneBindings;
  AlignedArray<MorphBinding> morphBindings;
  AlignedArray<ShowIKBinding> showIKBindings;

 private:
  bool Bind(const CpuCeiling& ceiling);

  MotionSample scratch_;
  bool bound_ = true;
};

}  // namespace VELDRUN
