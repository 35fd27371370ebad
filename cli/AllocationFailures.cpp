// The converter's memory handlers for the FBX side and Bullet: each failure
// goes through the new handler, which ends the run.
#include "cli/AllocationFailures.h"

#include <cstdlib>

#include "core/AlignedStorage.h"
#include "fbx/base/FbxMemory.h"
#include "mmd/physics/BulletMemory.h"
#include "platform/Memory.h"

namespace VELDRUN {
namespace {

// The FBX containers report a failed allocation by a result their callers
// do not all check (a string keeps its old text, an array its old size):
// for the converter such a failure ends the run instead. A request of 0
// bytes may give null without failing.
void* FbxAllocOrEnd(size_t size) {
  if (size == 0) return std::malloc(0);
  return AllocateThroughNewHandler([size] { return std::malloc(size); });
}

void* FbxAllocZeroedOrEnd(size_t count, size_t size) {
  if (count == 0 || size == 0) return std::calloc(count, size);
  return AllocateThroughNewHandler([count, size] { return std::calloc(count, size); });
}

// What realloc does with 0 bytes is the implementation's choice (glibc
// frees the block and answers null, which the containers read as a failure
// and keep the freed block): a resize keeps at least one byte, so a result
// is always a block and the old one always gone.
void* FbxResizeOrEnd(void* memory, size_t size) {
  const size_t kept = size > 0 ? size : 1;
  return AllocateThroughNewHandler([memory, kept] { return std::realloc(memory, kept); });
}

void FbxFreeBlock(void* memory) { std::free(memory); }

}  // namespace

void InstallAllocationFailureExits() {
  Platform::InstallOutOfMemoryHandler();
  FbxMemSetAllocHandler(FbxAllocOrEnd);
  FbxMemSetAllocZeroedHandler(FbxAllocZeroedOrEnd);
  FbxMemSetResizeHandler(FbxResizeOrEnd);
  FbxMemSetFreeHandler(FbxFreeBlock);
  InstallBulletAllocator();
}

}  // namespace VELDRUN
