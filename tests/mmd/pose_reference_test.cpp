// Compares the pose with world positions and rotations that two MMD runtimes
// computed for a real model and motion (physics off). The data lives outside
// the project; without it the test skips.
//
// Expected layout of the folder: Gene.pmx, gene_stand.vmd and one or more
// ".csv" tables whose rows read
//   runtime,ik,frame,bone,px,py,pz,qx,qy,qz,qw
// with ik "0"/"off" or "1"/"on", the bone's name in UTF-8, and its world
// position and rotation in the model file's own coordinates. Rows that do not
// parse (headers, comments) are ignored.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

#include "core/TextConvert.h"
#include "mmd/BonePose.h"
#include "mmd/PMXImporter.h"
#include "pose_step.h"

namespace VELDRUN {
namespace {

WideString Wide(const std::string& utf8) { return Utf8ToWide(utf8.c_str(), static_cast<int64_t>(utf8.size())); }

namespace fs = std::filesystem;

const char* kFolder = VELDRUN_REALDATA_DIR "/pose-reference";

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

std::vector<Row> ReadRows() {
  std::vector<Row> rows;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(kFolder, ec)) {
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
  if (!fs::is_directory(kFolder)) GTEST_SKIP() << "no reference data in " << kFolder;
  std::string modelPath = std::string(kFolder) + "/Gene.pmx";
  std::string motionPath = std::string(kFolder) + "/gene_stand.vmd";
  if (!fs::exists(modelPath) || !fs::exists(motionPath)) GTEST_SKIP() << "model or motion missing";
  std::vector<Row> rows = ReadRows();
  if (rows.empty()) GTEST_SKIP() << "no reference rows in the expected layout";

  XMLConfig config;
  config.globalSettings.ApplyDefaults();
  config.bulletPhysics.ApplyDefaults();
  // Only the solver itself: the converter's own stabilisers are off.
  config.globalSettings.enableIKInnerLockKneeFlag = 0;
  config.globalSettings.enableIKMuscleHipFlag = 0;
  config.globalSettings.enableIKMuscleFootFlag = 0;
  PMXModel model;
  ASSERT_TRUE(PMXImporter::Load(model, config, Wide(modelPath), false, nullptr));
  VMDMotion motion;
  ASSERT_TRUE(motion.Load(Wide(motionPath)));
  MotionController controller(config, &model, &motion);

  // Group by (ik, frame, bone); compare only where the runtimes agree.
  struct Key {
    bool ik;
    int frame;
    std::string bone;
    bool operator<(const Key& o) const {
      return std::tie(ik, frame, bone) < std::tie(o.ik, o.frame, o.bone);
    }
  };
  std::map<Key, std::vector<const Row*>> groups;
  for (const Row& r : rows) groups[Key{r.ik, r.frame, r.bone}].push_back(&r);

  const float kPositionTolerance = 2e-3f;  // model units
  const float kRotationTolerance = 2e-3f;  // radians
  int compared = 0, disagreed = 0, ikChecked = 0;
  for (bool ik : {false, true}) {
    std::map<int, bool> frames;
    for (const auto& g : groups)
      if (g.first.ik == ik) frames[g.first.frame] = true;
    for (const auto& f : frames) {
      StepWithoutPhysics(model, controller, f.first, ik);
      if (ik) {
        // Each chain that the runtimes bring to its goal reaches it here too.
        for (auto& ikRecord : model.ikList) {
          if (!ikRecord->bone || !ikRecord->target || ikRecord->disabled) continue;
          std::string dest = std::string(WideToUtf8(ikRecord->bone->nameJp).c_str());
          std::string target = std::string(WideToUtf8(ikRecord->target->nameJp).c_str());
          auto gd = groups.find(Key{true, f.first, dest});
          auto gt = groups.find(Key{true, f.first, target});
          if (gd == groups.end() || gt == groups.end()) continue;
          const Row& rd = *gd->second.front();
          const Row& rt = *gt->second.front();
          float refGap = std::hypot(rd.p[0] - rt.p[0], rd.p[1] - rt.p[1], rd.p[2] - rt.p[2]);
          if (refGap > 1e-2f) continue;
          float gap = Vec3Length(Vec3Sub(ikRecord->bone->globalMatrix.origin, ikRecord->target->globalMatrix.origin));
          EXPECT_LT(gap, 5e-2f) << "frame " << f.first << " chain " << dest;
          ++ikChecked;
        }
        continue;
      }
      for (auto& bone : model.bones) {
        auto g = groups.find(Key{false, f.first, std::string(WideToUtf8(bone->nameJp).c_str())});
        if (g == groups.end()) continue;
        const std::vector<const Row*>& refs = g->second;
        bool agree = true;
        for (const Row* r : refs) {
          for (int i = 0; i < 3; ++i) agree = agree && std::fabs(r->p[i] - refs[0]->p[i]) <= kPositionTolerance;
          Vec4 q0 = MakeVec4(refs[0]->q[0], refs[0]->q[1], refs[0]->q[2], refs[0]->q[3]);
          agree = agree && RotationGap(q0, r->q) <= kRotationTolerance;
        }
        if (!agree) {
          ++disagreed;
          continue;
        }
        Vec4 p = FilePosition(*bone);
        Vec4 q = FileRotation(*bone);
        const Row& r = *refs[0];
        EXPECT_NEAR(p.x, r.p[0], kPositionTolerance) << "frame " << f.first << " " << r.bone;
        EXPECT_NEAR(p.y, r.p[1], kPositionTolerance) << "frame " << f.first << " " << r.bone;
        EXPECT_NEAR(p.z, r.p[2], kPositionTolerance) << "frame " << f.first << " " << r.bone;
        EXPECT_LE(RotationGap(q, r.q), kRotationTolerance) << "frame " << f.first << " " << r.bone;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 0);
  RecordProperty("compared", compared);
  RecordProperty("runtimesDisagreed", disagreed);
  RecordProperty("ikChainsChecked", ikChecked);
}

}  // namespace
}  // namespace VELDRUN
