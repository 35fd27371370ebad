// The physics memory of a model and its check before the bodies enter the
// world.
#include "mmd/physics/PhysicsMemory.h"

#include "core/Console.h"
#include "core/SaturatingMath.h"
#include "core/TextConvert.h"
#include "mmd/physics/BodyPairs.h"
#include "mmd/physics/PhysicsWorld.h"

namespace VELDRUN {

uint64_t PhysicsBytes(uint32_t bodies, uint32_t joints, uint64_t pairs) {
  return SaturatingAdd(SaturatingMultiply(pairs, kPhysicsBytesPerPair),
                       uint64_t{bodies} * kPhysicsBytesPerBody + uint64_t{joints} * kPhysicsBytesPerJoint);
}

bool CheckBodiesEnteringWorld(const PMXModel& model, uint64_t availableBytes) {
  constexpr uint64_t kMB = 1024 * 1024;
  if (!model.physicsWorld || !model.physicsWorld->dynamicsWorld) return true;
  const uint64_t pairs = CountBodyPairsEnteringWorld(model);
  const uint64_t bytes = PhysicsBytes(model.rigidBodies.count, model.joints.count, pairs);
  if (bytes <= availableBytes) return true;
  ConsolePrint("[Error] Model %s: its %u rigid bodies, %u joints and %llu pairs of bodies that touch need %llu MB "
               "of physics, %llu MB available.",
               WideToUtf8(model.path).c_str(), model.rigidBodies.count, model.joints.count,
               static_cast<unsigned long long>(pairs), static_cast<unsigned long long>((bytes + kMB - 1) / kMB),
               static_cast<unsigned long long>(availableBytes / kMB));
  return false;
}

}  // namespace VELDRUN
