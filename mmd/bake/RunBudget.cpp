// One estimate of a run's bakes and one check of it against every bound.
#include "mmd/bake/RunBudget.h"

#include <algorithm>
#include <string>

#include "core/SaturatingMath.h"
#include "mmd/bake/RunRefusal.h"
#include "mmd/model/PMXDisplayFrame.h"
#include "mmd/model/PMXMorph.h"

namespace VELDRUN {

RunEstimate EstimateRun(const PMXModel& model, const AlignedArray<SharedHandle<VMDMotion>>& motions,
                        const XMLConfig& config, const CpuCeiling& ceiling, const RunThreads& threads) {
  RunEstimate estimate;
  for (const SharedHandle<VMDMotion>& motion : motions) {
    if (!motion) continue;
    uint64_t keys = 0;
    for (const MorphTrack& track : motion->morphTracks) keys += track.keys.count;
    estimate.motions.PushBack(MotionEstimate{motion, EstimateBake(model, *motion, config), keys});
  }
  estimate.physics = MeasurePhysicsWork(model, estimate.motions, ceiling);
  if (estimate.physics.stopped) return estimate;
  estimate.ik = MeasureIKRunWork(model, estimate.motions);
  estimate.scene = EstimateScene(model, estimate.motions.count);
  if (estimate.motions.count != 0)
    estimate.threadBytes = SaturatingMultiply(uint64_t{threads.workers} + kBakeHelperThreads, threads.stackBytes);
  return estimate;
}

SceneWork EstimateScene(const PMXModel& model, uint64_t motions) {
  SceneWork scene;
  const uint64_t bones = model.bones.count;
  const uint64_t meshes = std::max<uint64_t>(model.splitParts.count, 1);
  // The extra root bones and the mesh nodes' parent beside the bones.
  scene.nodes = SaturatingAdd(bones, meshes + 4);
  scene.clusters = SaturatingMultiply(bones, meshes);
  scene.curves = SaturatingAdd(SaturatingMultiply(SaturatingMultiply(bones + 1, 6), motions), 1);
  for (const auto& morph : model.morphs) {
    if (!morph || morph->morphType != kMorphVertex) continue;
    scene.shapes = SaturatingAdd(scene.shapes, meshes);
    scene.shapePoints = SaturatingAdd(scene.shapePoints, morph->offsetList.count);
  }
  scene.bytes = SaturatingAdd(
      SaturatingAdd(SaturatingAdd(SaturatingMultiply(scene.nodes, kSceneBytesPerNode),
                                  SaturatingMultiply(bones, kSceneBytesPerWrittenBone)),
                    SaturatingMultiply(scene.clusters, kSceneBytesPerCluster)),
      SaturatingAdd(SaturatingMultiply(scene.curves, kSceneBytesPerCurve),
                    SaturatingAdd(SaturatingMultiply(scene.shapes, kSceneBytesPerShape),
                                  SaturatingMultiply(scene.shapePoints, kSceneBytesPerShapePoint))));
  scene.vertices = model.numVertex;
  scene.triangles = model.numIndex / 3;
  for (const auto& frame : model.displayFrames)
    if (frame) scene.displayItems = SaturatingAdd(scene.displayItems, frame->itemList.count);
  scene.meshBytes = SaturatingAdd(SaturatingAdd(SaturatingMultiply(scene.vertices, kMeshBytesPerVertex),
                                                SaturatingMultiply(scene.triangles, kMeshBytesPerTriangle)),
                                  SaturatingMultiply(scene.displayItems, kSideFileBytesPerDisplayItem));
  scene.materials = model.materials.count;
  scene.materialBytes = SaturatingMultiply(scene.materials, kSceneBytesPerMaterial);
  return scene;
}

namespace run_budget {

// What the checks read, and what the run holds by the check being made
// (the threads' stacks from the first).
struct BudgetUnderCheck {
  const RunEstimate& estimate;
  const uint64_t availableBytes;
  const uint64_t ceilingNs;
  uint64_t held;

