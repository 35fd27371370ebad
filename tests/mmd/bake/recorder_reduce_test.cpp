// Recording bone transforms and reducing them to keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/ConfigChain.h"
#include "core/CpuCeiling.h"
#include "core/JobQueue.h"
#include "core/TextConvert.h"
#include "mmd/bake/Bake.h"
#include "mmd/bake/MotionRecorder.h"
#include "mmd/bake/PhysicsBudget.h"
#include "mmd/model/PMXModel.h"
#include "tests/fixtures/RecorderBake.h"
#include "tests/fixtures/RecorderSupport.h"
#include "tests/fixtures/RealData.h"

using namespace VELDRUN;

namespace {

using Testing::RecordedFrame;

MotionRecorder::Bone Record(const std::vector<float>& xs, float t1, float t2, float scale = 1.0f) {
  MotionRecorder::Bone b;
  b.vertexScale = scale;
  b.translationTolerance1 = t1;
  b.translationTolerance2 = t2;
  b.rotationTolerance1 = 0.02f;
  b.rotationTolerance2 = 0.03f;
  for (size_t i = 0; i < xs.size(); ++i) b.SetFrame(static_cast<uint32_t>(i), RecordedFrame(xs[i], 0, 0).m);
  EXPECT_TRUE(Testing::ConvertRecord(b));
  return b;
}

std::vector<int> Kept(const AlignedArray<uint8_t>& keep) {
  std::vector<int> frames;
  for (uint32_t i = 0; i < keep.count; ++i)
    if (keep[i]) frames.push_back(static_cast<int>(i));
  return frames;
}

// The key search transcribed without shortcuts.
std::vector<uint8_t> ReferenceKeep(const AlignedArray<Vec4>& v, int axis, float t1, float t2) {
  int n = static_cast<int>(v.count);
  std::vector<uint8_t> keep(n, 0);
  int last = 0;
  for (int i = 0; i < n; ++i) {
    if (i == 0) {
      keep[0] = 1;
    } else {
      int k = MotionRecorder::FindNextKey(v, axis, last, i, t1, t2);
      if (k != -1) {
        keep[k] = 1;
        last = k;
      }
    }
    if (i == n - 1) keep[i] = 1;
  }
  return keep;
}

}  // namespace

