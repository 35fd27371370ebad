// Blend shapes of the scene builder: qualifying morphs, numbering around
// the base morph, shape points with offsets, the part filter, and the
// run's ceiling read as the shapes are made.
#include <gtest/gtest.h>

#include <string>

#include "fbx/scene/FbxBlendShape.h"
#include "fbx/scene/FbxBlendShapeChannel.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxShape.h"
#include "core/CpuCeiling.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/fixtures/ConsoleCapture.h"
#include "tests/fixtures/PassedCeiling.h"
#include "tests/fixtures/TextSearch.h"

namespace scene_blendshape_test {

using namespace export_test_support;

// Fixture for the blend shape tests. BuildModel lays down the mesh data and AddMorph appends
// morphs after it. A test then makes the mesh, with CreateMesh or BuildSplitMeshes, before Run
// calls CreateBlendShapes and returns what it printed.
class SceneBlendShapes : public SceneFixture {
 protected:
  // Appends a morph whose index is the morph count before it, so indices follow the order of the
  // calls. Every listed vertex gets the offset (0, dy, 0.5). Vertex numbers are stored unchecked,
  // so missing ones such as 7 or -1 can be listed.
  SharedHandle<PMXMorph> AddMorph(const char16_t* name, int32_t type, std::initializer_list<int32_t> vertices,
                                  float dy = 1.0f) {
    auto m = std::make_shared<PMXMorph>(model.get());
    m->index = static_cast<int32_t>(model->morphs.count);
    m->nameJp = WideString(name);
    m->morphType = type;
    for (int32_t v : vertices) {
      m->indexList.PushBack(v);
      m->offsetList.PushBack(MakeVec4(0, dy, 0.5f));
    }
    model->morphs.PushBack(m);
    return m;
  }

  // Three vertices on the unit axes with one triangle and one material over them; vertexScale 0.1
  // turns each unit coordinate into 0.1 in the expected shape points.
  void BuildModel() {
    AddVertex(*model, 1, 0, 0);
    AddVertex(*model, 0, 1, 0);
    AddVertex(*model, 0, 0, 1);
    AddTriangle(*model, 0, 1, 2);
    AddMaterial(*model, 3);
    config.globalSettings.vertexScale = 0.1;
  }

  // Takes the mesh's last deformer as its blend shape and casts it without a type check; gives
  // null for a null mesh or one with no deformers.
  FbxBlendShape* BlendShapeOf(FbxMesh* mesh) {
    if (!mesh || mesh->GetDeformerCount() == 0) return nullptr;
    return static_cast<FbxBlendShape*>(mesh->GetDeformer(mesh->GetDeformerCount() - 1));
  }

