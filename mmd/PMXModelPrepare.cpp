#include "mmd/PMXModel.h"

namespace VELDRUN {

// Material map, IK-link bones, mesh split, tangents, bounding box, generated
// morph, simulated bodies and the first pose. Filled in with the post-load
// preparation.
void PMXModel::PrepareAfterLoad(const XMLConfig& config) {}

}  // namespace VELDRUN
