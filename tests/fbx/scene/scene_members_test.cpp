// Scene lookups over classes found by name, shared pointer maps, the
// post-read skeleton fix and the mesh class test.
#include "DocumentTestSupport.h"

#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSkeleton.h"
#include "fbx/scene/FbxSurfaceMaterial.h"

#include <vector>

namespace scene_members_test {

// A Phong and a Lambert material are created with a plain node between them, so the member walk
// must pick out the materials by class and keep the order in which they were created.
TEST_F(DocumentTest, MemberArraysAndLookupsOfClassesNotBuilt)
{
    FbxScene* scene = FbxScene::Create(manager, "");
    ASSERT_NE(scene, nullptr);
    FbxSurfaceMaterial* first = FbxSurfacePhong::Create(scene, "first");
    FbxNode::Create(scene, "node");
    FbxSurfaceMaterial* second = FbxSurfaceLambert::Create(scene, "second");

    // The array already holds the scene when it is passed in, so a count of exactly 2 shows that
    // FillMaterialArray empties the array before adding; without that the count would be 3.
    FbxArray<FbxObject*> array;
    array.Add(scene);
    scene->FillMaterialArray(array);
    ASSERT_EQ(array.GetCount(), 2);
    EXPECT_EQ(array[0], first);
    EXPECT_EQ(array[1], second);
    // No texture class: the array is emptied and stays empty.
    scene->FillTextureArray(array);
    EXPECT_EQ(array.GetCount(), 0);

    // Lookups for classes with no members answer 0, null or false, even at index 0. The existing
    // node named "node" is not found as a generic node, and a material is not a character pose.
    EXPECT_EQ(scene->GetVideoCount(), 0);
    EXPECT_EQ(scene->GetVideo(0), nullptr);
    EXPECT_EQ(scene->GetGenericNodeCount(), 0);
    EXPECT_EQ(scene->GetGenericNode("node"), nullptr);
    EXPECT_EQ(scene->GetCharacterPoseCount(), 0);
    EXPECT_EQ(scene->CountNurbsSurfaceNodeSources(), 0);
    EXPECT_EQ(scene->AsCharacterPose(first), nullptr);
    EXPECT_FALSE(scene->RemovePose(0));

    // The add/remove pairs are plain connections.
    FbxObject* plain = FbxObject::Create(manager, "plain");
    // AddTexture accepts any object and simply connects it as a source of the scene, so a plain
    // FbxObject is taken.
    EXPECT_TRUE(scene->AddTexture(plain));
    EXPECT_TRUE(scene->IsConnectedSrcObject(plain));
    // AddVideo refuses the object only because it is already connected; it does not matter which
    // add method made the connection.
    EXPECT_FALSE(scene->AddVideo(plain));  // already a member
    EXPECT_TRUE(scene->RemoveTexture(plain));
    // Once RemoveTexture has disconnected the object, RemovePose on it answers false.
    EXPECT_FALSE(scene->RemovePose(plain));
}

// Copying a scene shares its named pointer maps by reference count instead of duplicating them;
// each scene destroyed drops one reference.
TEST_F(DocumentTest, NamedPointerMapsAreSharedByCopiesAndFreedByTheLastHolder)
{
    FbxScene* a = FbxScene::Create(manager, "A");
    FbxScene* b = FbxScene::Create(manager, "B");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->FindNamedPointerMap("ids"), nullptr);
    // The new map starts with a count of 1, held by scene a; a lookup by any other name still
    // answers null.
    FbxSharedPointerMap* ids = a->AddNamedPointerMap("ids");
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(ids->mRefCount, 1);
    EXPECT_EQ(a->FindNamedPointerMap("ids"), ids);
    EXPECT_EQ(a->FindNamedPointerMap("other"), nullptr);
    // The entry 7 → 70 is read again after a is destroyed, to show that b still holds the same
    // live map.
    EXPECT_TRUE(ids->mMap.Add(7, 70));

    // b receives the very same pointer, not a new map, and the count goes from 1 to 2.
    b->Copy(*a);
    EXPECT_EQ(b->FindNamedPointerMap("ids"), ids);
    EXPECT_EQ(ids->mRefCount, 2);
    // A second copy replaces what the first one shared.
    b->Copy(*a);
    // The count stays at 2 rather than reaching 3, so b releases the reference from its first copy
    // before taking the new one.
    EXPECT_EQ(ids->mRefCount, 2);

