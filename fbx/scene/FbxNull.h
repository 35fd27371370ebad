#pragma once

// The attribute of a node that only marks a place in the hierarchy.

#include "fbx/scene/FbxNodeAttribute.h"

class FbxNull : public FbxNodeAttribute
{
    FBX_OBJECT_DECLARE(FbxNull, FbxNodeAttribute);

public:
    FbxNodeAttribute::EType GetAttributeType() const override { return FbxNodeAttribute::eNull; }
    const char* GetTypeName() const override { return "Null"; }
    FbxStringList GetTypeFlags() const override;

protected:
    FbxNull(FbxManager* manager, const char* name) : FbxNodeAttribute(manager, name) {}
};
