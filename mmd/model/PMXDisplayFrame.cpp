/*
 * Resets a display frame to its constructed state, keeping only its owner.
 */
#include "mmd/model/PMXDisplayFrame.h"

#include <memory>

namespace VELDRUN {

void PMXDisplayFrame::Reset() {
  PMXModel* owner = model;
  std::destroy_at(this);
  std::construct_at(this, owner);
}

}  // namespace VELDRUN