  // Part -1 builds the shapes of the whole mesh, while 0 and up build those of one split part; the
  // console output is returned for the progress and warning lines.
  std::string Run(int32_t part) {
    return Testing::Captured([&] { SceneBuilder::CreateBlendShapes(*builder, part); });
  }
};

TEST_F(SceneBlendShapes, VertexMorphsBecomeChannelsNumberedPastTheBaseMorph) {
  BuildModel();
  auto base = AddMorph(u"base", kMorphVertex, {0, 1, 2});
  base->isMorphBaseVertex = 1;
  base->baseMatchesModel = 1;
  AddMorph(u"あ", kMorphVertex, {1});
  AddMorph(u"group", kMorphGroup, {0});
  AddMorph(u"empty", kMorphVertex, {});
  AddMorph(u"outside", kMorphVertex, {7, -1});  // only vertices that are not there
  AddMorph(u"eye", kMorphVertex, {2, 0});
  SceneBuilder::CreateMesh(Builder());
  const std::string out = Run(-1);
  EXPECT_NE(out.find("Processing Morph. -1"), std::string::npos) << out;

  FbxBlendShape* blend = BlendShapeOf(builder->mesh);
  ASSERT_NE(blend, nullptr);
  EXPECT_STREQ(blend->GetName(), "MorphBlends");
  // The base morph (index 0), the group morph and the empty one get no channel. The rest are
  // numbered by index minus one, so 1 gives 0, 4 gives 3 and 5 gives 4. The morph with only
  // missing vertices still gets its channel.
  ASSERT_EQ(blend->GetBlendShapeChannelCount(), 3);
  const char* names[] = {"0.\xe3\x81\x82", "3.outside", "4.eye"};
  for (int i = 0; i < 3; ++i) {
    FbxBlendShapeChannel* channel = blend->GetBlendShapeChannel(i);
    EXPECT_STREQ(channel->GetName(), names[i]);
    ASSERT_EQ(channel->GetTargetShapeCount(), 1);
    EXPECT_STREQ(channel->GetTargetShape(0)->GetName(), names[i]);
    EXPECT_EQ(channel->GetTargetShapeFullWeights()[0], 100.0);
  }
  // Point 1 rests at (0, 0.1, 0) after scaling and takes the offset (0, 1, 0.5) x 0.1, so y is 0.1
  // + 0.1 and z is 0.05, each rounded through float. Point 0 is not in the morph and keeps (0.1,
  // 0, 0).
  const float s = 0.1f;
  FbxShape* a = blend->GetBlendShapeChannel(0)->GetTargetShape(0);
  ASSERT_EQ(a->GetControlPointsCount(), 3);
  EXPECT_EQ(a->GetControlPoints()[1][1], static_cast<double>(static_cast<float>(1.0f * s)) +
                                             static_cast<double>(static_cast<float>(1.0f * s)));
  EXPECT_EQ(a->GetControlPoints()[1][2], static_cast<double>(static_cast<float>(0.5f * s)));
  EXPECT_EQ(a->GetControlPoints()[0][0], static_cast<double>(static_cast<float>(1.0f * s)));
  EXPECT_EQ(a->GetControlPoints()[0][1], 0.0);
  // Offsets outside the vertices leave the base positions.
  FbxShape* outside = blend->GetBlendShapeChannel(1)->GetTargetShape(0);
  for (int v = 0; v < 3; ++v) {
    for (int k = 0; k < 3; ++k) {
      // Each base coordinate is either 0 or the scaled unit 0.1, and the fourth component is 1.
      EXPECT_EQ(outside->GetControlPoints()[v][k], builder->mesh->GetControlPoints()[v][k] == 0 ? 0.0
                                                       : static_cast<double>(static_cast<float>(1.0f * s)));
    }
    EXPECT_EQ(outside->GetControlPoints()[v][3], 1.0);
  }
}

TEST_F(SceneBlendShapes, WithoutABaseMorphNumbersAreIndices) {
  BuildModel();
  AddMorph(u"a", kMorphVertex, {0});
  AddMorph(u"b", kMorphVertex, {1});
  SceneBuilder::CreateMesh(Builder());
  Run(-1);
  FbxBlendShape* blend = BlendShapeOf(builder->mesh);
  ASSERT_NE(blend, nullptr);
  // With no base morph the number is the index itself: b, added second, is 1.
  EXPECT_STREQ(blend->GetBlendShapeChannel(1)->GetName(), "1.b");
}

TEST_F(SceneBlendShapes, NoQualifyingMorphIsSkipped) {
  BuildModel();
  AddMorph(u"uv", kMorphUV, {0});
  SceneBuilder::CreateMesh(Builder());
  EXPECT_NE(Run(-1).find("Skipped Morph. -1"), std::string::npos);
  // A UV morph does not qualify, and with no other morph the mesh gets no deformer at all.
  EXPECT_EQ(builder->mesh->GetDeformerCount(), 0);
}

TEST_F(SceneBlendShapes, PartsTakeTheirMorphsAndRemapOffsets) {
  BuildModel();
  AddMorph(u"in", kMorphVertex, {2});
  AddMorph(u"mixed", kMorphVertex, {0, 2});
  AddMorph(u"other", kMorphVertex, {1});
  // The first part takes model vertices 1 and 2 and the morphs in and mixed; mixed also lists
  // vertex 0, which the part lacks, hence the warning checked below.
  PMXMeshPart part = MakePart(1, 1, 3, 3);
  part.materials[0] = part.triangles[0] = 1;
  part.vertices[1] = part.vertices[2] = 1;
  part.morphs[0] = part.morphs[1] = 1;
  PMXMeshPart empty = MakePart(1, 1, 3, 3);
  empty.morphs[2] = 1;  // a morph of a part without vertices: nothing to carry it
  model->splitParts.PushBack(std::move(part));
  model->splitParts.PushBack(std::move(empty));
  SceneBuilder& b = BuildSplitMeshes();

  const std::string out = Run(0);
  EXPECT_NE(out.find("Processing Morph. 0"), std::string::npos);
  EXPECT_NE(out.find("!!! Warning: CreateBlendShapes(): Invalid Mapped index. 0/0"), std::string::npos) << out;
  FbxBlendShape* blend = BlendShapeOf(b.parts[0].mesh);
  ASSERT_NE(blend, nullptr);
  ASSERT_EQ(blend->GetBlendShapeChannelCount(), 2);
  FbxShape* in = blend->GetBlendShapeChannel(0)->GetTargetShape(0);
  // One point per part vertex, in model order.
  ASSERT_EQ(in->GetControlPointsCount(), 2);
  // Model vertex 2 is the part's point 1.
  EXPECT_EQ(in->GetControlPoints()[1][1], static_cast<double>(static_cast<float>(1.0f * 0.1f)));
  EXPECT_EQ(in->GetControlPoints()[0][1], static_cast<double>(static_cast<float>(1.0f * 0.1f)));  // vertex 1 at rest

  // The second part selects only the morph other but has no vertices, so its shapes are skipped.
  EXPECT_NE(Run(1).find("Skipped Morph. 1"), std::string::npos);
}

}  // namespace scene_blendshape_test

