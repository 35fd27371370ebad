#pragma once

// A layer of a stack: its members are the curve nodes that animate
// properties, blended with the layer's weight and modes.

#include "fbx/scene/FbxDocument.h"

class FbxAnimCurveNode;

class FbxAnimLayer : public FbxCollection
{
    FBX_OBJECT_DECLARE(FbxAnimLayer, FbxCollection);

public:
    FbxProperty Weight;
    FbxProperty Mute;
    FbxProperty Solo;
    FbxProperty Lock;
    FbxProperty Color;
    FbxProperty BlendMode;
    FbxProperty RotationAccumulationMode;
    FbxProperty ScaleAccumulationMode;
    FbxProperty BlendModeBypass;

    // The property's new node, connected to this layer and to the property;
    // null for a property that is not animatable or a layer outside a scene.
    FbxAnimCurveNode* CreateCurveNode(FbxProperty& property);
    bool GetBlendModeBypass(int typeCode) const;
    // Type code 24 stands for every type.
    void SetBlendModeBypass(int typeCode, bool on);
    void Reset();

protected:
    FbxAnimLayer(FbxManager* manager, const char* name) : FbxCollection(manager, name) {}
    void ConstructProperties(bool forceSet) override;
};
