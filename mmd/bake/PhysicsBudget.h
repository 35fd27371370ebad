#pragma once
// The physics work the bakes of a run will do, checked before anything is
// written: frame rate, solver iterations and warm-up time each within their
// range can still multiply into hours of stepping.
#include <cstdint>

#include "core/AlignedArray.h"
#include "core/XMLConfig.h"
#include "mmd/bake/Bake.h"
#include "mmd/model/PMXModel.h"
#include "mmd/physics/PhysicsMemory.h"

namespace VELDRUN {

// Solver passes over a body or joint one run may spend. Gene.pmx with its
// two motions at the default settings needs about 2.8 million, a long dance
// at four times the frame rate and ten times the iterations a few hundred
// million; at 40 to 80 ns a pass a run at this bound steps for 7 to 14
// minutes.
constexpr uint64_t kPhysicsWorkPerRunLimit = 10000000000ull;

// What one pair of touching bodies costs a step beyond its solver passes,
// in passes: the narrow phase finding its contacts (about 4 us a pair, a
// solver pass about 60 ns).
constexpr uint64_t kPairTestPasses = 64;

struct PhysicsWork {
  uint64_t steps = 0;       // Bullet steps of every motion's bake, warm-up and settling included
  int32_t iterations = 0;   // solver iterations of each step
  uint32_t bodies = 0;      // rigid bodies in the world
  uint32_t joints = 0;      // joints in the world
  uint64_t pairs = 0;       // pairs of bodies that can touch (CountTouchingBodyPairs)
  // Bodies and joints taken out of the world and back: the driver's once,
  // each motion's bake once. Bullet inserts and removes each body in its box
  // tree at the cost of the tree's depth, up to the bodies when they stand
  // in a row: bodies x bodies passes each.
  uint64_t rebuilds = 0;
  // steps x (iterations x (bodies, joints and pairs, at least 1) +
  // kPairTestPasses x pairs) + rebuilds x bodies x bodies, saturating
  uint64_t total = 0;
  uint64_t bytes = 0;       // the world's bodies, joints and pairs (kPhysicsBytesPer*), saturating
};

// The solver passes of one Bullet step over the bodies, joints and
// touching pairs: iterations (at least 1) x (bodies + joints + pairs, at
// least 1) + kPairTestPasses x pairs, saturating.
uint64_t PhysicsStepWork(int32_t iterations, uint32_t bodies, uint32_t joints, uint64_t pairs);

// Bullet steps of one motion's bake (`bake` its EstimateBake): the
// warm-up's first step and its animAwakeWaitingTime x 30 frames, the
// settling's one frame more, each of framePerSecond / 30 steps, and one step
// per sub-step of every frame.
uint64_t BakePhysicsSteps(const PMXModel& model, const BakeBudget& bake);

// The work of baking every motion on the model (`bakes` their estimates),
// as the world was created.
PhysicsWork MeasurePhysicsWork(const PMXModel& model, const AlignedArray<BakeBudget>& bakes);

// False, with a line naming the settings and the work, when the bakes need
// more than kPhysicsWorkPerRunLimit.
bool CheckPhysicsWork(const PhysicsWork& work, const XMLConfig& config);

}  // namespace VELDRUN
