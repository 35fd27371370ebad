#pragma once
// A morph with its offsets; the offset arrays in use depend on the type.
#include <cstdint>

#include "core/AlignedArray.h"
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
  // Every bone morph of the model in order, each at its weight, onto bones
  // whose morph offsets were just reset: of each bone only the last offset
  // assigning it counts, so only those are written, and a morph at weight 0
  // (whose offsets would assign the reset values) costs nothing.
  static void ApplyBoneMorphs(PMXModel& model);
  // --- end of bone morph ---

  // The offsets of a bone morph whose bones no later offset assigns, in the
  // order of the model's morphs and of their offsets: what ApplyBoneMorphs
  // writes. Made again when a list it was made from is replaced or changes
  // length (the lists are not edited in place once loaded).
  struct BoneMorphPlan {
    struct Owned {
      PMXBone* bone;
      uint32_t offset;
    };
    AlignedArray<Owned> owned;
    // The model, its bone list, its morph list and this morph's indices,
    // and the three counts, when it was made.
    const void* madeFrom[4] = {};
    uint32_t madeCounts[3] = {};
  };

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
  BoneMorphPlan bonePlan;                                  // bone, by ApplyBoneMorphs
};

}  // namespace VELDRUN
