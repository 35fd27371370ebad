// Model-level pose evaluation: pose reset, bone morphs and forward
// kinematics with the IK chains at their moments. The physics side of the
// model's pose driver is in mmd/physics/PMXModelPhysics.cpp.
#include "mmd/model/PMXModel.h"

namespace VELDRUN {

void PMXModel::ResetMorphs() {
  for (auto& b : bones) {
    b->morphTranslation = Vec4();
    b->morphRotation = IdentityQuaternion();
  }
  for (auto& m : morphs) m->weight = 0.0f;
}

void PMXModel::ApplyMorphs() {
  for (auto& b : bones) {
    b->morphTranslation = Vec4();
    b->morphRotation = IdentityQuaternion();
  }
  PMXMorph::ApplyBoneMorphs(*this);
}

void PMXModel::ResetPose() {
  for (auto& b : sortedBones) b->ResetPoseState();
  for (auto& b : ikLinkBones) {
    b->motionTranslation = Vec4();
    b->motionRotation = IdentityQuaternion();
  }
}

void PMXModel::UpdatePass() {
  for (auto& b : sortedBones) b->MarkDependency();
  for (auto& b : sortedBones) b->updated = 0;
  for (auto& b : sortedBones) b->UpdateIfNeeded();
  for (auto& b : sortedBones) b->dependencyChanged = b->dependencyVisited = b->updated = 0;
}

void PMXModel::UpdateLayers(int32_t phase) {
  if (phase == 0) {
    for (auto& b : sortedBones) b->UpdateIfNeeded();
    UpdatePass();
  } else {
    auto afterPhysics = [](const PMXBone& b) { return (b.flags & kBoneAfterPhysics) != 0; };
    for (auto& b : sortedBones)
      if (afterPhysics(*b)) b->MarkAfterPhysics();
    for (auto& b : sortedBones)
      if (afterPhysics(*b)) b->UpdateIfNeeded();
    for (auto& b : sortedBones)
      if (afterPhysics(*b)) b->afterPhysicsDependent = b->afterPhysicsVisited = 0;
    for (auto& b : sortedBones)
      if (afterPhysics(*b)) b->MarkDependency();
    for (auto& b : sortedBones)
      if (afterPhysics(*b)) b->updated = 0;
    for (auto& b : sortedBones)
      if (afterPhysics(*b)) b->UpdateIfNeeded();
    for (auto& b : sortedBones)
      if (afterPhysics(*b)) b->dependencyChanged = b->dependencyVisited = b->updated = 0;
  }
  for (auto& b : sortedBones) {
    // Phase 0 updates every bone but solves only the chains of its own
    // bones; after-physics chains wait for phase 1.
    if (((b->flags & kBoneAfterPhysics) != 0) != (phase != 0)) continue;
    if (!b->ik || b->ik->disabled) continue;
    if (fileType == kFileTypePMX) {
      PMXIK::SolvePMX(*b->ik);
    } else {
      PMXIK::SolvePMD(*b->ik);
    }
    UpdatePass();
  }
}

void PMXModel::UpdatePoseBeforePhysics() {
  if (fileType == kFileTypePMD) {
    for (auto& b : sortedBones) b->UpdateIfNeeded();
    UpdatePass();
    for (auto& ik : ikList) PMXIK::SolvePMD(*ik);
    UpdatePass();
  } else {
    UpdateLayers(0);
  }
}

bool PMXModel::IsAncestorOrSelf(const PMXBone* a, const PMXBone* b) {
  // The walk is bounded: a damaged hierarchy must not loop forever.
  const uint32_t limit = a && a->model ? a->model->bones.count + 2 : 1u << 16;
  for (uint32_t steps = 0; a && steps < limit; ++steps) {
    if (a == b) return true;
    a = a->parentBone.get();
  }
  return false;
}

}  // namespace VELDRUN
