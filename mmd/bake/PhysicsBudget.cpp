// Refuses a run whose bakes would step the physics world past the run's
// ceiling even on a fast machine.
#include "mmd/bake/PhysicsBudget.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "core/Console.h"
#include "core/SaturatingMath.h"
#include "core/TextConvert.h"
#include "mmd/physics/BodyPairs.h"
#include "mmd/physics/BoxTreeEntry.h"
#include "mmd/physics/PhysicsWorld.h"

namespace VELDRUN {

uint64_t BakePhysicsSteps(const PMXModel& model, const BakeBudget& bake) {
  const PhysicsWorld* world = model.physicsWorld.get();
  if (!world || !world->DynamicsWorld()) return 0;
  // Warm-up and settling step whole 1/30 s frames (none below 30 steps a
  // second), the first only with physics on; the frames step once per
  // sub-step.
  const uint64_t frameSteps = static_cast<uint64_t>(std::max(world->framePerSecond, 0) / 30);
  const uint64_t wholeFrames = (model.physicsEnabled ? 1 : 0) + bake.settleFrames;
  return SaturatingAdd(SaturatingMultiply(wholeFrames, frameSteps), SaturatingMultiply(bake.frames, bake.subSteps));
}

uint64_t PhysicsStepWork(const PhysicsStep& step) {
  // A solver pass visits every joint and contact point; a world without
  // them still runs its passes. Each pair is tested for contact once a
  // step, at the cost of its kind.
  uint64_t pairRows = 0, pairTests = 0, kinded = 0, dearestRows = 0, dearestTest = 0;
  for (int k = 0; k < kPairKinds; ++k) {
    pairRows = SaturatingAdd(pairRows, SaturatingMultiply(kPairContactRows[k], step.pairKinds[k]));
    pairTests = SaturatingAdd(pairTests, SaturatingMultiply(kPairTestPasses[k], step.pairKinds[k]));
    kinded = SaturatingAdd(kinded, step.pairKinds[k]);
    dearestRows = std::max(dearestRows, kPairContactRows[k]);
    dearestTest = std::max(dearestTest, kPairTestPasses[k]);
  }
  const uint64_t unkinded = step.pairs > kinded ? step.pairs - kinded : 0;
  pairRows = SaturatingAdd(pairRows, SaturatingMultiply(dearestRows, unkinded));
  pairTests = SaturatingAdd(pairTests, SaturatingMultiply(dearestTest, unkinded));

  const uint64_t passes = static_cast<uint64_t>(std::max(step.iterations, 1));
  const uint64_t rows = SaturatingAdd(uint64_t{step.joints} + step.floorContacts, pairRows);
  uint64_t work = SaturatingMultiply(passes, std::max<uint64_t>(rows, 1));
  const uint64_t kinematic = std::min(step.kinematicBodies, step.bodies);
  work = SaturatingAdd(work, kBodyStepPasses * (step.bodies - kinematic) + kKinematicBodyStepPasses * kinematic +
                                 kJointStepPasses * step.joints);
  work = SaturatingAdd(work, pairTests);
  work = SaturatingAdd(work, kFloorTestPasses * step.floorPairs);
  return SaturatingAdd(work, step.countVisits / kCountVisitsPerPass);
}

void SetStepPairs(PhysicsStep& step, const PairCount& count) {
  step.pairs = count.pairs;
  std::copy(std::begin(count.kinds), std::end(count.kinds), std::begin(step.pairKinds));
  step.countVisits = count.visits;
}

PhysicsStep StepMembers(const PMXModel& model, int32_t iterations, uint32_t bodies, uint32_t joints) {
  PhysicsStep step;
  step.iterations = iterations;
  step.bodies = bodies;
  step.kinematicBodies = CountKinematicBodies(model);
  step.joints = joints;
  step.floorPairs = CountFloorPairs(model);
  step.floorContacts = CountFloorPairs(model, true);
  return step;
}

PhysicsWork MeasurePhysicsWork(const PMXModel& model, const MotionEstimates& motions, const CpuCeiling& ceiling) {
  PhysicsWork work;
  const PhysicsWorld* world = model.physicsWorld.get();
  if (!world || !world->DynamicsWorld()) return work;
  PhysicsStep& step = work.step;
  step.iterations = world->DynamicsWorld()->getSolverInfo().m_numIterations;
  // What every step surely does: its bodies, joints and floor, and the
  // pairs that touch in every pose.
  PhysicsStep sure = step;
  if (model.physicsEnabled) {
    step = StepMembers(model, step.iterations, model.rigidBodies.count, model.joints.count);
    // The bake counts the pairs before each step of a model with many
    // bodies; at rest the count compares this many boxes.
    PairCount rigid;
    const PairCount atRest = CountTouchingBodyPairsAtRest(model, &rigid, ceiling);
    if (atRest.stopped) {
      work.stopped = true;
      return work;
    }
    SetStepPairs(step, atRest);
    sure = step;
    SetStepPairs(sure, rigid);
  }
  work.rebuilds = 1;
  for (const MotionEstimate& motion : motions) {
    work.steps = SaturatingAdd(work.steps, BakePhysicsSteps(model, motion.bake));
    ++work.rebuilds;
  }
  // The other pairs at rest, charged at a share that covers how far the rest
  // pose has been measured to overstate what the bakes count.
  const uint64_t sureWork = PhysicsStepWork(sure), restWork = PhysicsStepWork(step);
  const uint64_t perStep = sureWork + (restWork > sureWork ? restWork - sureWork : 0) / kRestPairsShare;
  const uint64_t rebuild = SaturatingMultiply(work.rebuilds, PhysicsRebuildWork(step.bodies));
  work.total = SaturatingAdd(SaturatingMultiply(work.steps, perStep), rebuild);
  work.bytes = PhysicsBytes(step.bodies, step.joints, step.pairs);
  PhysicsStep most = step;
  if (model.physicsEnabled) SetStepPairs(most, EveryPairInWorld(model));
  work.everyPairTotal = SaturatingAdd(SaturatingMultiply(work.steps, PhysicsStepWork(most)), rebuild);
  work.everyPairBytes = PhysicsBytes(most.bodies, most.joints, most.pairs);
  return work;
}

uint64_t FastestPhysicsNs(uint64_t passes) { return SaturatingMultiply(passes, kFastPassPicoseconds) / 1000; }

bool PhysicsWorkWithin(const PhysicsWork& work, uint64_t ceilingNs) {
  return FastestPhysicsNs(work.total) <= ceilingNs;
}

bool CheckPhysicsWork(const PhysicsWork& work, const XMLConfig& config, uint64_t ceilingNs) {
  if (PhysicsWorkWithin(work, ceilingNs)) return true;
  PrintPhysicsWorkRefusal(work, config, ceilingNs);
  return false;
}

void PrintPhysicsWorkRefusal(const PhysicsWork& work, const XMLConfig& config, uint64_t ceilingNs) {
  const uint64_t leastNs = FastestPhysicsNs(work.total);
  // 0 (or less) lets the world derive the count from the frame rate.
  const int32_t iterations = config.bulletPhysics.worldSolverInfoNumIterations;
  const std::string shown =
      std::to_string(iterations) +
      (iterations >= 1 ? "" : " (600 / framePerSecond, at least 1: " + std::to_string(work.step.iterations) + ")");
  ConsolePrint(
      "[Error] framePerSecond %d, worldSolverInfoNumIterations %s, animAwakeWaitingTime %d: the bakes need %llu "
      "physics steps of %d solver iterations over %u rigid bodies, %u joints and %llu pairs of bodies that touch, "
      "at least %llu solver passes, %.3f s of CPU even on a fast machine, past the run's ceiling of %.3f s.",
      config.bulletPhysics.framePerSecond, shown.c_str(),
      config.globalSettings.animAwakeWaitingTime, static_cast<unsigned long long>(work.steps), work.step.iterations,
      work.step.bodies, work.step.joints, static_cast<unsigned long long>(work.step.pairs),
      static_cast<unsigned long long>(work.total), static_cast<double>(leastNs) / 1e9,
      static_cast<double>(ceilingNs) / 1e9);
}

WorldEntries CountWorldEntries(uint64_t motions) {
  WorldEntries counted;
  counted.entries = SaturatingAdd(motions, 1);
  counted.leavings = motions;
  return counted;
}

uint64_t FastestWorldEntryNs(uint32_t bodies, uint64_t chainedLinks, const WorldEntries& counted) {
  const uint64_t rebuildNs = FastestPhysicsNs(SaturatingMultiply(counted.entries, PhysicsRebuildWork(bodies)));
  const uint64_t linkPs = SaturatingAdd(SaturatingMultiply(counted.entries, kFastEntryLinkPicoseconds),
                                        SaturatingMultiply(counted.leavings, kFastLeaveLinkPicoseconds));
  const uint64_t chainNs = SaturatingMultiply(chainedLinks, linkPs) / 1000;
  return std::max(rebuildNs, chainNs);
}

bool CheckWorldEntry(const PMXModel& model, uint64_t motions, uint64_t ceilingNs) {
  const WorldEntries counted = CountWorldEntries(motions);
  const uint64_t links = CountChainedEntryLinks(model);
  const uint64_t leastNs = FastestWorldEntryNs(model.rigidBodies.count, links, counted);
  if (leastNs <= ceilingNs) return true;
  // The links are named where they are what the charge counts.
  const std::string chain =
      FastestWorldEntryNs(model.rigidBodies.count, 0, counted) < leastNs
          ? " (" + std::to_string(links) + " links of its box tree walked each time by the bodies in a row)"
          : "";
  ConsolePrint("[Error] Model %s: its %u rigid bodies enter the physics world %llu time%s and leave it %llu time%s%s, "
               "at least %.3f s of CPU even on a fast machine, past the run's ceiling of %.3f s.",
               WideToUtf8(model.path).c_str(), model.rigidBodies.count,
               static_cast<unsigned long long>(counted.entries), counted.entries == 1 ? "" : "s",
               static_cast<unsigned long long>(counted.leavings), counted.leavings == 1 ? "" : "s", chain.c_str(),
               static_cast<double>(leastNs) / 1e9, static_cast<double>(ceilingNs) / 1e9);
  return false;
}

}  // namespace VELDRUN
