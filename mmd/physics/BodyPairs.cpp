// Counts the body pairs Bullet's broadphase will hand to the narrow phase.
#include "mmd/physics/BodyPairs.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/CpuCeiling.h"
#include "mmd/physics/BulletObjects.h"
#include "mmd/physics/PhysicsWorld.h"
#include "mmd/physics/RigidBodySync.h"

namespace VELDRUN {
namespace body_pairs {

// Bullet grows every box by its contact threshold and a moving box by the
// broadphase margin; two boxes this close are already a pair.
constexpr float kPairMargin = 0.02f + 0.05f;

using Box = TouchingPairCounter::Box;

// The body's shape as Box::shape holds it; a box for any other (Bullet
// makes only these three).
uint8_t ShapeOf(const btCollisionShape& shape) {
  switch (shape.getShapeType()) {
    case SPHERE_SHAPE_PROXYTYPE:
      return 0;
    case CAPSULE_SHAPE_PROXYTYPE:
      return 2;
    default:
      return 1;
  }
}

// The kind of a pair of the shapes a and b, as they touch.
PairKind KindOf(uint8_t a, uint8_t b) {
  static constexpr PairKind kKinds[3][3] = {{kSphereSphere, kSphereBox, kSphereCapsule},
                                            {kSphereBox, kBoxBox, kBoxCapsule},
                                            {kSphereCapsule, kBoxCapsule, kCapsuleCapsule}};
  return kKinds[a][b];
}

// Bullet's narrow phase takes a sphere as its centre and a capsule as its
// axis, each grown by its radius, and a box as the box shrunk by its margin;
// where these cores meet it runs its penetration solver. Checked against
// the whole box grown by this much, a pair that does is never missed.
constexpr float kCoreSlack = 0.05f;

// Whether the core of `other` (a sphere or a capsule) at `otherAt` meets
// the box `box` at `boxAt`.
bool CoreInBox(const btBoxShape& box, const btTransform& boxAt, const btCollisionShape& other,
               const btTransform& otherAt) {
  const btVector3 half = box.getHalfExtentsWithMargin() + btVector3(kCoreSlack, kCoreSlack, kCoreSlack);
  const btTransform toBox = boxAt.inverseTimes(otherAt);
  btVector3 p0 = toBox.getOrigin(), p1 = p0;
  if (other.getShapeType() == CAPSULE_SHAPE_PROXYTYPE) {
    const auto& capsule = static_cast<const btCapsuleShape&>(other);
    btVector3 axis(0, 0, 0);
    axis[capsule.getUpAxis()] = capsule.getHalfHeight();
    p0 = toBox(axis);
    p1 = toBox(-axis);
  }
  // The segment p0 p1 against the box's slabs.
  float enter = 0.0f, leave = 1.0f;
  for (int k = 0; k < 3; ++k) {
    const float d = p1[k] - p0[k];
    if (std::fabs(d) < 1e-9f) {
      if (std::fabs(p0[k]) > half[k]) return false;
      continue;
    }
    float t0 = (-half[k] - p0[k]) / d, t1 = (half[k] - p0[k]) / d;
    if (t0 > t1) std::swap(t0, t1);
    enter = std::max(enter, t0);
    leave = std::min(leave, t1);
    if (enter > leave) return false;
  }
  return true;
}

// The kind of the touching pair a, b, their bodies' shapes standing at
// the frames of their indices.
PairKind PairKindAt(const Box& a, const Box& b, const PMXModel& model, const std::vector<btTransform>& frames) {
  const PairKind kind = KindOf(a.shape, b.shape);
  if (kind != kSphereBox && kind != kBoxCapsule) return kind;
  const Box& box = a.shape == 1 ? a : b;
  const Box& other = a.shape == 1 ? b : a;
  const auto& boxShape = static_cast<const btBoxShape&>(*BulletShape(*model.rigidBodies[box.body]));
  if (!CoreInBox(boxShape, frames[box.body], *BulletShape(*model.rigidBodies[other.body]), frames[other.body]))
    return kind;
  return kind == kSphereBox ? kSphereInBox : kCapsuleInBox;
}

// The body's shape at `at`, grown by the margins; false when not finite.
// `at` is kept in frames by the body's index.
bool BoxAt(const PMXRigidBody& body, const btTransform& at, uint32_t index, Box& box, std::vector<btTransform>& frames) {
  btVector3 lo, hi;
  BulletShape(body)->getAabb(at, lo, hi);
  for (int k = 0; k < 3; ++k) {
    box.min[k] = lo[k] - kPairMargin;
    box.max[k] = hi[k] + kPairMargin;
    // A box that is not finite meets nothing; the world puts such a body
    // back where it started.
    if (!(box.min[k] <= box.max[k])) return false;
  }
  box.group = static_cast<int16_t>(static_cast<uint16_t>(1u << (body.collisionGroupID & 31)));
  box.mask = static_cast<int16_t>(static_cast<uint16_t>(body.collisionMask));
  box.shape = ShapeOf(*BulletShape(body));
  box.body = index;
  if (frames.size() <= index) frames.resize(index + 1);
  frames[index] = at;
  return true;
}

// The box where CreateBody puts the body: its local frame from the bone's
// position and the root's origin.
bool RestBox(const PMXModel& model, const PMXRigidBody& body, uint32_t index, Box& box,
             std::vector<btTransform>& frames) {
  if (!BulletBody(body) || !BulletShape(body) || !body.bone || !model.rootBone) return false;
  PoseTransform start;
  start.rotation = body.localTransform.rotation;
  const Vec4& root = model.rootBone->globalMatrix.origin;
  start.origin = MakeVec4(body.localTransform.origin.x + body.bone->origin.x + root.x,
                          body.localTransform.origin.y + body.bone->origin.y + root.y,
                          body.localTransform.origin.z + body.bone->origin.z + root.z);
  return BoxAt(body, ToBtTransform(start), index, box, frames);
}

uint64_t PairKey(uint32_t a, uint32_t b) {
  if (a > b) std::swap(a, b);
  return (static_cast<uint64_t>(a) << 32) | b;
}

// The pairs of bodies held together by a joint, sorted: looked up for each
// pair at every step, where a search of a few compares beats hashing.
std::vector<uint64_t> JoinedPairs(const PMXModel& model) {
  std::vector<uint64_t> joined;
  for (const auto& joint : model.joints) {
    if (!joint || !joint->rigidBodyA || !joint->rigidBodyB) continue;
    const int32_t a = joint->rigidBodyA->index, b = joint->rigidBodyB->index;
    if (a >= 0 && b >= 0) joined.push_back(PairKey(static_cast<uint32_t>(a), static_cast<uint32_t>(b)));
  }
  std::sort(joined.begin(), joined.end());
  return joined;
}

// Box pairs a sweep along `axis` compares: each box with the boxes after
// it in the order of their lower ends, up to the first that starts past its
// upper end. That is, for every box, the boxes starting at or before its
// upper end, less the n (n + 1) / 2 starting at or before its own start
// (itself included), whatever order ties take.
uint64_t SweepVisits(const std::vector<Box>& boxes, int axis, std::vector<float>& lows) {
  lows.clear();
  for (const Box& box : boxes) lows.push_back(box.min[axis]);
  std::sort(lows.begin(), lows.end());
  uint64_t reached = 0;
  for (const Box& box : boxes)
    reached += static_cast<uint64_t>(std::upper_bound(lows.begin(), lows.end(), box.max[axis]) - lows.begin());
  const uint64_t n = boxes.size();
  return reached - n * (n + 1) / 2;
}

// A pair that touches so in every pose: two bodies following the same bone
// (they move as one), the core of one inside the other's box (a test that
// holds however the two turn together).
bool RigidPair(const PMXModel& model, uint32_t a, uint32_t b, PairKind kind) {
  if (kind != kSphereInBox && kind != kCapsuleInBox) return false;
  const PMXRigidBody& x = *model.rigidBodies[a];
  const PMXRigidBody& y = *model.rigidBodies[b];
  return x.bone && x.bone == y.bone && BulletBody(x)->isStaticOrKinematicObject() &&
         BulletBody(y)->isStaticOrKinematicObject();
}

// The overlapping pairs of `boxes` (reordered; the bodies of `model`
// standing at `frames`) that may collide and are not joined, found by a
// sweep along the axis where the fewest boxes meet without meeting at all;
// not counted when that sweep would compare more than maxVisits box pairs.
// rigid (when given): the pairs among them RigidPair takes, found on the way.
// meter: charged the boxes each box is compared with, when the sweep
// compares at least leastMetered of them; once it finds its ceiling passed,
// nothing is counted (stopped).
PairCount CountPairs(std::vector<Box>& boxes, const std::vector<uint64_t>& joined, std::vector<float>& lows,
                     uint64_t maxVisits, const PMXModel& model, const std::vector<btTransform>& frames,
                     PairCount* rigid, CeilingMeter& meter, uint64_t leastMetered) {
  PairCount count;
  if (boxes.size() < 2) return count;
  int axis = 0;
  count.visits = SweepVisits(boxes, 0, lows);
  for (int k = 1; k < 3 && count.visits > 0; ++k) {
    const uint64_t along = SweepVisits(boxes, k, lows);
    if (along < count.visits) {
      count.visits = along;
      axis = k;
    }
  }
  if (count.visits > maxVisits) {
    count.counted = false;
    return count;
  }
  const bool metered = count.visits >= leastMetered;
  std::sort(boxes.begin(), boxes.end(), [axis](const Box& a, const Box& b) { return a.min[axis] < b.min[axis]; });

  for (size_t i = 0; i < boxes.size(); ++i) {
    const Box& a = boxes[i];
    size_t j = i + 1;
    for (; j < boxes.size() && boxes[j].min[axis] <= a.max[axis]; ++j) {
      const Box& b = boxes[j];
      bool overlap = true;
      for (int k = 0; k < 3 && overlap; ++k) overlap = a.min[k] <= b.max[k] && b.min[k] <= a.max[k];
      if (!overlap || !(a.group & b.mask) || !(b.group & a.mask)) continue;
      if (!joined.empty() && std::binary_search(joined.begin(), joined.end(), PairKey(a.body, b.body))) continue;
      const PairKind kind = PairKindAt(a, b, model, frames);
      ++count.pairs;
      ++count.kinds[kind];
      if (rigid && RigidPair(model, a.body, b.body, kind)) {
        ++rigid->pairs;
        ++rigid->kinds[kind];
      }
    }
    // Bodies crossing along every axis: billions of compares, seconds.
    if (metered && meter.Passed(j - i - 1)) {
      PairCount stopped;
      stopped.visits = count.visits;
      stopped.counted = false;
      stopped.stopped = true;
      if (rigid) *rigid = PairCount();
      return stopped;
    }
  }
  return count;
}

// The boxes of the bodies with Bullet objects (only those in a world when
// inWorldOnly) at the transforms their Bullet bodies hold.
void BulletBoxes(const PMXModel& model, bool inWorldOnly, std::vector<Box>& boxes, std::vector<btTransform>& frames) {
  boxes.clear();
  for (uint32_t i = 0; i < model.rigidBodies.count; ++i) {
    const PMXRigidBody* body = model.rigidBodies[i].get();
    if (!body || !BulletBody(*body) || !BulletShape(*body) || (inWorldOnly && !WorldOf(*body))) continue;
    Box box;
    if (BoxAt(*body, BulletBody(*body)->getWorldTransform(), i, box, frames)) boxes.push_back(box);
  }
}

// The floor plane's box is the whole space: Bullet pairs it with every
// body whose group and mask let it collide with all groups.
bool MeetsFloor(const PMXRigidBody& body) {
  const auto group = static_cast<uint16_t>(1u << (body.collisionGroupID & 31));
  const auto mask = static_cast<uint16_t>(body.collisionMask);
  return group != 0 && mask != 0;
}

}  // namespace body_pairs

uint64_t CountTouchingBodyPairs(const PMXModel& model, const CpuCeiling& ceiling) {
  return CountTouchingBodyPairsAtRest(model, nullptr, ceiling).pairs;
}

PairCount CountTouchingBodyPairsAtRest(const PMXModel& model, PairCount* rigid, const CpuCeiling& ceiling) {
  if (rigid) *rigid = PairCount();
  std::vector<body_pairs::Box> boxes;
  boxes.reserve(model.rigidBodies.count);
  std::vector<btTransform> frames(model.rigidBodies.count);
  for (uint32_t i = 0; i < model.rigidBodies.count; ++i) {
    body_pairs::Box box;
    if (model.rigidBodies[i] && body_pairs::RestBox(model, *model.rigidBodies[i], i, box, frames))
      boxes.push_back(box);
  }
  std::vector<float> lows;
  const std::vector<uint64_t> joined = body_pairs::JoinedPairs(model);
  CeilingMeter meter(ceiling);
  return body_pairs::CountPairs(boxes, joined, lows, UINT64_MAX, model, frames, rigid, meter, kLeastMeteredVisits);
}

uint32_t CountFloorPairs(const PMXModel& model, bool simulatedOnly) {
  const PhysicsWorld* world = model.physicsWorld.get();
  if (!world || !world->FloorBody()) return 0;
  uint32_t pairs = 0;
  for (const auto& body : model.rigidBodies) {
    const btRigidBody* bullet = body ? BulletBody(*body) : nullptr;
    if (!bullet || !body_pairs::MeetsFloor(*body)) continue;
    if (!simulatedOnly || !bullet->isStaticOrKinematicObject()) ++pairs;
  }
  return pairs;
}

PairCount EveryPairInWorld(const PMXModel& model) {
  // Bodies not in the world yet count as in it: they enter with the rebuild.
  uint64_t shapes[3] = {};
  for (const auto& body : model.rigidBodies) {
    if (body && BulletBody(*body) && BulletShape(*body))
      ++shapes[body_pairs::ShapeOf(*BulletShape(*body))];
  }
  PairCount count;
  for (uint8_t a = 0; a < 3; ++a) {
    for (uint8_t b = a; b < 3; ++b) {
      const uint64_t pairs = a == b ? (shapes[a] > 1 ? shapes[a] * (shapes[a] - 1) / 2 : 0) : shapes[a] * shapes[b];
      // At their worst every sphere and capsule stands inside every box.
      PairKind kind = body_pairs::KindOf(a, b);
      kind = kind == kSphereBox ? kSphereInBox : kind == kBoxCapsule ? kCapsuleInBox : kind;
      count.kinds[kind] = pairs;
      count.pairs += pairs;
    }
  }
  return count;
}

uint32_t CountKinematicBodies(const PMXModel& model) {
  uint32_t kinematic = 0;
  for (const auto& body : model.rigidBodies) {
    const btRigidBody* bullet = body ? BulletBody(*body) : nullptr;
    kinematic += bullet && bullet->isStaticOrKinematicObject() ? 1 : 0;
  }
  return kinematic;
}

TouchingPairCounter::TouchingPairCounter(const PMXModel& model)
    : model_(model), joined_(body_pairs::JoinedPairs(model)) {
  boxes_.reserve(model.rigidBodies.count);
  lows_.reserve(model.rigidBodies.count);
  frames_.resize(model.rigidBodies.count);
}

TouchingPairCounter::~TouchingPairCounter() = default;

PairCount TouchingPairCounter::CountNow(uint64_t maxVisits, const CpuCeiling& ceiling) {
  body_pairs::BulletBoxes(model_, true, boxes_, frames_);
  CeilingMeter meter(ceiling);
  return body_pairs::CountPairs(boxes_, joined_, lows_, maxVisits, model_, frames_, nullptr, meter, 0);
}

PairCount CountBodyPairsEnteringWorld(const PMXModel& model, uint64_t maxVisits, const CpuCeiling& ceiling) {
  std::vector<body_pairs::Box> boxes;
  std::vector<btTransform> frames(model.rigidBodies.count);
  body_pairs::BulletBoxes(model, false, boxes, frames);
  std::vector<float> lows;
  CeilingMeter meter(ceiling);
  return body_pairs::CountPairs(boxes, {}, lows, maxVisits, model, frames, nullptr, meter, kLeastMeteredVisits);
}

}  // namespace VELDRUN
