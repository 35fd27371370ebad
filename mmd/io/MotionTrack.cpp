/*
 * Turns VMD interpolation bytes into 65-entry easing tables and evaluates bone, morph and show-IK
 * tracks at a fractional frame. BezierTableCache shares one table among keys with the same four
 * control bytes. SetChannel marks a diagonal curve as linear and stores no table for it. Bone and
 * morph lookups binary-search for the first key after the frame and hold the first or last key
 * outside the track. Between two keys, the later key's tables shape the blend. Show-IK evaluation
 * replays every key up to the frame, in order.
 */
#include "mmd/io/MotionTrack.h"

#include <cmath>
#include <cstring>

#include "mmd/io/VMDMotion.h"

namespace VELDRUN {
namespace {

// Each control byte is read as a signed int8 and scaled, so 127 gives 1.0, 20 gives about 0.157,
// and bytes 128..255 give negative values.
constexpr float kByteScale = 0.007874016f;  // 1/127
// Caps each of the two Newton solves made per table sample.
constexpr int kNewtonIterations = 16384;

// With a = 3p1 - 3p2 + 1, b = 3p2 - 6p1 and c = 3p1, this is one coordinate of the cubic Bezier
// from 0 to 1. There is no constant term, and a + b + c = 1, so t = 0 gives 0 and t = 1 gives 1.
float Cubic(float a, float b, float c, float t) { return a * t * t * t + b * t * t + c * t; }

// Newton's method for the t where x(t) equals x, starting from t = x. With a stable curve only a
// few steps are needed. converged is false only when `limit` steps pass without reaching the
// tolerance; the last t is returned anyway.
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
    // A flat slope would divide by about zero, so the search stops here and reports success even
    // if the error is still above the tolerance; the caller then makes no looser retry.
    if (std::fabs(slope) <= kZeroThreshold) {
      converged = true;
      return t;
    }
    t = t - e / slope;
  }
  return t;
}

}  // namespace

// Fills 65 floats. Entry j is y(t) for the t that solves x(t) = j/64, and entry 64 is fixed at 1.
void BuildBezierTable(float* table, uint8_t x1b, uint8_t y1b, uint8_t x2b, uint8_t y2b) {
  float x1 = static_cast<float>(static_cast<int8_t>(x1b)) * kByteScale;
  float y1 = static_cast<float>(static_cast<int8_t>(y1b)) * kByteScale;
  float x2 = static_cast<float>(static_cast<int8_t>(x2b)) * kByteScale;
  float y2 = static_cast<float>(static_cast<int8_t>(y2b)) * kByteScale;
  float ax = 3.0f * x1 - 3.0f * x2 + 1.0f;
  float bx = 3.0f * x2 - 6.0f * x1;
  float cx = 3.0f * x1;
  float ay = 3.0f * y1 - 3.0f * y2 + 1.0f;
  float by = 3.0f * y2 - 6.0f * y1;
  float cy = 3.0f * y1;
  for (int j = 0; j < 64; ++j) {
    // Entry j covers x = j/64; for example, j = 32 gives x = 0.5.
    float x = static_cast<float>(j) * 0.015625f;
    bool converged = false;
    float t = SolveT(ax, bx, cx, x, 0.00001f, kNewtonIterations, converged);
    // The looser second attempt is bounded as well: with control values
    // outside 0..1 the curve can fold and Newton's method can cycle.
    if (!converged) t = SolveT(ax, bx, cx, x, 0.0001f, kNewtonIterations, converged);
    table[j] = Cubic(ay, by, cy, t);
  }
  // Entry 64 stands for x = 1, where every curve of Cubic ends at 1.
  table[64] = 1.0f;
}

// The four bytes are packed into one key, with x1 in the low byte. A miss builds the table once,
// and later keys with the same bytes reuse it. The returned pointer is read straight away by
// SetChannel's memcpy.
const float* BezierTableCache::Find(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) {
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
  // When x1 == y1 and x2 == y2, both control points lie on the diagonal, so y equals x along the
  // whole curve. The channel is flagged linear, and BezierSample then returns t without any table.
  if (x1 == y1 && x2 == y2) {
    flags |= 1u << bit;
    table.Release();
    return;
  }
  flags &= ~(1u << bit);
  // If the resize fails, the linear bit stays cleared and no table is filled.
  if (!table.Resize(kInterpolationSamples)) return;
  if (cache)
    std::memcpy(table.data, cache->Find(x1, y1, x2, y2), kInterpolationSamples * sizeof(float));
  else
    BuildBezierTable(table.data, x1, y1, x2, y2);
}

}  // namespace