namespace scene_blendshape_test {

// A run already past its CPU ceiling when its shapes are to be made: the
// run stops there with its one stop line naming the file, and the mesh is
// left without the blend shape (the scene is not to be saved).
TEST_F(SceneBlendShapes, APassedCeilingStopsTheRunAsShapesAreMade) {
  BuildModel();
  AddMorph(u"a", kMorphVertex, {0});
  AddMorph(u"b", kMorphVertex, {1});
  // This ceiling is already passed, so the check made while the shapes are built stops the run.
  const Testing::PassedCeiling passed;
  RunContext pastIt{config, passed};
  pastIt.outputs.fbx = "/out/m.fbx";
  // Replaces the fixture's builder with one over this run, so CreateMesh and CreateBlendShapes
  // both see the passed ceiling; the file name set above shows up in the stop line.
  builder = std::make_unique<SceneBuilder>(model, manager, scene, pastIt);
  SceneBuilder::CreateMesh(*builder);
  RunOutcome outcome = RunOutcome::Completed;
  // Starts as Completed, so the expectation below proves the call returned StoppedAtBound.
  const std::string out = Testing::Captured([&] { outcome = SceneBuilder::CreateBlendShapes(*builder, -1); });
  EXPECT_EQ(outcome, RunOutcome::StoppedAtBound);
  // CPU time varies from run to run, so the seconds are matched by the line pattern and not by
  // value.
  EXPECT_TRUE(Testing::HasLineMatching(out,
                                       "[Error] FBX /out/m.fbx: as its blend shapes are made the run has taken "
                                       "<n>.<d><d><d> s of CPU, past its ceiling of 0.000 s."))
      << out;
  EXPECT_EQ(builder->mesh->GetDeformerCount(), 0);
  builder.reset();  // it holds the run, which goes first
}

}  // namespace scene_blendshape_test
