/*
 * Builds a skinned, animated test scene through the scene API. MakeConverterLikeScene fills the
 * given scene with a strip mesh that has UV, normal and per-polygon material layers. It adds Phong
 * materials, bones linked as a binary tree and one skin cluster per bone, and returns pointers to
 * them in a ConverterLikeScene. AddBoneAnimation takes that result and needs it first, because it
 * keys every bone listed in bones up to boneCount. Each object is created with the given scene
 * passed as its owner.
 */
#pragma once

// Scenes shaped like the converter's: a skinned triangle mesh under "U_Char"
// with a Phong material, a bone tree, and one stack of linear translation
// and rotation keys at 30 frames per second. Shared by the writer tests and
// the writer benchmark.

#include <cmath>
#include <string>

#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/anim/KFCurveKey.h"
#include "fbx/base/FbxAffineMatrix.h"
#include "fbx/scene/FbxCluster.h"
#include "fbx/scene/FbxLayerElement.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSkeleton.h"
#include "fbx/scene/FbxSkin.h"
#include "fbx/scene/FbxSurfaceMaterial.h"

namespace fbx7_test_scenes {

// Pointers into the scene's objects plus counts; only the first boneCount entries of bones are
// set.
struct ConverterLikeScene
{
    FbxNode* meshNode = nullptr;
    FbxMesh* mesh = nullptr;
    FbxSkin* skin = nullptr;
    // At most 1024 bones are kept, and boneCount is clipped to match.
    FbxNode* bones[1024] = {};
    int boneCount = 0;
    int materialCount = 0;
    int triangleCount = 0;
};

// A strip of (vertices / 2) columns by two rows, two triangles per column
// step; bone b weighs the vertices of its share of columns.
inline ConverterLikeScene MakeConverterLikeScene(FbxScene* scene, int boneCount, int vertexCount, int materials)
{
    ConverterLikeScene made;
    // An odd vertexCount loses its last vertex: 7 gives 3 columns and 6 control points.
    const int columns = vertexCount / 2;
    FbxMesh* mesh = FbxMesh::Create(scene, "U_CharMesh");
    mesh->InitControlPoints(columns * 2);
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < 2; ++r)
            mesh->SetControlPointAt(FbxVector4(c * 0.1, r * 1.0, std::sin(c * 0.01), 1.0), c * 2 + r);

    FbxLayerElementMaterial* material = mesh->CreateElementMaterial();
    material->SetMappingMode(FbxLayerElement::eByPolygon);
    material->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    FbxLayerElementUV* uv = mesh->CreateElementUV("", FbxLayerElement::eTextureDiffuse);
    uv->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    uv->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    FbxLayerElementNormal* normal = mesh->CreateElementNormal();
    normal->SetMappingMode(FbxLayerElement::eByVertex);
    normal->SetReferenceMode(FbxLayerElement::eDirect);
    for (int v = 0; v < columns * 2; ++v) {
        // Entry v matches control point v: u is the column over columns, and v is 1 for row 0 and
        // 0 for row 1.
        uv->GetDirectArray().Add(FbxVector2((v / 2) / double(columns), 1.0 - (v % 2)));
        normal->GetDirectArray().Add(FbxVector4(0.0, 0.0, 1.0, 1.0));
    }
    // Triangles per material, with the +1 keeping the last index below materials. With 4 columns
    // there are 6 triangles; 2 materials give 6 / 2 + 1 = 4, so triangles 0 to 3 use material 0
    // and triangles 4 and 5 use material 1. With no materials every triangle gets index 0.
    const int perMaterial = (columns - 1) * 2 / (materials > 0 ? materials : 1) + 1;
    for (int c = 0; c + 1 < columns; ++c) {
        const int a = c * 2, b = c * 2 + 1, d = c * 2 + 2, e = c * 2 + 3;
        // Each column step is a quad split into two triangles with the same winding.
        const int quad[2][3] = {{a, d, b}, {b, d, e}};
        for (const auto& triangle : quad) {
            mesh->BeginPolygon(made.triangleCount / perMaterial);
            // Passing the corner twice makes each polygon vertex use the UV entry added for that
            // same control point.
            for (int corner : triangle) mesh->AddPolygon(corner, corner);
            mesh->EndPolygon();
            ++made.triangleCount;
        }
    }

    FbxNode* meshNode = FbxNode::Create(scene, "U_Char");
    meshNode->SetNodeAttribute(mesh);
    scene->GetRootNode()->AddChild(meshNode);
    for (int m = 0; m < materials; ++m) {
        FbxSurfacePhong* phong = FbxSurfacePhong::Create(scene, ("Material" + std::to_string(m)).c_str());
        meshNode->AddMaterial(phong);
    }
    made.materialCount = materials;

