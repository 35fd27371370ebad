// Per-bone pose state: forward kinematics with inherited rotation and
// translation, the operations the IK solver and the rigid bodies use, and the
// warm-up blend.
#include <cmath>
#include <vector>

#include "core/PoseMath.h"
#include "mmd/model/PMXModel.h"

namespace VELDRUN {
namespace {

constexpr int32_t kPoseTypeUnderRotate = 5;
constexpr int32_t kPoseTypeFollowRotate = 9;

bool IsPMD(const PMXModel* model) { return model && model->fileType == kFileTypePMD; }

// The chain walks run for every bone on every pass: one buffer per thread,
// emptied for each walk, spares them an allocation each.
std::vector<PMXBone*>& ChainScratch() {
  thread_local std::vector<PMXBone*> chain;
  chain.clear();
  return chain;
}

PoseTransform RotationOnly(const Vec4& q) {
  PoseTransform t;
  t.rotation = QuaternionToMatrix3(q);
  return t;
}

// The inherit bone's rotation scaled by the rate: a fraction of it below 1,
// a multiple of its angle above 1, inverted for a negative rate.
Vec4 ScaleInheritedRotation(Vec4 r, float rate) {
  if (std::fabs(rate - 1.0f) < kZeroThreshold) return r;
  float a = std::fabs(rate);
  if (a < 1.0f) {
    r = QuaternionFraction(r, a);
  } else if (a > 1.0f) {
    r = QuaternionScaleAngle(r, a);
  }
  if (rate < 0.0f) {
    r.x = -r.x;
    r.y = -r.y;
    r.z = -r.z;
  }
  return r;
}

}  // namespace

void PMXBone::InitPose() {
  globalMatrix = PoseTransform::Identity();
  globalMatrix.origin = MakeVec4(origin.x, origin.y, origin.z);
  skinningMatrix = PoseTransform::Identity();
  motionTranslation = Vec4();
  morphTranslation = Vec4();
  localTranslation = Vec4();
  motionRotation = IdentityQuaternion();
  morphRotation = IdentityQuaternion();
  ikRotation = IdentityQuaternion();
  localRotation = IdentityQuaternion();
  ikRotated = physicsDriven = dependencyChanged = afterPhysicsDependent = 0;
  dependencyVisited = afterPhysicsVisited = dirty = updated = 0;
}

void PMXBone::ResetPoseState() {
  ikRotated = 0;
  physicsDriven = 0;
  dependencyChanged = 0;
  updated = 0;
  dirty = 1;
  localTranslation = Vec4();
  ikRotation = IdentityQuaternion();
  localRotation = IdentityQuaternion();
}

PMXBone* PMXBone::DependencyBone() const {
  if (IsPMD(model)) {
    if (boneType != kPoseTypeUnderRotate && boneType != kPoseTypeFollowRotate) return nullptr;
    if (targetBone) return targetBone.get();
    return childBone.get();
  }
  if (flags & (kBoneInheritRotation | kBoneMovable)) return inherenceParentBone.get();
  return nullptr;
}

bool PMXBone::NeedsUpdate() {
  if (dirty) return true;
  bool d = afterPhysicsDependent || dependencyChanged;
  if (parentBone && parentBone->updated) d = true;
  if (IsPMD(model)) {
    if (targetBone && targetBone->updated) d = true;
    if (childBone && childBone->updated) d = true;
  }
  if (inherenceParentBone && inherenceParentBone->updated) d = true;
  dirty = d ? 1 : 0;
  return d;
}

void PMXBone::MarkDependency() {
  if (dependencyVisited) return;
  // Most bones depend on none: nothing to mark beyond the visit.
  if (!DependencyBone()) {
    dependencyVisited = 1;
    return;
  }
  // Walk the dependency chain without recursion (a malformed file can chain
  // any number of bones), then mark from the far end back.
  std::vector<PMXBone*>& chain = ChainScratch();
  for (PMXBone* b = this; b && !b->dependencyVisited; b = b->DependencyBone()) {
    b->dependencyVisited = 1;
    chain.push_back(b);
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    PMXBone* b = *it;
    PMXBone* d = b->DependencyBone();
    if (d) b->dependencyChanged |= static_cast<uint8_t>(d->updated | d->dependencyChanged);
  }
}

void PMXBone::MarkAfterPhysics() {
  auto qualifies = [](const PMXBone* b) {
    return b && !b->afterPhysicsVisited && (b->flags & kBoneAfterPhysics) && b->parentBone;
  };
  if (!qualifies(this)) return;
  std::vector<PMXBone*>& chain = ChainScratch();
  for (PMXBone* b = this; qualifies(b); b = b->parentBone.get()) {
    b->afterPhysicsVisited = 1;
    chain.push_back(b);
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    PMXBone* b = *it;
    const PMXBone* p = b->parentBone.get();
    if (p->physicsDriven || !(p->flags & kBoneAfterPhysics)) {
      b->afterPhysicsDependent = 1;
    } else if (p->originalSortedBoneID < b->originalSortedBoneID) {
      b->afterPhysicsDependent |= static_cast<uint8_t>(p->updated | p->afterPhysicsDependent);
    }
  }
}

void PMXBone::UpdateIfNeeded() {
  if (!NeedsUpdate()) return;
  dirty = 0;
  updated = 1;
  if (ikRotated || physicsDriven) return;
  PMXBone* dep = DependencyBone();
  if (dep && dep != this && !dep->ikRotated && !dep->physicsDriven && !dep->updated && dep->dependencyChanged)
    dep->UpdateTransform();
  UpdateTransform();
}

void PMXBone::UpdateTransform() {
  Matrix3 rotation;
  if (IsPMD(model)) {
    if (flags & kBoneMovable) localTranslation = motionTranslation;
    localRotation = motionRotation;
    // Types 5 and 9 combine rotations into the global matrix only; other
    // bones that read this one see its own motion rotation.
    Vec4 r = localRotation;
    if (boneType == kPoseTypeUnderRotate && targetBone) {
      r = QuaternionMultiply(localRotation, targetBone->localRotation);
    } else if (boneType == kPoseTypeFollowRotate && childBone) {
      r = QuaternionFraction(childBone->localRotation, followCoef);
    }
    rotation = QuaternionToMatrix3(r);
  } else {
    Vec4 q = QuaternionMultiply(QuaternionMultiply(motionRotation, morphRotation), ikRotation);
    const PMXBone* inherit = inherenceParentBone.get();
    bool local = (flags & kBoneLocalInherit) != 0;
    if ((flags & kBoneInheritRotation) && inherit) {
      Vec4 r = local ? Matrix3ToQuaternion(inherit->globalMatrix.rotation) : inherit->localRotation;
      q = QuaternionMultiply(q, ScaleInheritedRotation(r, inherenceWeight));
    }
    localRotation = QuaternionNormalize(q);
    rotation = QuaternionToMatrix3(localRotation);
    if (flags & kBoneMovable) {
      localTranslation = Vec3Add(motionTranslation, morphTranslation);
      if ((flags & kBoneInheritTranslation) && inherit) {
        Vec4 d = local ? Vec3Sub(inherit->globalMatrix.origin, inherit->origin) : inherit->localTranslation;
        float rate = std::fabs(inherenceWeight - 1.0f) < kZeroThreshold ? 1.0f : inherenceWeight;
        localTranslation = Vec3Add(localTranslation, Vec3Scale(d, rate));
      }
    }
  }
  Vec4 t = Vec3Add(parentOffset, localTranslation);
  if (parentBone) {
    const PoseTransform& p = parentBone->globalMatrix;
    globalMatrix.origin = PoseTransformPoint(p, t);
    globalMatrix.rotation = Matrix3Multiply(p.rotation, rotation);
  } else {
    globalMatrix.origin = t;
    globalMatrix.rotation = rotation;
  }
}

void PMXBone::UpdateGlobalFromLocal() {
  // Left dirty so that the next pass confirms the bone and recomputes its
  // children: after IK nothing else would carry the solved pose to the bones
  // below the chain (a toe under the leg chain's target, a skirt under a
  // thigh).
  dirty = 1;
  updated = 1;
  PoseTransform local = RotationOnly(localRotation);
  local.origin = Vec3Add(parentOffset, localTranslation);
  globalMatrix = parentBone ? PoseMultiply(parentBone->globalMatrix, local) : local;
}

void PMXBone::ApplyIKRotation(const Vec4& q) {
  dirty = 1;
  localRotation = QuaternionNormalize(QuaternionMultiply(localRotation, q));
  if (ikRotated) {
    ikRotation = QuaternionNormalize(QuaternionMultiply(ikRotation, q));
  } else {
    ikRotated = 1;
    ikRotation = q;
  }
}

void PMXBone::SetLocalRotation(const Vec4& q) {
  localRotation = q;
  ikRotated = 1;
  dirty = 1;
  ikRotation = IdentityQuaternion();
}

namespace {
// The local values implied by a global matrix under the bone's parent.
void DeriveLocal(PMXBone& bone, const PoseTransform& m) {
  PoseTransform l = bone.parentBone ? PoseMultiply(PoseInverse(bone.parentBone->globalMatrix), m) : m;
  bone.localRotation = Matrix3ToQuaternion(l.rotation);
  bone.localTranslation = Vec3Sub(l.origin, bone.parentOffset);
}
}  // namespace

void PMXBone::SetGlobalFromBody(const PoseTransform& m) {
  globalMatrix = m;
  dirty = 0;
  updated = 1;
  physicsDriven = 1;
  DeriveLocal(*this, m);
}

void PMXBone::BlendPhysicsResult(bool touched) {
  if (!model || model->fileType == kFileTypeNone || !parentBone) return;
  if (!hasPreviousPhysics) {
    hasPreviousPhysics = 1;
    previousPhysicsMatrix = PoseToMatrix4(globalMatrix);
    return;
  }
  olderPhysicsMatrix = previousPhysicsMatrix;
  hasOlderPhysics = 1;
  double rate = touched ? model->bulletPhysics.rigidBodyAntiJitterRateOnKinematic
                        : model->bulletPhysics.rigidBodyAntiJitterRate;
  float s = static_cast<float>(rate);
  if (!(s > 0.0f)) {
    previousPhysicsMatrix = PoseToMatrix4(globalMatrix);
    return;
  }
  float c = 1.0f - s * 0.5f;
  if (c < 0.5f) c = 0.5f;
  PoseTransform blended = BlendMatrices(globalMatrix, Matrix4ToPose(previousPhysicsMatrix), c);
  previousPhysicsMatrix = PoseToMatrix4(globalMatrix);
  globalMatrix = blended;
  DeriveLocal(*this, blended);
}

void PMXBone::KeepPhysicsResult() {
  if (!parentBone) return;
  if (hasPreviousPhysics) {
    olderPhysicsMatrix = previousPhysicsMatrix;
    hasOlderPhysics = 1;
  } else {
    hasPreviousPhysics = 1;
  }
  previousPhysicsMatrix = PoseToMatrix4(globalMatrix);
}

void PMXBone::UpdateSkinningMatrix() {
  skinningMatrix.rotation = globalMatrix.rotation;
  skinningMatrix.origin = Vec3Sub(globalMatrix.origin, Matrix3Apply(globalMatrix.rotation, origin));
}

void PMXBone::BeginWarmUpBlend() {
  warmStartTranslation = Vec4();
  warmTargetTranslation = motionTranslation;
  warmStartRotation = IdentityQuaternion();
  warmTargetRotation = motionRotation;
  motionTranslation = Vec4();
  motionRotation = IdentityQuaternion();
  dirty = 1;
}

void PMXBone::ApplyWarmUpBlend(float t) {
  Vec4 d = Vec3Sub(warmTargetTranslation, warmStartTranslation);
  motionTranslation = Vec3Add(warmStartTranslation, Vec3Scale(d, t));
  // The shared slerp gives its second argument at 0 and its first at 1.
  motionRotation = QuaternionSlerp(warmTargetRotation, warmStartRotation, t);
  dirty = 1;
}

// First pose of a freshly read model: every bone's pose state initialised,
// then the dependency marks and the first transforms, in evaluation order.
void PMXModel::InitializeBonePoses() {
  const AlignedArray<SharedHandle<PMXBone>>& list = sortedBones.count ? sortedBones : bones;
  if (rootBone) rootBone->InitPose();
  for (auto& b : list)
    if (b) {
      b->InitPose();
      b->ResetPoseState();
    }
  for (auto& b : list)
    if (b) b->MarkDependency();
  for (auto& b : list)
    if (b) b->updated = 0;
  for (auto& b : list)
    if (b) b->UpdateIfNeeded();
  for (auto& b : list)
    if (b) b->dependencyChanged = b->dependencyVisited = b->updated = 0;
}

}  // namespace VELDRUN