    // Destroying a drops its reference: b still finds the map, now with a count of 1.
    a->Destroy();
    ASSERT_EQ(b->FindNamedPointerMap("ids"), ids);
    EXPECT_EQ(ids->mRefCount, 1);
    EXPECT_EQ(ids->mMap.Find(7), 70u);
    b->Destroy();  // the last holder frees it (the sanitizer build checks)
}

// FixSkeletonInheritType turns Rrs into RSrs only on reader-made nodes that have a skeleton
// attribute and a parent that is not a skeleton. Each row below turns off exactly one of these
// conditions.
TEST_F(DocumentTest, ReaderMadeSkeletonsUnderPlainNodesInheritRSrs)
{
    FbxScene* scene = FbxScene::Create(manager, "");
    ASSERT_NE(scene, nullptr);
    FbxNode* root = scene->GetRootNode();
    // byReader sets the reader flag, skeleton adds a skeleton attribute, inherit is the starting
    // type, underSkeleton picks bone rather than group as the parent, and expected is the type
    // after the call.
    struct Case { const char* name; bool byReader; bool skeleton; int inherit; bool underSkeleton; int expected; };
    const Case cases[] = {
        {"fixed", true, true, FbxInheritRrs, false, FbxInheritRSrs},
        {"not by a reader", false, true, FbxInheritRrs, false, FbxInheritRrs},
        {"no skeleton", true, false, FbxInheritRrs, false, FbxInheritRrs},
        {"other type", true, true, FbxInheritRrSs, false, FbxInheritRrSs},
        {"under a skeleton", true, true, FbxInheritRrs, true, FbxInheritRrs},
    };
    FbxNode* bone = FbxNode::Create(scene, "bone");
    bone->SetNodeAttribute(FbxSkeleton::Create(scene, "bone"));
    root->AddChild(bone);
    // Found below a plain node too: the walk goes down the whole tree.
    FbxNode* group = FbxNode::Create(scene, "group");
    root->AddChild(group);
    std::vector<FbxNode*> nodes;
    for (const Case& c : cases) {
        FbxNode* node = FbxNode::Create(scene, c.name);
        node->SetCreatedByReader(c.byReader);
        if (c.skeleton) node->SetNodeAttribute(FbxSkeleton::Create(scene, c.name));
        // The inherit type is kept both in the property and in the transform; both are set here
        // and both are checked afterwards, so the method must update them together.
        node->InheritType.Set(c.inherit);
        node->GetTransform().SetInheritType(c.inherit);
        (c.underSkeleton ? bone : group)->AddChild(node);
        nodes.push_back(node);
    }
    // Only the "fixed" row changes, to RSrs; every other row keeps its starting type.
    scene->FixSkeletonInheritType(root);
    for (size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i]->InheritType.Get(), cases[i].expected) << cases[i].name;
        EXPECT_EQ(nodes[i]->GetTransform().GetInheritType(), cases[i].expected) << cases[i].name;
    }
    // A null root is passed to check that the method tolerates it.
    scene->FixSkeletonInheritType(nullptr);
}

// IsMesh and FbxCast follow the class hierarchy. A mesh casts up to geometry and to node
// attribute, a node is neither a mesh nor castable to one, and null answers false or null.
TEST_F(DocumentTest, MeshClassTestsAndCasts)
{
    FbxMesh* mesh = FbxMesh::Create(manager, "mesh");
    FbxNode* node = FbxNode::Create(manager, "node");
    ASSERT_TRUE(mesh && node);
    EXPECT_TRUE(FbxObject::IsMesh(mesh));
    EXPECT_FALSE(FbxObject::IsMesh(node));
    EXPECT_FALSE(FbxObject::IsMesh(nullptr));
    // No NURBS class is registered.
    EXPECT_FALSE(FbxObject::IsNurbs(mesh));
    EXPECT_EQ(FbxCast<FbxGeometry>(mesh), mesh);
    EXPECT_EQ(FbxCast<FbxNodeAttribute>(mesh), mesh);
    EXPECT_EQ(FbxCast<FbxMesh>(node), nullptr);
    // The static_cast picks the FbxObject* overload, so the null case has a type.
    EXPECT_EQ(FbxCast<FbxNode>(static_cast<FbxObject*>(nullptr)), nullptr);
}

}  // namespace scene_members_test
