// Compares the pose with world positions and rotations that two MMD runtimes
// computed for a real model and motion (physics off). The data lives outside
// the project; without it the test skips.
//
// Layout: Gene.pmx and gene_stand.vmd in the real-data folder, and ".csv"
// tables in its pose-reference folder whose rows read
//   runtime,ik,frame,bone,px,py,pz,qx,qy,qz,qw
// with ik "0"/"off" or "1"/"on", the bone's name in UTF-8, and its world
// position and rotation in the model file's own coordinates; the n-th row of
// a runtime's frame is bone n. Rows that do not parse (comments) are ignored.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

#include "core/TextConvert.h"
#include "core/PoseMath.h"
#include "mmd/io/PMXImporter.h"
#include "tests/mmd/pose/pose_step.h"
#include "tests/fixtures/ConsoleCapture.h"
#include "tests/fixtures/RealData.h"
#include "tests/fixtures/TextSupport.h"

namespace VELDRUN {
namespace {

using Testing::ConsoleCapture;
using Testing::Wide;

namespace fs = std::filesystem;

struct Row {
  std::string runtime;
  bool ik = false;
  int frame = 0;
  std::string bone;
  float p[3];
  float q[4];
};

bool ParseRow(const std::string& line, Row& row) {
  std::vector<std::string> f;
  std::stringstream ss(line);
  std::string cell;
  while (std::getline(ss, cell, ',')) f.push_back(cell);
  if (f.size() != 11) return false;
  row.runtime = f[0];
  if (f[1] == "1" || f[1] == "on") {
    row.ik = true;
  } else if (f[1] == "0" || f[1] == "off") {
    row.ik = false;
  } else {
    return false;
  }
  char* end = nullptr;
  row.frame = static_cast<int>(std::strtol(f[2].c_str(), &end, 10));
  if (end == f[2].c_str()) return false;
  row.bone = f[3];
  for (int i = 0; i < 7; ++i) {
    const char* s = f[4 + static_cast<size_t>(i)].c_str();
    float v = std::strtof(s, &end);
    if (end == s || !std::isfinite(v)) return false;
    (i < 3 ? row.p[i] : row.q[i - 3]) = v;
  }
  return !row.bone.empty();
}

std::vector<Row> ReadRows(const fs::path& folder) {
  std::vector<Row> rows;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().extension() != ".csv") continue;
    std::ifstream in(entry.path());
    std::string line;
    Row row;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (ParseRow(line, row)) rows.push_back(row);
    }
  }
  return rows;
}

// Our pose in the file's coordinates: Z of positions and X, Y of rotations
// negated back.
Vec4 FilePosition(const PMXBone& b) {
  const Vec4& o = b.globalMatrix.origin;
  return MakeVec4(o.x, o.y, -o.z);
}
Vec4 FileRotation(const PMXBone& b) {
  Vec4 q = Matrix3ToQuaternion(b.globalMatrix.rotation);
  return MakeVec4(-q.x, -q.y, q.z, q.w);
}
float RotationGap(const Vec4& a, const float b[4]) {
  Vec4 u = QuaternionNormalize(a);
  Vec4 v = QuaternionNormalize(MakeVec4(b[0], b[1], b[2], b[3]));
  float d = std::fabs(u.x * v.x + u.y * v.y + u.z * v.z + u.w * v.w);
  return 2.0f * std::acos(std::fmin(1.0f, d));
}

