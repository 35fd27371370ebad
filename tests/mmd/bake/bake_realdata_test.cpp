// Full bakes of every real motion on the largest real model, physics on:
// no NaN, the same recorder output from two independent runs, and keys that
// hold for any motion: each channel keeps its first and last frame, and the
// line between two kept keys stays within the reduction's tolerances over
// the frames it stands in for. Skipped when the real files are absent.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/ConfigChain.h"
#include "core/TextConvert.h"
#include "mmd/bake/Bake.h"
#include "mmd/io/PMXImporter.h"
#include "mmd/physics/PhysicsWorld.h"
#include "tests/fixtures/RealData.h"
#include "tests/fixtures/TextSupport.h"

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

struct BakeResult {
  std::vector<std::vector<float>> records;  // per record: frames, translations, rotations
  std::vector<std::vector<uint8_t>> keeps;  // per record: six keep arrays
  std::vector<uint32_t> frameCounts;
  std::vector<std::vector<float>> channels;  // per record: six channels of frameCounts values
  std::vector<std::array<float, 4>> tolerances;  // per record: translation 1, 2, rotation 1, 2
};

// The frames of a channel between two of its keys, measured from the line
// through the keys: none beyond the outer tolerance, and never two in a row
// beyond the inner one (with a margin for the float line's rounding).
// Returns the first frame that breaks this, or -1.
long long FirstFrameOffTheLine(const std::vector<float>& values, size_t first, size_t last, float inner,
                               float outer) {
  const double slope = (static_cast<double>(values[last]) - values[first]) / static_cast<double>(last - first);
  bool previousOver = false;
  for (size_t f = first + 1; f < last; ++f) {
    const double line = values[first] + slope * static_cast<double>(f - first);
    const double margin = 1e-4 * (1.0 + std::fabs(line));
    const double gap = std::fabs(line - values[f]);
    if (gap > outer + margin || (gap > inner + margin && previousOver)) return static_cast<long long>(f);
    previousOver = gap > inner + margin;
  }
  return -1;
}

bool Bake(const fs::path& modelPath, VMDMotion& motion, BakeResult& out) {
  XMLConfig config;
  ApplyDefaultsAndForcedFlags(config);
  auto world = std::make_shared<PhysicsWorld>();
  world->Create(config);
  auto model = std::make_shared<PMXModel>();
  testing::internal::CaptureStdout();
  bool ok = PMXImporter::Load(*model, config, Wide(modelPath.string()), true, world);
  if (ok) {
    ApplyVertexScaleForHeight(config, model->boundingBoxSize.y);
    model->SetupPhysics();
    MotionRecorder recorder;
    BakeMotionToRecorder(model, motion, config, recorder);
    auto take = [&](const MotionRecorder::Bone& r) {
      std::vector<float> v;
      for (const RecordedMatrix& m : r.frames) v.insert(v.end(), m.m, m.m + 16);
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
  testing::internal::GetCapturedStdout();
  model->Clear();
  return ok;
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

  for (const fs::path& path : motions) {
    SCOPED_TRACE(path.string());
    VMDMotion motion;
    if (!motion.Load(Wide(path.string()))) continue;
    BakeResult first, second;
    ASSERT_TRUE(Bake(model, motion, first));
    ASSERT_TRUE(Bake(model, motion, second));
    ASSERT_EQ(first.records.size(), second.records.size());
    for (size_t r = 0; r < first.records.size(); ++r) {
      const std::vector<float>& a = first.records[r];
      for (float v : a) ASSERT_TRUE(std::isfinite(v)) << "record " << r;
      ASSERT_EQ(a.size(), second.records[r].size());
      ASSERT_EQ(0, std::memcmp(a.data(), second.records[r].data(), a.size() * sizeof(float))) << "record " << r;
      ASSERT_EQ(first.keeps[r], second.keeps[r]) << "record " << r;
      const uint32_t n = first.frameCounts[r];
      if (n == 0) continue;
      ASSERT_EQ(first.keeps[r].size(), 6u * n);
      for (int channel = 0; channel < 6; ++channel) {
        SCOPED_TRACE(testing::Message() << "record " << r << " channel " << channel);
        const uint8_t* keep = &first.keeps[r][channel * n];
        const std::vector<float> values(first.channels[r].begin() + channel * n,
                                        first.channels[r].begin() + (channel + 1) * n);
        const float inner = first.tolerances[r][channel < 3 ? 0 : 2];
        const float outer = first.tolerances[r][channel < 3 ? 1 : 3];
        EXPECT_TRUE(keep[0] && keep[n - 1]) << "first or last frame not kept";
        for (size_t key = 0, next = 1; next < n; ++next) {
          if (!keep[next]) continue;
          EXPECT_EQ(FirstFrameOffTheLine(values, key, next, inner, outer), -1)
              << "between the keys at frames " << key << " and " << next;
          key = next;
        }
      }
    }
  }
}
