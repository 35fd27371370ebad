#pragma once
// The pairs of rigid bodies Bullet will test for contact at every step:
// bodies whose boxes overlap and whose collision groups and masks let them
// collide. Their number, not the bodies', sets what a step costs and how
// much memory the world holds, and it can grow with the square of the
// bodies.
#include <cstdint>
#include <vector>

#include "mmd/model/PMXModel.h"

class btTransform;

namespace VELDRUN {

class CpuCeiling;

// The kinds of shapes two touching bodies are: the narrow phase runs a test
// of its own for each, at costs far apart. A sphere whose centre or a
// capsule whose axis is inside a box runs Bullet's iterative penetration
// solver (the last two kinds); a box on a box makes up to four contact
// points.
enum PairKind : uint8_t {
  kSphereSphere,
  kSphereBox,
  kSphereCapsule,
  kBoxBox,
  kBoxCapsule,
  kCapsuleCapsule,
  kSphereInBox,
  kCapsuleInBox,
  kPairKinds
};

// What a count of touching pairs found and what it cost.
struct PairCount {
  uint64_t pairs = 0;
  uint64_t kinds[kPairKinds] = {};  // the pairs by the kinds of their two shapes
  // Box pairs the count compared: its own work, up to bodies x bodies / 2
  // where boxes meet along every axis without touching.
  uint64_t visits = 0;
  bool counted = true;  // false: the visits would have passed the count's bound; pairs not counted
  // True (counted false, pairs 0): the run's ceiling passed while the count
  // compared its boxes, which it then stopped doing.
  bool stopped = false;
};

// Box pairs a count made before the run's bounds are known (the model's
// bodies entering the world) may compare: some seconds of work.
constexpr uint64_t kLargestPairCountVisits = 4000000000ull;

// Box pairs from which the counts made once before the bake (the bodies
// entering the world, the rest pose) read the run's ceiling: fewer take a
// few milliseconds, and a run of a few bodies is stopped in the loops that
// take its time, not in these.
constexpr uint64_t kLeastMeteredVisits = uint64_t{1} << 20;

// Pairs of the model's bodies (those with Bullet objects) whose boxes at the
// rest pose, grown by Bullet's contact and broadphase margins, overlap, whose
// groups and masks let them collide, and that no joint holds together (a
// joint turns its own pair's contacts off). A sort and sweep along the
// axis where the fewest boxes meet without touching: bodies log bodies plus
// the boxes it compares.
// The count reads the run's `ceiling` as CountTouchingBodyPairsAtRest does
// (0 once past it).
uint64_t CountTouchingBodyPairs(const PMXModel& model, const CpuCeiling& ceiling);
// The same count with the box pairs it compared. rigid (when given): the
// pairs among them that touch so in every pose, two bodies following the
// same bone with the core of one (a sphere's centre, a capsule's axis)
// inside the other's box, found in the same sweep (its visits 0). A count
// comparing kLeastMeteredVisits box pairs or more reads the run's `ceiling`
// (outliving the call) as it goes and, past it, stops (stopped, rigid
// cleared).
PairCount CountTouchingBodyPairsAtRest(const PMXModel& model, PairCount* rigid, const CpuCeiling& ceiling);

// The pairs Bullet's broadphase makes as the model's bodies (those with
// Bullet objects) enter the world, each where its Bullet body starts:
// groups and masks apply, joints not yet (they enter after the bodies).
// Not counted when that would compare more than maxVisits box pairs. The
// run's `ceiling` is read as CountTouchingBodyPairsAtRest reads it.
PairCount CountBodyPairsEnteringWorld(const PMXModel& model, uint64_t maxVisits, const CpuCeiling& ceiling);

// Bodies with Bullet objects that the world's floor plane pairs with (its
// box is the whole space): those whose group and mask meet every group, or
// only the simulated ones of them (the floor's contacts with a body that
// follows its bone are never solved); 0 without a floor.
uint32_t CountFloorPairs(const PMXModel& model, bool simulatedOnly = false);

// The most pairs the bodies with Bullet objects can make in the world
// (those not in it yet enter with the rebuild), every two of them touching:
// by kinds, without joints, groups or masks (the pairs of a step at their
// worst).
PairCount EveryPairInWorld(const PMXModel& model);

// Bodies with Bullet objects that follow their bones (Bullet moves them,
// never solves them).
uint32_t CountKinematicBodies(const PMXModel& model);

// The same count for the bodies in a world where Bullet holds them now, for
// every step of a bake: the joints are looked up once, the boxes' storage
// is kept between counts.
class TouchingPairCounter {
 public:
  // The model's joints as they stand; the model must outlive the counter.
  explicit TouchingPairCounter(const PMXModel& model);
  ~TouchingPairCounter();
  // Pairs among the bodies added to a world, each at its current world
  // transform (a body following its bone there once the step has read it);
  // not counted when that would compare more than maxVisits box pairs.
  // Its boxes compared read the run's `ceiling` (outliving the call) as
  // they go: a count of bodies meeting along every axis takes seconds, and
  // one goes before every step of a bake; past it, the count stops
  // (stopped).
  PairCount CountNow(uint64_t maxVisits, const CpuCeiling& ceiling);

  struct Box {
    float min[3];
    float max[3];
    int16_t group;
    int16_t mask;
    uint8_t shape;  // 0 sphere, 1 box, 2 capsule
    uint32_t body;
  };

 private:
  const PMXModel& model_;
  std::vector<uint64_t> joined_;  // sorted pair keys
  std::vector<Box> boxes_;
  std::vector<float> lows_;
  std::vector<btTransform> frames_;  // where each body stands, by body index
};

}  // namespace VELDRUN