TEST(PoseReference, MatchesTwoRuntimesOnARealModel) {
  const fs::path real = Testing::RealDataFolder(), folder = real / "pose-reference";
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no reference data in " << folder;
  std::string modelPath = (real / "Gene.pmx").string();
  std::string motionPath = (real / "gene_stand.vmd").string();
  ASSERT_TRUE(fs::exists(modelPath) && fs::exists(motionPath)) << "model or motion missing";
  std::vector<Row> rows = ReadRows(folder);
  ASSERT_FALSE(rows.empty()) << "no reference rows in the expected layout";

  XMLConfig config;
  config.globalSettings.ApplyDefaults();
  config.bulletPhysics.ApplyDefaults();
  // Only the solver itself: the converter's own stabilisers are off.
  config.globalSettings.enableIKInnerLockKneeFlag = 0;
  config.globalSettings.enableIKMuscleHipFlag = 0;
  config.globalSettings.enableIKMuscleFootFlag = 0;
  PMXModel model;
  ConsoleCapture quiet;
  const bool loaded = PMXImporter::Load(model, config, Wide(modelPath), false, nullptr);
  quiet.Take();
  ASSERT_TRUE(loaded);
  VMDMotion motion;
  ASSERT_TRUE(motion.Load(Wide(motionPath), CpuCeiling()));
  MotionController controller(config, &model, &motion, CpuCeiling());

  // Names repeat in a model: the n-th row of a runtime's frame is bone n.
  std::map<std::pair<bool, int>, std::map<std::string, std::vector<const Row*>>> tables;
  for (const Row& r : rows) tables[{r.ik, r.frame}][r.runtime].push_back(&r);

  struct Gap {
    float position = 0, rotation = 0;
    int frame = 0;
    std::string bone;
  };
  std::vector<Gap> gaps;  // IK off, per bone and frame
  const float kPositionTolerance = 2e-3f;  // model units
  const float kRotationTolerance = 2e-3f;  // radians
  int compared = 0, disagreed = 0, ikChecked = 0;
  for (const auto& [key, runtimes] : tables) {
    const auto [ik, frame] = key;
    const auto& byRuntime = runtimes;  // clang 14 (the syntax check) does not capture a structured binding
    bool complete = true;
    for (const auto& [runtime, table] : runtimes) {
      EXPECT_EQ(table.size(), model.bones.count) << runtime << " frame " << frame;
      complete = complete && table.size() == model.bones.count;
    }
    if (!complete) continue;
    StepWithoutPhysics(model, controller, frame, ik);
    auto refRow = [&](const std::string& runtime, uint32_t n) { return byRuntime.at(runtime)[n]; };
    for (uint32_t n = 0; n < model.bones.count; ++n) {
      for (const auto& [runtime, table] : runtimes) {
        EXPECT_EQ(table[n]->bone, std::string(WideToUtf8(model.bones[n]->nameJp).c_str())) << "row " << n;
      }
    }
    if (ik) {
      // A chain's result: how far its end lands from its goal, here and in
      // each runtime (an IK goal has more than one answer bone by bone).
      for (auto& record : model.ikList) {
        if (!record->bone || !record->target || record->disabled) continue;
        const uint32_t goal = static_cast<uint32_t>(record->bone->index);
        const uint32_t end = static_cast<uint32_t>(record->target->index);
        float refWorst = 0;
        std::string line;
        for (const auto& [runtime, table] : runtimes) {
          const Row& g = *refRow(runtime, goal);
          const Row& e = *refRow(runtime, end);
          const float refGap = std::hypot(g.p[0] - e.p[0], g.p[1] - e.p[1], g.p[2] - e.p[2]);
          refWorst = std::max(refWorst, refGap);
          line += " " + runtime + " " + std::to_string(refGap);
        }
        const float gap = Vec3Length(Vec3Sub(record->bone->globalMatrix.origin, record->target->globalMatrix.origin));
        std::printf("IK frame %d chain %s: end to goal %.4f here,%s\n", frame,
                    WideToUtf8(record->bone->nameJp).c_str(), gap, line.c_str());
        if (refWorst > 1e-2f) continue;
        EXPECT_LT(gap, 5e-2f) << "frame " << frame << " chain " << WideToUtf8(record->bone->nameJp).c_str();
        ++ikChecked;
      }
      continue;
    }
    for (uint32_t n = 0; n < model.bones.count; ++n) {
      const Row* first = runtimes.begin()->second[n];
      bool agree = true;
      for (const auto& [runtime, table] : runtimes) {
        const Row* r = table[n];
        for (int i = 0; i < 3; ++i) agree = agree && std::fabs(r->p[i] - first->p[i]) <= kPositionTolerance;
        agree = agree && RotationGap(MakeVec4(first->q[0], first->q[1], first->q[2], first->q[3]), r->q) <= kRotationTolerance;
      }
      if (!agree) {
        ++disagreed;
        continue;
      }
      const PMXBone& bone = *model.bones[n];
      const Vec4 p = FilePosition(bone);
      const Gap gap{std::hypot(p.x - first->p[0], p.y - first->p[1], p.z - first->p[2]),
                    RotationGap(FileRotation(bone), first->q), frame, first->bone};
      gaps.push_back(gap);
      EXPECT_LE(gap.position, kPositionTolerance) << "frame " << frame << " bone " << n << " " << first->bone;
      EXPECT_LE(gap.rotation, kRotationTolerance) << "frame " << frame << " bone " << n << " " << first->bone;
      ++compared;
    }
  }
  // The largest differences with IK off, for the record.
  std::sort(gaps.begin(), gaps.end(), [](const Gap& a, const Gap& b) { return a.position > b.position; });
  for (size_t i = 0; i < gaps.size() && i < 5; ++i) {
    std::printf("IK off: frame %d %s position %.6f rotation %.6f rad\n", gaps[i].frame, gaps[i].bone.c_str(),
                gaps[i].position, gaps[i].rotation);
  }
  std::sort(gaps.begin(), gaps.end(), [](const Gap& a, const Gap& b) { return a.rotation > b.rotation; });
  for (size_t i = 0; i < gaps.size() && i < 5; ++i) {
    std::printf("IK off: frame %d %s rotation %.6f rad position %.6f\n", gaps[i].frame, gaps[i].bone.c_str(),
                gaps[i].rotation, gaps[i].position);
  }
  std::printf("compared %d bone-frames, %d where the runtimes disagree, %d chain-frames\n", compared, disagreed,
              ikChecked);
  EXPECT_GT(compared, 0);
  EXPECT_GT(ikChecked, 0);
  RecordProperty("compared", compared);
  RecordProperty("runtimesDisagreed", disagreed);
  RecordProperty("ikChainsChecked", ikChecked);
}

}  // namespace
}  // namespace VELDRUN
