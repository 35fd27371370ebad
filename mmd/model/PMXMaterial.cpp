/*
 * Builds and resets materials; a new or reset material starts with edge colour alpha 1 and every
 * other field at its default.
 */
#include "mmd/model/PMXMaterial.h"

#include <memory>

#include "mmd/model/PMXTexture.h"

namespace VELDRUN {

PMXMaterial::PMXMaterial(PMXModel* owner) : model(owner) { edgeColor.w = 1.0f; }

void PMXMaterial::Reset() {
  PMXModel* owner = model;
  std::destroy_at(this);
  std::construct_at(this, owner);
}

}  // namespace VELDRUN
