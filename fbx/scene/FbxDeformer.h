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

    FbxStringList GetTypeFlags() const override;
    virtual EDeformerType GetDeformerType() const { return eUnknown; }

    // Read from files only; nothing on the export road uses it.
    void SetMultiLayer(bool multiLayer) { mMultiLayer = multiLayer; }
    bool GetMultiLayer() const { return mMultiLayer; }

protected:
    FbxDeformer(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
    void Construct(const FbxObject* from) override;

private:
    bool mMultiLayer = false;
};
