// The physics memory of a model and its check before the bodies enter the
// world.
#include "mmd/physics/PhysicsMemory.h"

#include <string>

#include "core/Console.h"
#include "core/CpuCeiling.h"
#include "core/SaturatingMath.h"
#include "core/TextConvert.h"
#include "mmd/physics/BodyPairs.h"
#include "mmd/physics/PhysicsWorld.h"

namespace VELDRUN {

// The body and joint terms cannot overflow (at most 2^32 × 4096), so only the pair term and the
// sum saturate. For example, 100 bodies, 50 joints and 1,000 pairs give 204,800 + 204,800 +
// 2,048,000 = 2,457,600 bytes, printed as 3 MB needed.
uint64_t PhysicsBytes(uint32_t bodies, uint32_t joints, uint64_t pairs) {
  return SaturatingAdd(SaturatingMultiply(pairs, kPhysicsBytesPerPair),
                       uint64_t{bodies} * kPhysicsBytesPerBody + uint64_t{joints} * kPhysicsBytesPerJoint);
}

// modelPath is already UTF-8; the byte counts go through MegabytesNeeded and MegabytesAvailable,
// so a need just over the limit still prints a larger number.
void PrintPhysicsMemoryRefusal(const char* modelPath, uint32_t bodies, uint32_t joints, uint64_t pairs,
                               uint64_t bytes, uint64_t availableBytes) {
  ConsolePrint("[Error] Model %s: its %u rigid bodies, %u joints and %llu pairs of bodies that touch need %llu MB "
               "of physics, %llu MB available.",
               modelPath, bodies, joints, static_cast<unsigned long long>(pairs),
               static_cast<unsigned long long>(MegabytesNeeded(bytes)),
               static_cast<unsigned long long>(MegabytesAvailable(availableBytes)));
}

bool CheckBodiesEnteringWorld(const PMXModel& model, uint64_t availableBytes, const CpuCeiling& ceiling) {
  // With no world or no dynamics world, nothing will enter Bullet, so there is nothing to check.
  if (!model.physicsWorld || !model.physicsWorld->DynamicsWorld()) return true;
  const PairCount count = CountBodyPairsEnteringWorld(model, kLargestPairCountVisits, ceiling);
  if (count.stopped) {
    PrintCeilingStop(ceiling, "Model", model.path, "as its rigid bodies' pairs are counted");
    return false;
  }
  // An uncounted result means the count gave up past kLargestPairCountVisits box comparisons;
  // count.visits holds how many it would have made.
  if (!count.counted) {
    ConsolePrint("[Error] Model %s: its %u rigid bodies meet along every axis; counting the pairs that touch would "
                 "compare %llu of them, at most %llu.",
                 WideToUtf8(model.path).c_str(), model.rigidBodies.count,
                 static_cast<unsigned long long>(count.visits),
                 static_cast<unsigned long long>(kLargestPairCountVisits));
    return false;
  }
  const uint64_t pairs = count.pairs;
  const uint64_t bytes = PhysicsBytes(model.rigidBodies.count, model.joints.count, pairs);
  // A need equal to availableBytes still fits.
  if (bytes <= availableBytes) return true;
  PrintPhysicsMemoryRefusal(WideToUtf8(model.path).c_str(), model.rigidBodies.count, model.joints.count, pairs, bytes,
                            availableBytes);
  return false;
}

}  // namespace VELDRUN
