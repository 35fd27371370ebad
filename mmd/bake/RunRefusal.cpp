// The lines of a run refused before its bakes.
#include "mmd/bake/RunRefusal.h"

#include "core/Console.h"
#include "core/TextConvert.h"
#include "mmd/bake/Bake.h"
#include "mmd/bake/IKRunBudget.h"
#include "mmd/bake/PhysicsBudget.h"
#include "mmd/physics/PhysicsMemory.h"

namespace VELDRUN {

// Each reason prints one line and returns, and kNone prints nothing. Memory reasons print the
// refusal's needed and available bytes in megabytes, while work reasons print from the estimate
// and the ceiling's limit. The motion reasons dereference refusal.motion, so it must be set for
// them.
void PrintRunRefusal(const RunRefusal& refusal, const RunEstimate& estimate, const WideString& modelPath,
                     const XMLConfig& config, const CpuCeiling& ceiling) {
  using Why = RunRefusal::Why;
  using Count = unsigned long long;
  const NarrowString model = WideToUtf8(modelPath);
  // Converted only when a motion is named; the model-wide reasons leave it empty.
  const NarrowString motion = refusal.motion ? WideToUtf8(refusal.motion->motion->path) : NarrowString();
  // Converted up front for every reason, though only the scene, mesh, materials, bake and morph
  // lines print them.
  const Count needed = MegabytesNeeded(refusal.needed);
  const Count available = MegabytesAvailable(refusal.available);
  const SceneWork& scene = estimate.scene;
  switch (refusal.why) {
    case Why::kNone:
      return;
    case Why::kStoppedCountingPairs:
      PrintCeilingStop(ceiling, "Model", modelPath, "as its rigid bodies' pairs at rest are counted");
      return;
    case Why::kPhysicsMemory: {
      const PhysicsStep& step = estimate.physics.step;
      // This printer gets the bytes as they stand, not the megabyte values above.
      PrintPhysicsMemoryRefusal(model.c_str(), step.bodies, step.joints, step.pairs, refusal.needed,
                                refusal.available);
      return;
    }
    case Why::kSceneMemory:
      // Each count is brace-cast to unsigned long long so that it matches %llu; a field of a
      // signed type would be a narrowing error here.
      ConsolePrint("[Error] Model %s: its scene of %llu nodes, %llu clusters, %llu curves and %llu shapes needs %llu "
                   "MB, %llu MB available.",
                   model.c_str(), Count{scene.nodes}, Count{scene.clusters}, Count{scene.curves}, Count{scene.shapes},
                   needed, available);
      return;
    case Why::kMeshMemory:
      ConsolePrint("[Error] Model %s: its mesh of %llu vertices and %llu triangles and its %llu display frame items "
                   "in the scene and the side files need %llu MB, %llu MB available.",
                   model.c_str(), Count{scene.vertices}, Count{scene.triangles}, Count{scene.displayItems}, needed,
                   available);
      return;
    case Why::kMaterialsMemory:
      ConsolePrint("[Error] Model %s: its %llu materials in the scene need %llu MB, %llu MB available.", model.c_str(),
                   Count{scene.materials}, needed, available);
      return;
    case Why::kLastFrame:
      ConsolePrint("[Error] Motion %s: last frame %u is beyond the largest frame %u.", motion.c_str(),
                   refusal.motion->bake.lastFrame, kLargestBakeFrame);
      return;
    case Why::kBakeMemory:
      ConsolePrint("[Error] Motion %s: last frame %u needs %llu MB to bake, %llu MB available.", motion.c_str(),
                   refusal.motion->bake.lastFrame, needed, available);
      return;
    case Why::kMorphMemory:
      ConsolePrint("[Error] Motion %s: its %u morph tracks of %llu keys need %llu MB, %llu MB available.",
                   motion.c_str(), refusal.motion->motion->morphTracks.count, Count{refusal.motion->morphKeys},
                   needed, available);
      return;
    // The two work reasons ignore needed and available; their printers get the whole physics or IK
    // estimate, the settings and ceiling.LimitNs().
    case Why::kPhysicsWork:
      PrintPhysicsWorkRefusal(estimate.physics, config, ceiling.LimitNs());
      return;
    case Why::kIKWork:
      PrintIKRunWorkRefusal(estimate.ik, config, ceiling.LimitNs());
      return;
  }
}

}  // namespace VELDRUN
