// Interpolation tables and the evaluation of bone, morph and show/IK tracks
// at fractional frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "mmd/io/VMDFields.h"
#include "mmd/motion/VMDMotion.h"

using namespace VELDRUN;

namespace {

BoneKey MakeKey(uint32_t frame, Vec4 position, Vec4 rotation = {0, 0, 0, 1}, uint8_t physicsOff = 0,
                const uint8_t* curve = nullptr) {
  BoneKey k;
  k.frame = frame;
  k.position = position;
  k.rotation = rotation;
  k.physicsOff = physicsOff;
  uint8_t block[64] = {};
  for (int c = 0; c < 4; ++c) {
    block[c] = curve ? curve[0] : 20;
    block[4 + c] = curve ? curve[1] : 20;
    block[8 + c] = curve ? curve[2] : 107;
    block[12 + c] = curve ? curve[3] : 107;
  }
  SetBoneInterpolationTable(k, block);
  return k;
}

AlignedArray<BoneKey> Track(std::initializer_list<BoneKey> keys) {
  AlignedArray<BoneKey> a;
  for (const BoneKey& k : keys) a.PushBack(k);
  return a;
}

BoneMotionValue Eval(const AlignedArray<BoneKey>& keys, double x) {
  BoneMotionValue v;
  VMDMotion::EvaluateBone(v, keys, x);
  return v;
}

bool SameBits(const BoneMotionValue& a, const BoneMotionValue& b) {
  return std::memcmp(&a.position, &b.position, sizeof(Vec4)) == 0 &&
         std::memcmp(&a.rotation, &b.rotation, sizeof(Vec4)) == 0 && a.physicsOff == b.physicsOff;
}

// Control bytes solved in double precision by bisection (monotonic curves).
double ReferenceBezier(int x1b, int y1b, int x2b, int y2b, double x) {
  double x1 = x1b / 127.0, y1 = y1b / 127.0, x2 = x2b / 127.0, y2 = y2b / 127.0;
  auto bez = [](double p1, double p2, double t) {
    double u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
  };
  double lo = 0, hi = 1;
  for (int i = 0; i < 100; ++i) {
    double mid = (lo + hi) / 2;
    (bez(x1, x2, mid) < x ? lo : hi) = mid;
  }
  return bez(y1, y2, (lo + hi) / 2);
}

}  // namespace

TEST(BezierTable, LinearChannelsAndKnownCurve) {
  BoneKey k;
  uint8_t block[64] = {};
  // X linear (20, 20, 107, 107); Y the steep S-curve; Z and rotation linear
  // by other bytes.
  const uint8_t channels[4][4] = {{20, 20, 107, 107}, {127, 0, 0, 127}, {0, 0, 127, 127}, {64, 64, 64, 64}};
  for (int c = 0; c < 4; ++c) {
    block[c] = channels[c][0];
    block[4 + c] = channels[c][1];
    block[8 + c] = channels[c][2];
    block[12 + c] = channels[c][3];
  }
  ASSERT_TRUE(SetBoneInterpolationTable(k, block));
  EXPECT_EQ(k.linearFlags, 1u | 4u | 8u);
  EXPECT_EQ(k.sampleCount, 65u);
  EXPECT_EQ(k.tables[0].count, 0u);
  EXPECT_EQ(k.tables[2].count, 0u);
  ASSERT_EQ(k.tables[1].count, 65u);
  EXPECT_EQ(k.tables[1][0], 0.0f);
  EXPECT_EQ(k.tables[1][64], 1.0f);
  EXPECT_NEAR(k.tables[1][32], 0.5f, 1e-3);

  // A linear channel of k1 samples t itself.
  AlignedArray<BoneKey> keys = Track({MakeKey(0, {0, 0, 0, 0}), MakeKey(10, {10, 10, 10, 0})});
  BoneMotionValue v = Eval(keys, 2.5);
  EXPECT_FLOAT_EQ(v.position.x, 2.5f);
}

