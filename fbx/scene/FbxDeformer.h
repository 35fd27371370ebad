#pragma once

#include "fbx/object/FbxObject.h"

// Base of what deforms a geometry (skins, blend shapes). A deformer belongs
// to a geometry by being a source of it.
class FbxDeformer : public FbxObject
{
    FBX_OBJECT_DECLARE(FbxDeformer, FbxObject);

public:
    enum EDeformerType : int
    {
        eUnknown = 0,
        eSkin = 1,
        eBlendShape = 2,
        eVertexCache = 3,
    };

    virtual EDeformerType GetDeformerType() const { return eUnknown; }

protected:
    FbxDeformer(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
};
