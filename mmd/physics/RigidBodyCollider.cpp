/*
 * Pushes the boxes, spheres and capsules of simulated rigid bodies out of the kinematic bodies
 * they touch, working on a snapshot of each body's transform. RunAdditionalCollider resets every
 * body's collider from that snapshot, then walks the dispatcher's contact manifolds and hands each
 * pair of model bodies to ResolveAdditionalCollision. ResolvePair lazily turns a simulated shape
 * into sample spheres (one for a sphere, a grid for a box, a row for a capsule), and PushOut moves
 * the shape's origin until no sample sphere overlaps the fixed shape. A body that moves gets its
 * snapshot replaced and its writeBackBody and refreshBone flags set.
 */
#include "mmd/physics/RigidBodyCollider.h"

#include <algorithm>
#include <cmath>

#include "core/PoseMath.h"
#include "mmd/model/PMXModel.h"
#include "mmd/physics/PhysicsWorld.h"
#include "mmd/physics/RigidBodySync.h"

namespace VELDRUN {
namespace {

// A sample centre within 0.01 of the fixed shape's centre, axis or corner gives no push, because
// its direction would come from dividing by that tiny length.
constexpr float kPushThreshold = 0.01f;

float ColliderSmallest3(float x, float y, float z) {
  float m = x < y ? x : y;
  return m < z ? m : z;
}

}  // namespace

// For length 10 and radius 1: slots = 6, travel = 8, start = −4, step = 1.6. The sample spheres at
// −4 … 4 then cover −5 … 5, the whole length.
AxisSampleRange AxisSamples(float length, float radius, int32_t minimumCount) {
  AxisSampleRange range;
  // A radius at or below kZeroThreshold, or NaN, returns the default-constructed range.
  if (!(radius > kZeroThreshold)) return range;
  const float slots = length / (2.0f * radius) + 1.0f;
  // Compared as floats first so that a huge ratio cannot overflow the cast.
  int32_t n = slots >= static_cast<float>(kMaxColliderAxisSamples) ? kMaxColliderAxisSamples
              : slots > 0.0f                                       ? static_cast<int32_t>(slots)
                                                                   : 0;
  if (n < minimumCount) n = minimumCount;
  // The cap is applied after minimumCount, so the cap wins over the minimum.
  if (n > kMaxColliderAxisSamples) n = kMaxColliderAxisSamples;
  // A length shorter than a diameter puts every sample at the centre, with step 0.
  float travel = length - 2.0f * radius;
  if (!(travel > 0.0f)) travel = 0.0f;
  range.count = n;
  range.start = -travel / 2.0f;
  range.step = n > 1 ? travel / static_cast<float>(n - 1) : 0.0f;
  return range;
}

void BuildSamplePoints(ColliderShape& c) {
  // Records the shape and size the samples were built for, and empties both point lists before
  // refilling.
  c.sampleShapeType = c.shapeType;
  c.sampleSize = c.size;
  c.localPoints.count = 0;
  c.worldPoints.count = 0;
  const Vec4& s = c.size;
  const float k = c.bias;
  float r = 0.0f;
  switch (c.shapeType) {
    case 0:
      r = k * s.x;
      if (r > kZeroThreshold) c.localPoints.PushBack(MakeVec4(0, 0, 0));
      break;
    case 1: {
      // The sample radius comes from the smallest half extent. The grid spans the other two axes
      // at their full width, twice the half extent.
      r = k * ColliderSmallest3(s.x, s.y, s.z);
      if (!(r > kZeroThreshold)) break;
      // Ties go to x, then y. For example, size (3,2,1) gives flat 2, outer 0, inner 1.
      const int flat = (s.x <= s.y && s.x <= s.z) ? 0 : (s.y <= s.z ? 1 : 2);
      const int outer = flat == 0 ? 1 : 0;
      const int inner = flat == 2 ? 1 : 2;
      const AxisSampleRange ro = AxisSamples(2.0f * s[outer] * k, r, c.minimumCount);
      const AxisSampleRange ri = AxisSamples(2.0f * s[inner] * k, r, c.minimumCount);
      for (int32_t i = 0; i < ro.count; ++i) {
        for (int32_t j = 0; j < ri.count; ++j) {
          Vec4 p;
          p[outer] = ro.start + static_cast<float>(i) * ro.step;
          p[inner] = ri.start + static_cast<float>(j) * ri.step;
          c.localPoints.PushBack(p);
        }
      }
      break;
    }
    case 2: {
      r = k * s.x;
      if (!(r > kZeroThreshold)) break;
      // The axis covers the whole capsule, both caps included. For bias 1, radius 1 and height 4:
      // length 6, four samples from −2 to 2 in steps of 4/3.
      const AxisSampleRange ra = AxisSamples(k * (2.0f * s.x + s.y), r, c.minimumCount);
      for (int32_t j = 0; j < ra.count; ++j)
        c.localPoints.PushBack(MakeVec4(0, ra.start + static_cast<float>(j) * ra.step, 0));
      break;
    }
    default:
      break;
  }
  c.sampleRadius = r;
  c.sampleRadiusSquared = r * r;
  c.sampleDiameter = 2.0f * r;
  double reach = 0.0;
  for (const Vec4& p : c.localPoints) {
    const double x = p.x, y = p.y, z = p.z;
    reach = std::max(reach, std::sqrt(x * x + y * y + z * z));
  }
  // sampleReach bounds how far any sample sphere reaches from the shape's origin. It is computed
  // in double; for the capsule above it is 2 + 1 = 3.
  c.sampleReach = reach + static_cast<double>(r);
}

namespace {

// Rows orthonormal within a thousandth: the transform keeps lengths to well
// inside the margin of OutOfReach.
bool NearlyRigid(const Matrix3& r) {
  for (int i = 0; i < 3; ++i) {
    for (int j = i; j < 3; ++j) {
      const double d = static_cast<double>(r.row[i].x) * r.row[j].x + static_cast<double>(r.row[i].y) * r.row[j].y +
                       static_cast<double>(r.row[i].z) * r.row[j].z;
      // The negated test makes a NaN entry count as not rigid.
      if (!(std::fabs(d - (i == j ? 1.0 : 0.0)) <= 1e-3)) return false;
    }
  }
  return true;
}

}  // namespace

bool OutOfReach(const ColliderShape& m, const ColliderShape& f) {
  // A false result only means "not known to be apart". Negative or NaN reach, an unknown fixed
  // shape or a non-rigid rotation all fall through to the full test.
  if (!(m.sampleReach >= 0.0)) return false;
  // Every hit test needs a sample centre within the fixed shape's own reach
  // plus the sample radius (the sphere and capsule tests add the radius to
  // theirs).
  double own;
  const double sx = f.size.x, sy = f.size.y, sz = f.size.z;
  switch (f.shapeType) {
    case 0: own = std::fabs(sx); break;
    case 1: own = std::sqrt(sx * sx + sy * sy + sz * sz); break;
    case 2: own = std::fabs(sx) + std::max(0.0, sy * 0.5); break;
    default: return false;
  }
  if (!NearlyRigid(m.transform.rotation) || !NearlyRigid(f.transform.rotation)) return false;
  const double dx = static_cast<double>(m.transform.origin.x) - f.transform.origin.x;
  const double dy = static_cast<double>(m.transform.origin.y) - f.transform.origin.y;
  const double dz = static_cast<double>(m.transform.origin.z) - f.transform.origin.z;
  // A wide margin: the hit tests run in floats. NaNs and infinities never
  // count as out of reach.
  const double reach = (m.sampleReach + own) * 1.01 + 1e-4;
  const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  return distance > reach && std::isfinite(distance) && std::isfinite(reach);
}

bool SpherePush(const Vec4& centre, const Vec4& p, float radius, Vec4& push) {
  const Vec4 d = Vec3Sub(centre, p);
  const float sq = Vec3Dot(d, d);
  if (!(sq < radius * radius)) return false;
  const float length = std::sqrt(sq);
  if (!(length > kPushThreshold)) return false;
  // The caller subtracts push, which moves p straight away from the centre onto the enlarged
  // sphere. Centre 0, p = (0.5,0,0) and radius 2 give push (−1.5,0,0), landing at (2,0,0).
  push = Vec3Scale(d, (radius - length) / length);
  return true;
}

// p is in the capsule's frame with its axis on y. The radius already includes the sample radius.
bool CapsulePush(const Vec4& p, float halfHeight, float radius, Vec4& push) {
  const float g = p.x * p.x + p.z * p.z;
  const float rr = radius * radius;
  if (!(g < rr)) return false;
  if (std::fabs(p.y) <= halfHeight) {
    const float q = std::sqrt(g);
    if (!(q > kPushThreshold)) return false;
    push = Vec3Scale(MakeVec4(-p.x, 0.0f, -p.z), (radius - q) / q);
    return true;
  }
  // Beyond the straight part, the distance is measured from the nearer cap centre.
  const float e = std::fabs(p.y) - halfHeight;
  if (!(g + e * e < rr)) return false;
  const float q = std::sqrt(g + e * e);
  if (!(q > kPushThreshold)) return false;
  const Vec4 end = MakeVec4(0.0f, p.y >= 0.0f ? halfHeight : -halfHeight, 0.0f);
  push = Vec3Scale(Vec3Sub(end, p), (radius - q) / q);
  return true;
}

// p is in the box's frame, e holds the half extents and r is the sample radius.
bool BoxPush(const Vec4& p, float r, const Vec4& e, Vec4& push) {
  const float a[3] = {std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)};
  const float ext[3] = {e.x, e.y, e.z};
  const bool inside[3] = {a[0] <= ext[0], a[1] <= ext[1], a[2] <= ext[2]};
  int face = -1;
  if (inside[0] && inside[1] && inside[2]) {
    // A box this thin has no inside face to push out through.
    if (ext[0] <= kPushThreshold || ext[1] <= kPushThreshold || ext[2] <= kPushThreshold) return false;
    // The face the sample is deepest towards; ties go x, then z, then y.
    float best = 0.0f;
    for (int k : {0, 2, 1}) {
      if (!(a[k] > kPushThreshold)) continue;
      const float ratio = a[k] / ext[k];
      if (face < 0 || ratio > best) {
        face = k;
        best = ratio;
      }
    }
  } else if (a[0] < r + ext[0] && inside[1] && inside[2]) {
    face = 0;
  } else if (inside[0] && a[1] < r + ext[1] && inside[2]) {
    face = 1;
  } else if (inside[0] && inside[1] && a[2] < r + ext[2]) {
    face = 2;
  }
  if (face >= 0) {
    // For e = (1,1,1), r = 0.5 and p = (0.8,0.2,0): face x, m = 0.7, and p moves to x = 1.5, the
    // face plus r.
    const float m = r + ext[face] - a[face];
    push = MakeVec4(0, 0, 0);
    push[face] = p[face] >= 0.0f ? -m : m;
    return true;
  }
  // Corner (or edge) nearest to the sample.
  const Vec4 corner = MakeVec4(p.x >= 0.0f ? e.x : -e.x, p.y >= 0.0f ? e.y : -e.y, p.z >= 0.0f ? e.z : -e.z);
  const Vec4 d = Vec3Sub(p, corner);
  const float sq = Vec3Dot(d, d);
  if (!(sq < r * r)) return false;
  const float length = std::sqrt(sq);
  if (!(length > kPushThreshold)) return false;
  const Vec4 candidate = Vec3Scale(Vec3Sub(corner, p), (r - length) / length);
  const Vec4 moved = Vec3Sub(p, candidate);
  // If moving away from the corner would leave the centre inside the box, no push is made.
  if (std::fabs(moved.x) <= e.x && std::fabs(moved.y) <= e.y && std::fabs(moved.z) <= e.z) return false;
  push = candidate;
  return true;
}

