// Full bakes of every real motion on the largest real model, physics on:
// no NaN, the same recorder output from two independent runs, and keys that
// hold for any motion: each channel keeps its first and last frame, and the
// line between two kept keys stays within the reduction's tolerances over
// the frames it stands in for. Skipped when the real files are absent; a
// long made motion goes through the same checks either way.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/ConfigChain.h"
#include "core/PoseMath.h"
#include "core/TextConvert.h"
#include "mmd/bake/Bake.h"
#include "mmd/bake/PhysicsBudget.h"
#include "tests/fixtures/BoneModel.h"
#include "tests/fixtures/ConsoleCapture.h"
#include "tests/fixtures/LoadSupport.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/RealData.h"
#include "tests/fixtures/RecorderBake.h"
#include "tests/fixtures/TextSupport.h"
#include "tests/fixtures/VmdWriter.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;
namespace fs = std::filesystem;

namespace {

std::vector<fs::path> FilesWithExtension(const std::string& ext) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(RealDataFolder(), ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::string e = it->path().extension().string();
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (e == ext) out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct RealBake {
  std::vector<std::vector<float>> records;  // per record: frames, translations, rotations
  std::vector<std::vector<uint8_t>> keeps;  // per record: six keep arrays
  std::vector<uint32_t> frameCounts;
  std::vector<std::vector<float>> channels;  // per record: six channels of frameCounts values
  std::vector<std::array<float, 4>> tolerances;  // per record: translation 1, 2, rotation 1, 2
};

// The reduction's promise for the frames of a channel between two of its
// keys, in the reduction's own float arithmetic: the line through the keys
// (slope and intercept in float, flat when the keys' values are within the
// zero threshold of each other), then slope x frame + intercept and the
// distance from it in float. No frame lies beyond the outer tolerance, and
// never two in a row beyond the inner one; a distance equal to a tolerance
// is within it. Done in double instead, the line misses the float one by
// the rounding of slope x frame, which is worth more than a tolerance's
// hundredth at frame numbers in the thousands and fast curves.
// Returns the first frame that breaks this, or -1.
long long FirstFrameOffTheLine(const std::vector<float>& values, size_t first, size_t last, float inner,
                               float outer) {
  const float x0 = static_cast<float>(first);
  const float dx = static_cast<float>(last) - x0;
  const float dy = values[last] - values[first];
  const bool flat = dy >= -kZeroThreshold && dy <= kZeroThreshold;
  const float slope = flat ? 0.0f : dy / dx;
  const float intercept = flat ? values[first] : values[first] - slope * x0;
  bool previousOver = false;
  for (size_t f = first + 1; f < last; ++f) {
    const float line = slope * static_cast<float>(f) + intercept;
    const float gap = std::fabs(line - values[f]);
    if (gap > outer || (gap > inner && previousOver)) return static_cast<long long>(f);
    previousOver = gap > inner;
  }
  return -1;
}

// Loads the model into the scene (BakeScene::LoadModel).
using ModelLoader = std::function<bool(BakeScene& scene)>;

bool Bake(const ModelLoader& load, VMDMotion& motion, RealBake& out) {
  BakeScene scene;
  ApplyDefaultsAndForcedFlags(scene.config);
  ConsoleCapture quiet;
  bool ok = load(scene);
  if (ok) {
    scene.Ready();
    MotionRecorder recorder;
    PhysicsAllowance unbounded;
    BakeMotionToRecorder(scene.model, motion, scene.config, recorder, unbounded);
    auto take = [&](const MotionRecorder::Bone& r) {
      std::vector<float> v;
      for (uint32_t f = 0; f < r.frames.count; ++f) v.insert(v.end(), r.frames[f].m, r.frames[f].m + 16);
      for (const Vec4& t : r.translations) v.insert(v.end(), {t.x, t.y, t.z});
      for (const Vec4& t : r.rotations) v.insert(v.end(), {t.x, t.y, t.z});
      out.records.push_back(v);
      std::vector<uint8_t> k;
      for (int a = 0; a < 3; ++a) k.insert(k.end(), r.keepTranslation[a].begin(), r.keepTranslation[a].end());
      for (int a = 0; a < 3; ++a) k.insert(k.end(), r.keepRotation[a].begin(), r.keepRotation[a].end());
      out.keeps.push_back(k);
      out.frameCounts.push_back(r.translations.count);
      std::vector<float> c;
      for (int a = 0; a < 3; ++a)
        for (const Vec4& t : r.translations) c.push_back(a == 0 ? t.x : a == 1 ? t.y : t.z);
      for (int a = 0; a < 3; ++a)
        for (const Vec4& t : r.rotations) c.push_back(a == 0 ? t.x : a == 1 ? t.y : t.z);
      out.channels.push_back(c);
      out.tolerances.push_back(
          {r.translationTolerance1, r.translationTolerance2, r.rotationTolerance1, r.rotationTolerance2});
    };
    for (auto& r : recorder.bones) take(*r);
    if (recorder.rootRecord) take(*recorder.rootRecord);
  }
  quiet.Take();
  return ok;
}

// Calls back with every channel of a bake: its values, keep bytes and the
// tolerances that apply to it.
template <class Visit>
void ForEachChannel(const RealBake& bake, Visit visit) {
  for (size_t r = 0; r < bake.records.size(); ++r) {
    const uint32_t n = bake.frameCounts[r];
    if (n == 0 || bake.keeps[r].size() != 6u * n) continue;
    for (int channel = 0; channel < 6; ++channel) {
      const std::vector<float> values(bake.channels[r].begin() + channel * n,
                                      bake.channels[r].begin() + (channel + 1) * n);
      const uint8_t* keep = &bake.keeps[r][channel * n];
      visit(r, channel, values, keep, bake.tolerances[r][channel < 3 ? 0 : 2],
            bake.tolerances[r][channel < 3 ? 1 : 3]);
    }
  }
}

// Two independent bakes of the motion: no NaN, the same bytes, and every
// channel's keys keep the reduction's promise. first: the first bake.
void ExpectSteadyKeys(const ModelLoader& load, VMDMotion& motion, RealBake& first) {
  RealBake second;
  ASSERT_TRUE(Bake(load, motion, first));
  ASSERT_TRUE(Bake(load, motion, second));
  ASSERT_EQ(first.records.size(), second.records.size());
  for (size_t r = 0; r < first.records.size(); ++r) {
    const std::vector<float>& a = first.records[r];
    for (float v : a) ASSERT_TRUE(std::isfinite(v)) << "record " << r;
    ASSERT_EQ(a.size(), second.records[r].size()) << "record " << r;
    EXPECT_EQ(0, std::memcmp(a.data(), second.records[r].data(), a.size() * sizeof(float))) << "record " << r;
    EXPECT_EQ(first.keeps[r], second.keeps[r]) << "record " << r;
    EXPECT_EQ(first.keeps[r].size(), 6u * first.frameCounts[r]) << "record " << r;
  }
  ForEachChannel(first, [](size_t r, int channel, const std::vector<float>& values, const uint8_t* keep,
                           float inner, float outer) {
    SCOPED_TRACE(testing::Message() << "record " << r << " channel " << channel);
    const size_t n = values.size();
    EXPECT_TRUE(keep[0] && keep[n - 1]) << "first or last frame not kept";
    for (size_t key = 0, next = 1; next < n; ++next) {
      if (!keep[next]) continue;
      EXPECT_EQ(FirstFrameOffTheLine(values, key, next, inner, outer), -1)
          << "between the keys at frames " << key << " and " << next;
      key = next;
    }
  });
}

}  // namespace

TEST(BakeRealData, EveryMotionOnTheLargestModel) {
  if (!fs::is_directory(RealDataFolder())) GTEST_SKIP() << "no real data";
  std::vector<fs::path> models = FilesWithExtension(".pmx");
  std::vector<fs::path> motions = FilesWithExtension(".vmd");
  if (models.empty() || motions.empty()) GTEST_SKIP() << "no real model or motion";
  fs::path model = models.front();
  for (const fs::path& m : models)
    if (fs::file_size(m) > fs::file_size(model)) model = m;
  SCOPED_TRACE(model.string());
  const ModelLoader load = [&](BakeScene& scene) { return scene.LoadModel(Wide(model.string())); };

  for (const fs::path& path : motions) {
    SCOPED_TRACE(path.string());
    VMDMotion motion;
    if (!motion.Load(Wide(path.string()), CpuCeiling())) continue;
    RealBake bake;
    ExpectSteadyKeys(load, motion, bake);
  }
}

namespace {

// Arms swung about Z back and forth on straight ramps for 3,200 frames, a
// key on every frame. Each ramp crosses the rest angle with a frame a hair
// (0.0302 degrees) off its line, a deviation just over the outer tolerance
// in exact arithmetic. Late in the motion the reduction's line, drawn from
// a key thousands of frames in at several degrees a frame, rounds by up to
// a few thousandths of a degree, so that it lets some of these frames pass:
// those the checks must find within the tolerance too.
struct Swing {
  double step;  // degrees a frame, not a whole number, so that the line rounds
  int steps;    // frames from the rest angle to the turn
};
constexpr Swing kSwings[] = {{7.3, 7}, {6.1, 10}};
constexpr uint32_t kSwingFrames = 3200;
constexpr double kOffTheRamp = 0.0302;  // degrees

double SwingAngle(const Swing& swing, uint32_t frame) {
  const uint32_t period = 4 * static_cast<uint32_t>(swing.steps);
  const int at = static_cast<int>(frame % period);
  const int ramp = at <= 2 * swing.steps ? at - swing.steps : 3 * swing.steps - at;  // -steps .. steps
  return ramp == 0 ? kOffTheRamp : swing.step * ramp;
}

PmxModel SwingModel() {
  PmxModel model = OneTriangleModel("swing");
  BoneRun run;
  run.prefix = "arm";
  run.chain = false;
  AppendBones(model, static_cast<int>(std::size(kSwings)), run);
  return model;
}

VmdDocument SwingMotion() {
  VmdDocument motion;
  for (size_t b = 0; b < std::size(kSwings); ++b)
    for (uint32_t frame = 0; frame < kSwingFrames; ++frame) {
      const double half = SwingAngle(kSwings[b], frame) * M_PI / 360;
      VmdBoneKey key;
      key.name = "arm" + std::to_string(b);
      key.frame = frame;
      key.rotation[2] = static_cast<float>(std::sin(half));
      key.rotation[3] = static_cast<float>(std::cos(half));
      motion.bones.push_back(key);
    }
  return motion;
}

// Frames between kept keys that the exact line misses by more than the
// outer tolerance (with a hundredth of a thousandth to spare): the float
// rounding of the reduction's line at late frames let them pass.
size_t FramesOffTheExactLine(const RealBake& bake) {
  size_t count = 0;
  ForEachChannel(bake, [&](size_t, int, const std::vector<float>& values, const uint8_t* keep, float, float outer) {
    for (size_t key = 0, next = 1; next < values.size(); ++next) {
      if (!keep[next]) continue;
      const double slope = (static_cast<double>(values[next]) - values[key]) / static_cast<double>(next - key);
      for (size_t f = key + 1; f < next; ++f) {
        const double line = values[key] + slope * static_cast<double>(f - key);
        if (std::fabs(line - values[f]) > outer + 1e-4 * (1.0 + std::fabs(line))) ++count;
      }
      key = next;
    }
  });
  return count;
}

}  // namespace

// The same checks on a long made motion whose fast curves, late in the
// motion, bring the float line's rounding to the size of the tolerances.
TEST(BakeLongMotion, FastCurvesLateInTheMotionKeepTheReductionsPromise) {
  const std::vector<uint8_t> pmx = WritePmx(SwingModel());
  const ModelLoader load = [&](BakeScene& scene) { return scene.LoadModel(WideString(u"/nonexistent/swing.pmx"), pmx); };
  VMDMotion motion;
  FileBuffer vmd = BufferOf(WriteVmd(SwingMotion()));
  ASSERT_TRUE(motion.Parse(vmd, CpuCeiling()));
  RealBake bake;
  ExpectSteadyKeys(load, motion, bake);
  ASSERT_FALSE(bake.records.empty());
  EXPECT_EQ(bake.frameCounts.front(), kSwingFrames);
  // The motion reaches the case it is made for.
  EXPECT_GT(FramesOffTheExactLine(bake), 0u);
}