TEST(KeyReduction, Rows) {
  struct Case {
    const char* what;
    std::vector<float> values;
    float t1, t2;
    std::vector<int> kept;
  };
  const Case cases[] = {
      {"straight line", {0, 1, 2, 3}, 0.002f, 0.003f, {0, 3}},
      {"one frame", {5}, 0.002f, 0.003f, {0}},
      {"two frames", {5, 7}, 0.002f, 0.003f, {0, 1}},
      {"constant", {4, 4, 4, 4, 4, 4}, 0.002f, 0.003f, {0, 5}},
      {"single spike", {0, 0, 0, 5, 0, 0}, 0.5f, 1.0f, {0, 2, 3, 4, 5}},
      {"one frame off by 0.5", {0, 0, 0.5f, 0, 0}, 0.1f, 1.0f, {0, 4}},
      {"two frames off by 0.5", {0, 0, 0.5f, 0.5f, 0, 0}, 0.1f, 1.0f, {0, 2, 4, 5}},
      {"deviation equal to the tolerance", {0, 0.5f, 0, 0}, 0.5f, 0.5f, {0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MotionRecorder::Bone b = Record(c.values, c.t1, c.t2);
    EXPECT_EQ(Kept(b.keepTranslation[0]), c.kept);
    // Channels that never move keep their ends only.
    std::vector<int> ends{0};
    if (c.values.size() > 1) ends.push_back(static_cast<int>(c.values.size()) - 1);
    EXPECT_EQ(Kept(b.keepTranslation[1]), ends);
    EXPECT_EQ(Kept(b.keepRotation[2]), ends);
  }
}

TEST(KeyReduction, MakeLine) {
  struct Case {
    float x1, y1, x0, y0, slope, intercept;
  };
  const Case cases[] = {
      {1e-8f, 1e-8f, 0, 0, 0, 0},
      {1e-8f, 3, 0, 0, 1.7014118e38f, 0},
      {4, 2, 2, 2, 0, 2},
      {4, 8, 2, 4, 2, 0},
      {3, 1, 1, 2, -0.5f, 2.5f},
  };
  for (const Case& c : cases) {
    float slope, intercept;
    MakeLine(c.x1, c.y1, c.x0, c.y0, slope, intercept);
    EXPECT_EQ(slope, c.slope);
    EXPECT_EQ(intercept, c.intercept);
  }
}

TEST(KeyReduction, TranslationsAreScaled) {
  MotionRecorder::Bone b = Record({0, 0.001f, 0}, 0.005f, 0.006f, 8.0f);
  EXPECT_FLOAT_EQ(b.translations[1].x, 0.008f);
  EXPECT_EQ(b.translations[1].w, 0.0f);
  EXPECT_EQ(Kept(b.keepTranslation[0]), (std::vector<int>{0, 1, 2}));  // 0.008 is off the line
  MotionRecorder::Bone unscaled = Record({0, 0.001f, 0}, 0.005f, 0.006f, 1.0f);
  EXPECT_EQ(Kept(unscaled.keepTranslation[0]), (std::vector<int>{0, 2}));
}

TEST(KeyReduction, UnwrapAcrossPi) {
  Matrix3 m;
  EulerToMatrix3(m, -3.1f, 0, 0);
  Vec4 e = UnwrapEuler(m, {3.0f, 0, 0, 0});
  EXPECT_NEAR(e.x, -3.1f + 6.2831855f, 1e-5);
  // A jump between pi/2 and about 3 pi/2 is kept as it is.
  EulerToMatrix3(m, 2.0f, 0, 0);
  EXPECT_NEAR(UnwrapEuler(m, {0, 0, 0, 0}).x, 2.0f, 1e-5);
  // Several turns ahead: moved by whole turns to within 5 pi/8.
  EulerToMatrix3(m, 0.1f, 0, 0);
  EXPECT_NEAR(UnwrapEuler(m, {4 * 3.14159265f, 0, 0, 0}).x, 0.1f + 2 * 6.2831855f, 1e-4);
}

// The shortcut for unchanging channels keeps exactly what the full search
// keeps, on random channels of every kind.
TEST(KeyReduction, MatchesFullSearchOnRandomChannels) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(-1, 1);
  const float inf = std::numeric_limits<float>::infinity();
  for (int trial = 0; trial < 300; ++trial) {
    int n = 1 + static_cast<int>(rng() % 80);
    AlignedArray<Vec4> values;
    values.Resize(n);
    int kind = trial % 6;
    float base = unit(rng) * 10;
    for (int i = 0; i < n; ++i) {
      float v;
      switch (kind) {
        case 0: v = base; break;                                        // constant
        case 1: v = (i == n / 2) ? base + 1e-6f : base; break;          // almost constant
        case 2: v = base + 0.01f * i; break;                            // straight line
        case 3: v = std::sin(0.2f * i) * base; break;                   // smooth
        case 4: v = inf; break;                                         // constant but infinite
        default: v = (i % 7 == 3) ? -0.0f : 0.0f; break;                // signed zeros
      }
      values[i] = {v, v, v, 0};
    }
    float tolerances[][2] = {{0.002f, 0.003f}, {0, 0}, {-1, 0.5f}, {0.5f, 0.5f}};
    for (auto& t : tolerances) {
      MotionRecorder::Bone b;
      b.vertexScale = 1;
      b.translationTolerance1 = t[0];
      b.translationTolerance2 = t[1];
      for (int i = 0; i < n; ++i) b.SetFrame(i, RecordedFrame(values[i].x, 0, 0).m);
      EXPECT_TRUE(Testing::ConvertRecord(b));
      std::vector<uint8_t> expected = ReferenceKeep(b.translations, 0, t[0], t[1]);
      std::vector<uint8_t> got(b.keepTranslation[0].begin(), b.keepTranslation[0].end());
      ASSERT_EQ(got, expected) << "kind " << kind << " n " << n << " tolerance " << t[0];
    }
  }
}

// The search skips candidates whose line provably keeps every frame within
// the tolerance; the keys must stay those of the full search, also on long
// channels, on frames sitting exactly on the tolerance, with isolated
// overshoots between the two tolerances, and at large magnitudes where
// float rounding is widest. Searches that must end in a key are also
// skipped: lone frames a rounding step either side of the outer tolerance.
TEST(KeyReduction, SkippedSearchesKeepWhatTheFullSearchKeeps) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> unit(-1, 1);
  const float tolerances[][2] = {{0.002f, 0.003f}, {0.02f, 0.03f}, {0.5f, 0.5f}, {0.003f, 0.002f},
                                 {0.0f, 0.01f},     {1e-7f, 1e-6f}, {0.02f, 1e30f}};
  for (int trial = 0; trial < 180; ++trial) {
    const int kind = trial < 160 ? trial % 8 : 8;
    const int n = trial < 16 ? 2000 + static_cast<int>(rng() % 1000) : 2 + static_cast<int>(rng() % 400);
    const float (&t)[2] = tolerances[(trial / 8) % 7];
    const float scale = (trial / 56) % 2 ? 3000.0f : 1.0f;
    const float slope = unit(rng) * 0.05f;
    AlignedArray<Vec4> values;
    values.Resize(static_cast<uint32_t>(n));
    float walk = 0;
    for (int i = 0; i < n; ++i) {
      float v;
      switch (kind) {
        case 0: v = scale * std::sin(0.01f * i) + unit(rng) * t[0] * 0.5f; break;  // smooth with noise
        case 1: v = scale + slope * i + ((i % 5 == 2) ? t[0] : -t[0]); break;  // on the tolerance
        case 2: v = slope * i + (i % 37 == 11 ? 0.5f * (t[0] + t[1]) : 0.0f); break;  // lone overshoots
        case 3: v = (walk += unit(rng) * t[0]); break;                      // random walk
        case 4: v = scale * std::floor(i / 97.0f) + 1e-5f * i; break;       // steps
        case 5: v = scale + (i % 400 < 200 ? 0.0f : 1e-6f); break;          // almost constant, large
        case 6: v = scale * std::sin(0.003f * i) * std::cos(0.05f * i); break;  // physics-like sway
        case 7: v = slope * i + std::nextafter(t[0], 1.0f) * ((i / 3) % 2 ? 1.0f : -1.0f); break;  // just over
        default: {  // lone frames on the outer tolerance
          const float outer = i % 3 == 0 ? std::nextafter(t[1], 0.0f) : i % 3 == 1 ? t[1] : std::nextafter(t[1], 1e38f);
          v = scale + slope * i + (i % 29 == 14 ? ((i / 29) % 2 ? outer : -outer) : 0.0f);
          break;
        }
      }
      values[i] = {v, v, v, 0};
    }
    MotionRecorder::Bone b;
    b.vertexScale = 1;
    b.translationTolerance1 = t[0];
    b.translationTolerance2 = t[1];
    b.frames.Reserve(static_cast<uint32_t>(n));
    for (int i = 0; i < n; ++i) b.SetFrame(static_cast<uint32_t>(i), RecordedFrame(values[i].x, 0, 0).m);
    EXPECT_TRUE(Testing::ConvertRecord(b));
    std::vector<uint8_t> expected = ReferenceKeep(b.translations, 0, t[0], t[1]);
    std::vector<uint8_t> got(b.keepTranslation[0].begin(), b.keepTranslation[0].end());
    ASSERT_EQ(got, expected) << "kind " << kind << " n " << n << " tolerance " << t[0] << "/" << t[1];
  }
}

