// Bullet's allocation hook: malloc through the program's new handler.
#include "mmd/physics/BulletMemory.h"

#include <LinearMath/btAlignedAllocator.h>

#include <cstdlib>

#include "core/AlignedStorage.h"

namespace VELDRUN {
namespace {

// Bullet builds objects in place on whatever its allocator returns.
void* BulletAllocate(size_t size) {
  return AllocateThroughNewHandler([size] { return std::malloc(size ? size : 1); });
}

void BulletFree(void* block) { std::free(block); }

}  // namespace

void InstallBulletAllocator() { btAlignedAllocSetCustom(BulletAllocate, BulletFree); }

}  // namespace VELDRUN