bool PushOut(ColliderShape& m, const ColliderShape& f) {
  // A pair whose samples cannot reach the fixed shape has no hit to find.
  if (OutOfReach(m, f)) return m.moved != 0;
  return PushOutEverySample(m, f);
}

bool PushOutEverySample(ColliderShape& m, const ColliderShape& f) {
  Vec4 offset;
  const uint32_t n = m.localPoints.count;
  // If Reserve fails, nothing moves and the current moved flag is returned.
  if (!m.worldPoints.Reserve(n)) return m.moved != 0;
  m.worldPoints.count = 0;
  switch (f.shapeType) {
    case 0: {
      const float radius = f.size.x + m.sampleRadius;
      for (uint32_t i = 0; i < n; ++i) m.worldPoints.PushBack(PoseTransformPoint(m.transform, m.localPoints[i]));
      // offset collects the pushes so far, so each later sample is tested where it now stands; the
      // origin moves by the same amounts.
      for (uint32_t i = 0; i < n; ++i) {
        Vec4 push;
        if (!SpherePush(f.transform.origin, Vec3Add(m.worldPoints[i], offset), radius, push)) continue;
        offset = Vec3Sub(offset, push);
        m.transform.origin = Vec3Sub(m.transform.origin, push);
        m.moved = 1;
      }
      break;
    }
    case 1:
    case 2: {
      // Samples in the fixed shape's frame; pushes go back to world axes.
      const PoseTransform local = PoseMultiply(PoseInverse(f.transform), m.transform);
      for (uint32_t i = 0; i < n; ++i) m.worldPoints.PushBack(PoseTransformPoint(local, m.localPoints[i]));
      const float radius = f.size.x + m.sampleRadius;
      float half = f.size.y * 0.5f;
      // A negative height is clamped to 0, so the capsule tests like a sphere.
      if (!(half > 0.0f)) half = 0.0f;
      for (uint32_t i = 0; i < n; ++i) {
        Vec4 push;
        const Vec4 p = Vec3Add(m.worldPoints[i], offset);
        const bool hit =
            f.shapeType == 1 ? BoxPush(p, m.sampleRadius, f.size, push) : CapsulePush(p, half, radius, push);
        if (!hit) continue;
        offset = Vec3Sub(offset, push);
        // push is in the fixed frame and is rotated back to world axes before it moves the origin.
        m.transform.origin = Vec3Sub(m.transform.origin, Matrix3Apply(f.transform.rotation, push));
        m.moved = 1;
      }
      break;
    }
    default:
      return false;
  }
  return m.moved != 0;
}