// The judgements carried along a stretch (flat lines, the pair ranges and
// their gaps, ranges cut by a reserve that grows with the rounding) keep what
// the full search keeps: on long stretches far from zero where the rounding
// of the float line is a fair share of the tolerance, noise right at the
// tolerance, runs of frames between the two tolerances, outliers on either
// tolerance, steps, huge and non-finite values, exactly collinear values and
// zero, negative and infinite tolerances.
TEST(KeyReduction, CarriedJudgementsKeepWhatTheFullSearchKeeps) {
  const float inf = std::numeric_limits<float>::infinity();
  const float tolerances[][2] = {{0.002f, 0.003f}, {0.02f, 0.03f}, {0, 0},     {0, 0.01f},    {0.5f, 0.5f},
                                 {0.003f, 0.002f}, {-1, 0.5f},     {0.02f, inf}, {1e-7f, 1e-6f}};
  struct Kind {
    const char* what;
    float (*value)(int i, float t1, float t2, float noise, float slope);
  };
  const Kind kinds[] = {
      {"long drift far from zero", [](int i, float, float, float, float slope) { return 1000 + 2 * slope * i; }},
      {"noise at the tolerance far from zero",
       [](int, float t1, float, float noise, float) { return 1000 + noise * std::fabs(t1); }},
      {"a few ulps either side of the tolerance far from zero",
       [](int i, float t1, float, float noise, float slope) {
         const float ulp = 6.1035156e-5f;  // of values from 512 to 1024
         return 1000 + slope * i + (i % 3 == 0 ? 0.0f : (i % 3 == 1 ? t1 : -t1) + ulp * std::round(noise * 3));
       }},
      {"noise at the tolerance near zero",
       [](int i, float t1, float, float noise, float slope) { return 3 + slope * i + noise * std::fabs(t1); }},
      {"every other frame between the tolerances",
       [](int i, float t1, float t2, float, float slope) { return slope * i + (i % 2 ? 0.5f * (t1 + t2) : 0.0f); }},
      {"every third frame between the tolerances",
       [](int i, float t1, float t2, float, float slope) { return 7 + slope * i + (i % 3 ? 0.0f : 0.5f * (t1 + t2)); }},
      {"flat with outliers on the tolerances",
       [](int i, float t1, float t2, float, float) {
         const float base = 2.5f;
         const float on[] = {t1, -t1, std::nextafter(t1, 1.0f), t2, -std::nextafter(t2, 1.0f), std::nextafter(t2, 0.0f)};
         return i % 13 == 5 || (i % 39 == 6) ? base + on[(i / 13) % 6] : base;
       }},
      {"steps of the outer tolerance",
       [](int i, float, float t2, float, float) { return 1 + std::fabs(t2) * static_cast<float>(i / 40); }},
      {"huge values", [](int i, float, float, float noise, float) {
         return i % 50 < 25 ? 3e38f : (i % 7 ? -3e38f : 1e30f * noise);
       }},
      {"non-finite frames in a flat channel",
       [](int i, float t1, float, float, float) {
         return i == 40 ? std::numeric_limits<float>::quiet_NaN()
                : i == 90 ? std::numeric_limits<float>::infinity()
                : i % 17 == 4 ? 4 + 1.5f * t1 : 4.0f;
       }},
      {"collinear integers", [](int i, float, float, float, float) { return static_cast<float>(i); }},
      {"near vertical", [](int i, float, float, float, float slope) { return i % 97 == 50 ? 1e20f : slope * i; }},
  };
  std::mt19937 rng(29);
  std::uniform_real_distribution<float> unit(-1, 1);
  for (const Kind& kind : kinds) {
    for (const auto& t : tolerances) {
      for (int n : {2 + static_cast<int>(rng() % 300), 1000}) {
        const float slope = unit(rng) * 0.05f;
        std::vector<float> xs(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) xs[static_cast<size_t>(i)] = kind.value(i, t[0], t[1], unit(rng), slope);
        MotionRecorder::Bone b = Record(xs, t[0], t[1]);
        std::vector<uint8_t> got(b.keepTranslation[0].begin(), b.keepTranslation[0].end());
        ASSERT_EQ(got, ReferenceKeep(b.translations, 0, t[0], t[1]))
            << kind.what << ", n " << n << ", tolerances " << t[0] << "/" << t[1];
      }
    }
  }
}