// In the bone block, channel c's x1, y1, x2 and y2 sit at c, 4 + c, 8 + c and 12 + c.
// BlendBoneKeys uses channels 0-2 for position x, y, z and channel 3 for rotation.
bool SetBoneInterpolationTable(BoneKey& key, const uint8_t* block, BezierTableCache* cache) {
  key.sampleCount = kInterpolationSamples;
  for (uint32_t c = 0; c < 4; ++c)
    SetChannel(key.linearFlags, key.tables[c], c, block[c], block[4 + c], block[8 + c], block[12 + c], cache);
  return true;
}

bool VMDMotion::SetCameraInterpolationTable(CameraKey& key, const uint8_t* block) {
  key.sampleCount = kInterpolationSamples;
  for (uint32_t i = 0; i < 6; ++i) {
    // The camera block's x1, x2, y1, y2 order is passed to SetChannel as x1, y1, x2, y2. No cache
    // is used here.
    const uint8_t* b = block + 4 * i;  // x1, x2, y1, y2
    SetChannel(key.linearFlags, key.tables[i], i, b[0], b[2], b[1], b[3], nullptr);
  }
  return true;
}

bool ShowIKEntry::SameName(const ShowIKEntry& other) const {
  // Two entries match only when the filled flag, the length and every stored character agree.
  if (filled != other.filled || nameLength != other.nameLength) return false;
  for (uint32_t i = 0; i < nameLength; ++i)
    if (name[i] != other.name[i]) return false;
  return true;
}

// An entry whose name is already held only takes the new enable flag. An unknown entry is
// appended. A name longer than 20 characters is not copied, so the copy keeps ShowIKEntry's
// default name.
void ShowIKState::Merge(const ShowIKKey& key) {
  for (const ShowIKEntry& e : key.entries) {
    ShowIKEntry* match = nullptr;
    for (ShowIKEntry& s : entries) {
      if (s.SameName(e)) {
        match = &s;
        break;
      }
    }
    if (match) {
      match->enable = e.enable;
      continue;
    }
    ShowIKEntry copy;
    if (e.nameLength <= 20) {
      for (uint32_t i = 0; i < e.nameLength; ++i) copy.name[i] = e.name[i];
      copy.nameLength = e.nameLength;
    }
    copy.filled = e.filled;
    copy.enable = e.enable;
    entries.PushBack(copy);
  }
}

