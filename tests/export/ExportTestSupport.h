#pragma once
// In-memory models, a manager with the scene modules and a builder over
// them, shared by the scene-construction tests; and the driver's export
// steps for the tests of whole exports.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "core/ConfigChain.h"
#include "core/XMLConfig.h"
#include "export/ExportFbx.h"
#include "export/RunContext.h"
#include "export/SceneBuilder.h"
#include "fbx/io/FbxIOModule.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSceneModule.h"
#include "mmd/bake/RunBudget.h"
#include "mmd/export/ExportNames.h"
#include "mmd/model/PMXModel.h"
#include "mmd/motion/VMDMotion.h"
#include "tests/fixtures/ConsoleCapture.h"

namespace export_test_support {

using namespace VELDRUN;

// A manager made the way the program makes one, destroyed at the end.
class SceneFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    FbxManager::AddModule(&FbxSceneModule());
    FbxManager::AddModule(&FbxIOModule());
    manager = FbxManager::Create();
    ASSERT_NE(manager, nullptr);
    scene = FbxScene::Create(manager, "");
    ASSERT_NE(scene, nullptr);
    model = std::make_shared<PMXModel>();
    ApplyDefaultsAndForcedFlags(config);
    config.globalSettings.vertexScale = 2.0;
  }
  void TearDown() override {
    builder.reset();
    if (manager) manager->Destroy();
    manager = nullptr;
  }

  // The builder record as CreateScene fills it before the mesh step.
  SceneBuilder& Builder() {
    builder = std::make_unique<SceneBuilder>(model, manager, scene, run);
    return *builder;
  }

  // The builder with the mesh of every model part under a "U_Char" node,
  // their console lines kept out of the test's output.
  SceneBuilder& BuildSplitMeshes() {
    SceneBuilder& b = Builder();
    b.parts.Resize(model->splitParts.count);
    FbxNode* charNode = FbxNode::Create(scene, "U_Char");
    const Testing::ConsoleCapture quiet;
    for (uint32_t i = 0; i < model->splitParts.count; ++i) {
      SceneBuilder::CreateSplitMesh(b, charNode, static_cast<int32_t>(i));
    }
    return b;
  }

  FbxManager* manager = nullptr;
  FbxScene* scene = nullptr;
  SharedHandle<PMXModel> model;
  XMLConfig config;
  CpuCeiling ceiling;
  RunContext run{config, ceiling};  // without motions
  std::unique_ptr<SceneBuilder> builder;
};

inline uint32_t AddVertex(PMXModel& model, float x, float y, float z, float u = 0, float v = 0) {
  model.positions.PushBack(MakeVec4(x, y, z, 1));
  model.normals.PushBack(MakeVec4(0, 1, 0));
  model.tangents.PushBack(MakeVec4(1, 0, 0));
  model.binormals.PushBack(MakeVec4(0, 0, 1));
  Vec2 uv;
  uv.x = u;
  uv.y = v;
  model.uvs.PushBack(uv);
  model.deforms.PushBack(VertexDeform());
  return model.numVertex++;
}

inline void AddTriangle(PMXModel& model, uint32_t a, uint32_t b, uint32_t c) {
  for (uint32_t i : {a, b, c}) model.indices.PushBack(i);
  model.numIndex += 3;
}

inline SharedHandle<PMXMaterial> AddMaterial(PMXModel& model, int32_t indexCount, const char16_t* name = u"") {
  auto m = std::make_shared<PMXMaterial>(&model);
  m->index = static_cast<int32_t>(model.materials.count);
  m->nameJp = WideString(name);
  m->numIndex = indexCount;
  model.materials.PushBack(m);
  return m;
}

inline SharedHandle<PMXBone> AddBone(PMXModel& model, const char16_t* name, const SharedHandle<PMXBone>& parent,
                                     float x, float y, float z) {
  auto b = std::make_shared<PMXBone>(&model);
  b->index = static_cast<int32_t>(model.bones.count);
  b->nameJp = WideString(name);
  b->parentBone = parent;
  b->originalParentBoneID = parent ? parent->index : -1;
  b->origin = MakeVec4(x, y, z, 0);
  b->sortedBoneID = b->index;
  b->skeletonName = NarrowString("bone" + std::to_string(b->index));
  model.bones.PushBack(b);
  model.sortedBones.PushBack(b);
  return b;
}

inline PMXMeshPart MakePart(uint32_t materials, uint32_t triangles, uint32_t morphs, uint32_t vertices) {
  PMXMeshPart part;
  part.materials.ResizeFill(materials, 0);
  part.triangles.ResizeFill(triangles, 0);
  part.morphs.ResizeFill(morphs, 0);
  part.vertices.ResizeFill(vertices, 0);
  return part;
}

// The driver's steps from a loaded model to its FBX file: the vertex scale
// for the model's height, its physics, its bones' export names, the one
// manager and the run within `ceiling` (changed by `adjust` when given),
// then the export, and the file put at its name as the run's commit puts
// it.
// The manager stays for the caller to destroy. WriteFailed, with a test
// failure, when the manager cannot be made.
inline RunOutcome ExportLoadedModel(const SharedHandle<PMXModel>& model,
                                    const AlignedArray<SharedHandle<VMDMotion>>& motions, XMLConfig& config,
                                    const CpuCeiling& ceiling, const std::function<void(RunContext&)>& adjust = {}) {
  ApplyVertexScaleForHeight(config, model->boundingBoxSize.y);
  EXPECT_TRUE(model->SetupPhysics(ceiling));
  PrepareExportNames(*model, config, CpuCeiling());
  if (!CreateFbxManager()) {
    ADD_FAILURE() << "the FBX manager could not be made";
    return RunOutcome::WriteFailed;
  }
  RunContext run = MakeRunContext(config, EstimateRun(*model, motions, config, ceiling), UINT64_MAX, ceiling);
  if (adjust) adjust(run);
  const RunOutcome outcome = ExportFBX(model, run);
  if (!run.outputs.files.CommitAll().empty()) {
    ADD_FAILURE() << "the FBX file could not be put at its name";
    return RunOutcome::WriteFailed;
  }
  return outcome;
}

}  // namespace export_test_support