// Float tables against a double-precision solver on random control bytes in
// the editor's range, and termination with finite values on any bytes.
TEST(BezierTable, MatchesDoublePrecisionSolver) {
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> editorByte(0, 127);
  float table[65];
  for (int trial = 0; trial < 300; ++trial) {
    int x1 = editorByte(rng), y1 = editorByte(rng), x2 = editorByte(rng), y2 = editorByte(rng);
    BuildBezierTable(table, x1, y1, x2, y2);
    for (int j = 0; j <= 64; ++j) {
      double expected = j == 64 ? 1.0 : ReferenceBezier(x1, y1, x2, y2, j / 64.0);
      ASSERT_NEAR(table[j], expected, 2e-3) << x1 << " " << y1 << " " << x2 << " " << y2 << " at " << j;
    }
  }
  std::uniform_int_distribution<int> anyByte(0, 255);
  for (int trial = 0; trial < 300; ++trial) {
    BuildBezierTable(table, anyByte(rng), anyByte(rng), anyByte(rng), anyByte(rng));
    EXPECT_EQ(table[0], 0.0f);
    EXPECT_EQ(table[64], 1.0f);
    for (float v : table) ASSERT_TRUE(std::isfinite(v));
  }
  // Tables shared through the read's cache are the tables built directly.
  BezierTableCache cache;
  for (int trial = 0; trial < 50; ++trial) {
    uint8_t block[64] = {};
    for (int i = 0; i < 16; ++i) block[i] = static_cast<uint8_t>(rng() % 8 * 16);
    BoneKey direct, cached, again;
    SetBoneInterpolationTable(direct, block);
    SetBoneInterpolationTable(cached, block, &cache);
    SetBoneInterpolationTable(again, block, &cache);
    ASSERT_EQ(direct.linearFlags, cached.linearFlags);
    for (int c = 0; c < 4; ++c) {
      ASSERT_EQ(direct.tables[c].count, cached.tables[c].count);
      if (direct.tables[c].count == 0) continue;
      ASSERT_EQ(0, std::memcmp(direct.tables[c].data, cached.tables[c].data, direct.tables[c].count * sizeof(float)));
      ASSERT_EQ(0, std::memcmp(direct.tables[c].data, again.tables[c].data, direct.tables[c].count * sizeof(float)));
    }
  }
  // Folded curves whose Newton iteration cycles still finish.
  const uint8_t folded[][4] = {{0x80, 0x80, 0x7F, 0x7F}, {0x7F, 0x00, 0x80, 0x7F}, {0x80, 0x7F, 0x80, 0x00}};
  for (const auto& f : folded) {
    BuildBezierTable(table, f[0], f[1], f[2], f[3]);
    EXPECT_EQ(table[64], 1.0f);
  }
}

// The rows of the evaluation table: gaps of 0, 1, 2 and 64 frames, outside
// the keys, physics-off source and the shorter-way rotation.
TEST(BoneEvaluation, Segments) {
  AlignedArray<BoneKey> none;
  BoneMotionValue v;
  v.position = {5, 5, 5, 5};
  v.physicsOff = 1;
  EXPECT_FALSE(VMDMotion::EvaluateBone(v, none, 3));
  EXPECT_TRUE(SameBits(v, BoneMotionValue()));

  // Gap 1: no interpolation between adjacent frames.
  AlignedArray<BoneKey> adjacent = Track({MakeKey(10, {1, 0, 0, 0}), MakeKey(11, {2, 0, 0, 0})});
  EXPECT_EQ(Eval(adjacent, 10.5).position.x, 1.0f);
  EXPECT_EQ(Eval(adjacent, 11).position.x, 2.0f);

  // Gap 2: blended at 11; exactly at a key with a later key: that key.
  AlignedArray<BoneKey> two = Track({MakeKey(10, {0, 0, 0, 0}, {0, 0, 0, 1}, 1), MakeKey(12, {4, 2, -2, 0})});
  v = Eval(two, 11);
  EXPECT_FLOAT_EQ(v.position.x, 2.0f);
  EXPECT_FLOAT_EQ(v.position.y, 1.0f);
  EXPECT_FLOAT_EQ(v.position.z, -1.0f);
  EXPECT_EQ(v.position.w, 0.0f);
  EXPECT_EQ(v.physicsOff, 1);  // from the earlier key
  EXPECT_TRUE(SameBits(Eval(two, 10), two[0]));
  // Before the first and after the last key: held values, flag included.
  EXPECT_TRUE(SameBits(Eval(two, -3), two[0]));
  EXPECT_TRUE(SameBits(Eval(two, 12), two[1]));
  EXPECT_TRUE(SameBits(Eval(two, 1e9), two[1]));
  EXPECT_EQ(Eval(two, 13).physicsOff, 0);

  // Gap 0: two keys at frame 20, sorted adjacent; at 20 and after it the
  // second one is the start, before it the first one is approached.
  AlignedArray<BoneKey> equal = Track({MakeKey(10, {0, 0, 0, 0}), MakeKey(20, {100, 0, 0, 0}),
                                       MakeKey(20, {200, 0, 0, 0}), MakeKey(30, {300, 0, 0, 0})});
  EXPECT_EQ(Eval(equal, 20).position.x, 200.0f);
  EXPECT_FLOAT_EQ(Eval(equal, 25).position.x, 250.0f);
  EXPECT_NEAR(Eval(equal, 19.999).position.x, 100.0f, 0.05f);

  // Gap 64 on a curve: the table index is the frame offset itself.
  const uint8_t curve[4] = {100, 10, 30, 120};
  AlignedArray<BoneKey> wide = Track({MakeKey(0, {0, 0, 0, 0}), MakeKey(64, {1, 1, 1, 0}, {0, 0, 0, 1}, 0, curve)});
  const AlignedArray<float>& T = wide[1].tables[0];
  v = Eval(wide, 16.25);
  EXPECT_FLOAT_EQ(v.position.x, T[16] + 0.25f * (T[17] - T[16]));
  // Gap 32 on the same curve: index = 64 t.
  AlignedArray<BoneKey> half = Track({MakeKey(0, {0, 0, 0, 0}), MakeKey(32, {1, 1, 1, 0}, {0, 0, 0, 1}, 0, curve)});
  v = Eval(half, 8.25);
  EXPECT_FLOAT_EQ(v.position.x, T[16] + 0.5f * (T[17] - T[16]));

  // Rotation: the slerp takes the shorter way; a key stored as the negated
  // quaternion of a 90 degree turn blends through 45 degrees.
  const float h = std::sqrt(0.5f);
  AlignedArray<BoneKey> turn = Track({MakeKey(0, {0, 0, 0, 0}, {0, 0, 0, 1}), MakeKey(10, {0, 0, 0, 0}, {0, -h, 0, -h})});
  v = Eval(turn, 5);
  float angle = 2.0f * std::acos(std::fabs(v.rotation.w));
  EXPECT_NEAR(angle, 3.14159265f / 4, 1e-4);
  EXPECT_NEAR(std::fabs(v.rotation.y), std::sin(3.14159265f / 8), 1e-4);
}

