#include "mmd/PMXModel.h"

namespace VELDRUN {

// Adds the created Bullet bodies and constraints to the physics world's
// dynamics world. Filled in with the physics world.
void PMXModel::AddRigidBodiesToWorld() {}

void PMXModel::AddJointsToWorld() {}

}  // namespace VELDRUN
