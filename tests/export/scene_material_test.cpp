// Phong materials of the scene builder: names, properties and the part
// filter; file-name sanitising.
#include <gtest/gtest.h>

#include <string>

#include "core/Kakasi.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxSurfaceMaterial.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/fixtures/ConsoleCapture.h"

namespace scene_material_test {

using namespace export_test_support;

TEST(SceneMaterialName, SanitizeReplacesReservedBytesAndATrailingDot) {
  const struct {
    const char* in;
    const char* out;
  } table[] = {
      {"3.a:b.", "3.a_b_"},
      {"a\tb\"c*d/e", "a_b_c_d_e"},
      {"<x>?y\\z|", "_x__y_z_"},
      {"plain.name", "plain.name"},
      {"", ""},
      {".", "_"},
      {"\xe9\x87\x91.", "\xe9\x87\x91_"},  // UTF-8 bytes pass unchanged
  };
  for (const auto& row : table) {
    EXPECT_EQ(SanitizeFileName(NarrowString(row.in)).str(), row.out) << row.in;
  }
}

class SceneMaterials : public SceneFixture {
 protected:
  // Four materials. The first, unnamed, carries the colours checked below; the others test a
  // non-ASCII name, a plain one, and one with a reserved byte and a trailing dot.
  void BuildMaterials() {
    AddVertex(*model, 0, 0, 0);
    auto m0 = AddMaterial(*model, 0, u"");
    m0->diffuse = MakeVec4(0.5f, 0.25f, 0.125f, 0.75f);
    m0->ambient = MakeVec4(0.1f, 0.2f, 0.3f);
    m0->specular = MakeVec4(0.7f, 0.8f, 0.9f);
    m0->shiness = 12.5f;
    AddMaterial(*model, 0, u"顔");
    AddMaterial(*model, 0, u"skin");
    AddMaterial(*model, 0, u"a:b.");
  }
};

TEST_F(SceneMaterials, EveryMaterialBecomesANamedPhongOnTheMeshNode) {
  BuildMaterials();
  SceneBuilder& b = Builder();
  SceneBuilder::CreateMesh(b);
  SceneBuilder::CreateMaterials(b, -1);
  ASSERT_EQ(b.materials.count, 4u);
  ASSERT_EQ(b.meshNode->GetMaterialCount(), 4);
  // Each name is the index, a dot and the sanitised UTF-8 name; the unnamed material is its index
  // alone, with no dot.
  const char* names[] = {"0", "1.\xe9\xa1\x94", "2.skin", "3.a_b_"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(b.meshNode->GetMaterial(i), b.materials[i].phong);
    EXPECT_EQ(b.materials[i].material, model->materials[i]);
    EXPECT_STREQ(b.materials[i].phong->GetName(), names[i]);
  }
  FbxSurfacePhong* phong = b.materials[0].phong;
  EXPECT_EQ(phong->Emissive.Get()[0], 0.0);
  EXPECT_EQ(phong->EmissiveFactor.Get(), 0.0);
  // Ambient and specular are compared with the float value widened to double, since 0.3f and 0.7f
  // are not exact doubles.
  EXPECT_EQ(phong->Ambient.Get()[2], static_cast<double>(0.3f));
  EXPECT_EQ(phong->AmbientFactor.Get(), 1.0);
  EXPECT_EQ(phong->Diffuse.Get()[1], 0.25);
  EXPECT_EQ(phong->DiffuseFactor.Get(), 1.0);
  // Transparency is 1 minus the diffuse alpha: 1 - 0.75 = 0.25.
  EXPECT_EQ(phong->TransparencyFactor.Get(), 0.25);
  EXPECT_EQ(phong->ShadingModel.Get(), FbxString("Phong"));
  EXPECT_EQ(phong->Shininess.Get(), 12.5);
  EXPECT_EQ(phong->Specular.Get()[0], static_cast<double>(0.7f));
  EXPECT_EQ(phong->SpecularFactor.Get(), 1.0);
}

TEST_F(SceneMaterials, PartsGetOnlyTheirMaterialsInModelOrder) {
  BuildMaterials();
  PMXMeshPart part = MakePart(4, 0, 0, 1);
  part.vertices[0] = 1;
  part.materials[1] = part.materials[3] = 1;
  PMXMeshPart empty = MakePart(4, 0, 0, 1);
  empty.materials[0] = 1;
  model->splitParts.PushBack(std::move(part));
  model->splitParts.PushBack(std::move(empty));
  SceneBuilder& b = BuildSplitMeshes();
  // Part 0 lists materials 1 and 3, and part 1, which has no vertex set, lists material 0.
  SceneBuilder::CreateMaterials(b, 0);
  SceneBuilder::CreateMaterials(b, 1);
  ASSERT_EQ(b.parts[0].node->GetMaterialCount(), 2);
  EXPECT_STREQ(b.parts[0].node->GetMaterial(0)->GetName(), "1.\xe9\xa1\x94");
  EXPECT_STREQ(b.parts[0].node->GetMaterial(1)->GetName(), "3.a_b_");
  // The empty part's material is made and listed, but reaches no node.
  ASSERT_EQ(b.materials.count, 3u);
  EXPECT_STREQ(b.materials[2].phong->GetName(), "0");
}

TEST_F(SceneMaterials, KakasiRomanisesJapaneseNamesWhenLoaded) {
  // Loading may print, so its output is captured and dropped; without the library the test is
  // skipped.
  Testing::ConsoleCapture quiet;
  const bool loaded = LoadKakasi();
  quiet.Take();
  if (!loaded) GTEST_SKIP() << "KAKASI is not installed";
  BuildMaterials();
  SceneBuilder& b = Builder();
  SceneBuilder::CreateMesh(b);
  SceneBuilder::CreateMaterials(b, -1);
  UnloadKakasi();
  ASSERT_EQ(b.materials.count, 4u);
  const std::string face = b.materials[1].phong->GetName();
  ASSERT_GT(face.size(), 2u);
  // Romanising keeps the index prefix and leaves ASCII names untouched.
  EXPECT_EQ(face.substr(0, 2), "1.");
  for (char c : face) EXPECT_TRUE(static_cast<unsigned char>(c) < 0x80) << face;  // romanised, plain ASCII
  EXPECT_STREQ(b.materials[2].phong->GetName(), "2.skin");
  EXPECT_STREQ(b.materials[3].phong->GetName(), "3.a_b_");
}

}  // namespace scene_material_test
