#pragma once
// What all the bakes of a run will take, estimated once before the first
// and checked against every bound: each motion's frame numbers, the memory
// of the recordings and the physics world, the physics work and the IK
// work. A run refused leaves no partial output.
#include <cstdint>

#include "core/AlignedArray.h"
#include "core/CpuCeiling.h"
#include "core/WideString.h"
#include "core/XMLConfig.h"
#include "mmd/bake/Bake.h"
#include "mmd/bake/IKRunBudget.h"
#include "mmd/bake/MotionEstimate.h"
#include "mmd/bake/PhysicsBudget.h"
#include "mmd/model/PMXModel.h"
#include "mmd/motion/VMDMotion.h"

namespace VELDRUN {

// The heap of one FBX object as the scene builder makes it and the FBX
// writer writes it, measured by bench/scene_memory_bench.cpp: a bone's node
// with its skeleton attribute (8.3 KB), a bone's cluster in a skin (3.6
// KB), one of a bone's six curves of a take, two keys, with its share of
// the two curve nodes (6.2 KB) and of the writing (1.2 KB), a morph's shape
// with its channel (5.9 KB) and each moved point of it (46 bytes). Beside
// its node and cluster each bone holds 6.9 KB more until the last side
// file is written (its share of the writing, 1.8 KB, and of the side
// files): a whole conversion of 20,000 bones without a motion peaks at
// 18.8 KB a bone. Each is rounded up.
constexpr uint64_t kSceneBytesPerNode = 8704;
constexpr uint64_t kSceneBytesPerCluster = 3840;
constexpr uint64_t kSceneBytesPerCurve = 7680;
constexpr uint64_t kSceneBytesPerWrittenBone = 7168;
constexpr uint64_t kSceneBytesPerShape = 6144;
constexpr uint64_t kSceneBytesPerShapePoint = 48;

// What the mesh and the side files add to a run for each vertex, triangle
// and display frame item of the model, measured by
// bench/scene_memory_bench.cpp (BM_MeshConvert) as whole runs' resident
// peaks: 524 bytes more for each vertex (its control point, normal, UV,
// tangent and binormal in the FBX mesh, its record in .extra.bytes, built
// and then copied whole, and its share of the writing), 83 for each
// triangle and 26 for each display frame item (its record in .model.bytes
// and its share of the model XML's pieces). The model's own records of
// them are in these figures too. Each is rounded up. These are what the
// run touches; under an address-space cap it reserves more (the same
// bench), so a run refused on them surely does not fit.
constexpr uint64_t kMeshBytesPerVertex = 528;
constexpr uint64_t kMeshBytesPerTriangle = 88;
constexpr uint64_t kSideFileBytesPerDisplayItem = 28;

// What the scene and the side files hold for each of the model's
// materials from the run's memory check on (the model read), measured by
// bench/scene_memory_bench.cpp (BM_HeldAfterTheCheck) as whole runs'
// resident peaks less the memory at the check: 4,797 bytes for each
// material with a texture of its own, 4,824 with one texture for all,
// rounded up. A texture holds nothing more once the model is read (38,000
// textures with one material hold what one does): its record is in the
// memory the check finds taken.
constexpr uint64_t kSceneBytesPerMaterial = 5120;

// What the scene of a run will hold, known from the model's records and
// the number of takes: the objects of each kind and their bytes, and the
// mesh with what the side files take for it.
struct SceneWork {
  uint64_t nodes = 0;     // a node per bone, the root bones and each mesh
  uint64_t clusters = 0;  // a cluster per bone and skinned mesh
  uint64_t curves = 0;    // six a bone (and the root record) a motion's take, and the "Null" take's one
  uint64_t shapes = 0;    // a shape per vertex morph and mesh
  uint64_t shapePoints = 0;  // the vertex morphs' offsets, each a moved point at most once a mesh
  uint64_t bytes = 0;        // of them all (kSceneBytesPer*), saturating
  uint64_t vertices = 0;      // the model's
  uint64_t triangles = 0;     // the model's indices / 3
  uint64_t displayItems = 0;  // in all the model's display frames
  // The mesh's and the side files' bytes for them (kMeshBytesPer*,
  // kSideFileBytesPerDisplayItem), saturating.
  uint64_t meshBytes = 0;
  uint64_t materials = 0;      // the model's
  uint64_t materialBytes = 0;  // kSceneBytesPerMaterial each, saturating
};

// The scene of the model with the takes of `motions` motions, and the
// "Null" take's one curve.
SceneWork EstimateScene(const PMXModel& model, uint64_t motions);

// The threads a run with motions starts beside its own: the job queue's
// workers, from the first key reduction to the end, and each bake's own
// (kBakeHelperThreads), whose stacks the C library keeps mapped for the
// next thread once they end. Under an address-space or data limit each
// stack is address space taken whole, which no figure of the run's data
// holds.
constexpr uint32_t kBakeHelperThreads = 2;  // the pose ahead, the frame storage's toucher
// The stack each of those threads gets under such a limit
// (Platform::BoundThreadStacksUnderLimit) in place of the stack limit's 8
// MB: the key reduction and the posing ahead nest no calls deeply. Gene.pmx
// with both its motions, and the sample, convert on the least stack the
// system allows (16 KB); this is sixteen times that.
constexpr uint64_t kThreadStackBytesUnderLimit = 256 * 1024;
struct RunThreads {
  uint32_t workers = 0;     // the job queue's (WorkerCount)
  uint64_t stackBytes = 0;  // each thread's stack where a limit counts it (ThreadStackBytesUnderLimit)
};

struct RunEstimate {
  MotionEstimates motions;  // the motions estimated (null ones left out), in order
  PhysicsWork physics;                   // of every bake
  IKRunWork ik;                          // of every bake
  SceneWork scene;                       // held from its making until the last side file is written
  // The stacks of the run's threads (RunThreads), workers and bake helpers
  // all, with its first motion; taken from the first bake to the end.
  uint64_t threadBytes = 0;
};

// Every motion's bake estimated once, and the physics and IK work of them
// all from those estimates. The count of the rest pose's pairs reads the
// run's ceiling (MeasurePhysicsWork); past it, nothing more is estimated
// (physics.stopped). The stacks of `threads` and the bakes' helpers count
// when there is a motion to bake.
RunEstimate EstimateRun(const PMXModel& model, const AlignedArray<SharedHandle<VMDMotion>>& motions,
                        const XMLConfig& config, const CpuCeiling& ceiling, const RunThreads& threads = {});

// True when the run fits, checked in the order the run takes memory and
// holds it, against availableBytes less the threads' stacks: the physics
// world (named by modelPath), the scene, its mesh with the side files and
// its materials, all held to the end; then each motion's bake (its
// recording and its curves, its last frame within kLargestBakeFrame), the
// bakes before it held: what a bake leaves in the scene is its curves,
// which for the roughest motion (every frame a key on every channel) hold
// as much as its whole recording, so the estimate keeps its bytes whole;
// then each motion's side file, written after the FBX one at a time, its
// morph tracks and keys (MorphBytes) with every bake held; and the physics
// work and the IK work each within the run's ceiling even on a fast
// machine. Otherwise false after the one line of the first check that
// refuses (PrintRunRefusal); for an estimate stopped at the ceiling, the
// run's stop line naming the model.
bool CheckRunBudget(const RunEstimate& estimate, const WideString& modelPath, uint64_t availableBytes,
                    const XMLConfig& config, const CpuCeiling& ceiling);

// The physics meter of a run that passed its check with `estimate` and
// availableBytes: the driver's rebuild already spent, the bytes the check
// left the world (availableBytes less the threads' stacks, the scene, its
// mesh with the side files and every motion's bake), the steps
// counted unless every two bodies touching at every step of every bake
// stays within those bytes.
PhysicsAllowance RunPhysicsAllowance(const RunEstimate& estimate, uint64_t availableBytes);

}  // namespace VELDRUN
