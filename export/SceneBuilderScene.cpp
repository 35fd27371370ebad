#include "core/Console.h"
#include "core/TextConvert.h"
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

// An object the scene needs could not be made: one line, and the scene is
// not to be saved, since a file without it would pass for a whole one.
RunOutcome NotMade(const char* what) {
  ConsolePrint("[Error] FBX: %s could not be made.", what);
  return RunOutcome::SceneNotMade;
}

}  // namespace

RunOutcome SceneBuilder::CreateScene(const SharedHandle<PMXModel>& model, FbxManager* manager, FbxScene* scene,
                                     RunContext& run) {
  if (!model || !scene) return NotMade("the scene");
  SceneBuilder builder(model, manager, scene, run);
  const GlobalSettingsBlock& gs = run.config.globalSettings;

  FillDocumentInfo(builder);

  const uint32_t partCount = model->splitParts.count;
  if (partCount < 2) {
    if (!CreateMesh(builder)) return NotMade("the mesh U_CharMesh");
  } else {
    builder.parts.Resize(partCount);
    FbxNode* charNode = FbxNode::Create(scene, "U_Char");
    if (!charNode) return NotMade("the node U_Char");
    if (scene->GetRootNode()) scene->GetRootNode()->AddChild(charNode);
    for (uint32_t i = 0; i < partCount; ++i) {
      if (!CreateSplitMesh(builder, charNode, static_cast<int32_t>(i))) {
        const NarrowString what = NarrowString("the mesh U_CharMesh_") + UIntToString(i);
        return NotMade(what.c_str());
      }
    }
  }

  if (gs.createSkeletonFlag) {
    FbxNode* skeletonRoot = CreateSkeleton(builder);
    if (!skeletonRoot || builder.skeletonIncomplete) return NotMade("the skeleton");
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
