/*
 * Describes the scene and animation object classes to the manager through one table of
 * registration rows, then bundles that table with process-wide and per-manager hooks into a single
 * module record returned by the one exported function. Each row gives a place in the registration
 * order, a class name, the parent class id, the class's own id, an allocator and further names.
 * The process hooks set up and release the curve engine's global state. The per-manager hook
 * builds a root library holding a system and a user library and hands all three to the manager.
 * Array position does not follow the place field: the animation rows, at places 25 to 32, come
 * last.
 */
#include "fbx/scene/FbxSceneModule.h"

#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/anim/FbxAnimEvaluator.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/anim/KFCurve.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxBlendShape.h"
#include "fbx/scene/FbxAttributeKinds.h"
#include "fbx/scene/FbxBlendShapeChannel.h"
#include "fbx/scene/FbxCamera.h"
#include "fbx/scene/FbxCharacter.h"
#include "fbx/scene/FbxCluster.h"
#include "fbx/scene/FbxDocument.h"
#include "fbx/scene/FbxDocumentInfo.h"
#include "fbx/scene/FbxGeometryKinds.h"
#include "fbx/scene/FbxGlobalSettings.h"
#include "fbx/scene/FbxImplementation.h"
#include "fbx/scene/FbxLibrary.h"
#include "fbx/scene/FbxLight.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxNodeAttribute.h"
#include "fbx/scene/FbxNull.h"
#include "fbx/scene/FbxPose.h"
#include "fbx/scene/FbxProcessorXRefCopy.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSceneObjects.h"
#include "fbx/scene/FbxShape.h"
#include "fbx/scene/FbxSkeleton.h"
#include "fbx/scene/FbxSkin.h"
#include "fbx/scene/FbxSurfaceMaterial.h"
#include "fbx/scene/FbxTexture.h"
#include "fbx/scene/FbxThumbnail.h"
#include "fbx/scene/FbxVideo.h"