  uint64_t Left() const { return availableBytes > held ? availableBytes - held : 0; }
};

RunRefusal Refused(RunRefusal::Why why, uint64_t needed = 0, uint64_t available = 0,
                   const MotionEstimate* motion = nullptr) {
  return RunRefusal{why, motion, needed, available};
}

// `bytes` held from now on when they fit what is left; else the refusal
// `why` of them.
RunRefusal Hold(BudgetUnderCheck& check, RunRefusal::Why why, uint64_t bytes,
                const MotionEstimate* motion = nullptr) {
  const uint64_t left = check.Left();
  if (bytes > left) return Refused(why, bytes, left, motion);
  check.held += bytes;
  return {};
}

// Past the ceiling as the rest pose's pairs were counted, nothing else was
// measured.
RunRefusal PairsAtRestCounted(BudgetUnderCheck& check) {
  return check.estimate.physics.stopped ? Refused(RunRefusal::Why::kStoppedCountingPairs) : RunRefusal{};
}

// The physics world with its bodies, joints and contact pairs is held
// through every bake.
RunRefusal WorldFits(BudgetUnderCheck& check) {
  return Hold(check, RunRefusal::Why::kPhysicsMemory, check.estimate.physics.bytes);
}

// The scene is held from its making until the last side file is written.
RunRefusal SceneFits(BudgetUnderCheck& check) {
  return Hold(check, RunRefusal::Why::kSceneMemory, check.estimate.scene.bytes);
}

// The mesh is made with the scene, and the side files written from the
// model while the scene is still held.
RunRefusal MeshFits(BudgetUnderCheck& check) {
  return Hold(check, RunRefusal::Why::kMeshMemory, check.estimate.scene.meshBytes);
}

// The materials are made with the scene.
RunRefusal MaterialsFit(BudgetUnderCheck& check) {
  return Hold(check, RunRefusal::Why::kMaterialsMemory, check.estimate.scene.materialBytes);
}

// The bakes in order, each with every one before it held.
RunRefusal EveryBakeFits(BudgetUnderCheck& check) {
  for (const MotionEstimate& motion : check.estimate.motions) {
    if (!motion.bake.frameFits) return Refused(RunRefusal::Why::kLastFrame, 0, 0, &motion);
    if (RunRefusal refusal = Hold(check, RunRefusal::Why::kBakeMemory, motion.bake.bytes, &motion)) return refusal;
  }
  return {};
}

// The side files come after every bake, one motion at a time, each freed
// before the next.
RunRefusal EverySideFileFits(BudgetUnderCheck& check) {
  const uint64_t left = check.Left();
  for (const MotionEstimate& motion : check.estimate.motions) {
    const uint64_t bytes = motion.MorphBytes();
    if (bytes > left) return Refused(RunRefusal::Why::kMorphMemory, bytes, left, &motion);
  }
  return {};
}

RunRefusal PhysicsWorkFits(BudgetUnderCheck& check) {
  return PhysicsWorkWithin(check.estimate.physics, check.ceilingNs) ? RunRefusal{}
                                                                     : Refused(RunRefusal::Why::kPhysicsWork);
}

RunRefusal IKWorkFits(BudgetUnderCheck& check) {
  return IKRunWorkWithin(check.estimate.ik, check.ceilingNs) ? RunRefusal{} : Refused(RunRefusal::Why::kIKWork);
}

// The checks in the order they run: the first that refuses ends them.
using RunCheck = RunRefusal (*)(BudgetUnderCheck&);
constexpr RunCheck kRunChecks[] = {
    PairsAtRestCounted, WorldFits,         SceneFits,       MeshFits, MaterialsFit,
    EveryBakeFits,      EverySideFileFits, PhysicsWorkFits, IKWorkFits,
};

}  // namespace run_budget

bool CheckRunBudget(const RunEstimate& estimate, const WideString& modelPath, uint64_t availableBytes,
                    const XMLConfig& config, const CpuCeiling& ceiling) {
  run_budget::BudgetUnderCheck check{estimate, availableBytes, ceiling.LimitNs(), estimate.threadBytes};
  for (const run_budget::RunCheck checkOf : run_budget::kRunChecks) {
    const RunRefusal refusal = checkOf(check);
    if (!refusal) continue;
    PrintRunRefusal(refusal, estimate, modelPath, config, ceiling);
    return false;
  }
  return true;
}

PhysicsAllowance RunPhysicsAllowance(const RunEstimate& estimate, uint64_t availableBytes) {
  // What the last bake has beside the world, as the check counts it.
  uint64_t held = SaturatingAdd(
      SaturatingAdd(estimate.threadBytes, SaturatingAdd(estimate.scene.bytes, estimate.scene.meshBytes)),
      estimate.scene.materialBytes);
  for (const MotionEstimate& motion : estimate.motions) held = SaturatingAdd(held, motion.bake.bytes);
  PhysicsAllowance physics;
  // The driver's rebuild, as the check counts it.
  physics.workDone = PhysicsRebuildWork(estimate.physics.step.bodies);
  physics.bytesLimit = availableBytes > held ? availableBytes - held : 0;
  // Decided once for all the bakes, whatever their order.
  physics.countSteps = estimate.physics.everyPairBytes > physics.bytesLimit;
  return physics;
}

}  // namespace VELDRUN
