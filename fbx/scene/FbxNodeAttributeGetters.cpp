// The node's typed getters for the attribute kinds beyond skeletons, meshes
// and cameras, and the references to a node that die with it.
#include "fbx/scene/FbxNode.h"

#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxAttributeKinds.h"
#include "fbx/scene/FbxCharacter.h"
#include "fbx/scene/FbxGeometryKinds.h"
#include "fbx/scene/FbxLight.h"
#include "fbx/scene/FbxNull.h"
#include "fbx/scene/FbxPose.h"
#include "fbx/scene/FbxScene.h"

namespace {

// The cast to T rests on passing T's own class id with the type code, so GetTypedNodeAttribute
// answers only with what it matched for those two.
template <class T>
T* TypedAttributeOf(const FbxNode* node, FbxNodeAttribute::EType type, bool searchAll)
{
    return static_cast<T*>(node->GetTypedNodeAttribute(type, T::ClassId, searchAll));
}

}  // namespace

// Getters passing false look only at the default attribute; those passing true (NURBS, patch,
// curves, surfaces, subdivision, line) also fall back to the first attribute of that type.
FbxNull* FbxNode::GetNull() const { return TypedAttributeOf<FbxNull>(this, FbxNodeAttribute::eNull, false); }

FbxMarker* FbxNode::GetMarker() const { return TypedAttributeOf<FbxMarker>(this, FbxNodeAttribute::eMarker, false); }

FbxNurbs* FbxNode::GetNurbs() const { return TypedAttributeOf<FbxNurbs>(this, FbxNodeAttribute::eNurbs, true); }

FbxPatch* FbxNode::GetPatch() const { return TypedAttributeOf<FbxPatch>(this, FbxNodeAttribute::ePatch, true); }

FbxCameraStereo* FbxNode::GetCameraStereo() const
{
    return TypedAttributeOf<FbxCameraStereo>(this, FbxNodeAttribute::eCameraStereo, false);
}

FbxLight* FbxNode::GetLight() const { return TypedAttributeOf<FbxLight>(this, FbxNodeAttribute::eLight, false); }

FbxOpticalReference* FbxNode::GetOpticalReference() const
{
    return TypedAttributeOf<FbxOpticalReference>(this, FbxNodeAttribute::eOpticalReference, false);
}

FbxNurbsCurve* FbxNode::GetNurbsCurve() const
{
    return TypedAttributeOf<FbxNurbsCurve>(this, FbxNodeAttribute::eNurbsCurve, true);
}

FbxTrimNurbsSurface* FbxNode::GetTrimNurbsSurface() const
{
    return TypedAttributeOf<FbxTrimNurbsSurface>(this, FbxNodeAttribute::eTrimNurbsSurface, true);
}

FbxNurbsSurface* FbxNode::GetNurbsSurface() const
{
    return TypedAttributeOf<FbxNurbsSurface>(this, FbxNodeAttribute::eNurbsSurface, true);
}

FbxLODGroup* FbxNode::GetLodGroup() const
{
    return TypedAttributeOf<FbxLODGroup>(this, FbxNodeAttribute::eLODGroup, false);
}

FbxSubDiv* FbxNode::GetSubdiv() const { return TypedAttributeOf<FbxSubDiv>(this, FbxNodeAttribute::eSubDiv, true); }

FbxCachedEffect* FbxNode::GetCachedEffect() const
{
    return TypedAttributeOf<FbxCachedEffect>(this, FbxNodeAttribute::eCachedEffect, false);
}

FbxLine* FbxNode::GetLine() const { return TypedAttributeOf<FbxLine>(this, FbxNodeAttribute::eLine, true); }

FbxObject* FbxNode::GetAnimationEvaluator() const
{
    // A node in a scene always uses that scene's evaluator; the manager's default is used only for
    // a node outside any scene, and null comes back with no manager either.
    if (FbxScene* scene = GetScene()) return scene->GetEvaluator();
    FbxManager* manager = GetFbxManager();
    if (!manager) return nullptr;
    // Its result is dropped; the call is made first so the default evaluator object read next
    // follows it.
    manager->GetDefaultAnimEvaluator();
    return manager->GetDefaultEvaluatorObject();
}

void FbxNode::ReleaseCharacterLinks()
{
    // Each link names a slot by kind, index and sub-index; a link whose object is not a character
    // is skipped here but still dropped by the Clear below.
    for (const FbxCharacterLinkRecord& link : mCharacterLinks)
        if (FbxCharacter* character = FbxCast<FbxCharacter>(link.mCharacter))
            character->ClearNodeReference(link.mKind, link.mIndex, link.mSubIndex);
    mCharacterLinks.Clear();
}

// Every live pose of this manager, in a scene or not: a pose outside a scene
// would otherwise keep a pointer to the freed node.
void FbxNode::LeavePoses()
{
    for (FbxPose* pose : FbxPose::GetLivePoses()) {
        // Poses of another manager cannot hold this node, so they are skipped.
        if (pose->GetFbxManager() != GetFbxManager()) continue;
        // Find runs again after each Remove because a pose can list the node more than once and
        // removal shifts later entries; the loop ends when Find answers a negative index.
        for (int at = pose->Find(this); at >= 0; at = pose->Find(this)) pose->Remove(at);
    }
}
