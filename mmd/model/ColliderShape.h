#pragma once
// The additional collider's view of one rigid body: its shape and the sample
// spheres that approximate it.
#include <cstdint>

#include "mmd/model/PMXTypes.h"

namespace VELDRUN {

struct ColliderShape {
  PoseTransform transform = PoseTransform::Identity();
  int32_t shapeType = -1;
  Vec4 size;
  uint8_t kinematic = 0;
  uint8_t moved = 0;
  int32_t sampleShapeType = -1;
  Vec4 sampleSize;
  AlignedArray<Vec4> localPoints;
  AlignedArray<Vec4> worldPoints;
  float sampleRadius = 0;
  float sampleRadiusSquared = 0;
  float sampleDiameter = 0;
  // Furthest any sample sphere reaches from the shape's origin, set with the
  // samples; negative while unknown.
  double sampleReach = -1.0;
  int32_t minimumCount = 3;
  float bias = 0.99f;
};

}  // namespace VELDRUN