TEST(MorphEvaluation, LinearWeights) {
  MorphTrack track;
  EXPECT_EQ(VMDMotion::EvaluateMorph(track, 4), 0.0f);
  track.keys.PushBack({0.0f, 0});
  track.keys.PushBack({1.0f, 10});
  track.keys.PushBack({0.5f, 11});
  EXPECT_FLOAT_EQ(VMDMotion::EvaluateMorph(track, 2.5), 0.25f);
  EXPECT_EQ(VMDMotion::EvaluateMorph(track, -1), 0.0f);
  EXPECT_EQ(VMDMotion::EvaluateMorph(track, 10.5), 1.0f);  // gap 1 holds
  EXPECT_EQ(VMDMotion::EvaluateMorph(track, 99), 0.5f);
}

TEST(ShowIKEvaluation, MergeOverTime) {
  auto entry = [](const char16_t* name, uint8_t enable, uint8_t filled = 0) {
    ShowIKEntry e;
    uint32_t n = 0;
    while (name[n]) e.name[n] = name[n], ++n;
    e.nameLength = n;
    e.filled = filled;
    e.enable = enable;
    return e;
  };
  AlignedArray<ShowIKKey> keys;
  ShowIKKey k;
  k.frame = 0;
  k.show = 1;
  k.entries.PushBack(entry(u"A", 1));
  k.entries.PushBack(entry(u"B", 1));
  keys.PushBack(k);
  k.frame = 30;
  k.show = 0;
  k.entries.Release();
  k.entries.PushBack(entry(u"A", 0));
  k.entries.PushBack(entry(u"B", 0, 1));  // other filled flag: a new entry
  keys.PushBack(k);

  ShowIKState state;
  EXPECT_FALSE(VMDMotion::EvaluateShowIK(state, -1, keys));
  EXPECT_EQ(state.entries.count, 0u);
  EXPECT_EQ(state.show, 0);

  ASSERT_TRUE(VMDMotion::EvaluateShowIK(state, 29.9, keys));
  ASSERT_EQ(state.entries.count, 2u);
  EXPECT_EQ(state.entries[0].enable, 1);
  EXPECT_EQ(state.entries[1].enable, 1);
  EXPECT_EQ(state.show, 1);

  ASSERT_TRUE(VMDMotion::EvaluateShowIK(state, 30, keys));
  ASSERT_EQ(state.entries.count, 3u);
  EXPECT_EQ(state.entries[0].enable, 0);  // A off
  EXPECT_EQ(state.entries[1].enable, 1);  // B on
  EXPECT_EQ(state.entries[2].filled, 1);
  EXPECT_EQ(state.show, 0);
}

