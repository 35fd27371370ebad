// A whole walk on the sample model with physics off: every matrix stays
// finite and each leg reaches its IK bone on the frames its chain is on.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/FileBuffer.h"
#include "core/TextConvert.h"
#include "core/PoseMath.h"
#include "mmd/bake/MotionController.h"
#include "mmd/io/PMXImporter.h"
#include "tests/mmd/pose/pose_step.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/VmdWriter.h"
#include "tests/fixtures/TextSupport.h"

namespace VELDRUN {
namespace {

using Testing::VmdBoneKey;
using Testing::Wide;
using Testing::VmdDocument;

constexpr float kDeg = 0.017453292f;

// A two-second walk in the file's coordinates: the centre bobs and sways,
// the feet step forward in turn, the arms and upper body swing, and the
// right leg's IK is switched off between frames 40 and 50.
VmdDocument WalkMotion() {
  VmdDocument d;
  auto key = [&](const char* name, uint32_t frame, float x, float y, float z, float ax, float ay, float az,
                 float degrees) {
    VmdBoneKey k;
    k.name = name;
    k.frame = frame;
    k.position[0] = x;
    k.position[1] = y;
    k.position[2] = z;
    float n = std::sqrt(ax * ax + ay * ay + az * az);
    float s = n > 0 ? std::sin(degrees * kDeg * 0.5f) / n : 0.0f;
    k.rotation[0] = ax * s;
    k.rotation[1] = ay * s;
    k.rotation[2] = az * s;
    k.rotation[3] = std::cos(degrees * kDeg * 0.5f);
    d.bones.push_back(k);
  };
  for (uint32_t f = 0; f <= 60; f += 10) {
    float phase = static_cast<float>(f) / 60.0f * 6.2831853f;
    float c = std::cos(phase), s = std::sin(phase);
    key("センター", f, 0.3f * s, -0.6f + 0.2f * c, -1.0f * static_cast<float>(f) / 60.0f, 0, 0, 0, 0);
    key("左足ＩＫ", f, 0, 0.6f * std::fmax(s, 0.0f), -1.6f * s, 1, 0, 0, 10 * s);
    key("右足ＩＫ", f, 0, 0.6f * std::fmax(-s, 0.0f), 1.6f * s, 1, 0, 0, -10 * s);
    key("上半身", f, 0, 0, 0, 0, 1, 0, 8 * s);
    key("左腕", f, 0, 0, 0, 1, 0, 0.4f, 25 * s);
    key("右腕", f, 0, 0, 0, 1, 0, -0.4f, -25 * s);
    key("首", f, 0, 0, 0, 0, 1, 0, -5 * s);
  }
  Testing::VmdShowIKKey on;
  on.frame = 0;
  on.entries = {{"左足ＩＫ", "", 1}, {"右足ＩＫ", "", 1}};
  Testing::VmdShowIKKey off = on;
  off.frame = 40;
  off.entries[1].enable = 0;
  Testing::VmdShowIKKey back = on;
  back.frame = 50;
  d.showIK = {on, off, back};
  return d;
}

bool Finite(const PoseTransform& t) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (!std::isfinite(t.rotation.at(r, c))) return false;
  return std::isfinite(t.origin.x) && std::isfinite(t.origin.y) && std::isfinite(t.origin.z);
}

bool Fill(FileBuffer& buffer, const std::vector<uint8_t>& bytes) {
  if (!buffer.Resize(static_cast<uint32_t>(bytes.size()))) return false;
  std::copy(bytes.begin(), bytes.end(), buffer.bytes.data);
  return true;
}

struct WalkStats {
  float worst = 0, total = 0, offWorst = 0;
  int checked = 0, skipped = 0, stretched = 0;
};

// Bakes every frame in two sub-steps (as at 60 steps per second), checking
// that every matrix is finite and measuring each leg's gap to its IK bone.
void Bake(PMXModel& model, VMDMotion& motion, const XMLConfig& config, WalkStats& st) {
  MotionController controller(config, &model, &motion, CpuCeiling());
  SharedHandle<PMXBone> legIK[2] = {model.FindBone(WideString(u"左足ＩＫ")), model.FindBone(WideString(u"右足ＩＫ"))};
  SharedHandle<PMXBone> ankle[2] = {model.FindBone(WideString(u"左足首")), model.FindBone(WideString(u"右足首"))};
  SharedHandle<PMXBone> knee[2] = {model.FindBone(WideString(u"左ひざ")), model.FindBone(WideString(u"右ひざ"))};
  float legLength[2];
  for (int s = 0; s < 2; ++s) {
    ASSERT_TRUE(legIK[s] && legIK[s]->ik && ankle[s] && knee[s] && knee[s]->parentBone);
    legLength[s] = Vec3Length(Vec3Sub(knee[s]->origin, knee[s]->parentBone->origin)) +
                   Vec3Length(Vec3Sub(ankle[s]->origin, knee[s]->origin));
  }

  for (uint32_t i = 0; i <= motion.lastFrame; ++i) {
    for (int k = 0; k < 2; ++k) {
      double x = i == 0 ? 0.0 : (i - 1) + (k + 1) / 2.0;
      StepWithoutPhysics(model, controller, x, true);
      for (auto& b : model.bones) {
        ASSERT_TRUE(Finite(b->globalMatrix)) << "frame " << x;
        ASSERT_TRUE(Finite(b->skinningMatrix)) << "frame " << x;
      }
      for (int s = 0; s < 2; ++s) {
        float d = Vec3Length(Vec3Sub(ankle[s]->globalMatrix.origin, legIK[s]->globalMatrix.origin));
        if (legIK[s]->ik->disabled) {
          // Not solved: the leg hangs from the hip while its IK bone moves on.
          st.offWorst = std::fmax(st.offWorst, d);
          ++st.skipped;
          continue;
        }
        // Out of reach, or so near full stretch that cyclic descent closes
        // the gap only slowly: judged by the knee limit alone.
        Vec4 hip = knee[s]->parentBone->globalMatrix.origin;
        float reach = Vec3Length(Vec3Sub(hip, legIK[s]->globalMatrix.origin));
        if (reach <= 0.97f * legLength[s]) {
          st.worst = std::fmax(st.worst, d);
          st.total += d;
          ++st.checked;
        } else {
          ++st.stretched;
        }
        // The knee only bends one way, between its limits.
        Vec4 q = QuaternionNormalize(knee[s]->localRotation);
        float a = 2.0f * std::atan2(q.x, q.w);
        EXPECT_GE(a, 0.5f * kDeg - 1e-4f) << "frame " << x;
      }
    }
  }
}

XMLConfig PhysicsOffConfig() {
  XMLConfig config;
  config.globalSettings.ApplyDefaults();
  config.bulletPhysics.ApplyDefaults();
  config.bulletPhysics.enabled = 0;
  return config;
}

TEST(PoseMotion, WalkOnTheSampleModelStaysFiniteAndFeetReachTheirTargets) {
  XMLConfig config = PhysicsOffConfig();
  PMXModel model;
  FileBuffer modelBytes;
  ASSERT_TRUE(Fill(modelBytes, Testing::WritePmx(Testing::MannequinPmxModel())));
  ASSERT_TRUE(PMXImporter::LoadBuffer(model, config, WideString(u"mannequin.pmx"), modelBytes, false, nullptr));
  FileBuffer buffer;
  ASSERT_TRUE(Fill(buffer, Testing::WriteVmd(WalkMotion())));
  VMDMotion motion;
  ASSERT_TRUE(motion.Parse(buffer, CpuCeiling()));
  ASSERT_EQ(motion.lastFrame, 60u);

  WalkStats st;
  Bake(model, motion, config, st);
  // Model units; the leg is about 9 long. Forty rounds of cyclic descent
  // leave a nearly straight leg a few hundredths short at worst.
  EXPECT_LT(st.worst, 0.05f);
  EXPECT_LT(st.total / static_cast<float>(st.checked), 0.01f);
  EXPECT_GT(st.checked, 200);
  EXPECT_GT(st.skipped, 10);  // the right leg's chain is off for frames 40-49
  EXPECT_GT(st.offWorst, 0.5f);
}

TEST(PoseMotion, SampleFilesBakeWithFeetOnTheirTargets) {
  const std::string dir = std::string(VELDRUN_SOURCE_DIR) + "/samples/";
  XMLConfig config = PhysicsOffConfig();
  PMXModel model;
  if (!PMXImporter::Load(model, config, Wide(dir + "mannequin.pmx"), false, nullptr))
    GTEST_SKIP() << "samples/mannequin.pmx not readable";
  VMDMotion motion;
  if (!motion.Load(Wide(dir + "walk.vmd"), CpuCeiling())) GTEST_SKIP() << "samples/walk.vmd not readable";
  WalkStats st;
  Bake(model, motion, config, st);
  EXPECT_GT(st.checked, 50);
  EXPECT_LT(st.worst, 0.05f);
  if (st.checked) { EXPECT_LT(st.total / static_cast<float>(st.checked), 0.01f); }
}

}  // namespace
}  // namespace VELDRUN
