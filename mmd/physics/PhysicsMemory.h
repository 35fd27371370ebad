#pragma once
// The memory Bullet holds for the model's bodies, joints and the pairs of
// bodies that touch, and the check made before the bodies enter the world:
// Bullet's broadphase makes every pair as a body is added, before anything
// else could look at them.
#include <cstdint>

#include "mmd/model/PMXModel.h"

namespace VELDRUN {

class CpuCeiling;

// The memory the world holds for each pair of touching bodies: its entry in
// the pair cache, the collision algorithm and the contact manifold, and the
// solver's rows for its contacts (about 1.6 KB measured on 1,000 overlapping
// spheres), and for each body and joint with their solver rows.
constexpr uint64_t kPhysicsBytesPerPair = 2048;
constexpr uint64_t kPhysicsBytesPerBody = 2048;
constexpr uint64_t kPhysicsBytesPerJoint = 4096;

// The memory the world holds for its bodies, joints and touching pairs
// (kPhysicsBytesPer*), saturating.
uint64_t PhysicsBytes(uint32_t bodies, uint32_t joints, uint64_t pairs);

// Whole megabytes in the memory lines: what is needed rounded up, what is
// available rounded down.
constexpr uint64_t kBytesPerMB = 1024 * 1024;
constexpr uint64_t MegabytesNeeded(uint64_t bytes) { return bytes / kBytesPerMB + (bytes % kBytesPerMB != 0); }
constexpr uint64_t MegabytesAvailable(uint64_t bytes) { return bytes / kBytesPerMB; }

// The line refusing a model (named by its UTF-8 path) whose physics world
// needs more than availableBytes.
void PrintPhysicsMemoryRefusal(const char* modelPath, uint32_t bodies, uint32_t joints, uint64_t pairs,
                               uint64_t bytes, uint64_t availableBytes);

// True when the model's bodies, its joints and the pairs the bodies make as
// they enter the world (CountBodyPairsEnteringWorld) fit in availableBytes;
// otherwise false after a line naming the model (its path) and what they
// need, or when counting those pairs would compare more than
// kLargestPairCountVisits box pairs, or (the run's stop line) when the run
// passed `ceiling` as they were counted. True without a dynamics world.
// Asked before the bodies enter the world.
bool CheckBodiesEnteringWorld(const PMXModel& model, uint64_t availableBytes, const CpuCeiling& ceiling);

}  // namespace VELDRUN
