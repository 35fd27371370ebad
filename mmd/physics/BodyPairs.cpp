// Counts the body pairs Bullet's broadphase will hand to the narrow phase.
#include "mmd/physics/BodyPairs.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "mmd/physics/RigidBodySync.h"

namespace VELDRUN {
namespace body_pairs {

// Bullet grows every box by its contact threshold and a moving box by the
// broadphase margin; two boxes this close are already a pair.
constexpr float kPairMargin = 0.02f + 0.05f;

struct Box {
  float min[3];
  float max[3];
  int16_t group;
  int16_t mask;
  uint32_t body;
};

// The box where CreateBody puts the body: its local frame from the bone's
// position and the root's origin.
bool RestBox(const PMXModel& model, const PMXRigidBody& body, uint32_t index, Box& box) {
  if (!body.body || !body.shape || !body.bone || !model.rootBone) return false;
  PoseTransform start;
  start.rotation = body.localTransform.rotation;
  const Vec4& root = model.rootBone->globalMatrix.origin;
  start.origin = MakeVec4(body.localTransform.origin.x + body.bone->origin.x + root.x,
                          body.localTransform.origin.y + body.bone->origin.y + root.y,
                          body.localTransform.origin.z + body.bone->origin.z + root.z);
  btVector3 lo, hi;
  body.shape->getAabb(ToBtTransform(start), lo, hi);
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

uint64_t PairKey(uint32_t a, uint32_t b) {
  if (a > b) std::swap(a, b);
  return (static_cast<uint64_t>(a) << 32) | b;
}

}  // namespace body_pairs

uint64_t CountTouchingBodyPairs(const PMXModel& model) {
  using body_pairs::Box;
  std::vector<Box> boxes;
  boxes.reserve(model.rigidBodies.count);
  for (uint32_t i = 0; i < model.rigidBodies.count; ++i) {
    Box box;
    if (model.rigidBodies[i] && body_pairs::RestBox(model, *model.rigidBodies[i], i, box)) boxes.push_back(box);
  }
  if (boxes.size() < 2) return 0;

  std::unordered_set<uint64_t> joined;
  for (const auto& joint : model.joints) {
    if (!joint || !joint->rigidBodyA || !joint->rigidBodyB) continue;
    const int32_t a = joint->rigidBodyA->index, b = joint->rigidBodyB->index;
    if (a >= 0 && b >= 0) joined.insert(body_pairs::PairKey(static_cast<uint32_t>(a), static_cast<uint32_t>(b)));
  }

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
      if (!joined.empty() && joined.count(body_pairs::PairKey(a.body, b.body))) continue;
      ++pairs;
    }
  }
  return pairs;
}

}  // namespace VELDRUN
