// The chain Bullet's box tree grows into when bodies enter it in a row.
#include "mmd/physics/BoxTreeEntry.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>

#include "mmd/physics/BulletObjects.h"
#include "mmd/physics/PhysicsWorld.h"

namespace VELDRUN {
namespace {

// Each lane Bullet's tree keeps of a box (its SIMD form adds a fourth to
// what it compares).
constexpr int kLanes = 4;

struct Bounds {
  float lo[kLanes];
  float hi[kLanes];
};

Bounds BoundsOf(const btVector3& lo, const btVector3& hi) {
  Bounds b;
  for (int k = 0; k < kLanes; ++k) {
    b.lo[k] = lo.m_floats[k];
    b.hi[k] = hi.m_floats[k];
  }
  return b;
}

bool Finite(const Bounds& b) {
  for (int k = 0; k < kLanes; ++k)
    if (!std::isfinite(b.lo[k]) || !std::isfinite(b.hi[k]) || b.lo[k] > b.hi[k]) return false;
  return true;
}

// Bullet's nearness of box o to box a along one lane, as it computes it in
// floats: |(o.lo + o.hi) - (a.lo + a.hi)|.
float LaneDistance(const Bounds& o, const Bounds& a, int k) {
  const float os = o.lo[k] + o.hi[k];
  const float as = a.lo[k] + a.hi[k];
  return std::fabs(os - as);
}

// Whether box o surely steps towards `row` rather than `floor`: Bullet
// steps towards the floor only when o is strictly nearer it. The lanes are
// added in double with a margin that covers any order Bullet adds its
// floats in; the fourth lane counts against the row only.
bool NearerTheRow(const Bounds& o, const Bounds& row, const Bounds& floor) {
  double toRow = 0, toFloor = 0;
  for (int k = 0; k < 3; ++k) {
    toRow += LaneDistance(o, row, k);
    toFloor += LaneDistance(o, floor, k);
  }
  toRow += LaneDistance(o, row, 3);
  return toRow <= toFloor - 1e-5 * (toRow + toFloor);
}

// The way a run of boxes moves along one lane: 0 not at all yet, 1 up, -1
// down.
bool MovesOneWay(int& way, float lastLo, float lastHi, float lo, float hi) {
  const int loWay = lo > lastLo ? 1 : (lo < lastLo ? -1 : 0);
  const int hiWay = hi > lastHi ? 1 : (hi < lastHi ? -1 : 0);
  if (loWay * hiWay < 0) return false;
  const int now = loWay != 0 ? loWay : hiWay;
  if (now == 0) return true;
  if (way != 0 && way != now) return false;
  way = now;
  return true;
}

}  // namespace

uint64_t CountChainedEntryLinks(const PMXModel& model) {
  const PhysicsWorld* world = model.physicsWorld.get();
  if (!world || !world->DynamicsWorld()) return 0;
  const btCollisionObjectArray& objects = world->DynamicsWorld()->getCollisionObjectArray();
  const btRigidBody* floorBody = world->FloorBody();
  bool hasFloor = false;
  Bounds floor{};
  if (objects.size() == 1 && objects[0] == floorBody && floorBody->getBroadphaseHandle()) {
    const btBroadphaseProxy* proxy = floorBody->getBroadphaseHandle();
    floor = BoundsOf(proxy->m_aabbMin, proxy->m_aabbMax);
    hasFloor = true;
  } else if (objects.size() != 0) {
    return 0;
  }
  uint64_t chained = 0;
  Bounds last{}, row{};
  int ways[kLanes] = {};
  for (const auto& body : model.rigidBodies) {
    if (!body || !BulletBody(*body) || WorldOf(*body)) continue;
    // Where the world will put the body's box as it enters.
    btVector3 lo, hi;
    BulletShape(*body)->getAabb(BulletBody(*body)->getWorldTransform(), lo, hi);
    const Bounds box = BoundsOf(lo, hi);
    if (!Finite(box)) break;
    if (chained > 0) {
      bool oneWay = true;
      for (int k = 0; k < kLanes && oneWay; ++k)
        oneWay = MovesOneWay(ways[k], last.lo[k], last.hi[k], box.lo[k], box.hi[k]);
      if (!oneWay) break;
      if (hasFloor && !NearerTheRow(box, row, floor)) break;
      for (int k = 0; k < kLanes; ++k) {
        row.lo[k] = std::fmin(row.lo[k], box.lo[k]);
        row.hi[k] = std::fmax(row.hi[k], box.hi[k]);
      }
    } else {
      row = box;
    }
    last = box;
    ++chained;
  }
  // The k-th body (from 0) reaches the leaf of body k - 1, k deep below the
  // floor's node, k - 1 deep without the floor; the first reaches the
  // floor's leaf or nothing.
  if (!hasFloor) chained = chained > 0 ? chained - 1 : 0;
  return chained * (chained > 0 ? chained - 1 : 0) / 2;
}

}  // namespace VELDRUN
