// Evaluation of motion tracks at fractional frames and the IK switch state.
#include "mmd/motion/MotionTrack.h"

#include <cmath>

#include "mmd/motion/VMDMotion.h"

namespace VELDRUN {

// Names compare by length and then by character, and only between entries with the same filled
// flag.
bool ShowIKEntry::SameName(const ShowIKEntry& other) const {
  if (filled != other.filled || nameLength != other.nameLength) return false;
  for (uint32_t i = 0; i < nameLength; ++i)
    if (name[i] != other.name[i]) return false;
  return true;
}

// Applies a later key's switches. An entry with a matching name takes the new enable value and an
// unknown name is appended, so the state holds the last setting of each name seen.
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
    // A name longer than 20 characters leaves the copy unnamed, but the entry is still appended.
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
  // For example, frames 0, 10, 10, 20 with frame 10 give 3, so among keys of equal frame the last
  // one becomes the segment start.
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
  if (keys.count == 0) {
    out = BoneMotionValue();
    return false;
  }
  uint32_t i = FindBoneKeySegment(keys, frame);
  // Before the first key or after the last, that end key's value holds; otherwise keys i-1 and i
  // bracket the frame.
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
  // With no table (sample count 0 or 1), or with keys at most one frame apart, the earlier key
  // holds until the next is reached.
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
  uint32_t n = k1.sampleCount - 1;
  int64_t index;
  float sub;
  // When the gap equals the table's step count, each frame is one table step, so the frame offset
  // indexes the table directly. For example, gap 64 and a frame 20.25 past k0 give index 20 and
  // sub 0.25. Otherwise t is scaled to the n steps.
  if (gap == n) {
    double d = frame - f0;
    index = static_cast<int64_t>(d);
    if (index < 0) index = 0;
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

float BezierSample(const BoneKey& k1, uint32_t channel, float t, uint32_t index, float sub) {
  // A linear channel uses t as is, which gives straight-line interpolation.
  if (k1.linearFlags & (1u << channel)) return t;
  const AlignedArray<float>& table = k1.tables[channel];
  if (table.count < k1.sampleCount || index >= table.count) return t;  // no table: nothing to sample
  // At the last sample there is no next value to blend towards, so the sample itself is returned.
  if (index + 1 >= table.count) return table[index];
  return table[index] + sub * (table[index + 1] - table[index]);
}

}  // namespace

void VMDMotion::BlendBoneKeys(const BoneKey& k0, const BoneKey& k1, float t, uint32_t index, float sub,
                              BoneMotionValue& out) {
  // Each position axis and the rotation has its own curve, read from the later key's tables.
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
  // The physics flag is not interpolated: the earlier key's flag holds across the whole segment.
  out.physicsOff = k0.physicsOff;
}

float VMDMotion::EvaluateMorph(const MorphTrack& track, double frame) {
  const AlignedArray<MorphKey>& keys = track.keys;
  if (keys.count == 0) return 0.0f;
  // Bracketing works as for bones: the weight is constant before the first key and after the last.
  uint32_t i = FirstKeyAfter(keys, frame);
  if (i == 0) return keys[0].weight;
  if (i == keys.count) return keys[keys.count - 1].weight;
  float w = 0.0f;
  InterpolateMorph(keys[i - 1], keys[i], frame, w);
  return w;
}

void VMDMotion::InterpolateMorph(const MorphKey& k0, const MorphKey& k1, double frame, float& weight) {
  uint32_t gap = k1.frame - k0.frame;
  // Keys 0 or 1 frame apart hold the earlier weight; otherwise the blend is linear, e.g. weights 0
  // and 1 at frames 10 and 20 give 0.25 at frame 12.5.
  if (gap == 0 || gap == 1) {
    weight = k0.weight;
    return;
  }
  float t = static_cast<float>((frame - static_cast<double>(k0.frame)) / static_cast<double>(gap));
  if (t <= 0.0f)
    weight = k0.weight;
  else if (t >= 1.0f)
    weight = k1.weight;
  else
    weight = k0.weight + t * (k1.weight - k0.weight);
}

bool VMDMotion::EvaluateShowIK(ShowIKState& state, double frame, const AlignedArray<ShowIKKey>& keys) {
  // The state is rebuilt on each call. The first key at or before the frame replaces the entries
  // and later ones merge in. The scan stops at the first key past the frame, so the keys must be
  // in ascending order.
  state.show = 0;
  state.entries.Release();
  bool applied = false;
  for (const ShowIKKey& key : keys) {
    double f = static_cast<double>(key.frame);
    // A tolerance of about double epsilon lets a key count when rounding puts the frame just below
    // it.
    if (!(f <= frame || std::fabs(f - frame) <= 2.220446e-16)) break;
    state.show = key.show;
    if (!applied) {
      state.entries = key.entries;
      applied = true;
    } else {
      state.Merge(key);
    }
  }
  return applied;
}

}  // namespace VELDRUN
