// "Model" objects for nodes and "NodeAttribute"/"Geometry" objects for
// their attributes.
#include "fbx/io/Fbx7Writer.h"

#include "fbx/base/FbxStringList.h"
#include "fbx/io/FbxIOSettings.h"
#include "fbx/scene/FbxGeometryBase.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxNodeAttribute.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxShape.h"
#include "fbx/scene/FbxSkeleton.h"

// Always returns true, including for a null scene and when the loop stops early.
bool Fbx7Writer::WriteModels(FbxScene* scene, bool allNodes)
{
    if (!scene) return true;
    if (allNodes) {
        // With allNodes set, every node of the class goes through WriteModel.
        WriteClassObjects(FbxNode::ClassId, scene, [](Fbx7Writer& writer, FbxObject* object) {
            return writer.WriteModel(static_cast<FbxNode*>(object));
        });
        return true;
    }
    Fbx7ClassObjectList list;
    // Otherwise the scene's root node is left out of the collected list.
    CollectNodesExcept(scene, list, scene->GetRootNode());
    // PollCancel is checked before each node, so a cancel leaves the remaining nodes unwritten.
    for (int i = 0; i < list.GetCount() && !PollCancel(); ++i) {
        FbxObject* object = list[i].mObject;
        // Unsavable nodes are not counted in Definitions, so they are not
        // written either.
        if (object && object->GetObjectFlags(FbxObject::eFlagSavable)) WriteModel(static_cast<FbxNode*>(object));
    }
    return true;
}

bool Fbx7Writer::WriteModel(FbxNode* node)
{
    // A failed header writes nothing further but still reports success, unlike WriteNodeAttribute,
    // which returns false in that case.
    if (!WriteObjectHeader(node, "Model", node->GetTypeName())) return true;
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    // The block must be opened before the body and closed before the field ends, so the body's
    // fields nest inside the Model entry.
    fieldIO->FieldWriteBlockBegin();
    WriteModelBody(node);
    fieldIO->FieldWriteBlockEnd();
    fieldIO->FieldWriteEnd();
    return true;
}

bool Fbx7Writer::WriteModelBody(FbxNode* node)
{
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    fieldIO->FieldWriteNamedI("Version", 232);
    WriteNodeProperties(node);
    // Shading modes 1 to 5 map to these letters in order. For example, mode 3 reads kShading[2],
    // which gives 'Y'. Any other mode, such as 0, writes no Shading field.
    static const char kShading[] = {'W', 'F', 'Y', 'T', 'U'};
    int shading = node->GetShadingMode();
    if (shading >= 1 && shading <= 5) fieldIO->FieldWriteNamedC("Shading", kShading[shading - 1]);
    // Any culling type other than the two checked below is written as "CullingOff".
    const char* culling = "CullingOff";
    if (node->GetCullingType() == FbxNode::eCullingOnCCW) culling = "CullingOnCCW";
    if (node->GetCullingType() == FbxNode::eCullingOnCW) culling = "CullingOnCW";
    fieldIO->FieldWriteNamedS("Culling", culling);
    return true;
}

void Fbx7Writer::WriteNodeProperties(FbxNode* node)
{
    // Pivots are pushed into the node's properties first, so the properties written next match
    // them.
    node->UpdatePropertiesFromPivots();
    ProgressStep(node);
    WriteProperties(node);
}

bool Fbx7Writer::WriteNodeAttribute(FbxNodeAttribute* attribute)
{
    // Attributes of unknown type are written with their properties only, named after their runtime
    // class, and the result of that write is returned.
    if (attribute->GetAttributeType() == FbxNodeAttribute::eUnknown) {
        FbxClassId classId = attribute->GetRuntimeClassId();
        return WritePropertiesOnlyObject(attribute, classId.GetObjectTypeName(false), classId.GetName());
    }
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    // Anything derived from FbxGeometryBase is written as a "Geometry" object. All other
    // attributes are written as "NodeAttribute" objects.
    const char* typeName = attribute->Is(FbxGeometryBase::ClassId) ? "Geometry" : "NodeAttribute";
    if (!WriteObjectHeader(attribute, typeName, attribute->GetTypeName())) return false;
    fieldIO->FieldWriteBlockBegin();
    ProgressStep(attribute);
    WriteProperties(attribute);
    WriteNodeAttributeBody(attribute);
    fieldIO->FieldWriteBlockEnd();
    fieldIO->FieldWriteEnd();
    return true;
}

