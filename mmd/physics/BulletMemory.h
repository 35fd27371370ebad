#pragma once
// Bullet's own storage (bodies, shapes, constraints, its arrays) taken the
// way operator new takes memory, so that a failure never hands Bullet a null
// block to build on.

namespace VELDRUN {

// Routes Bullet's allocations through AllocateThroughNewHandler.
void InstallBulletAllocator();

}  // namespace VELDRUN
