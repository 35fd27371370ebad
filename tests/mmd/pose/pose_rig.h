#pragma once
// Small models built in code for the pose, IK, morph and controller tests.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/PoseMath.h"
#include "mmd/model/PMXModel.h"

namespace VELDRUN {
namespace rig {

constexpr float kDeg = 0.017453292f;

inline Vec4 V(float x, float y, float z) { return MakeVec4(x, y, z); }
inline Vec4 AxisAngle(float x, float y, float z, float degrees) {
  return QuaternionFromAxisAngle(Vec3Normalize(V(x, y, z)), degrees * kDeg);
}

// Rotation angle of a quaternion in degrees (0..180).
inline float AngleDegrees(const Vec4& q) {
  Vec4 u = QuaternionNormalize(q);
  float v = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
  float a = 2.0f * std::atan2(v, std::fabs(u.w));
  return a / kDeg;
}

// The signed turn in degrees of a rotation about axis 0 (X), 1 (Y) or 2
// (Z) alone.
inline float TurnDegrees(const Vec4& q, int axis) {
  const Vec4 u = QuaternionNormalize(q);
  const float s = axis == 0 ? u.x : axis == 1 ? u.y : u.z;
  return 2.0f * std::atan2(s, u.w) / kDeg;
}

// True when two quaternions give the same rotation (q and -q alike).
inline ::testing::AssertionResult SameRotation(const Vec4& a, const Vec4& b, float tol = 1e-6f) {
  Vec4 x = QuaternionNormalize(a), y = QuaternionNormalize(b);
  float d = std::fabs(x.x * y.x + x.y * y.y + x.z * y.z + x.w * y.w);
  if (d > 1.0f - tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x
                                       << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

inline ::testing::AssertionResult Near3(const Vec4& a, const Vec4& b, float tol = 1e-4f) {
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

// A model with bones added in file (and evaluation) order.
struct Rig {
  std::unique_ptr<PMXModel> model = std::make_unique<PMXModel>();

  explicit Rig(int32_t fileType = kFileTypePMX) {
    model->fileType = fileType;
    model->globalSettings.ApplyDefaults();
    model->bulletPhysics.ApplyDefaults();
  }

  PMXBone& Add(const char16_t* name, Vec4 origin, int parent = -1,
               uint16_t flags = kBoneRotatable | kBoneMovable) {
    auto bone = std::make_shared<PMXBone>(model.get());
    bone->SetName(WideString(name));
    bone->index = static_cast<int32_t>(model->bones.count);
    bone->originalSortedBoneID = bone->index;
    bone->origin = origin;
    bone->flags = flags;
    if (parent >= 0) {
      bone->originalParentBoneID = parent;
      bone->parentBone = model->bones[static_cast<uint32_t>(parent)];
      bone->parentOffset = Vec3Sub(origin, bone->parentBone->origin);
    } else {
      bone->parentOffset = origin;
    }
    bone->parentOffsetLength = Vec3Length(bone->parentOffset);
    bone->currentPosition = origin;
    bone->InitPose();
    model->bones.PushBack(bone);
    model->sortedBones.PushBack(bone);
    return *bone;
  }

  PMXBone& Bone(int i) { return *model->bones[static_cast<uint32_t>(i)]; }

  void Inherit(int bone, int from, float rate, uint16_t extraFlags) {
    PMXBone& b = Bone(bone);
    b.inherenceParentBoneID = from;
    b.inherenceParentBone = model->bones[static_cast<uint32_t>(from)];
    b.inherenceWeight = rate;
    b.flags |= extraFlags;
  }

  // An IK record on bone `dest` with target `target` and links from the
  // target upward.
  PMXIK& AddIK(int dest, int target, std::initializer_list<int> links, int iterations, float constraintAngle) {
    auto ik = std::make_shared<PMXIK>(model.get());
    ik->bone = model->bones[static_cast<uint32_t>(dest)];
    ik->target = model->bones[static_cast<uint32_t>(target)];
    for (int l : links) {
      PMXIKLink link;
      link.bone = model->bones[static_cast<uint32_t>(l)];
      link.bone->inIKChain = 1;
      ik->ikLinkList.PushBack(link);
    }
    ik->iteration = iterations;
    ik->constraintAngle = constraintAngle;
    Bone(dest).ik = ik;
    Bone(dest).flags |= kBoneIK;
    model->ikList.PushBack(ik);
    return *ik;
  }

  // One evaluation: the reset, the dependency marks and forward kinematics
  // in evaluation order, as the pose driver runs them.
  void Pass(bool reset = true) {
    auto& list = model->sortedBones;
    if (reset)
      for (auto& b : list) b->ResetPoseState();
    for (auto& b : list) b->MarkDependency();
    for (auto& b : list) b->updated = 0;
    for (auto& b : list) b->UpdateIfNeeded();
    for (auto& b : list) b->dependencyChanged = b->dependencyVisited = b->updated = 0;
  }
};

}  // namespace rig
}  // namespace VELDRUN