bool ResolvePair(ColliderShape& a, ColliderShape& b) {
  // Samples are built only while sampleShapeType is −1. Only a pair of one kinematic and one
  // simulated shape is resolved, and only the simulated one moves.
  a.moved = 0;
  b.moved = 0;
  if (!a.kinematic && a.sampleShapeType == -1) BuildSamplePoints(a);
  if (!b.kinematic && b.sampleShapeType == -1) BuildSamplePoints(b);
  if (a.kinematic == b.kinematic) return false;
  return a.kinematic ? PushOut(b, a) : PushOut(a, b);
}

void PMXRigidBody::PrepareCollider() {
  touchedByCollider = 0;
  collider.transform = bodyTransformSnapshot;
  collider.shapeType = shapeType;
  collider.size = scaledSize;
  // A body counts as kinematic when its rigidBodyType is 0 or its physicsOff is set.
  collider.kinematic = (rigidBodyType == 0 || physicsOff) ? 1 : 0;
}

void PMXRigidBody::ResolveAdditionalCollision(PMXRigidBody& a, PMXRigidBody& b) {
  // The simulated side of a mixed pair is marked touched even when no push follows.
  if (a.collider.kinematic && !b.collider.kinematic) b.touchedByCollider = 1;
  if (b.collider.kinematic && !a.collider.kinematic) a.touchedByCollider = 1;
  if (!ResolvePair(a.collider, b.collider)) return;
  for (PMXRigidBody* body : {&a, &b}) {
    if (!body->collider.moved) continue;
    body->bodyTransformSnapshot = body->collider.transform;
    body->writeBackBody = 1;
    body->refreshBone = 1;
  }
}

