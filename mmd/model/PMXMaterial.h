#pragma once
// A material: colours, draw flags, textures and its range of the index list.
#include <cstdint>

#include "mmd/model/PMXTypes.h"

namespace VELDRUN {

class PMXMaterial {
 public:
  // defined in mmd/model
  explicit PMXMaterial(PMXModel* owner = nullptr);
  PMXMaterial(const PMXMaterial&) = delete;
  PMXMaterial& operator=(const PMXMaterial&) = delete;

  // defined in mmd/model
  void Reset();
  // defined in mmd/io
  bool ReadPMX(int32_t materialIndex, ModelReader& reader);
  // Reads one 70-byte PMD material record; colours, flags and textures.
  static bool ReadPMD(ModelReader& reader, PMXMaterial& material, int32_t materialIndex);

  PMXModel* model = nullptr;
  WideString nameJp;
  WideString nameEn;
  int32_t index = -1;
  int32_t flags = 0;  // raw draw-flag byte
  WideString memo;
  Vec4 diffuse;  // RGBA
  float shiness = 0;
  Vec4 specular;    // RGB
  Vec4 ambient;     // RGB
  Vec4 mixedColor;  // (diffuse + ambient) / 2, RGB
  Vec4 edgeColor;   // RGBA
  float edgeSize = 1.0f;
  uint8_t isDrawBothFaces = 0;
  uint8_t isDrawGroundShadow = 0;
  uint8_t isDrawSelfShadowMap = 0;
  uint8_t isDrawSelfShadow = 0;
  uint8_t isDrawEdge = 0;
  int32_t sphereMode = 0;  // 0 none, 1 multiply, 2 adding, 3 sub-texture
  uint8_t toonID = 0;      // 0 own toon, else shared toon number + 1
  int32_t textureID = -1;
  int32_t additionalTextureID = -1;  // sphere
  int32_t toonTextureID = -1;
  int32_t numIndex = 0;
  SharedHandle<PMXTexture> texture;
  SharedHandle<PMXTexture> sphereTexture;
  SharedHandle<PMXTexture> toonTexture;
};

}  // namespace VELDRUN
