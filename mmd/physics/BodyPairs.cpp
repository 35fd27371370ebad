// Counts the body pairs Bullet's broadphase will hand to the narrow phase.
#include "mmd/physics/BodyPairs.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <vector>

#include "mmd/physics/BulletObjects.h"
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

// The overlapping pairs of `boxes` (reordered) that may collide and are not
// joined.
uint64_t CountPairs(std::vector<Box>& boxes, const std::vector<uint64_t>& joined) {
  if (boxes.size() < 2) return 0;
  // Sweep along the axis where the boxes spread widest: the fewest boxes
  // meet along it without meeting at all.
  int axis = 0;
  float widest = -1.0f;
  for (int k = 0; k < 3; ++k) {
    float lo = boxes[0].min[k], hi = boxes[0].max[k];
    for (const Box& box : boxes) {
      lo = std::min(lo, box.min[k]);
      hi = std::max(hi, box.max[k]);
    }
    if (hi - lo > widest) {
      widest = hi - lo;
      axis = k;
    }
  }
  std::sort(boxes.begin(), boxes.end(), [axis](const Box& a, const Box& b) { return a.min[axis] < b.min[axis]; });

  uint64_t pairs = 0;
  for (size_t i = 0; i < boxes.size(); ++i) {
    const Box& a = boxes[i];
    for (size_t j = i + 1; j < boxes.size() && boxes[j].min[axis] <= a.max[axis]; ++j) {
      const Box& b = boxes[j];
      bool overlap = true;
      for (int k = 0; k < 3 && overlap; ++k) overlap = a.min[k] <= b.max[k] && b.min[k] <= a.max[k];
      if (!overlap || !(a.group & b.mask) || !(b.group & a.mask)) continue;
      if (!joined.empty() && std::binary_search(joined.begin(), joined.end(), PairKey(a.body, b.body))) continue;
      ++pairs;
    }
  }
  return pairs;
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

}  // namespace body_pairs

uint64_t CountTouchingBodyPairs(const PMXModel& model) {
  std::vector<body_pairs::Box> boxes;
  boxes.reserve(model.rigidBodies.count);
  for (uint32_t i = 0; i < model.rigidBodies.count; ++i) {
    body_pairs::Box box;
    if (model.rigidBodies[i] && body_pairs::RestBox(model, *model.rigidBodies[i], i, box)) boxes.push_back(box);
  }
  if (boxes.size() < 2) return 0;
  return body_pairs::CountPairs(boxes, body_pairs::JoinedPairs(model));
}

TouchingPairCounter::TouchingPairCounter(const PMXModel& model)
    : model_(model), joined_(body_pairs::JoinedPairs(model)) {
  boxes_.reserve(model.rigidBodies.count);
}

uint64_t TouchingPairCounter::CountNow() {
  body_pairs::BulletBoxes(model_, true, boxes_);
  return body_pairs::CountPairs(boxes_, joined_);
}

uint64_t CountBodyPairsEnteringWorld(const PMXModel& model) {
  std::vector<body_pairs::Box> boxes;
  body_pairs::BulletBoxes(model, false, boxes);
  return body_pairs::CountPairs(boxes, {});
}

}  // namespace VELDRUN
