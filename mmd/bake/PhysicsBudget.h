#pragma once
// The physics work the bakes of a run will do, checked before anything is
// written: frame rate, solver iterations and warm-up time each within their
// range can still multiply into hours of stepping, which no ceiling of
// minutes can hold.
#include <cstdint>

#include "core/AlignedArray.h"
#include "core/XMLConfig.h"
#include "mmd/bake/Bake.h"
#include "mmd/bake/MotionEstimate.h"
#include "mmd/model/PMXModel.h"
#include "mmd/physics/BodyPairs.h"
#include "mmd/physics/PhysicsMemory.h"

namespace VELDRUN {

// The CPU a charged pass takes at the least, on a fast machine, in
// picoseconds: a pass is one solver iteration over one joint or contact
// pair, and every other cost of a step is charged in passes at the weights
// below. bench/physics_step_bench.cpp measures each row (crowded,
// overlapping, thin and crossed bars, bodies resting on the floor or
// falling, joint-heavy, long chains, each kind of shape pair touching deep
// and shallow, a pile of mixed shapes, thousands of joints between two
// bodies, the real model; 1, 10 and 100 iterations) at 4.5 ns (boxes deep
// in boxes, 100 iterations) to 57 ns (deep chains, 1 iteration) a charged
// pass on this kind of machine; 2 ns is a machine more than twice as fast
// as the cheapest row. Work that needs more than the run's ceiling even at
// this rate is refused before the bake; all other work is held to the
// ceiling itself as it runs.
constexpr uint64_t kFastPassPicoseconds = 2000;

// The CPU `passes` take at the least, in nanoseconds (saturating).
uint64_t FastestPhysicsNs(uint64_t passes);

// What one Bullet step costs besides its solver iterations, in passes:
// each simulated body and each joint whatever the iterations (broadphase,
// solver set up, integration, the exchange with the bones: 1 to 1.5 us),
// each body that follows its bone (about 0.5 us), each body the floor plane
// meets (its own narrow phase), and the box pairs the step's own pair count
// compares (about 3 ns each).
constexpr uint64_t kBodyStepPasses = 48;
constexpr uint64_t kKinematicBodyStepPasses = 20;
constexpr uint64_t kJointStepPasses = 48;
constexpr uint64_t kFloorTestPasses = 8;
constexpr uint64_t kCountVisitsPerPass = 8;

// Each pair of touching bodies, by the kinds of its shapes (PairKind): the
// narrow phase finding its contacts, in passes (0.2 to 0.7 us; spheres
// heaped by a falling chain come and go as pairs, about 1.2 us; a sphere's
// centre or a capsule's axis deep in a box runs Bullet's iterative
// penetration solver, about 10 us), and the contact points it holds, each a
// row of every solver pass (a box on a box up to four). A pair of no known
// kind is charged as the dearest.
constexpr uint64_t kPairTestPasses[kPairKinds] = {40, 24, 24, 40, 24, 24, 360, 300};
constexpr uint64_t kPairContactRows[kPairKinds] = {1, 1, 1, 4, 1, 1, 1, 1};

// What one Bullet step holds, as the work charges it.
struct PhysicsStep {
  int32_t iterations = 0;         // solver iterations (at least 1 counted)
  uint32_t bodies = 0;            // rigid bodies in the world
  uint32_t kinematicBodies = 0;   // those of them that follow their bones
  uint32_t joints = 0;            // joints in the world
  uint64_t pairs = 0;             // pairs of bodies that touch (TouchingPairCounter)
  uint64_t pairKinds[kPairKinds] = {};  // of them, by the kinds of their shapes
  uint32_t floorPairs = 0;        // bodies the floor plane meets (CountFloorPairs)
  uint32_t floorContacts = 0;     // simulated ones of them, whose contacts the solver iterates
  uint64_t countVisits = 0;       // box pairs the step's own pair count compared
};

// The share of the rest pose's pairs (those that do not touch in every
// pose) that the work checked before the run charges: the rest pose puts
// bodies into each other that the physics then pushes apart, and a dance
// moves them away, so a bake counts fewer than the rest pose holds. 4
// covers the largest overstatement measured: CharacterBodiesModel
// (tests/fixtures) with its dances, the rest pose's pairs 3.2 times what
// the bakes counted (199,000 passes a step against 62,000, beside 25,000
// for bodies, joints and floor); a real model of 210 bodies 2.9 times
// (214,000 against 74,000); Gene.pmx with its motions under once.
constexpr uint64_t kRestPairsShare = 4;

struct PhysicsWork {
  uint64_t steps = 0;  // Bullet steps of every motion's bake, warm-up and settling included
  // Each step as the world was created: its pairs those that can touch
  // (CountTouchingBodyPairsAtRest).
  PhysicsStep step;
  // Bodies and joints taken out of the world and back: the driver's once,
  // each motion's bake once, each charged PhysicsRebuildWork.
  uint64_t rebuilds = 0;
  // What the run will at least spend: steps x (PhysicsStepWork of the step
  // with the pairs that touch in every pose + the rest of the step's work /
  // kRestPairsShare) + rebuilds x PhysicsRebuildWork, saturating.
  uint64_t total = 0;
  // The same with every two bodies touching at every step (EveryPairInWorld),
  // and the bytes of the world then.
  uint64_t everyPairTotal = 0;
  uint64_t everyPairBytes = 0;
  uint64_t bytes = 0;  // the world's bodies, joints and pairs (kPhysicsBytesPer*), saturating
  // True (the rest not measured): the run passed its ceiling as the rest
  // pose's pairs were counted.
  bool stopped = false;
};

// The run's meter of the physics its bakes spend: the bytes of the world's
// bodies, joints and pairs its check allowed, and the passes spent so far
// (the run's own rebuild and the bakes before), which bound nothing: the
// run's CPU ceiling bounds its time. Each bake charges it through the
// reference it is given.
struct PhysicsAllowance {
  uint64_t workDone = 0;
  uint64_t bytesLimit = UINT64_MAX;
  // False when the run found that even every two bodies touching at every
  // step of all its bakes stays within the bytes: the steps then go
  // uncounted, charged their bodies, joints and floor only. Decided for the
  // whole run at once, so the order of its motions changes nothing.
  bool countSteps = true;
};

// The passes one rebuild of the world (its bodies and joints taken out and
// back) is charged: Bullet inserts and removes each body in its box tree at
// the cost of the tree's depth, up to the bodies when they stand in a row:
// bodies x bodies.
constexpr uint64_t PhysicsRebuildWork(uint32_t bodies) { return uint64_t{bodies} * bodies; }

// The passes one Bullet step is charged: iterations (at least 1) x (joints
// + floor contacts + the pairs' kPairContactRows, at least 1) +
// kBodyStepPasses x simulated bodies + kKinematicBodyStepPasses x the others
// + kJointStepPasses x joints + the pairs' kPairTestPasses +
// kFloorTestPasses x floor pairs + count visits / kCountVisitsPerPass,
// saturating. Pairs beyond those of a kind are charged as the dearest kind.
uint64_t PhysicsStepWork(const PhysicsStep& step);

// Sets the step's pairs, their kinds and the count's visits from `count`.
void SetStepPairs(PhysicsStep& step, const PairCount& count);

// The step of the model's world before its pairs are counted: `bodies`
// and `joints` as the caller counts them, with the bodies that follow their
// bones and those the floor plane meets counted in the world.
PhysicsStep StepMembers(const PMXModel& model, int32_t iterations, uint32_t bodies, uint32_t joints);

// Bullet steps of one motion's bake (`bake` its EstimateBake): the
// warm-up's first step and its animAwakeWaitingTime x 30 frames, the
// settling's one frame more, each of framePerSecond / 30 steps, and one step
// per sub-step of every frame.
uint64_t BakePhysicsSteps(const PMXModel& model, const BakeBudget& bake);

// The work of baking every motion on the model (`motions` their
// estimates), as the world was created: a figure the bakes will at least
// spend, so that a run refused on it is sure to pass its ceiling. The
// count of the rest pose's pairs reads the run's `ceiling` (outliving the
// call; CountTouchingBodyPairsAtRest): past it, nothing more is measured
// (stopped).
PhysicsWork MeasurePhysicsWork(const PMXModel& model, const MotionEstimates& motions, const CpuCeiling& ceiling);

// True when the bakes need no more than `ceilingNs` of CPU at
// kFastPassPicoseconds a pass.
bool PhysicsWorkWithin(const PhysicsWork& work, uint64_t ceilingNs);

// The line of bakes past the ceiling: the settings, the work and the
// seconds it needs at the least. A worldSolverInfoNumIterations below 1 is
// shown with the count the world derives from the frame rate.
void PrintPhysicsWorkRefusal(const PhysicsWork& work, const XMLConfig& config, uint64_t ceilingNs);

// PhysicsWorkWithin; else false after PrintPhysicsWorkRefusal.
bool CheckPhysicsWork(const PhysicsWork& work, const XMLConfig& config, uint64_t ceilingNs);

// The CPU one link of Bullet's box tree takes at the least, on a fast
// machine, in picoseconds, as a body walks it entering the world and as
// one leaves it (CountChainedEntryLinks: bodies in a row, the tree one
// chain). bench/physics_rebuild_bench.cpp (BM_BoxRowTree) measures 31 to
// 36 ns a link entering (2,000 to 32,000 boxes in a row, touching their
// neighbours or not) and 8 to 10 ns leaving on this kind of machine,
// loaded; these are a machine more than twice as fast as the cheapest row.
constexpr uint64_t kFastEntryLinkPicoseconds = 15000;
constexpr uint64_t kFastLeaveLinkPicoseconds = 4000;

// How often the run's bodies surely enter the world and leave it before
// its outputs are in place: at the driver's rebuild and at each of
// `motions` bakes' rebuilds they enter, at each bake's rebuild they leave
// (the model is read with its bodies outside the world).
struct WorldEntries {
  uint64_t entries = 0;
  uint64_t leavings = 0;
};
WorldEntries CountWorldEntries(uint64_t motions);

// The CPU the model's bodies take at the least, in nanoseconds, to enter
// the world and leave it as `counted` says (saturating): each entry and
// leaving PhysicsRebuildWork passes at kFastPassPicoseconds, or, when
// dearer, the tree's chained links (CountChainedEntryLinks) at
// kFastEntryLinkPicoseconds each entry and kFastLeaveLinkPicoseconds each
// leaving.
uint64_t FastestWorldEntryNs(uint32_t bodies, uint64_t chainedLinks, const WorldEntries& counted);

// False, with a line naming the model and the seconds, when the bodies of
// the model's records alone take more than `ceilingNs` of CPU even on a
// fast machine to enter the world and leave it as often as the run surely
// does (CountWorldEntries, FastestWorldEntryNs). Asked before the bodies
// enter the world, which for many bodies in a row is most of it.
bool CheckWorldEntry(const PMXModel& model, uint64_t motions, uint64_t ceilingNs);

}  // namespace VELDRUN