// Every channel of real bakes (the real model with each real motion, physics
// and IK on) keeps what the full search keeps.
TEST(KeyReduction, RealBakesKeepWhatTheFullSearchKeeps) {
  const std::filesystem::path folder = Testing::RealDataFolder();
  const std::filesystem::path modelPath = folder / "Gene.pmx";
  if (!std::filesystem::is_regular_file(modelPath)) GTEST_SKIP() << "no real data";
  int baked = 0;
  for (const char* name : {"gene_stand.vmd", "gene_01_happy.vmd"}) {
    const std::string path = (folder / name).string();
    VMDMotion motion;
    if (!motion.Load(Utf8ToWide(path.data(), static_cast<int64_t>(path.size())), CpuCeiling())) continue;
    Testing::BakeScene scene;
    ApplyDefaultsAndForcedFlags(scene.config);
    const std::string m = modelPath.string();
    ASSERT_TRUE(scene.LoadModel(Utf8ToWide(m.data(), static_cast<int64_t>(m.size()))));
    scene.Ready();
    MotionRecorder recorder;
    PhysicsAllowance unbounded;
    Testing::BakeMotionToRecorder(scene.model, motion, scene.config, recorder, unbounded);
    auto check = [&](const MotionRecorder::Bone& b, const std::string& what) {
      for (int a = 0; a < 3; ++a) {
        std::vector<uint8_t> t(b.keepTranslation[a].begin(), b.keepTranslation[a].end());
        std::vector<uint8_t> q(b.keepRotation[a].begin(), b.keepRotation[a].end());
        ASSERT_EQ(t, ReferenceKeep(b.translations, a, b.translationTolerance1, b.translationTolerance2))
            << what << " axis " << a;
        ASSERT_EQ(q, ReferenceKeep(b.rotations, a, b.rotationTolerance1, b.rotationTolerance2)) << what << " axis " << a;
      }
    };
    std::vector<MotionRecorder::Bone*> records{recorder.rootRecord.get()};
    for (auto& r : recorder.bones) records.push_back(r.get());
    for (size_t r = 0; r < records.size(); ++r) {
      const MotionRecorder::Bone& b = *records[r];
      const std::string what = std::string(name) + " record " + std::to_string(r);
      check(b, what);
      if (HasFatalFailure()) return;
      // The motion played over and over to 600 frames or more: the long
      // stretches between keys that a long bake has.
      const uint32_t count = b.frames.count;
      if (count == 0) continue;
      MotionRecorder::Bone tiled;
      tiled.vertexScale = b.vertexScale;
      tiled.translationTolerance1 = b.translationTolerance1;
      tiled.translationTolerance2 = b.translationTolerance2;
      tiled.rotationTolerance1 = b.rotationTolerance1;
      tiled.rotationTolerance2 = b.rotationTolerance2;
      const uint32_t copies = (600 + count - 1) / count;
      for (uint32_t i = 0; i < count * copies; ++i) tiled.SetFrame(i, b.frames[i % count].m);
      EXPECT_TRUE(Testing::ConvertRecord(tiled));
      check(tiled, what + " repeated");
      if (HasFatalFailure()) return;
    }
    ++baked;
  }
  EXPECT_EQ(baked, 2);
}

