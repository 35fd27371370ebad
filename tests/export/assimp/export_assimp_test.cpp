// Whole conversions without motions, read back by assimp's FBX importer:
// the sample model and every real model give a file that opens with the
// model's vertex, triangle, bone, cluster, blend-shape and material counts.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "core/ConfigChain.h"
#include "core/TextConvert.h"
#include "export/ExportFbx.h"
#include "mmd/io/PMXImporter.h"
#include "mmd/physics/PhysicsWorld.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/fixtures/AssimpReport.h"
#include "tests/fixtures/LoadSupport.h"
#include "tests/fixtures/RealData.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace export_assimp_test {

using namespace VELDRUN;
using VELDRUN::Testing::AssimpMesh;
using VELDRUN::Testing::AssimpScene;
using VELDRUN::Testing::TestFolder;

struct SceneCounts {
  size_t vertices = 0;   // distinct model vertices per mesh and material
  size_t triangles = 0;
  size_t bones = 0;      // skeleton nodes
  size_t clusters = 0;   // bones with a cluster (every exported bone)
  size_t weighted = 0;   // bones that weight at least one exported vertex
  size_t blendShapes = 0;
  size_t materials = 0;  // materials some exported triangle uses
};

struct Converted {
  bool tried = false;
  bool done = false;
  SceneCounts expected;  // from the prepared model
  SceneCounts read;      // from assimp's reading of the file
};

// Triangle t's material by the index counts of the materials; -1 past them.
std::vector<int32_t> TriangleMaterials(const PMXModel& model) {
  std::vector<int32_t> out;
  uint32_t m = 0;
  int64_t used = 0;
  for (uint32_t t = 0; t < model.numIndex / 3; ++t) {
    while (m < model.materials.count && used >= model.materials[m]->numIndex) used -= model.materials[m++]->numIndex;
    int32_t material = -1;
    if (m < model.materials.count) {
      used += 3;
      material = static_cast<int32_t>(m);
    }
    out.push_back(material);
  }
  return out;
}

bool WeightsBone(const VertexDeform& d, int32_t bone) {
  const int used = d.deformType == kDeformBDEF1 ? 1 : (d.deformType == kDeformBDEF2 || d.deformType == kDeformSDEF) ? 2 : 4;
  for (int k = 0; k < used; ++k) {
    if (d.boneIndex[k] == bone && d.weight[k] > 0) return true;
  }
  return false;
}

// What the converted model should show, from the prepared model.
SceneCounts ExpectedCounts(const PMXModel& model, const XMLConfig& config) {
  SceneCounts c;
  const std::vector<int32_t> materials = TriangleMaterials(model);
  const bool split = model.splitParts.count >= 2;
  const uint32_t parts = split ? model.splitParts.count : 1;
  std::set<int32_t> usedMaterials;
  std::set<int32_t> weightedBones;
  std::set<uint32_t> morphs;
  for (uint32_t p = 0; p < parts; ++p) {
    const PMXMeshPart* part = split ? &model.splitParts[p] : nullptr;
    auto inPart = [&](uint32_t v) { return !part || (v < part->vertices.count && part->vertices[v]); };
    std::set<std::pair<int32_t, uint32_t>> vertices;
    bool any = false;
    for (uint32_t v = 0; v < model.numVertex; ++v) any = any || inPart(v);
    if (!any) continue;
    for (uint32_t t = 0; t < materials.size(); ++t) {
      const uint32_t* i = &model.indices[3 * t];
      if (part && !(t < part->triangles.count && part->triangles[t])) continue;
      if (!inPart(i[0]) || !inPart(i[1]) || !inPart(i[2])) continue;
      ++c.triangles;
      usedMaterials.insert(materials[t]);
      for (int k = 0; k < 3; ++k) vertices.insert({materials[t], i[k]});
    }
    c.vertices += vertices.size();
    for (const auto& [material, v] : vertices) {
      for (const auto& bone : model.bones) {
        if (bone->fbxNode && WeightsBone(model.deforms[v], bone->index)) weightedBones.insert(bone->index);
      }
    }
    if (config.globalSettings.blendShapesFlag) {
      for (uint32_t m = 0; m < model.morphs.count; ++m) {
        const PMXMorph& morph = *model.morphs[m];
        if (part && !(m < part->morphs.count && part->morphs[m])) continue;
        if (morph.morphType != kMorphVertex || morph.indexList.empty()) continue;
        if (morph.isMorphBaseVertex && morph.baseMatchesModel) continue;
        morphs.insert(m);
      }
    }
  }
  for (const auto& bone : model.bones) c.bones += bone->fbxNode != nullptr;
  for (PMXBone* extra : {model.rootBone.get(), model.charBone.get(), model.leftThumbBone.get(),
                         model.rightThumbBone.get()}) {
    if (extra && extra->index < 0) c.bones += extra->fbxNode != nullptr;
    if (extra && extra->index >= static_cast<int32_t>(model.bones.count)) c.bones += extra->fbxNode != nullptr;
  }
  c.clusters = c.bones;
  c.weighted = weightedBones.size();
  c.blendShapes = morphs.size();
  c.materials = usedMaterials.size() - usedMaterials.count(-1);
  return c;
}

