// Full bakes of every real motion on the largest real model, physics on:
// no NaN, the same recorder output from two independent runs, and fewer
// keys than frames per channel. Skipped when the real files are absent.
#include <gtest/gtest.h>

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
};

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
      if (n < 3) continue;
      for (int channel = 0; channel < 6; ++channel) {
        uint32_t keys = 0;
        for (uint32_t f = 0; f < n; ++f) keys += first.keeps[r][channel * n + f];
        EXPECT_LT(keys, n) << "record " << r << " channel " << channel;
      }
    }
  }
}
