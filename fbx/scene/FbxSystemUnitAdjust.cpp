// The unit's whole-scene rescaling steps, kept with the scene classes they
// touch.

#include "fbx/base/FbxSystemUnit.h"

#include "fbx/scene/FbxCamera.h"
#include "fbx/scene/FbxCluster.h"
#include "fbx/scene/FbxDeformer.h"
#include "fbx/scene/FbxGeometry.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxPose.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSkin.h"

namespace {

// Multiplies both bounds, all four components, by the factor. SetMin and SetMax keep only X, Y and
// Z, so the W of 0 that GetMin and GetMax return never reaches the record. The enable bits are
// left as they were.
void ScaleLimitBounds(FbxTransformLimits& limits, double factor)
{
    limits.SetMin(limits.GetMin() * factor);
    limits.SetMax(limits.GetMax() * factor);
}

}  // namespace

// Only the scaling and translation bounds are multiplied; rotation limits are left alone. With
// factor 2.54, a translation max of (10, 0, 0) becomes (25.4, 0, 0). A null node does nothing.
void FbxSystemUnit::AdjustLimits(FbxNode* node, double factor)
{
    if (!node) return;
    ScaleLimitBounds(node->GetScalingLimits(), factor);
    ScaleLimitBounds(node->GetTranslationLimits(), factor);
}

void FbxSystemUnit::AdjustClusters(FbxNode* node, double factor)
{
    FbxGeometry* geometry = node ? node->GetGeometry() : nullptr;
    if (!geometry) return;
    const FbxAffineMatrix scale(FbxVector4(0.0, 0.0, 0.0), FbxVector4(0.0, 0.0, 0.0),
                                FbxVector4(factor, factor, factor));
    const int skins = geometry->GetDeformerCount(FbxDeformer::eSkin);
    for (int s = 0; s < skins; ++s) {
        auto* skin = FbxCast<FbxSkin>(geometry->GetDeformer(s, FbxDeformer::eSkin));
        if (!skin) continue;
        for (int c = 0; c < skin->GetClusterCount(); ++c) {
            FbxCluster* cluster = skin->GetCluster(c);
            if (!cluster) continue;
            // One scratch matrix is the out-parameter of all three getters. Each product is stored
            // before the next getter overwrites it.
            FbxAffineMatrix matrix;
            cluster->SetTransformMatrix(scale * cluster->GetTransformMatrix(matrix));
            cluster->SetTransformLinkMatrix(scale * cluster->GetTransformLinkMatrix(matrix));
            cluster->SetTransformAssociateModelMatrix(scale * cluster->GetTransformAssociateModelMatrix(matrix));
        }
    }
}

// Nodes without a camera are skipped. With factor 0.01, a near plane of 10 and a far plane of 4000
// become 0.1 and 40.
void FbxSystemUnit::AdjustCameraClipPlanes(FbxNode* node, double factor)
{
    FbxCamera* camera = node ? node->GetCamera() : nullptr;
    if (!camera) return;
    camera->NearPlane.Set(camera->NearPlane.Get() * factor);
    camera->FarPlane.Set(camera->FarPlane.Get() * factor);
}

void FbxSystemUnit::AdjustPoses(FbxScene* scene, double factor)
{
    if (!scene) return;
    const FbxMatrix scale(FbxVector4(0.0, 0.0, 0.0), FbxVector4(0.0, 0.0, 0.0), FbxVector4(factor, factor, factor));
    for (int p = 0, poses = scene->GetSrcObjectCount<FbxPose>(); p < poses; ++p) {
        FbxPose* pose = scene->GetSrcObject<FbxPose>(p);
        if (!pose) continue;
        // From the last entry down: a re-added entry goes to the end, past
        // the ones still to visit.
        for (int i = pose->GetCount() - 1; i >= 0; --i) {
            FbxNode* node = pose->GetNode(i);
            // A local entry is rescaled only when its node hangs directly from the scene's root.
            // Global entries are rescaled for every node, a null node included.
            if (pose->IsLocalMatrix(i) && (!node || node->GetParent() != scene->GetRootNode())) continue;
            const FbxMatrix scaled = scale * pose->GetMatrix(i);
            pose->Remove(i);
            pose->Add(node, scaled, false);
        }
    }
}
