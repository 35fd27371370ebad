#pragma once
// A morph with its offsets; the offset arrays in use depend on the type.
#include <cstdint>

#include "mmd/model/PMXTypes.h"

namespace VELDRUN {

enum : int32_t {
  kMorphGroup = 0,
  kMorphVertex = 1,
  kMorphBone = 2,
  kMorphUV = 3,
  kMorphUVA1 = 4,
  kMorphUVA4 = 7,
  kMorphMaterial = 8,
};

struct PMXMaterialMorphOffset {
  uint8_t operation = 0;
  Vec4 diffuse;
  Vec4 specular;
  float shiness = 0;
  Vec4 ambient;
  Vec4 edgeColor;
  float edgeSize = 0;
  Vec4 textureTint;
  Vec4 sphereTint;
  Vec4 toonTint;
};

class PMXMorph {
 public:
  explicit PMXMorph(PMXModel* owner = nullptr) : model(owner) {}
  PMXMorph(const PMXMorph&) = delete;
  PMXMorph& operator=(const PMXMorph&) = delete;

  // defined in mmd/model
  void Reset();
  // defined in mmd/io
  bool ReadPMX(int32_t morphIndex, ModelReader& reader);
  // Reads a PMD morph header and its entries as a vertex morph.
  static bool ReadPMD(PMXMorph& morph, ModelReader& reader, int32_t morphIndex);

  // --- bone morph (defined in mmd/pose/BoneMorph.cpp) ---
  // defined in mmd/pose
  // Writes a bone morph's offsets at its current weight into its bones.
  static void ApplyBoneMorph(PMXMorph& morph);
  // --- end of bone morph ---

  PMXModel* model = nullptr;
  WideString nameJp;
  WideString nameEn;
  int32_t index = -1;
  int32_t morphCategory = 0;  // 0 Base, 1 EyeBrow, 2 Eye, 3 Lip, 4 Other
  int32_t morphType = 0;
  uint8_t isMorphBaseVertex = 0;  // PMD base morph
  uint8_t baseMatchesModel = 0;
  float weight = 0;  // current weight
  AlignedArray<int32_t> indexList;
  AlignedArray<float> weightList;                          // group
  AlignedArray<Vec4> offsetList;                           // vertex / bone translation
  AlignedArray<Vec4> rotationList;                         // bone rotation quaternions
  AlignedArray<Vec4> uvOffsetList;                         // UV and additional UV
  AlignedArray<PMXMaterialMorphOffset> materialOffsetList;  // material
};

}  // namespace VELDRUN