SceneCounts ReadCounts(const AssimpScene& scene, const PMXModel& model) {
  SceneCounts c;
  std::set<std::string> bones, weighted, shapes, materials;
  for (const AssimpMesh& mesh : scene.meshes) {
    c.vertices += mesh.vertices.size();
    c.triangles += mesh.faces;
    for (const auto& [bone, weights] : mesh.bones) {
      bones.insert(bone);
      if (weights) weighted.insert(bone);
    }
    shapes.insert(mesh.shapes.begin(), mesh.shapes.end());
    materials.insert(mesh.material);
  }
  c.clusters = bones.size();
  c.weighted = weighted.size();
  c.blendShapes = shapes.size();
  c.materials = materials.size();
  std::multiset<std::string> nodeNames;
  for (const auto& bone : model.bones) {
    if (bone->fbxNode) nodeNames.insert(bone->skeletonName.str());
  }
  for (PMXBone* extra : {model.rootBone.get(), model.charBone.get(), model.leftThumbBone.get(),
                         model.rightThumbBone.get()}) {
    if (extra && extra->fbxNode && (extra->index < 0 || extra->index >= static_cast<int32_t>(model.bones.count))) {
      nodeNames.insert(extra->skeletonName.str());
    }
  }
  for (const std::string& node : scene.nodes) c.bones += nodeNames.count(node) > 0;
  return c;
}

// The conversion as the driver runs it, without motions.
class ExportAssimp : public ::testing::Test {
 protected:
  void TearDown() override {
    DestroyFbxManager();
    if (model) model->Clear();
    model.reset();
    world.reset();
  }

  // Converts a model and reads it back; `out.done` tells it got that far.
  void ConvertAndRead(const std::string& modelPath, Converted& out) {
    const std::string output = folder.File("converted.out");
    ApplyDefaultsAndForcedFlags(config);
    SetFileAndOutputNames(config, Utf8ToWideString(NarrowString(modelPath)), Utf8ToWideString(NarrowString(output)));
    world = std::make_shared<PhysicsWorld>();
    world->Create(config);
    model = std::make_shared<PMXModel>();
    {
      VELDRUN::Testing::QuietStdout quiet;
      ASSERT_TRUE(PMXImporter::Load(*model, config, Utf8ToWideString(NarrowString(modelPath)),
                                    config.bulletPhysics.enabled != 0, world));
      ASSERT_EQ(export_test_support::ExportLoadedModel(model, motions, config, CpuCeiling()), RunOutcome::Completed);
    }
    const std::string fbx = folder.File("converted.fbx");
    ASSERT_TRUE(std::filesystem::exists(fbx));
    // assimp reads the file in a child of its own, without the sanitizers.
    const AssimpScene scene = VELDRUN::Testing::ReadWithAssimp(fbx);
    ASSERT_TRUE(scene.read) << modelPath << ": " << scene.error;
    out.expected = ExpectedCounts(*model, config);
    out.read = ReadCounts(scene, *model);
    out.done = true;
  }

  // Every model of the set: the sample, then each listed real model.
  std::vector<std::string> Models() {
    std::vector<std::string> out{VELDRUN_SOURCE_DIR "/samples/mannequin.pmx"};
    std::vector<VELDRUN::Testing::ReferenceEntry> pmx, pmd;
    VELDRUN::Testing::ReferenceEntries(".pmx", pmx);
    VELDRUN::Testing::ReferenceEntries(".pmd", pmd);
    for (const auto& entry : pmx) out.push_back(entry.path.string());
    for (const auto& entry : pmd) out.push_back(entry.path.string());
    return out;
  }

  // Both tests look at the same conversions: a run converts each model once.
  static std::map<std::string, Converted>& Conversions() {
    static std::map<std::string, Converted> conversions;
    return conversions;
  }

  void ConvertEach(bool deformersAndMaterials) {
    for (const std::string& path : Models()) {
      SCOPED_TRACE(path);
      Converted& c = Conversions()[path];
      if (c.tried && !c.done) {
        ADD_FAILURE() << "the conversion failed in an earlier test";
        continue;
      }
      if (!c.tried) {
        c.tried = true;
        // Each model is a conversion of its own, as each run of the program is.
        TearDown();
        config = XMLConfig();
        ConvertAndRead(path, c);
        if (!c.done) continue;
      }
      EXPECT_GT(c.expected.triangles, 0u);
      EXPECT_EQ(c.read.vertices, c.expected.vertices);
      EXPECT_EQ(c.read.triangles, c.expected.triangles);
      EXPECT_EQ(c.read.bones, c.expected.bones);
      if (!deformersAndMaterials) continue;
      EXPECT_EQ(c.read.clusters, c.expected.clusters);
      EXPECT_EQ(c.read.weighted, c.expected.weighted);
      EXPECT_EQ(c.read.blendShapes, c.expected.blendShapes);
      EXPECT_EQ(c.read.materials, c.expected.materials);
    }
  }

  TestFolder folder;
  XMLConfig config;
  SharedHandle<PhysicsWorld> world;
  SharedHandle<PMXModel> model;
  AlignedArray<SharedHandle<VMDMotion>> motions;
};

TEST_F(ExportAssimp, SampleAndRealModelsOpenWithTheirMeshesAndSkeleton) {
  ConvertEach(false);
}

// Skins, clusters, blend shapes and materials as assimp reads them back.
TEST_F(ExportAssimp, SampleAndRealModelsCarryTheirClustersBlendShapesAndMaterials) { ConvertEach(true); }

}  // namespace export_assimp_test
