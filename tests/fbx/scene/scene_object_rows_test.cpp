// One row per scene-class operation left after the larger tables: a
// camera's squeeze ratio, a document's source links, the class ids of the
// abstract classes, layer copies of the remaining element kinds, the base
// element answers, poses, null attributes and the vertex-cache deformer.
#include "NodeTestManager.h"

#include "fbx/base/FbxStringList.h"
#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimEvaluator.h"
#include "fbx/scene/FbxCamera.h"
#include "fbx/scene/FbxDocument.h"
#include "fbx/scene/FbxImplementation.h"
#include "fbx/scene/FbxLayer.h"
#include "fbx/scene/FbxLayerElement.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxNull.h"
#include "fbx/scene/FbxPose.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSceneObjects.h"

#include "tests/fixtures/FbxPrint.h"
#include "tests/fixtures/Rows.h"

#include <vector>

namespace scene_object_rows_test {

using LE = FbxLayerElement;
using VELDRUN::Testing::RunRows;

// An element of the kind with the values 1 and 0 (as the kind holds them),
// IndexToDirect with index 1, mapped by polygon.
template <class K>
K* Filled(FbxMesh* mesh)
{
    // The element is created on the mesh, with two direct entries and one index that points at the
    // second entry, so that a copy can be compared value by value.
    K* element = K::Create(mesh, "filled");
    using T = std::remove_reference_t<decltype(element->GetDirectArray().GetAt(0))>;
    // Vector kinds get an all-ones and an all-zero vector; every other kind casts 1 and 0 to its
    // own element type.
    if constexpr (std::is_same_v<T, FbxVector4>) {
        element->GetDirectArray().Add(FbxVector4(1, 1, 1, 1));
        element->GetDirectArray().Add(FbxVector4(0, 0, 0, 0));
    } else {
        element->GetDirectArray().Add(static_cast<T>(1));
        element->GetDirectArray().Add(static_cast<T>(0));
    }
    element->GetIndexArray().Add(1);
    element->SetMappingMode(LE::eByPolygon);
    element->SetReferenceMode(LE::eIndexToDirect);
    return element;
}

// Copies a layer that holds one filled element of kind K under the given type. It then checks that
// the target layer gets a separate element, owned by the target mesh, with the same name, modes,
// direct array and index array.
template <class K>
void ExpectCopiedKind(FbxManager* m, int type)
{
    FbxMesh* source = FbxMesh::Create(m, "source");
    source->CreateLayer();
    K* element = Filled<K>(source);
    // The type is passed on its own because one class can fill two slots: FbxLayerElementCrease
    // serves as both vertex crease and edge crease.
    source->GetLayer(0)->SetLayerElementOfType(element, type);
    FbxMesh* target = FbxMesh::Create(m, "target");
    target->CreateLayer();
    target->GetLayer(0)->Copy(*source->GetLayer(0));
    auto* copy = static_cast<K*>(target->GetLayer(0)->GetLayerElementOfType(type));
    ASSERT_NE(copy, nullptr);
    // The copy must be a new element, not the source's pointer shared between the two meshes.
    EXPECT_NE(copy, element);
    EXPECT_EQ(copy->GetOwner(), target) << "a copy belongs to the target";
    EXPECT_STREQ(copy->GetName(), "filled");
    EXPECT_EQ(copy->GetMappingMode(), LE::eByPolygon);
    EXPECT_EQ(copy->GetReferenceMode(), LE::eIndexToDirect);
    ASSERT_EQ(copy->GetDirectArray().GetCount(), 2);
    EXPECT_EQ(copy->GetDirectArray().GetAt(0), element->GetDirectArray().GetAt(0));
    EXPECT_EQ(copy->GetDirectArray().GetAt(1), element->GetDirectArray().GetAt(1));
    ASSERT_EQ(copy->GetIndexArray().GetCount(), 1);
    EXPECT_EQ(copy->GetIndexArray().GetAt(0), 1);
}

// Each row copies one element kind. The two crease rows use the same class under different types,
// so both slots are exercised.
TEST_F(NodeManagerTest, LayerCopyOfTheRemainingElementKinds)
{
    FbxManager* const m = manager;
    RunRows({
        {"polygon group", [m] { ExpectCopiedKind<FbxLayerElementPolygonGroup>(m, LE::ePolygonGroup); }},
        {"smoothing", [m] { ExpectCopiedKind<FbxLayerElementSmoothing>(m, LE::eSmoothing); }},
        {"vertex crease", [m] { ExpectCopiedKind<FbxLayerElementCrease>(m, LE::eVertexCrease); }},
        {"edge crease", [m] { ExpectCopiedKind<FbxLayerElementCrease>(m, LE::eEdgeCrease); }},
        {"hole", [m] { ExpectCopiedKind<FbxLayerElementHole>(m, LE::eHole); }},
        {"visibility", [m] { ExpectCopiedKind<FbxLayerElementVisibility>(m, LE::eVisibility); }},
    });
}

TEST_F(NodeManagerTest, SceneObjectOperationRows)
{
    FbxManager* const m = manager;
    // These rows have no shared factory; each builds what it needs from m.
    RunRows({
        {"SetFilmSqueezeRatio stores the ratio and makes the film format custom",
            [m] {
                FbxCamera* camera = FbxCamera::Create(m, "camera");
                // Film format 2 is set first, so that the change back to index 0 caused by
                // SetFilmSqueezeRatio can be seen.
                camera->SetFilmFormatIndex(2);
                ASSERT_NE(camera->GetFilmFormatIndex(), 0);
                camera->SetFilmSqueezeRatio(1.5);
                EXPECT_EQ(camera->GetFilmSqueezeRatio(), 1.5);
                // Setting a squeeze ratio stores 1.5 and moves the film format index to 0.
                EXPECT_EQ(camera->GetFilmFormatIndex(), 0);
            }},
        {"IsSourceObjectLink answers the sources of \"SourceObject\"",
            [m] {
                FbxDocument* document = FbxDocument::Create(m, "document");
                FbxObject* linked = FbxObject::Create(m, "linked");
                FbxObject* other = FbxObject::Create(m, "other");
                // Only objects connected as sources of the document's SourceObject property answer
                // true; an unconnected object and null both answer false.
                ASSERT_TRUE(document->SourceObject.ConnectSrcObject(linked));
                EXPECT_TRUE(document->IsSourceObjectLink(linked));
                EXPECT_FALSE(document->IsSourceObjectLink(other));
                EXPECT_FALSE(document->IsSourceObjectLink(nullptr));
            }},
        {"the abstract classes' GetClassId answers their own class id",
            [m] {
                FbxAnimCurve* curve = FbxAnimCurve::Create(m, "curve");
                // Qualified calls skip virtual dispatch and reach each abstract class's own
                // GetClassId, which must answer that class's ClassId and not the concrete class's.
                EXPECT_EQ(curve->FbxAnimCurve::GetClassId(), FbxAnimCurve::ClassId);
                EXPECT_EQ(curve->FbxAnimCurveBase::GetClassId(), FbxAnimCurveBase::ClassId);
                // The base, with no keys behind it, spans nothing.
                FbxTimeSpan span(FbxTime(5), FbxTime(6));
                EXPECT_FALSE(curve->FbxAnimCurveBase::GetTimeInterval(span));
                EXPECT_EQ(span, FbxTimeSpan(FbxTime(0), FbxTime(0)));
                // An evaluator and a binding table are checked the same way, through their
                // abstract bases.
                FbxAnimEvaluator* evaluator = FbxAnimEvalClassic::Create(m, "evaluator");
                EXPECT_EQ(evaluator->FbxAnimEvaluator::GetClassId(), FbxAnimEvaluator::ClassId);
                FbxBindingTable* table = FbxBindingTable::Create(m, "table");
                EXPECT_EQ(table->FbxBindingTableBase::GetClassId(), FbxBindingTableBase::ClassId);
            }},
        {"the element base's Clear answers true and its MemoryUsage 0",
            [m] {
                FbxMesh* mesh = FbxMesh::Create(m, "mesh");
                FbxLayerElementNormal* normals = Filled<FbxLayerElementNormal>(mesh);
                // The base Clear answers true without emptying anything, and the base MemoryUsage
                // answers 0 even though the element holds data.
                EXPECT_TRUE(normals->FbxLayerElement::Clear());
                EXPECT_EQ(normals->FbxLayerElement::MemoryUsage(), 0);
                EXPECT_EQ(normals->GetDirectArray().GetCount(), 2) << "the base clears nothing";
            }},
        {"a vector array's typed SetAt writes one element",
            [m] {
                FbxMesh* mesh = FbxMesh::Create(m, "mesh");
                FbxLayerElementNormal* normals = Filled<FbxLayerElementNormal>(mesh);
                // SetAt writes only index 1; index 0 keeps the all-ones vector from Filled.
                normals->GetDirectArray().SetAt(1, FbxVector4(0, 0, 1, 0));
                EXPECT_EQ(normals->GetDirectArray().GetAt(1), FbxVector4(0, 0, 1, 0));
                EXPECT_EQ(normals->GetDirectArray().GetAt(0), FbxVector4(1, 1, 1, 1));
            }},
        {"a plain array's holder keeps no owner instance",
            [m] {
                FbxMesh* mesh = FbxMesh::Create(m, "mesh");
                // A standalone array with no element around it: SetOwnerInstance leaves its count
                // and its value unchanged.
                FbxLayerElementArrayTemplate<int> indices;
                indices.Add(4);
                indices.SetOwnerInstance(mesh, 1);
                EXPECT_EQ(indices.GetCount(), 1);
                EXPECT_EQ(indices.GetAt(0), 4);
            }},
        {"a user-data element's indices remap by polygon corner",
            [m] {
                FbxMesh* mesh = FbxMesh::Create(m, "mesh");
                // Four control points carry a triangle over 0–2 and a quad over 0–3, which makes 3
                // + 4 = 7 polygon corners.
                mesh->InitControlPoints(4);
                for (int size : {3, 4}) {
                    mesh->BeginPolygon();
                    for (int v = 0; v < size; ++v) mesh->AddPolygon(v);
                    mesh->EndPolygon();
                }
                FbxArray<FbxDataType> types;
                types.Add(FbxFloatDT);
                FbxArray<const char*> names;
                names.Add("weight");
                // One float column named "weight", given index 0 for the triangle and index 1 for
                // the quad.
                FbxLayerElementUserData* data = FbxLayerElementUserData::Create(mesh, "data", 1, types, names);
                data->SetMappingMode(LE::eByPolygon);
                data->SetReferenceMode(LE::eIndexToDirect);
                data->GetIndexArray().Add(0);
                data->GetIndexArray().Add(1);
                // The remap answers 1 and repeats each polygon's index at every one of its
                // corners. Corners 0–2 get 0 and corners 3–6 get 1, so corner 3, the quad's first,
                // reads 1.
                EXPECT_EQ(data->RemapIndexTo(LE::eByPolygonVertex), 1);
                EXPECT_EQ(data->GetMappingMode(), LE::eByPolygonVertex);
                EXPECT_EQ(data->GetIndexArray().GetCount(), 7);
                EXPECT_EQ(data->GetIndexArray().GetAt(3), 1);
                // Only the index array and the mapping mode change; column 0's direct data is
                // still there.
                EXPECT_NE(data->GetDirectArrayVoid(0), nullptr) << "its column stays";
            }},
        {"a layer's GetBinormals, GetTangents and GetVertexColors answer its elements of those kinds",
            [m] {
                FbxMesh* mesh = FbxMesh::Create(m, "mesh");
                // CreateLayer answers the new layer's index, which GetLayer turns into the layer;
                // a fresh layer has no binormals, tangents or vertex colours.
                const FbxLayer* layer = mesh->GetLayer(mesh->CreateLayer());
                ASSERT_NE(layer, nullptr);
                EXPECT_EQ(layer->GetBinormals(), nullptr);
                EXPECT_EQ(layer->GetTangents(), nullptr);
                EXPECT_EQ(layer->GetVertexColors(), nullptr);
                FbxLayerElementBinormal* binormals = mesh->CreateElementBinormal();
                FbxLayerElementTangent* tangents = mesh->CreateElementTangent();
                FbxLayerElementVertexColor* colours = mesh->CreateElementVertexColor();
                // The layer now answers the elements just created on the mesh, so the mesh's
                // create calls put them on this layer.
                EXPECT_EQ(layer->GetBinormals(), binormals);
                EXPECT_EQ(layer->GetTangents(), tangents);
                EXPECT_EQ(layer->GetVertexColors(), colours);
            }},
        {"GetMeshEdges of a mesh without edges",
            [m] {
                FbxMesh* mesh = FbxMesh::Create(m, "mesh");
                // A mesh with no polygons has no edges, and its edge array is null.
                EXPECT_EQ(mesh->GetMeshEdgeCount(), 0);
                EXPECT_EQ(mesh->GetMeshEdges(), nullptr);
            }},
        {"GetPostTargetRotation answers what was set, zero at first",
            [m] {
                FbxNode* node = FbxNode::Create(m, "node");
                // The post-target rotation is zero until it is set, and afterwards answers the
                // value set.
                EXPECT_EQ(node->GetPostTargetRotation(), FbxVector4(0, 0, 0, 0));
                node->SetPostTargetRotation(FbxVector4(0, 90, 0, 0));
                EXPECT_EQ(node->GetPostTargetRotation(), FbxVector4(0, 90, 0, 0));
            }},
        {"a null attribute is typed and flagged \"Null\"",
            [m] {
                FbxNull* null = FbxNull::Create(m, "null");
                // A null attribute names its type "Null", has exactly one type flag, also "Null",
                // and reports eNull.
                EXPECT_STREQ(null->GetTypeName(), "Null");
                FbxStringList flags = null->GetTypeFlags();
                ASSERT_EQ(flags.GetCount(), 1);
                EXPECT_STREQ(flags.GetStringAt(0), "Null");
                EXPECT_EQ(null->GetAttributeType(), FbxNodeAttribute::eNull);
            }},
        {"a vertex-cache deformer answers its deformer type",
            [m] {
                FbxVertexCacheDeformer* deformer = FbxVertexCacheDeformer::Create(m, "cache");
                // The deformer type is eVertexCache.
                EXPECT_EQ(deformer->GetDeformerType(), FbxDeformer::eVertexCache);
            }},
        {"a bind pose keeps one matrix a node; a copy takes its entries",
            [m] {
                FbxPose* pose = FbxPose::Create(m, "pose");
                FbxNode* node = FbxNode::Create(m, "node");
                FbxMatrix moved;
                // Only row 3 is set, which makes moved differ from a default FbxMatrix.
                moved.SetRow(3, FbxVector4(1, 2, 3, 1));
                EXPECT_TRUE(pose->IsBindPose());
                // A bind pose keeps one matrix per node. The same matrix again answers the
                // existing index 0, while a different matrix for that node is refused with -1.
                EXPECT_EQ(pose->Add(node, moved), 0);
                EXPECT_EQ(pose->Add(node, moved), 0) << "the same matrix";
                EXPECT_EQ(pose->Add(node, FbxMatrix()), -1) << "a second bind matrix";
                FbxPose* rest = FbxPose::Create(m, "rest");
                // rest is made a non-bind pose first, so that Copy visibly brings the kind across.
                rest->SetIsBindPose(false);
                // Copy takes both the pose kind and the entries: rest becomes a bind pose holding
                // the one node and matrix.
                rest->Copy(*pose);
                EXPECT_TRUE(rest->IsBindPose()) << "the kind is copied";
                ASSERT_EQ(rest->GetCount(), 1);
                EXPECT_EQ(rest->GetNode(0), node);
                EXPECT_EQ(rest->GetMatrix(0), moved);
                rest->SetIsBindPose(false);
                // Once rest is no longer a bind pose, a new matrix for the same node replaces the
                // stored one at index 0 instead of being refused.
                EXPECT_EQ(rest->Add(node, FbxMatrix()), 0) << "a rest pose replaces it";
                EXPECT_EQ(rest->GetMatrix(0), FbxMatrix());
            }},
        {"a null node evaluates as the identity",
            [m] {
                FbxScene* scene = FbxScene::Create(m, "");
                // The scene's evaluator is used as an FbxAnimEvaluator. For a null node, the
                // global and local transforms both answer a default FbxAffineMatrix.
                auto* evaluator = static_cast<FbxAnimEvaluator*>(scene->GetEvaluator());
                ASSERT_NE(evaluator, nullptr);
                EXPECT_EQ(evaluator->GetNodeGlobalTransform(nullptr, FbxTime(0)), FbxAffineMatrix());
                EXPECT_EQ(evaluator->GetNodeLocalTransform(nullptr, FbxTime(0)), FbxAffineMatrix());
            }},
    });
}

}  // namespace scene_object_rows_test
