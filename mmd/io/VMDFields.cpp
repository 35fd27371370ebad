// Sampled interpolation tables of VMD keys, built from the file's control
// bytes as keys are read.
#include "mmd/io/VMDFields.h"

#include <cmath>
#include <cstring>

#include "mmd/motion/VMDMotion.h"

namespace VELDRUN {
namespace {

// Maps a signed control byte of 127 to 1.0.
constexpr float kByteScale = 0.007874016f;  // 1/127
constexpr int kNewtonIterations = 16384;

// Has no constant term, so it is 0 at t = 0. With BuildBezierTable's coefficients, a + b + c = 1,
// so it is 1 at t = 1.
float Cubic(float a, float b, float c, float t) { return a * t * t * t + b * t * t + c * t; }

// Newton's method for the t where x(t) = x. It starts at t = x, which is already exact for a
// linear curve. A near-flat slope stops it with converged set, rather than dividing by it. After
// `limit` steps it returns the last t with converged false.
float SolveT(float ax, float bx, float cx, float x, float tolerance, int limit, bool& converged) {
  float t = x;
  converged = false;
  for (int i = 0; i < limit; ++i) {
    float e = Cubic(ax, bx, cx, t) - x;
    if (std::fabs(e) < tolerance) {
      converged = true;
      return t;
    }
    float slope = 3.0f * ax * t * t + 2.0f * bx * t + cx;
    if (std::fabs(slope) <= kZeroThreshold) {
      converged = true;
      return t;
    }
    t = t - e / slope;
  }
  return t;
}

}  // namespace

void BuildBezierTable(float* table, uint8_t x1b, uint8_t y1b, uint8_t x2b, uint8_t y2b) {
  // Reading the byte as int8 makes 128..255 negative. For example, byte 20 gives about 0.157.
  float x1 = static_cast<float>(static_cast<int8_t>(x1b)) * kByteScale;
  float y1 = static_cast<float>(static_cast<int8_t>(y1b)) * kByteScale;
  float x2 = static_cast<float>(static_cast<int8_t>(x2b)) * kByteScale;
  float y2 = static_cast<float>(static_cast<int8_t>(y2b)) * kByteScale;
  // These are the cubic Bezier coefficients from (0,0) to (1,1), with (x1,y1) and (x2,y2) as the
  // inner control points.
  float ax = 3.0f * x1 - 3.0f * x2 + 1.0f;
  float bx = 3.0f * x2 - 6.0f * x1;
  float cx = 3.0f * x1;
  float ay = 3.0f * y1 - 3.0f * y2 + 1.0f;
  float by = 3.0f * y2 - 6.0f * y1;
  float cy = 3.0f * y1;
  for (int j = 0; j < 64; ++j) {
    // Samples x = j/64, so j = 32 gives x = 0.5. Entry 64 is set to exactly 1 afterwards.
    float x = static_cast<float>(j) * 0.015625f;
    bool converged = false;
    float t = SolveT(ax, bx, cx, x, 0.00001f, kNewtonIterations, converged);
    // The looser second attempt is bounded as well: with control values
    // outside 0..1 the curve can fold and Newton's method can cycle.
    if (!converged) t = SolveT(ax, bx, cx, x, 0.0001f, kNewtonIterations, converged);
    table[j] = Cubic(ay, by, cy, t);
  }
  table[64] = 1.0f;
}

const float* BezierTableCache::Find(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) {
  // Packs the four bytes into one key, x1 in the lowest byte, so each combination has its own
  // entry. A returned pointer stays valid only until a later miss grows `tables`.
  uint32_t key = static_cast<uint32_t>(x1) | static_cast<uint32_t>(y1) << 8 | static_cast<uint32_t>(x2) << 16 |
                 static_cast<uint32_t>(y2) << 24;
  auto hit = index.find(key);
  if (hit != index.end()) return tables[hit->second].data();
  tables.emplace_back();
  BuildBezierTable(tables.back().data(), x1, y1, x2, y2);
  index.emplace(key, static_cast<uint32_t>(tables.size() - 1));
  return tables.back().data();
}

namespace {

// Sets or clears the channel's linear bit and fills its table.
void SetChannel(uint32_t& flags, AlignedArray<float>& table, uint32_t bit, uint8_t x1, uint8_t y1, uint8_t x2,
                uint8_t y2, BezierTableCache* cache) {
  // Equal x and y on both control points put the curve on the diagonal, which makes it linear. For
  // example, bytes 20, 20, 107, 107 set the bit and free the table.
  if (x1 == y1 && x2 == y2) {
    flags |= 1u << bit;
    table.Release();
    return;
  }
  flags &= ~(1u << bit);
  if (!table.Resize(kInterpolationSamples)) return;
  if (cache)
    std::memcpy(table.data, cache->Find(x1, y1, x2, y2), kInterpolationSamples * sizeof(float));
  else
    BuildBezierTable(table.data, x1, y1, x2, y2);
}

}  // namespace

// Channel c reads x1 at c, y1 at 4+c, x2 at 8+c and y2 at 12+c, using bits 0..3. Only the first 16
// bytes are read.
bool SetBoneInterpolationTable(BoneKey& key, const uint8_t* block, BezierTableCache* cache) {
  key.sampleCount = kInterpolationSamples;
  for (uint32_t c = 0; c < 4; ++c)
    SetChannel(key.linearFlags, key.tables[c], c, block[c], block[4 + c], block[8 + c], block[12 + c], cache);
  return true;
}

bool VMDMotion::SetCameraInterpolationTable(CameraKey& key, const uint8_t* block) {
  key.sampleCount = kInterpolationSamples;
  for (uint32_t i = 0; i < 6; ++i) {
    const uint8_t* b = block + 4 * i;  // x1, x2, y1, y2
    // Each of the six channels takes four consecutive bytes, reordered here into x1, y1, x2, y2.
    // With no cache, every key builds its own tables.
    SetChannel(key.linearFlags, key.tables[i], i, b[0], b[2], b[1], b[3], nullptr);
  }
  return true;
}

}  // namespace VELDRUN
