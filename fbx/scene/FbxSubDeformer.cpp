/*
 * Sets up the sub-deformer base with multi-layer off and reports no type flags.
 */
#include "fbx/scene/FbxSubDeformer.h"

#include "fbx/base/FbxStringList.h"

FBX_OBJECT_IMPLEMENT(FbxSubDeformer)

void FbxSubDeformer::Construct(const FbxObject* from)
{
    FbxObject::Construct(from);
    mMultiLayer = false;
}

FbxStringList FbxSubDeformer::GetTypeFlags() const { return FbxStringList(); }