// Index of the first key whose frame is greater than the given frame (the
// key count when there is none). Keys are sorted, so a binary search finds
// the same key as a scan from the first.
template <typename Key>
static uint32_t FirstKeyAfter(const AlignedArray<Key>& keys, double frame) {
  // Upper-bound search. For keys at frames 0, 10 and 20, frame 10 gives 2, so a frame equal to a
  // key falls into the segment that starts at that key.
  uint32_t lo = 0, hi = keys.count;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (static_cast<double>(keys[mid].frame) > frame)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

uint32_t VMDMotion::FindBoneKeySegment(const AlignedArray<BoneKey>& keys, double frame) {
  return FirstKeyAfter(keys, frame);
}

bool VMDMotion::EvaluateBone(BoneMotionValue& out, const AlignedArray<BoneKey>& keys, double frame) {
  // With no keys, out is reset to a default value and the result is false.
  if (keys.count == 0) {
    out = BoneMotionValue();
    return false;
  }
  uint32_t i = FindBoneKeySegment(keys, frame);
  // 0 means the frame is before the first key, so the first key is held. keys.count means it is at
  // or past the last key, so the last key is held.
  if (i == 0)
    out = static_cast<const BoneMotionValue&>(keys[0]);
  else if (i == keys.count)
    out = static_cast<const BoneMotionValue&>(keys[keys.count - 1]);
  else
    InterpolateBoneKeys(keys[i - 1], keys[i], frame, out);
  return true;
}

void VMDMotion::InterpolateBoneKeys(const BoneKey& k0, const BoneKey& k1, double frame, BoneMotionValue& out) {
  uint32_t gap = k1.frame - k0.frame;
  // A gap of 0 or 1 has no frame strictly between the keys, so k0 is held. A key without samples
  // is held the same way.
  if (k1.sampleCount <= 1 || gap == 0 || gap == 1) {
    out = static_cast<const BoneMotionValue&>(k0);
    return;
  }
  double f0 = static_cast<double>(k0.frame);
  float t = static_cast<float>((frame - f0) / static_cast<double>(gap));
  if (t <= 0.0f) {
    out = static_cast<const BoneMotionValue&>(k0);
    return;
  }
  if (t >= 1.0f) {
    out = static_cast<const BoneMotionValue&>(k1);
    return;
  }
  // n table steps span the gap. When the gap equals n, each frame is one step, so the index is the
  // whole frames since k0. For example, with n = 64 and gap 64, frame f0 + 8.5 gives index 8 and
  // sub 0.5. Otherwise the index is the floor of n·t; with gap 32 and frame f0 + 8.5, t = 0.265625
  // and n·t = 17.0.
  uint32_t n = k1.sampleCount - 1;
  int64_t index;
  float sub;
  if (gap == n) {
    double d = frame - f0;
    index = static_cast<int64_t>(d);
    if (index < 0) index = 0;
    // Clamping to n lets BezierSample return the last entry instead of reading past it.
    if (index > static_cast<int64_t>(n)) index = n;
    sub = static_cast<float>(d - static_cast<double>(index));
  } else {
    float nt = static_cast<float>(n) * t;
    index = static_cast<int64_t>(nt);
    if (index < 0) index = 0;
    if (index > static_cast<int64_t>(n)) index = n;
    sub = nt - static_cast<float>(index);
  }
  BlendBoneKeys(k0, k1, t, static_cast<uint32_t>(index), sub, out);
}

namespace {

// Returns the eased fraction for one channel. A linear flag, a table shorter than sampleCount or
// an index past the table all give t itself. Otherwise neighbouring entries are blended: table[17]
// = 0.2, table[18] = 0.3 and sub 0.5 give 0.25.
float BezierSample(const BoneKey& k1, uint32_t channel, float t, uint32_t index, float sub) {
  if (k1.linearFlags & (1u << channel)) return t;
  const AlignedArray<float>& table = k1.tables[channel];
  if (table.count < k1.sampleCount || index >= table.count) return t;  // no table: nothing to sample
  if (index + 1 >= table.count) return table[index];
  return table[index] + sub * (table[index + 1] - table[index]);
}

}  // namespace

void VMDMotion::BlendBoneKeys(const BoneKey& k0, const BoneKey& k1, float t, uint32_t index, float sub,
                              BoneMotionValue& out) {
  // Each position axis eases with its own channel, and the rotation eases with channel 3, all
  // taken from the later key k1.
  float sx = BezierSample(k1, 0, t, index, sub);
  float sy = BezierSample(k1, 1, t, index, sub);
  float sz = BezierSample(k1, 2, t, index, sub);
  float sr = BezierSample(k1, 3, t, index, sub);
  out.position.x = k0.position.x + (k1.position.x - k0.position.x) * sx;
  out.position.y = k0.position.y + (k1.position.y - k0.position.y) * sy;
  out.position.z = k0.position.z + (k1.position.z - k0.position.z) * sz;
  out.position.w = 0.0f;
  // The slerp gives its second argument at 0 and its first at 1.
  out.rotation = QuaternionSlerp(k1.rotation, k0.rotation, sr);
  out.physicsOff = k0.physicsOff;
}

// Morph keys carry no curves, so the weight is linear between keys. An empty track gives 0, and
// frames outside the keys hold the first or last weight.
float VMDMotion::EvaluateMorph(const MorphTrack& track, double frame) {
  const AlignedArray<MorphKey>& keys = track.keys;
  if (keys.count == 0) return 0.0f;
  uint32_t i = FirstKeyAfter(keys, frame);
  if (i == 0) return keys[0].weight;
  if (i == keys.count) return keys[keys.count - 1].weight;
  float w = 0.0f;
  InterpolateMorph(keys[i - 1], keys[i], frame, w);
  return w;
}

void VMDMotion::InterpolateMorph(const MorphKey& k0, const MorphKey& k1, double frame, float& weight) {
  uint32_t gap = k1.frame - k0.frame;
  if (gap == 0 || gap == 1) {
    weight = k0.weight;
    return;
  }
  // For example, weight 0 at frame 10 and weight 1 at frame 20, evaluated at frame 15, give t =
  // 0.5 and weight 0.5.
  float t = static_cast<float>((frame - static_cast<double>(k0.frame)) / static_cast<double>(gap));
  if (t <= 0.0f)
    weight = k0.weight;
  else if (t >= 1.0f)
    weight = k1.weight;
  else
    weight = k0.weight + t * (k1.weight - k0.weight);
}

bool VMDMotion::EvaluateShowIK(ShowIKState& state, double frame, const AlignedArray<ShowIKKey>& keys) {
  // The state is emptied first, so the result depends only on the keys at or before the frame.
  state.show = 0;
  state.entries.Release();
  bool applied = false;
  for (const ShowIKKey& key : keys) {
    double f = static_cast<double>(key.frame);
    // The walk stops at the first key after the frame and relies on the keys being in frame order.
    // A NaN frame fails both tests, so it applies no key.
    if (!(f <= frame || std::fabs(f - frame) <= 2.220446e-16)) break;
    state.show = key.show;
    if (!applied) {
      // The first applied key's entries are copied whole. Later keys are merged by name, so each
      // entry keeps the most recent enable flag, and show comes from the last applied key.
      state.entries = key.entries;
      applied = true;
    } else {
      state.Merge(key);
    }
  }
  // False when no key lies at or before the frame; the state is then left empty.
  return applied;
}

}  // namespace VELDRUN
