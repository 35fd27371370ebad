#pragma once
// Plain value records shared by the model classes.
#include <cstdint>

#include "core/AlignedArray.h"
#include "core/PoseMath.h"
#include "core/WideString.h"

// The FBX node made for a bone; the model only keeps its address.
class FbxNode;

namespace VELDRUN {

// The owner of what the physics built for a rigid body or a joint. The
// physics derives from it; the destructor takes the Bullet objects out of
// their world and deletes them, so a record owns them without naming
// Bullet.
class PhysicsObjects {
 public:
  virtual ~PhysicsObjects() = default;
};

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
// The model readers' state over a file being read (mmd/io).
class ModelReader;

struct alignas(8) Vec2 {
  float x = 0, y = 0;
};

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
