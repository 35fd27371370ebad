#pragma once
// Works out the motion and the before-physics pose of the coming sub-steps
// of a bake on a second copy of the skeleton, on a thread of its own, while
// the bake's thread runs the physics of the current sub-step. The bake then
// only copies each finished pose into the model. Used only for models whose
// before-physics pose depends on the motion alone (see Supported), so the
// copied pose is bit for bit the one the model would have computed itself.
#include <cstdint>
#include <thread>
#include <unordered_map>
#include <vector>

#include "mmd/bake/Bake.h"
#include "mmd/bake/MotionController.h"
#include "mmd/model/PMXModel.h"
#include "mmd/bake/SlotRing.h"

namespace VELDRUN {

// One sub-step's result: the motion sample and the pose of every bone in
// the model's file order.
struct PoseAheadSlot {
  MotionSample sample;
  AlignedArray<BonePoseState> bones;
};

class PoseAhead {
 public:
  // True when the before-physics pass reads nothing the physics wrote,
  // apart from parents' matrices that can be put right afterwards: every
  // bone is evaluated, each once per pass, and a bone evaluated before its
  // parent is read by no other bone or chain.
  static bool Supported(const PMXModel& model);
  // A bone evaluated before its parent.
  struct LateLeaf {
    PMXBone* bone;
    PMXBone* parent;
  };
  // Supported, with the bones that the bake's thread must recompute.
  static bool Plan(const PMXModel& model, std::vector<LateLeaf>* lateLeaves);

  // Copies the skeleton in its current state and starts the thread, which
  // works through every sub-step of the range in order. The model and the
  // controller must outlive this object; the model's bones may be changed
  // meanwhile, the motion not.
  PoseAhead(const PMXModel& model, const MotionController& controller, const BakeRange& range,
            uint32_t depth = 16);
  ~PoseAhead();
  PoseAhead(const PoseAhead&) = delete;
  PoseAhead& operator=(const PoseAhead&) = delete;

  // Waits for the next sub-step; null past the last one. Valid until Release.
  const PoseAheadSlot* Next();
  void Release();

  // Writes a slot's motion and pose into the model, as ResetPose,
  // MotionController::Evaluate, ApplyMorphs and UpdatePoseBeforePhysics
  // would have left it.
  void Load(PMXModel& model, MotionController& controller, const PoseAheadSlot& slot);

 private:
  void Work();
  void Evaluate(double frame, PoseAheadSlot& slot);
  PMXBone* Shadow(const PMXBone* bone) const;

  const MotionController& controller_;
  BakeRange range_;
  uint64_t total_ = 0;  // sub-steps
  PMXModel shadow_;
  std::unordered_map<const PMXBone*, PMXBone*> boneMap_;
  std::vector<PMXBone*> boneOf_;    // per bone binding
  std::vector<PMXMorph*> morphOf_;  // per morph binding, null for other kinds
  std::vector<PoseAheadSlot> slots_;
  std::vector<LateLeaf> lateLeaves_;
  std::vector<PoseTransform> previous_;
  uint64_t next_ = 0;
  SlotRing ring_;
  std::thread thread_;
};

}  // namespace VELDRUN