namespace {

PMXRigidBody* ModelBodyOf(const btCollisionObject* object) {
  const btRigidBody* rigid = btRigidBody::upcast(object);
  // A Bullet rigid body's user pointer is taken as its PMXRigidBody; any other collision object
  // yields null.
  return rigid ? static_cast<PMXRigidBody*>(rigid->getUserPointer()) : nullptr;
}

}  // namespace

void RunAdditionalCollider(PMXModel& model) {
  // Every collider is reset before the world is checked, even when there is none. Within the run a
  // body's collider transform then carries its pushes from one manifold to the next.
  for (auto& body : model.rigidBodies)
    if (body) body->PrepareCollider();
  if (!model.physicsWorld || !model.physicsWorld->Dispatcher()) return;
  btCollisionDispatcher* dispatcher = model.physicsWorld->Dispatcher();
  const int manifolds = dispatcher->getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    // Only pairs the dispatcher tested, and so holds a manifold for, are considered.
    btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
    if (!manifold) continue;
    PMXRigidBody* a = ModelBodyOf(manifold->getBody0());
    PMXRigidBody* b = ModelBodyOf(manifold->getBody1());
    // The floor carries no model body and never takes part.
    if (a && b) PMXRigidBody::ResolveAdditionalCollision(*a, *b);
  }
}

}  // namespace VELDRUN
