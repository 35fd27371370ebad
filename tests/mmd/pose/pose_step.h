#pragma once
// One bake sub-step with physics off, in the pose driver's order: reset,
// motion, bone morphs, forward kinematics, then each enabled IK chain in
// evaluation order followed by an update pass.
#include "mmd/bake/MotionController.h"
#include "mmd/model/PMXModel.h"

namespace VELDRUN {

inline void UpdatePassForTest(PMXModel& m) {
  for (auto& b : m.sortedBones) b->MarkDependency();
  for (auto& b : m.sortedBones) b->updated = 0;
  for (auto& b : m.sortedBones) b->UpdateIfNeeded();
  for (auto& b : m.sortedBones) b->dependencyChanged = b->dependencyVisited = b->updated = 0;
}

inline void StepWithoutPhysics(PMXModel& m, MotionController& controller, double frame, bool solveIK) {
  for (auto& b : m.sortedBones) b->ResetPoseState();
  for (auto& b : m.ikLinkBones) {
    b->motionTranslation = Vec4();
    b->motionRotation = IdentityQuaternion();
  }
  controller.Evaluate(frame);
  for (auto& b : m.bones) {
    b->morphTranslation = Vec4();
    b->morphRotation = IdentityQuaternion();
  }
  for (auto& morph : m.morphs)
    if (morph->morphType == kMorphBone) PMXMorph::ApplyBoneMorph(*morph);
  for (auto& b : m.sortedBones) b->UpdateIfNeeded();
  UpdatePassForTest(m);
  if (solveIK && m.fileType == kFileTypePMD) {
    // PMD: every chain of the IK list, whatever its switch, then one pass.
    for (auto& ik : m.ikList) PMXIK::SolvePMD(*ik);
    UpdatePassForTest(m);
  } else if (solveIK) {
    for (auto& b : m.sortedBones) {
      if (!b->ik || b->ik->disabled) continue;
      PMXIK::SolvePMX(*b->ik);
      UpdatePassForTest(m);
    }
  }
  for (auto& b : m.sortedBones) b->UpdateSkinningMatrix();
}

}  // namespace VELDRUN