TEST(MotionRecorder, SetupRecordsAndGrowth) {
  MotionRecorder recorder;
  XMLConfig config = Testing::KeyTolerances();
  recorder.Setup(config, nullptr, 10);
  EXPECT_EQ(recorder.bones.count, 0u);
  EXPECT_FALSE(recorder.rootRecord);

  auto noRoot = Testing::ModelWithBones(3);
  noRoot->rootBone.reset();
  recorder.Setup(config, noRoot, 10);
  EXPECT_EQ(recorder.bones.count, 0u);

  auto model = Testing::ModelWithBones(3);
  recorder.Setup(config, model, 10);
  ASSERT_EQ(recorder.bones.count, 3u);
  ASSERT_TRUE(recorder.rootRecord);
  auto b = recorder.GetBone(1);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->frames.capacity, 11u);
  EXPECT_EQ(b->vertexScale, 8.0f);
  EXPECT_EQ(b->translationTolerance2, 0.003f);
  EXPECT_EQ(b->rotationTolerance1, 0.02f);
  EXPECT_FALSE(recorder.GetBone(3));
  EXPECT_FALSE(recorder.GetBone(-1));

  // Recording past the announced count grows exactly.
  for (uint32_t i = 0; i < 13; ++i) b->SetFrame(i, RecordedFrame(float(i), 0, 0).m);
  EXPECT_EQ(b->frames.count, 13u);
  EXPECT_EQ(b->frames.capacity, 13u);
  EXPECT_EQ(b->frames[12].m[12], 12.0f);
}

