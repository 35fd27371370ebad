#include "core/Console.h"
#include "export/SceneBuilder.h"
#include "fbx/scene/FbxDocumentInfo.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"

namespace VELDRUN {
namespace {

void FillDocumentInfo(SceneBuilder& builder) {
  FbxDocumentInfo* info = FbxDocumentInfo::Create(builder.manager, "SceneInfo");
  if (!info) return;
  info->mTitle = "VELDRUN Mesh for Unity";
  info->mSubject = "VELDRUN Mesh for Unity";
  info->mAuthor = "VELDRUN Development build.";
  info->mRevision = "0.0.0";
  info->mKeywords = "VELDRUN";
  info->mComment = "No comments.";
  builder.scene->SetDocumentInfo(info);
}

}  // namespace

RunOutcome SceneBuilder::CreateScene(const SharedHandle<PMXModel>& model, FbxManager* manager, FbxScene* scene,
                                     RunContext& run) {
  if (!model || !scene) {
    ConsolePrint("[Error] FBX: the scene could not be made.");
    return RunOutcome::SceneNotMade;
  }
  SceneBuilder builder(model, manager, scene, run);
  const GlobalSettingsBlock& gs = run.config.globalSettings;

  FillDocumentInfo(builder);

  const uint32_t partCount = model->splitParts.count;
  if (partCount < 2) {
    CreateMesh(builder);
  } else {
    builder.parts.Resize(partCount);
    FbxNode* charNode = FbxNode::Create(scene, "U_Char");
    if (charNode && scene->GetRootNode()) scene->GetRootNode()->AddChild(charNode);
    for (uint32_t i = 0; i < partCount; ++i) CreateSplitMesh(builder, charNode, static_cast<int32_t>(i));
  }

  if (gs.createSkeletonFlag) {
    FbxNode* skeletonRoot = CreateSkeleton(builder);
    if (!run.motions.empty()) {
      const RunOutcome baked = CreateAnimations(builder, skeletonRoot);
      if (baked != RunOutcome::Completed) return baked;
    }
    if (skeletonRoot && scene->GetRootNode()) scene->GetRootNode()->AddChild(skeletonRoot);
  }

  if (gs.blendShapesFlag) {
    if (builder.parts.empty()) {
      CreateBlendShapes(builder, -1);
    } else {
      for (uint32_t i = 0; i < builder.parts.count; ++i) CreateBlendShapes(builder, static_cast<int32_t>(i));
    }
  }
  if (builder.parts.empty()) {
    CreateMaterials(builder, -1);
  } else {
    for (uint32_t i = 0; i < builder.parts.count; ++i) CreateMaterials(builder, static_cast<int32_t>(i));
  }
  return RunOutcome::Completed;
}

}  // namespace VELDRUN
