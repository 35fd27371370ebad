#pragma once

#include "fbx/object/FbxObject.h"
#include "fbx/object/FbxProperty.h"

class FbxNode;

// Base of everything a node can carry: skeletons, geometry, cameras, lights.
// An attribute is a source of each node that uses it.
class FbxNodeAttribute : public FbxObject
{
    FBX_OBJECT_DECLARE(FbxNodeAttribute, FbxObject);

public:
    // Attribute type codes as GetAttributeType answers them.
    enum EType : int
    {
        eUnknown = 0,
        eNull = 1,
        eMarker = 2,
        eSkeleton = 3,
        eMesh = 4,
        eNurbs = 5,
        ePatch = 6,
        eCamera = 7,
        eCameraStereo = 8,
        eCameraSwitcher = 9,
        eLight = 10,
        eOpticalReference = 11,
        eOpticalMarker = 12,
        eNurbsCurve = 13,
        eTrimNurbsSurface = 14,
        eBoundary = 15,
        eNurbsSurface = 16,
        eShape = 17,
        eLODGroup = 18,
        eSubDiv = 19,
        eCachedEffect = 20,
        eLine = 21,
    };

    FbxPropertyT<FbxDouble3> Color;

    virtual EType GetAttributeType() const { return eUnknown; }

    // The nodes using this attribute, in connection order.
    int GetNodeCount() const;
    FbxNode* GetNode(int index = 0) const;

protected:
    FbxNodeAttribute(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
    void ConstructProperties(bool forceSet) override;
};