// The reduction on any number of threads gives the same records as one
// thread; records without frames stay empty.
TEST(MotionRecorder, ParallelEqualsSerial) {
  auto model = Testing::ModelWithBones(40);
  XMLConfig config = Testing::KeyTolerances();
  std::mt19937 rng(11);
  MotionRecorder serial, parallel;
  serial.Setup(config, model, 120);
  parallel.Setup(config, model, 120);
  for (uint32_t bone = 0; bone < 40; ++bone) {
    if (bone % 9 == 4) continue;  // never recorded
    float phase = float(rng() % 100) / 10, speed = float(rng() % 100) / 500;
    for (uint32_t f = 0; f < 120; ++f) {
      RecordedMatrix m = RecordedFrame(std::sin(phase + speed * f), bone % 2 ? 1.0f : 0.1f * f, 0, speed * f * 3,
                                       std::cos(phase + f * 0.05f), bone % 3 ? 0.0f : -phase);
      serial.GetBone(bone)->SetFrame(f, m.m);
      parallel.GetBone(bone)->SetFrame(f, m.m);
    }
  }
  for (uint32_t f = 0; f < 120; ++f) {
    serial.rootRecord->SetFrame(f, RecordedFrame(0, 0.01f * f, 0).m);
    parallel.rootRecord->SetFrame(f, RecordedFrame(0, 0.01f * f, 0).m);
  }
  LibKW::CachedPararellThreadQueue one(1);
  LibKW::CachedPararellThreadQueue many(8);
  const CpuCeiling ceiling;
  serial.ReduceKeys(one, ceiling);
  parallel.ReduceKeys(many, ceiling);
  EXPECT_EQ(serial.active.count, 36u);
  auto same = [](const auto& a, const auto& b) {
    return a.count == b.count && (a.count == 0 || std::memcmp(a.data, b.data, a.count * sizeof(a.data[0])) == 0);
  };
  std::vector<MotionRecorder::Bone*> records{serial.rootRecord.get()};
  for (uint32_t i = 0; i < 40; ++i) {
    MotionRecorder::Bone* s = serial.bones[i].get();
    MotionRecorder::Bone* p = parallel.bones[i].get();
    EXPECT_EQ(s->translations.count, i % 9 == 4 ? 0u : 120u);
    EXPECT_TRUE(same(s->translations, p->translations)) << i;
    EXPECT_TRUE(same(s->rotations, p->rotations)) << i;
    for (int a = 0; a < 3; ++a) {
      EXPECT_TRUE(same(s->keepTranslation[a], p->keepTranslation[a])) << i;
      EXPECT_TRUE(same(s->keepRotation[a], p->keepRotation[a])) << i;
    }
  }
  EXPECT_TRUE(same(serial.rootRecord->translations, parallel.rootRecord->translations));
  EXPECT_EQ(Kept(serial.rootRecord->keepTranslation[1]), (std::vector<int>{0, 119}));

  // Other thread counts, each record taken by whichever thread comes first.
  for (unsigned threads : {2u, 3u, 16u}) {
    MotionRecorder again;
    again.Setup(config, model, 120);
    for (uint32_t bone = 0; bone < 40; ++bone)
      if (serial.bones[bone]->frames.count)
        for (uint32_t f = 0; f < 120; ++f) again.GetBone(bone)->SetFrame(f, serial.bones[bone]->frames[f].m);
    for (uint32_t f = 0; f < 120; ++f) again.rootRecord->SetFrame(f, serial.rootRecord->frames[f].m);
    LibKW::CachedPararellThreadQueue queue(threads);
    again.ReduceKeys(queue, ceiling);
    for (uint32_t i = 0; i < 40; ++i) {
      EXPECT_TRUE(same(serial.bones[i]->rotations, again.bones[i]->rotations)) << threads << " " << i;
      for (int a = 0; a < 3; ++a) {
        EXPECT_TRUE(same(serial.bones[i]->keepTranslation[a], again.bones[i]->keepTranslation[a])) << threads;
        EXPECT_TRUE(same(serial.bones[i]->keepRotation[a], again.bones[i]->keepRotation[a])) << threads;
      }
    }
    EXPECT_TRUE(same(serial.rootRecord->keepTranslation[1], again.rootRecord->keepTranslation[1])) << threads;
  }

  // The global queue, twice: the second pass converts again from the frames.
  parallel.ReduceKeys(ceiling);
  parallel.ReduceKeys(ceiling);
  EXPECT_TRUE(same(serial.bones[0]->keepRotation[0], parallel.bones[0]->keepRotation[0]));
}

