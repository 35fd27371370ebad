/*
 * Registers the base deformer, clears its multi-layer flag on construction and reports no type
 * flags.
 */
#include "fbx/scene/FbxDeformer.h"

#include "fbx/base/FbxStringList.h"

FBX_OBJECT_IMPLEMENT(FbxDeformer)

void FbxDeformer::Construct(const FbxObject* from)
{
    FbxObject::Construct(from);
    // Cleared even when built from a model.
    mMultiLayer = false;
}

FbxStringList FbxDeformer::GetTypeFlags() const { return FbxStringList(); }
