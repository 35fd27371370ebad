// One estimate of a run's bakes and one check of it against every bound.
#include "mmd/bake/RunBudget.h"

#include <algorithm>
#include <string>

#include "core/Console.h"
#include "core/SaturatingMath.h"
#include "core/TextConvert.h"
#include "mmd/model/PMXDisplayFrame.h"
#include "mmd/model/PMXMorph.h"
#include "mmd/physics/PhysicsMemory.h"

namespace VELDRUN {

RunEstimate EstimateRun(const PMXModel& model, const AlignedArray<SharedHandle<VMDMotion>>& motions,
                        const XMLConfig& config, const CpuCeiling& ceiling) {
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

bool CheckRunBudget(const RunEstimate& estimate, const WideString& modelPath, uint64_t availableBytes,
                    const XMLConfig& config, const CpuCeiling& ceiling) {
  if (estimate.physics.stopped) {
    PrintCeilingStop(ceiling, "Model", modelPath, "as its rigid bodies' pairs at rest are counted");
    return false;
  }
  const uint64_t ceilingNs = ceiling.LimitNs();
  // The physics world with its bodies, joints and contact pairs is held
  // through every bake.
  const PhysicsWork& physics = estimate.physics;
  if (physics.bytes > availableBytes) {
    PrintPhysicsMemoryRefusal(WideToUtf8(modelPath).c_str(), physics.step.bodies, physics.step.joints, physics.step.pairs,
                              physics.bytes, availableBytes);
    return false;
  }
  // The scene is held from its making until the last side file is
  // written.
  const SceneWork& scene = estimate.scene;
  const uint64_t afterWorld = availableBytes - physics.bytes;
  if (scene.bytes > afterWorld) {
    ConsolePrint("[Error] Model %s: its scene of %llu nodes, %llu clusters, %llu curves and %llu shapes needs %llu "
                 "MB, %llu MB available.",
                 WideToUtf8(modelPath).c_str(), static_cast<unsigned long long>(scene.nodes),
                 static_cast<unsigned long long>(scene.clusters), static_cast<unsigned long long>(scene.curves),
                 static_cast<unsigned long long>(scene.shapes),
                 static_cast<unsigned long long>(MegabytesNeeded(scene.bytes)),
                 static_cast<unsigned long long>(MegabytesAvailable(afterWorld)));
    return false;
  }
  // The mesh is made with the scene, and the side files written from the
  // model while the scene is still held.
  const uint64_t afterScene = afterWorld - scene.bytes;
  if (scene.meshBytes > afterScene) {
    ConsolePrint("[Error] Model %s: its mesh of %llu vertices and %llu triangles and its %llu display frame items "
                 "in the scene and the side files need %llu MB, %llu MB available.",
                 WideToUtf8(modelPath).c_str(), static_cast<unsigned long long>(scene.vertices),
                 static_cast<unsigned long long>(scene.triangles),
                 static_cast<unsigned long long>(scene.displayItems),
                 static_cast<unsigned long long>(MegabytesNeeded(scene.meshBytes)),
                 static_cast<unsigned long long>(MegabytesAvailable(afterScene)));
    return false;
  }
  // The materials are made with the scene.
  const uint64_t afterMesh = afterScene - scene.meshBytes;
  if (scene.materialBytes > afterMesh) {
    ConsolePrint("[Error] Model %s: its %llu materials in the scene need %llu MB, %llu MB available.",
                 WideToUtf8(modelPath).c_str(), static_cast<unsigned long long>(scene.materials),
                 static_cast<unsigned long long>(MegabytesNeeded(scene.materialBytes)),
                 static_cast<unsigned long long>(MegabytesAvailable(afterMesh)));
    return false;
  }
  // The recordings of the motions before each one stay held until the scene
  // is written; what a motion's morph tracks and keys hold comes with its
  // bake and side file, one motion at a time.
  uint64_t held = physics.bytes + scene.bytes + scene.meshBytes + scene.materialBytes;
  for (const MotionEstimate& motion : estimate.motions) {
    const BakeBudget& budget = motion.bake;
    const NarrowString path = WideToUtf8(motion.motion->path);
    if (!budget.frameFits) {
      ConsolePrint("[Error] Motion %s: last frame %u is beyond the largest frame %u.", path.c_str(),
                   budget.lastFrame, kLargestBakeFrame);
      return false;
    }
    const uint64_t left = availableBytes > held ? availableBytes - held : 0;
    if (budget.bytes > left) {
      ConsolePrint("[Error] Motion %s: last frame %u needs %llu MB to bake, %llu MB available.", path.c_str(),
                   budget.lastFrame, static_cast<unsigned long long>(MegabytesNeeded(budget.bytes)),
                   static_cast<unsigned long long>(MegabytesAvailable(left)));
      return false;
    }
    const uint64_t morphBytes = motion.MorphBytes();
    if (morphBytes > left) {
      ConsolePrint("[Error] Motion %s: its %u morph tracks of %llu keys need %llu MB, %llu MB available.", path.c_str(),
                   motion.motion->morphTracks.count, static_cast<unsigned long long>(motion.morphKeys),
                   static_cast<unsigned long long>(MegabytesNeeded(morphBytes)),
                   static_cast<unsigned long long>(MegabytesAvailable(left)));
      return false;
    }
    held += budget.bytes;
  }
  return CheckPhysicsWork(physics, config, ceilingNs) && CheckIKRunWork(estimate.ik, config, ceilingNs);
}

PhysicsAllowance RunPhysicsAllowance(const RunEstimate& estimate, uint64_t availableBytes) {
  uint64_t recordings =
      SaturatingAdd(SaturatingAdd(estimate.scene.bytes, estimate.scene.meshBytes), estimate.scene.materialBytes);
  for (const MotionEstimate& motion : estimate.motions) recordings = SaturatingAdd(recordings, motion.bake.bytes);
  PhysicsAllowance physics;
  // The driver's rebuild, as the check counts it.
  physics.workDone = PhysicsRebuildWork(estimate.physics.step.bodies);
  physics.bytesLimit = availableBytes > recordings ? availableBytes - recordings : 0;
  // Decided once for all the bakes, whatever their order.
  physics.countSteps = estimate.physics.everyPairBytes > physics.bytesLimit;
  return physics;
}

}  // namespace VELDRUN