// The reduction reads the run's ceiling as it goes: within it the records
// are the ones each converted alone gives; past it every thread
// leaves its record unfinished and the answer says so.
TEST(MotionRecorder, TheReductionStopsAtTheCeiling) {
  auto model = Testing::ModelWithBones(8);
  XMLConfig config = Testing::KeyTolerances();
  auto fill = [&](MotionRecorder& recorder) {
    recorder.Setup(config, model, 300);
    for (uint32_t bone = 0; bone < 8; ++bone)
      for (uint32_t f = 0; f < 300; ++f)
        recorder.GetBone(bone)->SetFrame(f, RecordedFrame(std::sin(0.02f * f * (bone + 1)), 0, 0, 0.01f * f).m);
    for (uint32_t f = 0; f < 300; ++f) recorder.rootRecord->SetFrame(f, RecordedFrame(0, 0, 0).m);
  };
  MotionRecorder plain, within, past;
  fill(plain);
  fill(within);
  fill(past);
  // Plain: each record converted alone, on a meter of its own.
  for (const auto& record : plain.bones)
    if (record && record->frames.count != 0) {
      EXPECT_TRUE(Testing::ConvertRecord(*record));
    }
  EXPECT_TRUE(Testing::ConvertRecord(*plain.rootRecord));
  const CpuCeiling generous;
  EXPECT_TRUE(within.ReduceKeys(generous));
  for (uint32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(Kept(within.bones[i]->keepTranslation[0]), Kept(plain.bones[i]->keepTranslation[0])) << i;
    EXPECT_EQ(Kept(within.bones[i]->keepRotation[2]), Kept(plain.bones[i]->keepRotation[2])) << i;
  }
  const CpuCeiling tiny(1);
  EXPECT_FALSE(past.ReduceKeys(tiny));
  EXPECT_TRUE(tiny.Stopped());

  // One record alone, its meter reading a ceiling already passed: it stops
  // before its first frame.
  MotionRecorder::Bone one;
  for (uint32_t f = 0; f < 50; ++f) one.SetFrame(f, RecordedFrame(0.1f * f, 0, 0).m);
  CeilingMeter meter(tiny, 1);
  EXPECT_FALSE(one.Convert(meter));
  EXPECT_EQ(one.keepTranslation[0].count, 0u);
}
