/*
 * Gives every attribute a Color property defaulting to 0.8 grey, and finds the nodes that use an
 * attribute by counting or indexing its root property's destinations filtered to node objects;
 * GetNode answers null outside that count.
 */
#include "fbx/scene/FbxNodeAttribute.h"

#include "fbx/scene/FbxNode.h"

FBX_OBJECT_IMPLEMENT(FbxNodeAttribute)

void FbxNodeAttribute::ConstructProperties(bool forceSet)
{
    FbxObject::ConstructProperties(forceSet);
    FbxProperty::InitDouble3(Color, this, "Color", FbxColorDT, FbxDouble3{{0.8, 0.8, 0.8}}, forceSet);
}

int FbxNodeAttribute::GetNodeCount() const
{
    return RootProperty().GetDstObjectCount(FbxCriteria::ObjectType(FbxNode::ClassId));
}

FbxNode* FbxNodeAttribute::GetNode(int index) const
{
    if (index < 0 || index >= GetNodeCount()) return nullptr;
    return static_cast<FbxNode*>(RootProperty().GetDstObject(FbxCriteria::ObjectType(FbxNode::ClassId), index));
}
