#pragma once
// The one rule the model and motion readers keep read numbers finite by:
// a value beyond a bound becomes the bound of its sign, a NaN becomes 0.
#include <cmath>
#include <cstdint>
#include <string>

#include "core/WideString.h"

namespace VELDRUN {

// The largest magnitude a value read from a model or a motion keeps as it
// is. Real files stay many orders of magnitude below; beyond it a position
// times the vertex scale, a weight times a morph's offsets or a sum of
// offsets may no longer be a finite float.
constexpr float kLargestReadValue = 1.0e6f;

// True when the value stays as it is.
inline bool WithinReadBound(float value, float largest) { return std::fabs(value) <= largest; }

// The value kept within +-largest: beyond it the bound of its sign, a NaN 0.
inline float ClampReadValue(float value, float largest) {
  if (WithinReadBound(value, largest)) return value;
  return std::isnan(value) ? 0.0f : std::copysign(largest, value);
}

// The values of one kind (vertex normals, joint springs, ...) a read changed
// to keep them finite and in range: how many, and the first (of the lowest
// element) as it stood, with its element for the warning.
struct ValueTally {
  uint32_t count = 0;
  float first = 0;
  uint32_t at = 0;
  std::string name;  // the element's name in UTF-8; empty when it has none

  // Counts a value changed at element `element` (named `elementName`, or
  // nothing), as it stood before the change.
  void Note(float value, uint32_t element, const WideString* elementName);
};

}  // namespace VELDRUN
