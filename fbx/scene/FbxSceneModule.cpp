#include "fbx/scene/FbxSceneModule.h"

#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxBlendShape.h"
#include "fbx/scene/FbxBlendShapeChannel.h"
#include "fbx/scene/FbxCamera.h"
#include "fbx/scene/FbxCluster.h"
#include "fbx/scene/FbxDocument.h"
#include "fbx/scene/FbxDocumentInfo.h"
#include "fbx/scene/FbxGlobalSettings.h"
#include "fbx/scene/FbxLibrary.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxNodeAttribute.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxShape.h"
#include "fbx/scene/FbxSkeleton.h"
#include "fbx/scene/FbxSkin.h"
#include "fbx/scene/FbxSurfaceMaterial.h"

namespace {

// Places in the process-wide registration order.
const FbxClassRegistration kSceneClasses[] = {
    {2, "FbxThumbnail", &FbxObject::ClassId, &FbxThumbnail::ClassId, &FbxThumbnail::Allocate, "Thumbnail", nullptr,
     "Thumbnail::", nullptr},
    {3, "FbxDocumentInfo", &FbxObject::ClassId, &FbxDocumentInfo::ClassId, &FbxDocumentInfo::Allocate, "SceneInfo",
     nullptr, nullptr, nullptr},
    {10, "FbxGlobalSettings", &FbxObject::ClassId, &FbxGlobalSettings::ClassId, &FbxGlobalSettings::Allocate,
     "GlobalSettings", nullptr, nullptr, nullptr},
    {14, "FbxCollection", &FbxObject::ClassId, &FbxCollection::ClassId, &FbxCollection::Allocate, "Collection",
     nullptr, "Collection::", nullptr},
    {16, "FbxDocument", &FbxCollection::ClassId, &FbxDocument::ClassId, &FbxDocument::Allocate, "Document", nullptr,
     "Document::", nullptr},
    {17, "FbxScene", &FbxDocument::ClassId, &FbxScene::ClassId, &FbxScene::Allocate, "Scene", nullptr, "Scene::",
     nullptr},
    {18, "FbxLibrary", &FbxDocument::ClassId, &FbxLibrary::ClassId, &FbxLibrary::Allocate, nullptr, nullptr, nullptr,
     nullptr},
    {35, "FbxNode", &FbxObject::ClassId, &FbxNode::ClassId, &FbxNode::Allocate, "Model", nullptr, "Model::",
     nullptr},
    {37, "FbxDeformer", &FbxObject::ClassId, &FbxDeformer::ClassId, &FbxDeformer::Allocate, "Deformer", nullptr,
     "Deformer::", nullptr},
    {38, "FbxSubDeformer", &FbxObject::ClassId, &FbxSubDeformer::ClassId, &FbxSubDeformer::Allocate, "SubDeformer",
     nullptr, "SubDeformer::", nullptr},
    {41, "FbxSurfaceMaterial", &FbxObject::ClassId, &FbxSurfaceMaterial::ClassId, &FbxSurfaceMaterial::Allocate,
     "Material", nullptr, "Material::", nullptr},
    {42, "FbxNodeAttribute", &FbxObject::ClassId, &FbxNodeAttribute::ClassId, &FbxNodeAttribute::Allocate,
     "NodeAttribute", "NodeAttribute", "NodeAttribute::", nullptr},
    {43, "FbxSkin", &FbxDeformer::ClassId, &FbxSkin::ClassId, &FbxSkin::Allocate, "Deformer", "Skin", nullptr, nullptr},
    {44, "FbxBlendShape", &FbxDeformer::ClassId, &FbxBlendShape::ClassId, &FbxBlendShape::Allocate, "Deformer",
     "BlendShape", nullptr, nullptr},
    {46, "FbxCluster", &FbxSubDeformer::ClassId, &FbxCluster::ClassId, &FbxCluster::Allocate, "Deformer", "Cluster",
     nullptr, nullptr},
    {47, "FbxBlendShapeChannel", &FbxSubDeformer::ClassId, &FbxBlendShapeChannel::ClassId,
     &FbxBlendShapeChannel::Allocate, "Deformer", "BlendShapeChannel", nullptr, nullptr},
    {60, "FbxCamera", &FbxNodeAttribute::ClassId, &FbxCamera::ClassId, &FbxCamera::Allocate, "NodeAttribute",
     "Camera", nullptr, nullptr},
    {62, "FbxCameraSwitcher", &FbxNodeAttribute::ClassId, &FbxCameraSwitcher::ClassId,
     &FbxCameraSwitcher::Allocate, nullptr, nullptr, nullptr, nullptr},
    {64, "FbxSkeleton", &FbxNodeAttribute::ClassId, &FbxSkeleton::ClassId, &FbxSkeleton::Allocate, nullptr, nullptr,
     nullptr, nullptr},
    {66, "FbxLayerContainer", &FbxNodeAttribute::ClassId, &FbxLayerContainer::ClassId, &FbxLayerContainer::Allocate,
     nullptr, nullptr, nullptr, nullptr},
    {67, "FbxGeometryBase", &FbxLayerContainer::ClassId, &FbxGeometryBase::ClassId, &FbxGeometryBase::Allocate,
     "Geometry", nullptr, "Geometry::", nullptr},
    {68, "FbxShape", &FbxGeometryBase::ClassId, &FbxShape::ClassId, &FbxShape::Allocate, "Geometry", "Shape", nullptr,
     nullptr},
    {69, "FbxGeometry", &FbxGeometryBase::ClassId, &FbxGeometry::ClassId, &FbxGeometry::Allocate, nullptr, nullptr,
     nullptr, nullptr},
    {70, "FbxMesh", &FbxGeometry::ClassId, &FbxMesh::ClassId, &FbxMesh::Allocate, "Geometry", "Mesh", nullptr,
     nullptr},
    {88, "FbxSurfaceLambert", &FbxSurfaceMaterial::ClassId, &FbxSurfaceLambert::ClassId,
     &FbxSurfaceLambert::Allocate, "Material", nullptr, nullptr, nullptr},
    {89, "FbxSurfacePhong", &FbxSurfaceLambert::ClassId, &FbxSurfacePhong::ClassId, &FbxSurfacePhong::Allocate,
     "Material", nullptr, nullptr, nullptr},
};

FbxPeripheral* DocumentContentLoader(const FbxObject* document) { return document->GetContentLoader(); }

void InstallHooks() { FbxObject::sDocumentContentLoader = &DocumentContentLoader; }

void RemoveHooks() { FbxObject::sDocumentContentLoader = nullptr; }

void CreateLibraries(FbxManager& manager)
{
    FbxLibrary* root = FbxLibrary::Create(&manager, "Fbx Libraries");
    FbxLibrary* system = root ? FbxLibrary::Create(root, "Fbx System Libraries") : nullptr;
    FbxLibrary* user = root ? FbxLibrary::Create(root, "Fbx User   Libraries") : nullptr;
    for (FbxLibrary* library : {root, system, user})
        if (library) library->SetObjectFlags(FbxObject::eFlagSystem, true);
    manager.SetLibraries(root, system, user);
}

const FbxManagerModule kSceneModule = {kSceneClasses,
                                       static_cast<int>(sizeof kSceneClasses / sizeof kSceneClasses[0]),
                                       &InstallHooks,
                                       &RemoveHooks,
                                       nullptr,
                                       nullptr,
                                       &CreateLibraries,
                                       nullptr,
                                       nullptr,
                                       nullptr};

}  // namespace

const FbxManagerModule& FbxSceneModule() { return kSceneModule; }
