#pragma once
// Plain value records shared by the model classes.
#include <cstdint>

#include "core/AlignedArray.h"
#include "core/RotationMath.h"
#include "core/WideString.h"

// The FBX node made for a bone; the model only keeps its address.
class FbxNode;

// Bullet objects owned by rigid bodies and joints.
class btCollisionShape;
class btRigidBody;
class btMotionState;
class btDiscreteDynamicsWorld;
class btGeneric6DofSpringConstraint;

namespace VELDRUN {

class PMXModel;
class PMXBone;
class PMXIK;
class PMXMaterial;
class PMXMorph;
class PMXDisplayFrame;
class PMXTexture;
class PMXTextureLoader;
class PMXRigidBody;
class PMXJoint;
class PhysicsWorld;

struct alignas(8) Vec2 {
  float x = 0, y = 0;
};

inline Vec4 MakeVec4(float x, float y, float z, float w = 0.0f) {
  Vec4 v;
  v.x = x;
  v.y = y;
  v.z = z;
  v.w = w;
  return v;
}
inline Vec4 IdentityQuaternion() { return MakeVec4(0, 0, 0, 1); }

// A rotation (three rows, fourth component 0) and an origin (w 0): a point p
// maps to (dot(row0, p), dot(row1, p), dot(row2, p)) + origin.
struct alignas(16) PoseTransform {
  Matrix3 rotation;
  Vec4 origin;

  static PoseTransform Identity() {
    PoseTransform t;
    t.rotation.row[0].x = 1;
    t.rotation.row[1].y = 1;
    t.rotation.row[2].z = 1;
    return t;
  }
};

// A 4x4 matrix of floats, rows of four; the translation in elements 12-14.
struct alignas(16) Matrix4 {
  float m[16] = {};

  static Matrix4 Identity() {
    Matrix4 r;
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
    return r;
  }
};

// The pose as a recorded 16-float matrix: the rotation rows in elements
// 0-2, 4-6 and 8-10, the origin in 12-14, elements 3, 7, 11 and 15 zero.
inline void StoreMatrix(float* m, const PoseTransform& t) {
  for (int row = 0; row < 3; ++row) {
    m[4 * row + 0] = t.rotation.row[row].x;
    m[4 * row + 1] = t.rotation.row[row].y;
    m[4 * row + 2] = t.rotation.row[row].z;
    m[4 * row + 3] = 0.0f;
  }
  m[12] = t.origin.x;
  m[13] = t.origin.y;
  m[14] = t.origin.z;
  m[15] = 0.0f;
}

// Vertex deformation types.
enum : int32_t { kDeformBDEF1 = 0, kDeformBDEF2 = 1, kDeformBDEF4 = 2, kDeformSDEF = 3, kDeformQDEF = 4 };

// Per-vertex skinning record.
struct VertexDeform {
  int32_t boneIndex[4] = {};  // bone file indices, -1 = none; a record starts all zero
  uint8_t percent[4] = {};                  // whole percentages of the weights
  float weight[4] = {};
  int32_t deformType = 0;  // kDeformBDEF1 ...
  float sdefC[3] = {};     // Z already negated
  float sdefR0[3] = {};
  float sdefR1[3] = {};
  float edgeScale = 0;
  uint8_t noEdge = 0;
};

// One part of a split mesh: a flag per material, triangle, morph and vertex.
struct PMXMeshPart {
  AlignedArray<uint8_t> materials;
  AlignedArray<uint8_t> triangles;
  AlignedArray<uint8_t> morphs;
  AlignedArray<uint8_t> vertices;
};

}  // namespace VELDRUN
