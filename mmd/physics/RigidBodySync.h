#pragma once
// Helpers of the rigid bodies' Bullet set-up and of the per-step exchange
// between bodies and bones: the motion states through which Bullet reads
// and writes body transforms, and the transform conversions.
#include <btBulletDynamicsCommon.h>

#include "mmd/model/PMXTypes.h"

namespace VELDRUN {

// 1 / (vertexScale * importScale) of the model's configuration copy, or 1
// when that product is not above the zero threshold (or there is no model).
float InverseModelScale(const PMXModel* model);
// value * rate, or the value itself when the rate is 1.
float ScaleByRate(float value, double rate);
// The unit axis at angle arccos(b) from p in the plane of p and c, on c's
// side; a = dot(p, c). p itself when a <= 0.01.
Vec4 RotateTowards(const Vec4& p, const Vec4& c, float a, float b);

// Motion state of a simulated body: Bullet writes the simulated pose into it.
class PMXSimpleMotionState : public btMotionState {
 public:
  explicit PMXSimpleMotionState(const btTransform& start) : transform(start) {}
  ~PMXSimpleMotionState() override = default;
  void getWorldTransform(btTransform& out) const override { out = transform; }
  void setWorldTransform(const btTransform& in) override { transform = in; }

  btTransform transform;
};

// Motion state of a body that follows its bone: Bullet reads the bone's
// global transform, the body's local transform applied first.
class PMXKinematicMotionState : public btMotionState {
 public:
  PMXKinematicMotionState(const SharedHandle<PMXBone>& linked, const PoseTransform& local)
      : bone(linked), offset(local) {}
  ~PMXKinematicMotionState() override = default;
  void getWorldTransform(btTransform& out) const override;
  void setWorldTransform(const btTransform&) override {}

  SharedHandle<PMXBone> bone;
  PoseTransform offset;
};

btTransform ToBtTransform(const PoseTransform& t);
PoseTransform FromBtTransform(const btTransform& t);

}  // namespace VELDRUN
