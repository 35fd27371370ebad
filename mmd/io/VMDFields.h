#pragma once
// What the VMD reader makes of single fields: 15-byte Shift-JIS names and
// the interpolation blocks of keys, sampled into tables.
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/WideString.h"
#include "mmd/motion/MotionTrack.h"

namespace VELDRUN {

// Name of a 15-byte Shift-JIS field: bytes that form whole characters.
int32_t Cp932Field15Length(const uint8_t* field);
WideString Cp932Field15ToWide(const uint8_t* field);

// Tables already built during one read, by their four control bytes: a
// motion uses few distinct curves, and a table depends on nothing else.
class BezierTableCache {
 public:
  const float* Find(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2);

 private:
  std::unordered_map<uint32_t, uint32_t> index;
  std::vector<std::array<float, 65>> tables;
};

// Fills the linear flags, sample count and tables of a bone key from the
// 64-byte interpolation block. Always true.
bool SetBoneInterpolationTable(BoneKey& key, const uint8_t* block, BezierTableCache* cache = nullptr);

// One sampled bezier curve from (0, 0) to (1, 1) with control bytes read
// as signed 8-bit values over 127; 65 entries.
void BuildBezierTable(float* table, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2);

}  // namespace VELDRUN
