#pragma once
// The additional collider run after a physics step: a simulated body that
// overlaps a body following its bone is pushed out of it, the simulated
// body approximated by small sample spheres inside its shape.
#include <cstdint>

#include "mmd/model/ColliderShape.h"
#include "mmd/model/PMXTypes.h"

namespace VELDRUN {

// A thin or huge shape would otherwise get millions of samples per axis.
constexpr int32_t kMaxColliderAxisSamples = 64;

struct AxisSampleRange {
  int32_t count = 0;
  float start = 0;
  float step = 0;
};

// Sample spheres of radius r along a length, end to end, at least
// minimumCount of them (and at most kMaxColliderAxisSamples).
AxisSampleRange AxisSamples(float length, float radius, int32_t minimumCount);
// Lays out the sample spheres of the collider's shape in its own frame.
void BuildSamplePoints(ColliderShape& collider);

// Each returns true with the push d when the sample overlaps; the sample
// leaves the shape when moved by -d.
bool SpherePush(const Vec4& centre, const Vec4& p, float radius, Vec4& push);
bool CapsulePush(const Vec4& p, float halfHeight, float radius, Vec4& push);
bool BoxPush(const Vec4& p, float radius, const Vec4& halfExtents, Vec4& push);

// True when no sample sphere of the moving collider can touch the fixed
// shape wherever the samples sit, so that PushOut would find no hit.
bool OutOfReach(const ColliderShape& moving, const ColliderShape& fixed);
// Pushes the samples of the moving collider out of the fixed one; returns
// the moving collider's moved flag.
bool PushOut(ColliderShape& moving, const ColliderShape& fixed);
// The same, walking every sample even when the pair is out of reach.
bool PushOutEverySample(ColliderShape& moving, const ColliderShape& fixed);
// One pair: only a simulated collider against a kinematic one is resolved.
bool ResolvePair(ColliderShape& a, ColliderShape& b);

// PrepareCollider on every body of the model, then every contact manifold of
// the world's dispatcher between two of the model's bodies.
void RunAdditionalCollider(PMXModel& model);

}  // namespace VELDRUN