namespace {

// Places in the process-wide registration order.
const FbxClassRegistration kSceneClasses[] = {
    {2, "FbxThumbnail", &FbxObject::ClassId, &FbxThumbnail::ClassId, &FbxThumbnail::Allocate, "Thumbnail", nullptr,
     "Thumbnail::", nullptr},
    {3, "FbxDocumentInfo", &FbxObject::ClassId, &FbxDocumentInfo::ClassId, &FbxDocumentInfo::Allocate, "SceneInfo",
     nullptr, nullptr, nullptr},
    {4, "FbxGeometryWeightedMap", &FbxObject::ClassId, &FbxGeometryWeightedMap::ClassId,
     &FbxGeometryWeightedMap::Allocate, "GeometryWeightedMap", nullptr, "GeometryWeightedMap::", nullptr},
    {5, "FbxPose", &FbxObject::ClassId, &FbxPose::ClassId, &FbxPose::Allocate, "Pose", nullptr, "Pose::", nullptr},
    {6, "FbxControlSetPlug", &FbxObject::ClassId, &FbxControlSetPlug::ClassId, &FbxControlSetPlug::Allocate,
     "ControlSetPlug", nullptr, "ControlSetPlug::", nullptr},
    {7, "FbxCharacterPose", &FbxObject::ClassId, &FbxCharacterPose::ClassId, &FbxCharacterPose::Allocate, "Pose",
     "CharacterPose", "Pose::", nullptr},
    {9, "FbxCache", &FbxObject::ClassId, &FbxCache::ClassId, &FbxCache::Allocate, "Cache", nullptr, "Cache::", nullptr},
    {10, "FbxGlobalSettings", &FbxObject::ClassId, &FbxGlobalSettings::ClassId, &FbxGlobalSettings::Allocate,
     "GlobalSettings", nullptr, nullptr, nullptr},
    {12, "FbxEnvironment", &FbxObject::ClassId, &FbxEnvironment::ClassId, &FbxEnvironment::Allocate, nullptr, nullptr,
     nullptr, nullptr},
    {13, "FbxObjectMetaData", &FbxObject::ClassId, &FbxObjectMetaData::ClassId, &FbxObjectMetaData::Allocate,
     "ObjectMetaData", nullptr, "ObjectMetaData::", nullptr},
    {14, "FbxCollection", &FbxObject::ClassId, &FbxCollection::ClassId, &FbxCollection::Allocate, "Collection", nullptr,
     "Collection::", nullptr},
    {15, "FbxCollectionExclusive", &FbxCollection::ClassId, &FbxCollectionExclusive::ClassId,
     &FbxCollectionExclusive::Allocate, nullptr, nullptr, nullptr, nullptr},
    {16, "FbxDocument", &FbxCollection::ClassId, &FbxDocument::ClassId, &FbxDocument::Allocate, "Document", nullptr,
     "Document::", nullptr},
    {17, "FbxScene", &FbxDocument::ClassId, &FbxScene::ClassId, &FbxScene::Allocate, "Scene", nullptr,
     "Scene::", nullptr},
    {18, "FbxLibrary", &FbxDocument::ClassId, &FbxLibrary::ClassId, &FbxLibrary::Allocate, nullptr, nullptr, nullptr,
     nullptr},
    {19, "FbxContainer", &FbxObject::ClassId, &FbxContainer::ClassId, &FbxContainer::Allocate, "Container", nullptr,
     "Container::", nullptr},
    {20, "FbxContainerTemplate", &FbxObject::ClassId, &FbxContainerTemplate::ClassId, &FbxContainerTemplate::Allocate,
     nullptr, nullptr, nullptr, nullptr},
    {21, "FbxSceneReference", &FbxObject::ClassId, &FbxSceneReference::ClassId, &FbxSceneReference::Allocate,
     "SceneReference", nullptr, "SceneReference::", nullptr},
    {22, "FbxSelectionSet", &FbxCollection::ClassId, &FbxSelectionSet::ClassId, &FbxSelectionSet::Allocate,
     "SelectionSet", nullptr, "SelectionSet::", nullptr},
    {23, "FbxSelectionNode", &FbxObject::ClassId, &FbxSelectionNode::ClassId, &FbxSelectionNode::Allocate,
     "SelectionNode", nullptr, "SelectionNode::", nullptr},
    {24, "FbxDisplayLayer", &FbxCollectionExclusive::ClassId, &FbxDisplayLayer::ClassId, &FbxDisplayLayer::Allocate,
     "DisplayLayer", nullptr, "DisplayLayer::", nullptr},
    {35, "FbxNode", &FbxObject::ClassId, &FbxNode::ClassId, &FbxNode::Allocate, "Model", nullptr, "Model::", nullptr},
    {36, "FbxGenericNode", &FbxObject::ClassId, &FbxGenericNode::ClassId, &FbxGenericNode::Allocate, "GenericNode",
     nullptr, "GenericNode::", nullptr},
    {37, "FbxDeformer", &FbxObject::ClassId, &FbxDeformer::ClassId, &FbxDeformer::Allocate, "Deformer", nullptr,
     "Deformer::", nullptr},
    {38, "FbxSubDeformer", &FbxObject::ClassId, &FbxSubDeformer::ClassId, &FbxSubDeformer::Allocate, "SubDeformer",
     nullptr, "SubDeformer::", nullptr},
    {39, "FbxConstraint", &FbxObject::ClassId, &FbxConstraint::ClassId, &FbxConstraint::Allocate, "Constraint",
     "Constraint", "Constraint::", nullptr},
    {40, "FbxVideo", &FbxObject::ClassId, &FbxVideo::ClassId, &FbxVideo::Allocate, "Video", "Clip", "Video::", nullptr},
    {41, "FbxSurfaceMaterial", &FbxObject::ClassId, &FbxSurfaceMaterial::ClassId, &FbxSurfaceMaterial::Allocate,
     "Material", nullptr, "Material::", nullptr},
    {42, "FbxNodeAttribute", &FbxObject::ClassId, &FbxNodeAttribute::ClassId, &FbxNodeAttribute::Allocate,
     "NodeAttribute", "NodeAttribute", "NodeAttribute::", nullptr},
    {43, "FbxSkin", &FbxDeformer::ClassId, &FbxSkin::ClassId, &FbxSkin::Allocate, "Deformer", "Skin", nullptr, nullptr},
    {44, "FbxBlendShape", &FbxDeformer::ClassId, &FbxBlendShape::ClassId, &FbxBlendShape::Allocate, "Deformer",
     "BlendShape", nullptr, nullptr},
    {45, "FbxVertexCacheDeformer", &FbxDeformer::ClassId, &FbxVertexCacheDeformer::ClassId,
     &FbxVertexCacheDeformer::Allocate, "Deformer", "VertexCacheDeformer", nullptr, nullptr},
    {46, "FbxCluster", &FbxSubDeformer::ClassId, &FbxCluster::ClassId, &FbxCluster::Allocate, "Deformer", "Cluster",
     nullptr, nullptr},
    {47, "FbxBlendShapeChannel", &FbxSubDeformer::ClassId, &FbxBlendShapeChannel::ClassId,
     &FbxBlendShapeChannel::Allocate, "Deformer", "BlendShapeChannel", nullptr, nullptr},
    {48, "FbxConstraintAim", &FbxConstraint::ClassId, &FbxConstraintAim::ClassId, &FbxConstraintAim::Allocate,
     "Constraint", "Aim", nullptr, nullptr},
    {49, "FbxConstraintParent", &FbxConstraint::ClassId, &FbxConstraintParent::ClassId, &FbxConstraintParent::Allocate,
     "Constraint", "Parent-Child", nullptr, nullptr},
    {50, "FbxConstraintPosition", &FbxConstraint::ClassId, &FbxConstraintPosition::ClassId,
     &FbxConstraintPosition::Allocate, "Constraint", "Position From Positions", nullptr, nullptr},
    {51, "FbxConstraintRotation", &FbxConstraint::ClassId, &FbxConstraintRotation::ClassId,
     &FbxConstraintRotation::Allocate, "Constraint", "Rotation From Rotations", nullptr, nullptr},
    {52, "FbxConstraintScale", &FbxConstraint::ClassId, &FbxConstraintScale::ClassId, &FbxConstraintScale::Allocate,
     "Constraint", "Scale From Scales", nullptr, nullptr},
    {53, "FbxCharacter", &FbxConstraint::ClassId, &FbxCharacter::ClassId, &FbxCharacter::Allocate, "Constraint",
     "Character", nullptr, nullptr},
    {54, "FbxConstraintSingleChainIK", &FbxConstraint::ClassId, &FbxConstraintSingleChainIK::ClassId,
     &FbxConstraintSingleChainIK::Allocate, "Constraint", "Single Chain IK", nullptr, nullptr},
    {55, "FbxConstraintCustom", &FbxConstraint::ClassId, &FbxConstraintCustom::ClassId, &FbxConstraintCustom::Allocate,
     "Constraint", "Custom", nullptr, nullptr},
    {56, "FbxCachedEffect", &FbxNodeAttribute::ClassId, &FbxCachedEffect::ClassId, &FbxCachedEffect::Allocate,
     "NodeAttribute", "CachedEffect", nullptr, nullptr},
    {57, "FbxLODGroup", &FbxNodeAttribute::ClassId, &FbxLODGroup::ClassId, &FbxLODGroup::Allocate, "NodeAttribute",
     "LodGroup", nullptr, nullptr},
    {58, "FbxNull", &FbxNodeAttribute::ClassId, &FbxNull::ClassId, &FbxNull::Allocate, "NodeAttribute", "Null", nullptr,
     nullptr},
    {59, "FbxMarker", &FbxNodeAttribute::ClassId, &FbxMarker::ClassId, &FbxMarker::Allocate, "NodeAttribute", "Marker",
     nullptr, nullptr},
    {60, "FbxCamera", &FbxNodeAttribute::ClassId, &FbxCamera::ClassId, &FbxCamera::Allocate, "NodeAttribute", "Camera",
     nullptr, nullptr},
    {61, "FbxCameraStereo", &FbxCamera::ClassId, &FbxCameraStereo::ClassId, &FbxCameraStereo::Allocate, "NodeAttribute",
     "CameraStereo", nullptr, nullptr},
    {62, "FbxCameraSwitcher", &FbxNodeAttribute::ClassId, &FbxCameraSwitcher::ClassId, &FbxCameraSwitcher::Allocate,
     "NodeAttribute", "CameraSwitcher", nullptr, nullptr},
    {63, "FbxLight", &FbxNodeAttribute::ClassId, &FbxLight::ClassId, &FbxLight::Allocate, "NodeAttribute", "Light",
     nullptr, nullptr},
    {64, "FbxSkeleton", &FbxNodeAttribute::ClassId, &FbxSkeleton::ClassId, &FbxSkeleton::Allocate, nullptr, nullptr,
     nullptr, nullptr},
    {65, "FbxOpticalReference", &FbxNodeAttribute::ClassId, &FbxOpticalReference::ClassId,
     &FbxOpticalReference::Allocate, "NodeAttribute", "OpticalReference", nullptr, nullptr},
    {66, "FbxLayerContainer", &FbxNodeAttribute::ClassId, &FbxLayerContainer::ClassId, &FbxLayerContainer::Allocate,
     nullptr, nullptr, nullptr, nullptr},
    {67, "FbxGeometryBase", &FbxLayerContainer::ClassId, &FbxGeometryBase::ClassId, &FbxGeometryBase::Allocate,
     "Geometry", nullptr, "Geometry::", nullptr},
    {68, "FbxShape", &FbxGeometryBase::ClassId, &FbxShape::ClassId, &FbxShape::Allocate, "Geometry", "Shape", nullptr,
     nullptr},
    {69, "FbxGeometry", &FbxGeometryBase::ClassId, &FbxGeometry::ClassId, &FbxGeometry::Allocate, nullptr, nullptr,
     nullptr, nullptr},
    {70, "FbxMesh", &FbxGeometry::ClassId, &FbxMesh::ClassId, &FbxMesh::Allocate, "Geometry", "Mesh", nullptr, nullptr},
    {71, "FbxPatch", &FbxGeometry::ClassId, &FbxPatch::ClassId, &FbxPatch::Allocate, "Geometry", "Patch", nullptr,
     nullptr},
    {72, "FbxNurbs", &FbxGeometry::ClassId, &FbxNurbs::ClassId, &FbxNurbs::Allocate, "Geometry", "Nurb", nullptr,
     nullptr},
    {73, "FbxNurbsSurface", &FbxGeometry::ClassId, &FbxNurbsSurface::ClassId, &FbxNurbsSurface::Allocate, "Geometry",
     "NurbsSurface", nullptr, nullptr},
    {74, "FbxNurbsCurve", &FbxGeometry::ClassId, &FbxNurbsCurve::ClassId, &FbxNurbsCurve::Allocate, "Geometry",
     "NurbsCurve", nullptr, nullptr},
    {75, "FbxLine", &FbxGeometry::ClassId, &FbxLine::ClassId, &FbxLine::Allocate, "Geometry", "Line", nullptr, nullptr},
    {76, "FbxTrimNurbsSurface", &FbxGeometry::ClassId, &FbxTrimNurbsSurface::ClassId, &FbxTrimNurbsSurface::Allocate,
     "Geometry", "TrimNurbsSurface", nullptr, nullptr},
    {77, "FbxBoundary", &FbxGeometry::ClassId, &FbxBoundary::ClassId, &FbxBoundary::Allocate, "Geometry", "Boundary",
     nullptr, nullptr},
    {78, "FbxProceduralGeometry", &FbxGeometry::ClassId, &FbxProceduralGeometry::ClassId,
     &FbxProceduralGeometry::Allocate, "Geometry", nullptr, nullptr, nullptr},
    {79, "FbxSubDiv", &FbxGeometry::ClassId, &FbxSubDiv::ClassId, &FbxSubDiv::Allocate, "Geometry", "SubDiv", nullptr,
     nullptr},
    {80, "FbxImplementation", &FbxObject::ClassId, &FbxImplementation::ClassId, &FbxImplementation::Allocate,
     "Implementation", nullptr, "Implementation::", nullptr},
    {81, "FbxBindingTableBase", &FbxObject::ClassId, &FbxBindingTableBase::ClassId, nullptr, nullptr, nullptr, nullptr,
     nullptr},
    {82, "FbxBindingTable", &FbxBindingTableBase::ClassId, &FbxBindingTable::ClassId, &FbxBindingTable::Allocate,
     "BindingTable", nullptr, "BindingTable::", nullptr},
    {83, "FbxBindingOperator", &FbxBindingTableBase::ClassId, &FbxBindingOperator::ClassId,
     &FbxBindingOperator::Allocate, "BindingOperator", nullptr, "BindingOperator::", nullptr},
    {84, "FbxTexture", &FbxObject::ClassId, &FbxTexture::ClassId, &FbxTexture::Allocate, "Texture", nullptr,
     "Texture::", nullptr},
    {85, "FbxFileTexture", &FbxTexture::ClassId, &FbxFileTexture::ClassId, &FbxFileTexture::Allocate, "Texture",
     "TextureVideoClip", nullptr, nullptr},
    {86, "FbxLayeredTexture", &FbxTexture::ClassId, &FbxLayeredTexture::ClassId, &FbxLayeredTexture::Allocate,
     "LayeredTexture", nullptr, nullptr, nullptr},
    {87, "FbxProceduralTexture", &FbxTexture::ClassId, &FbxProceduralTexture::ClassId, &FbxProceduralTexture::Allocate,
     "ProceduralTexture", nullptr, nullptr, nullptr},
    {88, "FbxSurfaceLambert", &FbxSurfaceMaterial::ClassId, &FbxSurfaceLambert::ClassId, &FbxSurfaceLambert::Allocate,
     "Material", nullptr, nullptr, nullptr},
    {89, "FbxSurfacePhong", &FbxSurfaceLambert::ClassId, &FbxSurfacePhong::ClassId, &FbxSurfacePhong::Allocate,
     "Material", nullptr, nullptr, nullptr},
    {90, "FbxCameraManipulator", &FbxObject::ClassId, &FbxCameraManipulator::ClassId, &FbxCameraManipulator::Allocate,
     nullptr, nullptr, nullptr, nullptr},
    {91, "FbxProcessor", &FbxObject::ClassId, &FbxProcessor::ClassId, &FbxProcessor::Allocate, nullptr, nullptr,
     nullptr, nullptr},
    {92, "FbxProcessorXRefCopy", &FbxProcessor::ClassId, &FbxProcessorXRefCopy::ClassId,
     &FbxProcessorXRefCopy::Allocate, nullptr, nullptr, nullptr, nullptr},
    {93, "FbxProcessorXRefCopyUserLibrary", &FbxProcessorXRefCopy::ClassId, &FbxProcessorXRefCopyUserLibrary::ClassId,
     &FbxProcessorXRefCopyUserLibrary::Allocate, nullptr, nullptr, nullptr, nullptr},
    {94, "FbxProcessorShaderDependency", &FbxProcessor::ClassId, &FbxProcessorShaderDependency::ClassId,
     &FbxProcessorShaderDependency::Allocate, nullptr, nullptr, nullptr, nullptr},
    // The animation classes, at their own places.
    {25, "FbxAnimStack", &FbxCollection::ClassId, &FbxAnimStack::ClassId, &FbxAnimStack::Allocate, "AnimationStack",
     nullptr, "AnimStack::", nullptr},
    {26, "FbxAnimLayer", &FbxCollection::ClassId, &FbxAnimLayer::ClassId, &FbxAnimLayer::Allocate, "AnimationLayer",
     nullptr, "AnimLayer::", nullptr},
    {27, "FbxAnimCurveNode", &FbxObject::ClassId, &FbxAnimCurveNode::ClassId, &FbxAnimCurveNode::Allocate,
     "AnimationCurveNode", nullptr, "AnimCurveNode::", nullptr},
    {28, "FbxAnimCurveBase", &FbxObject::ClassId, &FbxAnimCurveBase::ClassId, nullptr, nullptr, nullptr, nullptr,
     nullptr},
    {29, "FbxAnimCurve", &FbxAnimCurveBase::ClassId, &FbxAnimCurve::ClassId, nullptr, "AnimationCurve", nullptr,
     "AnimCurve::", nullptr},
    {30, "FbxAnimCurveKFCurve", &FbxAnimCurve::ClassId, &FbxAnimCurveKFCurve::ClassId,
     &FbxAnimCurveKFCurve::Allocate, "AnimationCurve", nullptr, nullptr, &FbxAnimCurveKFCurve::RegisterAsCurveClass},
    {31, "FbxAnimEvaluator", &FbxObject::ClassId, &FbxAnimEvaluator::ClassId, nullptr, nullptr, nullptr,
     "AnimEvaluator::", nullptr},
    {32, "FbxAnimEvalClassic", &FbxAnimEvaluator::ClassId, &FbxAnimEvalClassic::ClassId,
     &FbxAnimEvalClassic::Allocate, "AnimationEvaluator", nullptr, nullptr, nullptr},
};

// The curve engine's process-wide pools live from the first manager to the
// last.
void ProcessInit()
{
    // ProcessInit and ProcessExit are paired in the module record. Whatever InitGlobals sets up is
    // expected to stay valid until ReleaseGlobals runs in ProcessExit.
    KFCurve::InitGlobals();
}

void ProcessExit()
{
    // The curve engine's globals are released here. Any curve that still relies on them after this
    // point has nothing left to use.
    KFCurve::ReleaseGlobals();
}

void CreateLibraries(FbxManager& manager)
{
    // The root library is made directly under the manager. Every other library in this function
    // hangs from it.
    FbxLibrary* root = FbxLibrary::Create(&manager, "Fbx Libraries");
    // The system library is created only when the root exists, so a failed root leaves it null
    // instead of being made under a null parent.
    FbxLibrary* system = root ? FbxLibrary::Create(root, "Fbx System Libraries") : nullptr;
    // The user library's name contains three spaces between its words. Any lookup by that name
    // must match the string exactly, spaces included.
    FbxLibrary* user = root ? FbxLibrary::Create(root, "Fbx User   Libraries") : nullptr;
    // The loop runs over a braced list of the three pointers. Null ones are skipped, so a partial
    // failure still flags whatever libraries were created.
    for (FbxLibrary* library : {root, system, user})
        if (library) library->SetObjectFlags(FbxObject::eFlagSystem, true);
    // The manager is handed all three pointers even when some are null. It receives exactly what
    // was built, and no library is retried here.
    manager.SetLibraries(root, system, user);
}

// The row count is derived from the table's size, so adding or removing a row keeps the count
// right with no second edit. Of the hook slots, only the two process hooks, the library builder
// and the evaluator reset are filled; the rest are left null.
const FbxManagerModule kSceneModule = {kSceneClasses,
                                       static_cast<int>(sizeof kSceneClasses / sizeof kSceneClasses[0]),
                                       &ProcessInit,
                                       &ProcessExit,
                                       nullptr,
                                       nullptr,
                                       &CreateLibraries,
                                       nullptr,
                                       nullptr,
                                       &FbxAnimEvaluator::ResetEvaluatorObject};

}  // namespace

// The record lives at namespace scope with static storage, so the returned reference stays valid
// and refers to the same object on every call.
const FbxManagerModule& FbxSceneModule() { return kSceneModule; }
