#pragma once
// A display frame: a named list of bones and morphs for the editor's panel.
#include <cstdint>

#include "mmd/model/PMXTypes.h"

namespace VELDRUN {

struct PMXDisplayFrameItem {
  int32_t type = 0;  // 0 bone, 1 morph
  int32_t index = 0;
};

class PMXDisplayFrame {
 public:
  explicit PMXDisplayFrame(PMXModel* owner = nullptr) : model(owner) {}
  PMXDisplayFrame(const PMXDisplayFrame&) = delete;
  PMXDisplayFrame& operator=(const PMXDisplayFrame&) = delete;

  // defined in mmd/model
  void Reset();
  // defined in mmd/io
  static bool ReadPMX(ModelReader& reader, PMXDisplayFrame& frame, int32_t frameIndex);

  PMXModel* model = nullptr;
  int32_t index = -1;
  WideString nameJp;
  WideString nameEn;
  uint8_t isSpecial = 0;
  AlignedArray<PMXDisplayFrameItem> itemList;
};

}  // namespace VELDRUN
