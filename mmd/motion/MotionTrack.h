#pragma once
// Key records of a VMD motion, their interpolation tables and the ordering
// of keys by frame. The evaluation of tracks is part of VMDMotion; the
// tables are built by the reader (mmd/io/VMDFields.h).
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/AlignedArray.h"
#include "core/CpuCeiling.h"
#include "core/PoseMath.h"
#include "core/WideString.h"

namespace VELDRUN {

// Samples per interpolation table: 64 steps and the end point.
constexpr uint32_t kInterpolationSamples = 65;

// The value a bone track gives at a frame.
struct BoneMotionValue {
  Vec4 position;              // x, y, z converted, w 0
  Vec4 rotation{0, 0, 0, 1};  // quaternion, not normalised
  uint8_t physicsOff = 0;
};

struct BoneKey : BoneMotionValue {
  uint32_t frame = 0;
  uint32_t linearFlags = 0;  // bit 0 X, 1 Y, 2 Z, 3 rotation
  uint32_t sampleCount = 0;
  AlignedArray<float> tables[4];
};

struct MorphKey {
  float weight = 0;
  uint32_t frame = 0;
};

struct CameraKey {
  Vec4 position;
  Vec4 rotation;  // degrees
  float distance = 0;
  float viewAngle = 0;
  uint32_t frame = 0;
  uint8_t perspective = 0;
  uint32_t linearFlags = 0;  // bits 0 to 5, the six curves in block order
  uint32_t sampleCount = 0;
  AlignedArray<float> tables[6];
};

struct LightKey {
  Vec4 color;
  Vec4 direction;
  uint32_t frame = 0;
};

struct SelfShadowKey {
  uint32_t mode = 0;
  float distance = 0;
  uint32_t frame = 0;
};

struct ShowIKEntry {
  char16_t name[22] = {};
  uint32_t nameLength = 0;
  uint8_t filled = 0;
  uint8_t enable = 0;

  WideString Name() const { return WideString(name, nameLength); }
  bool SameName(const ShowIKEntry& other) const;
};

struct ShowIKKey {
  uint8_t show = 0;
  AlignedArray<ShowIKEntry> entries;
  uint32_t frame = 0;
};

// The IK switches in force at one frame.
struct ShowIKState {
  uint8_t show = 0;
  AlignedArray<ShowIKEntry> entries;

  void Merge(const ShowIKKey& key);
};

// One track per distinct (name, filled) pair; keys ascending by frame.
template <typename Key>
struct MotionKeyTrack {
  char16_t name[16] = {};
  uint32_t nameLength = 0;
  uint8_t filled = 0;
  AlignedArray<Key> keys;
  uint32_t keyCounter = 0;

  WideString Name() const { return WideString(name, nameLength); }
  bool Matches(const WideString& text, uint8_t filledFlag) const {
    if (filled != filledFlag || nameLength != text.length) return false;
    for (uint32_t i = 0; i < nameLength; ++i)
      if (name[i] != text.data[i]) return false;
    return true;
  }
};

// Appends an empty track; a name longer than the field's 15 characters
// leaves it unnamed. Null when the array cannot grow.
template <typename Key>
MotionKeyTrack<Key>* AppendTrack(AlignedArray<MotionKeyTrack<Key>>& tracks, const WideString& name, uint8_t filled) {
  MotionKeyTrack<Key>* track = tracks.PushBack(MotionKeyTrack<Key>());
  if (!track) return nullptr;
  if (name.length <= 15) {
    for (uint32_t i = 0; i < name.length; ++i) track->name[i] = name.data[i];
    track->nameLength = name.length;
  }
  track->filled = filled;
  return track;
}

using BoneTrack = MotionKeyTrack<BoneKey>;
using MorphTrack = MotionKeyTrack<MorphKey>;

// Orders keys by ascending frame with the exchange sort: for each i, every
// later j whose frame is lower is swapped into i. Keys of equal frame end in
// the order that procedure gives, which evaluation depends on, so a faster
// path is only taken where its result is provably the same. The exchange
// sort, quadratic, counts each comparison on `meter` (a track of 400,000
// keys makes a minute of them): false, the keys left as they were, once
// the meter's ceiling is passed.
template <typename Key>
bool SortKeysByFrame(AlignedArray<Key>& keys, CeilingMeter& meter) {
  uint32_t n = keys.count;
  if (n < 2) return true;
  bool ordered = true;
  for (uint32_t i = 1; i < n && ordered; ++i) ordered = keys[i - 1].frame <= keys[i].frame;
  // The exchange sort never swaps keys that are already in order.
  if (ordered) return true;

  std::vector<std::pair<uint32_t, uint32_t>> order(n);  // frame, original index
  for (uint32_t i = 0; i < n; ++i) order[i] = {keys[i].frame, i};
  std::vector<std::pair<uint32_t, uint32_t>> sorted(order);
  std::sort(sorted.begin(), sorted.end());
  bool distinct = true;
  for (uint32_t i = 1; i < n && distinct; ++i) distinct = sorted[i - 1].first != sorted[i].first;
  if (distinct) {
    // Without equal frames every sort yields the same sequence.
    order.swap(sorted);
  } else {
    for (uint32_t i = 0; i + 1 < n; ++i) {
      if (meter.Passed(n - i)) return false;
      for (uint32_t j = i + 1; j < n; ++j)
        if (order[j].first < order[i].first) std::swap(order[i], order[j]);
    }
  }
  // Move the keys into their places along the permutation's cycles.
  std::vector<uint8_t> placed(n, 0);
  for (uint32_t start = 0; start < n; ++start) {
    if (placed[start] || order[start].second == start) continue;
    Key held = std::move(keys[start]);
    uint32_t at = start;
    for (;;) {
      placed[at] = 1;
      uint32_t from = order[at].second;
      if (from == start) {
        keys[at] = std::move(held);
        break;
      }
      keys[at] = std::move(keys[from]);
      at = from;
    }
  }
  return true;
}

}  // namespace VELDRUN
