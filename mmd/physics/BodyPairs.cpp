// Counts the body pairs Bullet's broadphase will hand to the narrow phase.
#include "mmd/physics/BodyPairs.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <vector>

#include "mmd/physics/BulletObjects.h"
#include "mmd/physics/PhysicsWorld.h"
#include "mmd/physics/RigidBodySync.h"

namespace VELDRUN {
namespace body_pairs {

// Bullet grows every box by its contact threshold and a moving box by the
// broadphase margin; two boxes this close are already a pair.
constexpr float kPairMargin = 0.02f + 0.05f;

using Box = TouchingPairCounter::Box;

// The body's shape at `at`, grown by the margins; false when not finite.
bool BoxAt(const PMXRigidBody& body, const btTransform& at, uint32_t index, Box& box) {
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
  box.body = index;
  return true;
}

// The box where CreateBody puts the body: its local frame from the bone's
// position and the root's origin.
bool RestBox(const PMXModel& model, const PMXRigidBody& body, uint32_t index, Box& box) {
  if (!BulletBody(body) || !BulletShape(body) || !body.bone || !model.rootBone) return false;
  PoseTransform start;
  start.rotation = body.localTransform.rotation;
  const Vec4& root = model.rootBone->globalMatrix.origin;
  start.origin = MakeVec4(body.localTransform.origin.x + body.bone->origin.x + root.x,
                          body.localTransform.origin.y + body.bone->origin.y + root.y,
                          body.localTransform.origin.z + body.bone->origin.z + root.z);
  return BoxAt(body, ToBtTransform(start), index, box);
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

// The overlapping pairs of `boxes` (reordered) that may collide and are not
// joined, found by a sweep along the axis where the fewest boxes meet
// without meeting at all; not counted when that sweep would compare more
// than maxVisits box pairs.
PairCount CountPairs(std::vector<Box>& boxes, const std::vector<uint64_t>& joined, std::vector<float>& lows,
                     uint64_t maxVisits) {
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
  std::sort(boxes.begin(), boxes.end(), [axis](const Box& a, const Box& b) { return a.min[axis] < b.min[axis]; });

  for (size_t i = 0; i < boxes.size(); ++i) {
    const Box& a = boxes[i];
    for (size_t j = i + 1; j < boxes.size() && boxes[j].min[axis] <= a.max[axis]; ++j) {
      const Box& b = boxes[j];
      bool overlap = true;
      for (int k = 0; k < 3 && overlap; ++k) overlap = a.min[k] <= b.max[k] && b.min[k] <= a.max[k];
      if (!overlap || !(a.group & b.mask) || !(b.group & a.mask)) continue;
      if (!joined.empty() && std::binary_search(joined.begin(), joined.end(), PairKey(a.body, b.body))) continue;
      ++count.pairs;
    }
  }
  return count;
}

// The boxes of the bodies with Bullet objects (only those in a world when
// inWorldOnly) at the transforms their Bullet bodies hold.
void BulletBoxes(const PMXModel& model, bool inWorldOnly, std::vector<Box>& boxes) {
  boxes.clear();
  for (uint32_t i = 0; i < model.rigidBodies.count; ++i) {
    const PMXRigidBody* body = model.rigidBodies[i].get();
    if (!body || !BulletBody(*body) || !BulletShape(*body) || (inWorldOnly && !WorldOf(*body))) continue;
    Box box;
    if (BoxAt(*body, BulletBody(*body)->getWorldTransform(), i, box)) boxes.push_back(box);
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

uint64_t CountTouchingBodyPairs(const PMXModel& model) { return CountTouchingBodyPairsAtRest(model).pairs; }

PairCount CountTouchingBodyPairsAtRest(const PMXModel& model) {
  std::vector<body_pairs::Box> boxes;
  boxes.reserve(model.rigidBodies.count);
  for (uint32_t i = 0; i < model.rigidBodies.count; ++i) {
    body_pairs::Box box;
    if (model.rigidBodies[i] && body_pairs::RestBox(model, *model.rigidBodies[i], i, box)) boxes.push_back(box);
  }
  std::vector<float> lows;
  return body_pairs::CountPairs(boxes, body_pairs::JoinedPairs(model), lows, UINT64_MAX);
}

uint32_t CountFloorPairs(const PMXModel& model, bool simulatedOnly) {
  const PhysicsWorld* world = model.physicsWorld.get();
  if (!world || !world->floorBody) return 0;
  uint32_t pairs = 0;
  for (const auto& body : model.rigidBodies) {
    const btRigidBody* bullet = body ? BulletBody(*body) : nullptr;
    if (!bullet || !body_pairs::MeetsFloor(*body)) continue;
    if (!simulatedOnly || !bullet->isStaticOrKinematicObject()) ++pairs;
  }
  return pairs;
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
}

PairCount TouchingPairCounter::CountNow(uint64_t maxVisits) {
  body_pairs::BulletBoxes(model_, true, boxes_);
  return body_pairs::CountPairs(boxes_, joined_, lows_, maxVisits);
}

PairCount CountBodyPairsEnteringWorld(const PMXModel& model, uint64_t maxVisits) {
  std::vector<body_pairs::Box> boxes;
  body_pairs::BulletBoxes(model, false, boxes);
  std::vector<float> lows;
  return body_pairs::CountPairs(boxes, {}, lows, maxVisits);
}

}  // namespace VELDRUN
