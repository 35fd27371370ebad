/*
 * Resets a morph to its constructed state, keeping its owning model.
 */
#include "mmd/model/PMXMorph.h"

#include <memory>

namespace VELDRUN {

void PMXMorph::Reset() {
  PMXModel* owner = model;
  std::destroy_at(this);
  std::construct_at(this, owner);
}

}  // namespace VELDRUN