// The binary search finds the same segment as a scan from the first key.
TEST(BoneEvaluation, LookupMatchesScanOnRandomTracks) {
  std::mt19937 rng(99);
  for (int trial = 0; trial < 200; ++trial) {
    AlignedArray<BoneKey> keys;
    int n = 1 + static_cast<int>(rng() % 40);
    uint32_t frame = rng() % 3;
    uint8_t curve[4];
    for (int i = 0; i < n; ++i) {
      for (uint8_t& c : curve) c = static_cast<uint8_t>(rng() % 128);
      float r[4] = {float(rng() % 100) / 50 - 1, float(rng() % 100) / 50 - 1, float(rng() % 100) / 50 - 1, 1};
      keys.PushBack(MakeKey(frame, {float(rng() % 1000), float(rng() % 100), 0, 0}, {r[0], r[1], r[2], r[3]},
                            static_cast<uint8_t>(rng() % 2), (rng() % 2) ? curve : nullptr));
      frame += rng() % 70;  // gaps 0 to 69, including 1 and 64
    }
    for (int q = 0; q < 100; ++q) {
      double x = (static_cast<double>(rng() % 100000) / 100000.0) * (frame + 10) - 5;
      if (q % 10 == 0) x = keys[rng() % n].frame;  // exactly on a key
      // The transcription: scan from the first key.
      uint32_t i = 0;
      while (i < keys.count && !(static_cast<double>(keys[i].frame) > x)) ++i;
      BoneMotionValue expected;
      if (i == 0)
        expected = keys[0];
      else if (i == keys.count)
        expected = keys[keys.count - 1];
      else
        VMDMotion::InterpolateBoneKeys(keys[i - 1], keys[i], x, expected);
      EXPECT_EQ(VMDMotion::FindBoneKeySegment(keys, x), i);
      ASSERT_TRUE(SameBits(Eval(keys, x), expected)) << "trial " << trial << " x " << x;
    }
  }
}

// Sorting gives exactly the exchange sort's order, equal frames included.
TEST(KeySort, MatchesExchangeSortOnRandomTracks) {
  std::mt19937 rng(7);
  auto reference = [](std::vector<std::pair<uint32_t, int>> v) {
    for (size_t i = 0; i + 1 < v.size(); ++i)
      for (size_t j = i + 1; j < v.size(); ++j)
        if (v[j].first < v[i].first) std::swap(v[i], v[j]);
    return v;
  };
  for (int trial = 0; trial < 400; ++trial) {
    int n = static_cast<int>(rng() % 60);
    uint32_t range = (trial % 3 == 0) ? 1000000u : 1u + rng() % 20;  // distinct or many equal
    std::vector<std::pair<uint32_t, int>> input;
    for (int i = 0; i < n; ++i) input.push_back({rng() % range, i});
    if (trial % 5 == 1) std::sort(input.begin(), input.end());  // already ordered, with ties
    if (trial % 5 == 2) std::reverse(input.begin(), input.end());
    AlignedArray<BoneKey> bones;
    AlignedArray<MorphKey> morphs;
    for (auto& [f, id] : input) {
      BoneKey k = MakeKey(f, {float(id), 0, 0, 0}, {0, 0, 0, 1}, 0, (id % 2) ? nullptr : reinterpret_cast<const uint8_t*>("\x10\x20\x30\x40"));
      bones.PushBack(k);
      morphs.PushBack({float(id), f});
    }
    const CpuCeiling ceiling;
    CeilingMeter meter(ceiling);
    ASSERT_TRUE(SortKeysByFrame(bones, meter));
    ASSERT_TRUE(SortKeysByFrame(morphs, meter));
    auto expected = reference(input);
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(bones[i].frame, expected[i].first);
      ASSERT_EQ(bones[i].position.x, float(expected[i].second)) << "trial " << trial;
      ASSERT_EQ(morphs[i].weight, float(expected[i].second));
      // Tables travel with their key.
      ASSERT_EQ(bones[i].tables[0].count, (expected[i].second % 2) ? 0u : 65u);
    }
  }
}