    // A skin is created only when there are bones; the loop that calls skin->AddCluster runs only
    // in that case.
    FbxSkin* skin = boneCount > 0 ? FbxSkin::Create(scene, "") : nullptr;
    // Columns per bone, rounded up: 10 columns and 3 bones give 4 each, and the last bone gets 2.
    const int columnsPerBone = boneCount > 0 ? (columns + boneCount - 1) / boneCount : 0;
    for (int b = 0; b < boneCount && b < 1024; ++b) {
        const std::string name = "bone" + std::to_string(b);
        FbxSkeleton* skeleton = FbxSkeleton::Create(scene, name.c_str());
        skeleton->SetSkeletonType(b == 0 ? FbxSkeleton::eRoot : FbxSkeleton::eLimbNode);
        FbxNode* node = FbxNode::Create(scene, name.c_str());
        node->SetNodeAttribute(skeleton);
        // Every bone but the root sits 1 unit above its parent along y.
        node->LclTranslation.Set(FbxDouble3{{0.0, b == 0 ? 0.0 : 1.0, 0.0}});
        (b == 0 ? scene->GetRootNode() : made.bones[(b - 1) / 2])->AddChild(node);
        made.bones[b] = node;

        FbxCluster* cluster = FbxCluster::Create(scene, name.c_str());
        cluster->SetLink(node);
        cluster->SetLinkMode(FbxCluster::eNormalize);
        FbxAffineMatrix link;
        // The bind matrix places bone b at height b along y.
        link.SetTranslation(FbxVector4(0.0, b * 1.0, 0.0, 1.0));
        cluster->SetTransformLinkMatrix(link);
        // The c < columns bound trims the last bone's share when columns do not divide evenly.
        for (int c = b * columnsPerBone; c < (b + 1) * columnsPerBone && c < columns; ++c) {
            cluster->AddControlPointIndex(c * 2, 1.0);
            cluster->AddControlPointIndex(c * 2 + 1, 1.0);
        }
        skin->AddCluster(cluster);
    }
    if (skin) mesh->AddDeformer(skin);
    made.mesh = mesh;
    made.meshNode = meshNode;
    made.skin = skin;
    // Clipped the same way as the loop, so AddBoneAnimation never reads past the bones that were
    // set.
    made.boneCount = boneCount < 1024 ? boneCount : 1024;
    return made;
}

// One stack with a "Base Layer": translation and rotation X, Y, Z of every
// bone keyed at every frame (30 per second), linear.
inline FbxAnimStack* AddBoneAnimation(FbxScene* scene, const ConverterLikeScene& made, const char* name, int frames)
{
    FbxAnimStack* stack = FbxAnimStack::Create(scene, name);
    FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Base Layer");
    stack->AddMember(layer);
    const char* channels[3] = {"X", "Y", "Z"};
    // One frame is 46186158000 / 30 = 1539538600 FbxTime units, and frame f is keyed at f times
    // that.
    const long long frameTicks = 46186158000LL / 30;
    for (int b = 0; b < made.boneCount; ++b) {
        FbxNode* bone = made.bones[b];
        for (int kind = 0; kind < 2; ++kind) {
            // Both properties are cast to the FbxProperty base, so one loop can serve translation
            // and rotation.
            FbxProperty property = kind == 0 ? static_cast<FbxProperty&>(bone->LclTranslation)
                                             : static_cast<FbxProperty&>(bone->LclRotation);
            const char* nodeName = kind == 0 ? "Lcl Translation" : "Lcl Rotation";
            for (int c = 0; c < 3; ++c) {
                // Passing true creates the curve for this layer and channel when it is missing.
                FbxAnimCurve* curve = property.GetCurve(layer, nodeName, channels[c], true);
                // Keys are added between BeginKeyEdit and EndKeyEdit.
                curve->BeginKeyEdit();
                for (int f = 0; f < frames; ++f) {
                    int index = curve->KeyAdd(FbxTime(f * frameTicks));
                    // Values stay within -10 to 10 and differ by bone and channel through the + b
                    // + c phase.
                    curve->KeySetValue(index, static_cast<float>(std::sin(f * 0.05 + b + c) * 10.0));
                    curve->KeySetInterpolation(index, KFCurveFlag::Linear);
                }
                curve->EndKeyEdit();
            }
        }
    }
    return stack;
}

}  // namespace fbx7_test_scenes
