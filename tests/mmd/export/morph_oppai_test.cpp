// The generated chest morph.
#include <gtest/gtest.h>

#include <cmath>

#include "mmd/export/GeneratedMorph.h"
#include "tests/mmd/pose/pose_rig.h"

namespace VELDRUN {
namespace {

using namespace rig;

// Upper body at (0,10,0), neck at (0,15,0): the centre point (default 0.6) is
// (0,13,0) and the radius (default 1.0) 2.5.
struct OppaiRig {
  Rig r;
  XMLConfig config;
  OppaiRig(Vec4 neck = V(0, 15, 0)) {
    config.globalSettings.ApplyDefaults();
    r.Add(u"上半身", V(0, 10, 0));
    r.Add(u"首", neck, 0);
    r.Pass();
  }
  void Vertices(std::initializer_list<Vec4> vs) {
    for (const Vec4& v : vs) r.model->positions.PushBack(v);
    r.model->numVertex = r.model->positions.count;
  }
};

TEST(MorphOppai, DisplacesOnlyVerticesInFrontNearTheCentre) {
  OppaiRig o;
  o.Vertices({V(0, 13, 0),          // on the centre: no front factor
              V(0, 13, 0.5f),       // 0.5 forward: 0.5 * 0.5 * 0.5
              V(2.5f, 13, 1),       // at the radius across: profile 0
              V(0, 13, -1),         // behind
              V(1.25f, 13, 2),      // half the radius across: profile 0.5
              V(0, 14.25f, 2),      // half the radius along: falloff 0.5
              V(0, 15.5f, 2)});     // at the radius along: falloff 0
  PMXMorph morph(o.r.model.get());
  ASSERT_TRUE(CreateOppaiMorph(morph, 7, o.config));
  EXPECT_TRUE(morph.nameJp == WideString(u"おっぱい"));
  EXPECT_TRUE(morph.nameEn == WideString(u"Oppai"));
  EXPECT_EQ(morph.morphCategory, 4);
  EXPECT_EQ(morph.morphType, kMorphVertex);
  EXPECT_EQ(morph.index, 7);
  ASSERT_EQ(morph.indexList.count, 3u);
  ASSERT_EQ(morph.offsetList.count, 3u);
  const int32_t expect[] = {1, 4, 5};
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(morph.indexList[i], expect[i]);
    EXPECT_TRUE(Near3(morph.offsetList[i], V(0, 0, 0.125f), 1e-5f)) << i;
    EXPECT_EQ(morph.offsetList[i].w, 0.0f);
  }
}

TEST(MorphOppai, ProfileTable) {
  OppaiRig o;
  struct Row {
    int32_t profile;
    bool moves;
    float g;  // profile value on the axis
  } rows[] = {{0, true, 1.0f}, {1, true, 0.4f}, {2, true, 0.42f}, {3, false, 0}, {-1, false, 0}};
  for (const Row& row : rows) {
    Vec4 out;
    bool moved = OppaiDisplacement(o.r.Bone(0), o.r.Bone(1), V(0, 13, 2), row.profile, 0.5f, 0.6f, 1.0f, out);
    ASSERT_EQ(moved, row.moves) << row.profile;
    if (moved) {
      EXPECT_NEAR(out.z - 2.0f, 0.5f * row.g * 0.5f, 1e-5f) << row.profile;
    }
  }
}

TEST(MorphOppai, MissingOrDegenerateBonesSkipTheMorph) {
  {
    OppaiRig o;
    o.config.globalSettings.morphOppaiBoneName2 = WideString(u"頭");
    PMXMorph morph(o.r.model.get());
    EXPECT_FALSE(CreateOppaiMorph(morph, 0, o.config));
    EXPECT_EQ(morph.indexList.count, 0u);
  }
  // Bones at one point, an axis along Z, or a zero radius would divide by
  // zero and write NaN offsets.
  struct Case {
    Vec4 neck;
    double radius;
  } cases[] = {{V(0, 10, 0), 1.0}, {V(0, 10, 5), 1.0}, {V(0, 15, 0), 0.0}};
  for (const Case& c : cases) {
    OppaiRig o(c.neck);
    o.config.globalSettings.morphOppaiRaidus = c.radius;
    o.Vertices({V(0, 10, 0.5f), V(0, 12, 1), V(0.1f, 13, 0.2f)});
    PMXMorph morph(o.r.model.get());
    EXPECT_FALSE(CreateOppaiMorph(morph, 0, o.config));
    Vec4 out;
    EXPECT_FALSE(OppaiDisplacement(o.r.Bone(0), o.r.Bone(1), V(0, 10, 0.5f), 0, 0.5f, 0.6f,
                                   static_cast<float>(c.radius), out));
  }
}

}  // namespace
}  // namespace VELDRUN
