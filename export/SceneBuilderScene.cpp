/*
 * Builds the FBX scene for a PMX model in a fixed order. Document info comes first, then the
 * meshes: one mesh, or a U_Char node holding one mesh per split part. If skeleton creation is
 * enabled, the skeleton comes next, with animations baked when there are motions. Blend shapes
 * follow if enabled, and materials for each mesh come last. Every stage returns its outcome at
 * once when it fails or stops.
 */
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

RunOutcome NotMade(const char* what) { return SceneObjectNotMade(NarrowString(what)); }

}  // namespace

// Logs the failed object and returns SceneNotMade, which callers pass straight up as the run's
// outcome.
RunOutcome SceneObjectNotMade(const NarrowString& what) {
  ConsolePrint("[Error] FBX: %s could not be made.", what.c_str());
  return RunOutcome::SceneNotMade;
}

RunOutcome SceneBuilder::CreateScene(const SharedHandle<PMXModel>& model, FbxManager* manager, FbxScene* scene,
                                     RunContext& run) {
  if (!model || !scene) return NotMade("the scene");
  SceneBuilder builder(model, manager, scene, run);
  const GlobalSettingsBlock& gs = run.config.globalSettings;

  FillDocumentInfo(builder);

  const uint32_t partCount = model->splitParts.count;
  // Zero or one part takes the single-mesh path; three parts make U_CharMesh_0 to U_CharMesh_2
  // under U_Char.
  if (partCount < 2) {
    if (!CreateMesh(builder)) return NotMade("the mesh U_CharMesh");
  } else {
    // A non-empty parts list is what later selects per-part indices over the single-mesh index.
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
    // Checked before the null-root test, so a ceiling stop is reported as a stop rather than as a
    // missing skeleton.
    if (builder.skeletonStopped)
      return StopAtCeiling(run.ceiling, CeilingStopPlace("FBX", run.outputs.fbx, "as its bone nodes are made"));
    if (!skeletonRoot || builder.skeletonIncomplete) return NotMade("the skeleton");
    if (!run.motions.empty()) {
      const RunOutcome baked = CreateAnimations(builder, skeletonRoot);
      if (baked != RunOutcome::Completed) return baked;
    }
    if (skeletonRoot && scene->GetRootNode()) scene->GetRootNode()->AddChild(skeletonRoot);
  }

  // Index -1 is the single mesh, else every part in turn.
  const int32_t first = builder.parts.empty() ? -1 : 0;
  // A single mesh gives first -1 and end 0, so there is one pass with -1; three parts give passes
  // 0 to 2.
  const int32_t end = builder.parts.empty() ? 0 : static_cast<int32_t>(builder.parts.count);
  if (gs.blendShapesFlag) {
    for (int32_t i = first; i < end; ++i) {
      const RunOutcome made = CreateBlendShapes(builder, i);
      if (made != RunOutcome::Completed) return made;
    }
  }
  for (int32_t i = first; i < end; ++i) {
    const RunOutcome made = CreateMaterials(builder, i);
    if (made != RunOutcome::Completed) return made;
  }
  return RunOutcome::Completed;
}

}  // namespace VELDRUN