bool Fbx7Writer::WriteNodeAttributeBody(FbxNodeAttribute* attribute)
{
    // A null attribute still writes a "Null" type-flags field.
    if (!attribute) {
        WriteNull(nullptr);
        return true;
    }
    // Unsavable attributes get an empty body.
    if (!attribute->GetObjectFlags(FbxObject::eFlagSavable)) return true;
    // Content is loaded on demand. It is unloaded again at the end for every type except shapes,
    // even if it was already loaded before the call.
    if (!attribute->IsContentLoaded()) attribute->LoadContent();
    int type = attribute->GetAttributeType();
    // The option defaults to true when it is not set.
    const bool models = GetBool("Export|AdvOptGrp|Fbx|Model", true);
    switch (type) {
    case FbxNodeAttribute::eNull: WriteNull(attribute); break;
    case FbxNodeAttribute::eMarker:
        // Markers write the type flags of their first node. A marker with no node writes nothing.
        if (FbxNode* node = attribute->GetNode(0)) WriteTypeFlags(node);
        break;
    case FbxNodeAttribute::eSkeleton: WriteSkeleton(static_cast<FbxSkeleton*>(attribute)); break;
    default:
        // With models enabled, only meshes and shapes write a body here; other types, such as
        // cameras and lights, write none.
        if (models) {
            if (type == FbxNodeAttribute::eMesh) WriteMesh(static_cast<FbxMesh*>(attribute));
            if (type == FbxNodeAttribute::eShape) WriteShape(static_cast<FbxShape*>(attribute));
            break;
        }
        // Without models, geometry is not written; its place says "Null".
        switch (type) {
        case FbxNodeAttribute::eUnknown:
        case FbxNodeAttribute::eCamera:
        case FbxNodeAttribute::eLight:
        case FbxNodeAttribute::eLODGroup:
        case FbxNodeAttribute::eCachedEffect: break;
        // This applies, for example, to a mesh, which is written as "Null" when models are
        // disabled.
        default: WriteNull(nullptr); break;
        }
    }
    if (type != FbxNodeAttribute::eShape) attribute->UnloadContent();
    return true;
}

void Fbx7Writer::WriteNull(FbxNodeAttribute* attribute)
{
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    fieldIO->FieldWriteBegin("TypeFlags");
    // With an attribute present, its own type flags are written. Without one, the field holds the
    // single string "Null".
    if (attribute) {
        FbxStringList flags = attribute->GetTypeFlags();
        for (int i = 0; i < flags.GetCount(); ++i) fieldIO->FieldWriteS(flags.GetStringAt(i));
    } else {
        fieldIO->FieldWriteS("Null");
    }
    fieldIO->FieldWriteEnd();
}

void Fbx7Writer::WriteSkeleton(FbxSkeleton* skeleton)
{
    int type = skeleton->GetSkeletonType();
    // Skeleton types outside the eRoot to eEffector range write nothing.
    if (type < FbxSkeleton::eRoot || type > FbxSkeleton::eEffector) return;
    // The flags come from the skeleton's first node, not from the skeleton itself.
    if (FbxNode* node = skeleton->GetNode(0)) WriteTypeFlags(node);
}

void Fbx7Writer::WriteTypeFlags(FbxNode* node)
{
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    FbxStringList flags = node->GetTypeFlags();
    fieldIO->FieldWriteBegin("TypeFlags");
    for (int i = 0; i < flags.GetCount(); ++i) fieldIO->FieldWriteS(flags.GetStringAt(i));
    fieldIO->FieldWriteEnd();
}

void Fbx7Writer::WriteNodeTypeFlags(FbxNode* node)
{
    // Forwards to WriteTypeFlags unchanged.
    WriteTypeFlags(node);
}
