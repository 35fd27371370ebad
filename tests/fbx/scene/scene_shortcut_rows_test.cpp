// The scene's class lookups and add/remove pairs and the document's links
// of its "SourceObject" property, which the converter never calls (the
// file readers do): each row checks what the lookup finds among the
// members, or what adding and removing does to the member lists and to the
// object's document.
#include "NodeTestManager.h"

#include "fbx/object/FbxCriteria.h"
#include "fbx/scene/FbxCharacter.h"
#include "fbx/scene/FbxDocument.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxPose.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSceneObjects.h"
#include "fbx/scene/FbxShape.h"
#include "fbx/scene/FbxSkeleton.h"
#include "fbx/scene/FbxSurfaceMaterial.h"
#include "fbx/scene/FbxTexture.h"
#include "fbx/scene/FbxVideo.h"
#include "tests/fixtures/Rows.h"

namespace scene_shortcut_rows_test {

using VELDRUN::Testing::ForEachRow;
using VELDRUN::Testing::RunRows;

// One add/remove pair of the scene, with the lookup that sees its class.
struct AddRemoveRow
{
    const char* name;
    // The object is made on the manager, not in the scene, so only the row's add call brings it
    // into the scene.
    FbxObject* (*make)(FbxManager*);
    bool (FbxScene::*add)(FbxObject*);
    bool (FbxScene::*remove)(FbxObject*);
    // The count taken before the add is also the index that get must answer the new object at.
    int (FbxScene::*count)() const;
    FbxObject* (FbxScene::*get)(int) const;
};

TEST_F(NodeManagerTest, SceneLookupsFindTheirClassAmongTheMembers)
{
    // Every row below shares this one scene, so a row sees the members that earlier rows made.
    FbxScene* scene = FbxScene::Create(manager, "");
    ASSERT_NE(scene, nullptr);
    // Members of several classes, interleaved, so a lookup must skip the others.
    FbxTexture* fileTexture = FbxFileTexture::Create(scene, "wood");
    FbxMesh* mesh = FbxMesh::Create(scene, "wood");
    FbxShape* shape = FbxShape::Create(scene, "shape");
    // The skeleton is kept only to be skipped: it must count neither as a texture nor as geometry.
    FbxSkeleton::Create(scene, "bone");
    FbxTexture* layered = FbxLayeredTexture::Create(scene, "layers");
    // A second file texture named "wood", so a lookup by name has to answer the first one made.
    FbxTexture* sameName = FbxFileTexture::Create(scene, "wood");
    // Named "second" so that the texture lookup by that name meets a mesh and must still answer
    // null.
    FbxMesh* secondMesh = FbxMesh::Create(scene, "second");
    FbxPose* pose = FbxPose::Create(scene, "bind");
    ASSERT_TRUE(fileTexture && mesh && shape && layered && sameName && secondMesh && pose);

    RunRows({
        {"GetTexture by index: the texture members of every texture class, in connection order",
         [&] {
             // The three are fileTexture, layered and sameName; the mesh, shape, skeleton and pose
             // between them are skipped.
             ASSERT_EQ(scene->GetTextureCount(), 3);
             EXPECT_EQ(scene->GetTexture(0), fileTexture);
             EXPECT_EQ(scene->GetTexture(1), layered);
             EXPECT_EQ(scene->GetTexture(2), sameName);
             // Both an index one past the end and a negative index answer null rather than a
             // member.
             EXPECT_EQ(scene->GetTexture(3), nullptr);
             EXPECT_EQ(scene->GetTexture(-1), nullptr);
         }},
        {"GetTexture by name: the first texture of that name, never a member of another class",
         [&] {
             // "wood" names a file texture, a mesh and a second file texture; the first texture
             // made wins.
             EXPECT_EQ(scene->GetTexture("wood"), fileTexture);
             EXPECT_EQ(scene->GetTexture("layers"), layered);
             EXPECT_EQ(scene->GetTexture("second"), nullptr) << "a mesh of that name";
             EXPECT_EQ(scene->GetTexture("Wood"), nullptr) << "names compare exactly";
         }},
        {"GetGeometryCount and GetGeometry: meshes are geometry, shapes and skeletons are not",
         [&] {
             // Only the two meshes count; the shape and skeleton made between them do not.
             EXPECT_EQ(scene->GetGeometryCount(), 2);
             EXPECT_EQ(scene->GetGeometry(0), mesh);
             EXPECT_EQ(scene->GetGeometry(1), secondMesh);
             EXPECT_EQ(scene->GetGeometry(2), nullptr);
         }},
        {"GetPoseCount: poses only; a character pose is a class of its own",
         [&] {
             EXPECT_EQ(scene->GetPoseCount(), 1);
             EXPECT_EQ(scene->GetPose(0), pose);
             // The first character pose gets index 0, yet the pose count stays 1, so character
             // poses are not poses.
             ASSERT_EQ(scene->CreateCharacterPose("character"), 0);
             EXPECT_EQ(scene->GetPoseCount(), 1);
         }},
        {"GetCharacterPose answers the character pose at the index CreateCharacterPose gave",
         [&] {
             // The row before made one character pose already, so this index is expected to be 1,
             // checked against the count rather than as a number.
             const int index = scene->CreateCharacterPose("second character");
             ASSERT_EQ(index, scene->GetCharacterPoseCount() - 1);
             FbxObject* made = scene->GetCharacterPose(index);
             ASSERT_NE(made, nullptr);
             EXPECT_STREQ(made->GetName(), "second character");
             // For a character pose, AsCharacterPose answers the same pointer.
             EXPECT_EQ(FbxScene::AsCharacterPose(made), made);
             EXPECT_EQ(scene->GetCharacterPose(index + 1), nullptr);
         }},
        {"GetControlSetPlug answers the plug at the index CreateControlSetPlug gave",
         [&] {
             // Before any plug is made, index 0 already answers null.
             EXPECT_EQ(scene->GetControlSetPlug(0), nullptr);
             ASSERT_EQ(scene->CreateControlSetPlug("first"), 0);
             ASSERT_EQ(scene->CreateControlSetPlug("second"), 1);
             FbxObject* plug = scene->GetControlSetPlug(1);
             ASSERT_NE(plug, nullptr);
             EXPECT_STREQ(plug->GetName(), "second");
             EXPECT_TRUE(plug->Is(FbxControlSetPlug::ClassId));
             EXPECT_EQ(scene->GetControlSetPlug(2), nullptr);
         }},
        // Last: the members it makes would change the counts above.
        {"GetMaterial by name: the first material member of that name, of any material class, "
         "never a member of another class",
         [&] {
             // Members of other classes come first under the names looked for.
             FbxMesh::Create(scene, "skin");
             // These come before the materials of the same names, so a lookup that ignored the
             // class would find them first.
             FbxFileTexture::Create(scene, "cloth");
             FbxSurfaceMaterial* lambert = FbxSurfaceLambert::Create(scene, "skin");
             FbxSurfaceMaterial* phong = FbxSurfacePhong::Create(scene, "cloth");
             FbxSurfaceMaterial* second = FbxSurfacePhong::Create(scene, "skin");
             ASSERT_TRUE(lambert && phong && second);

             // Two materials are named "skin"; the Lambert was made before the second Phong, so it
             // is answered.
             EXPECT_EQ(scene->GetMaterial("skin"), lambert);
             EXPECT_EQ(scene->GetMaterial("cloth"), phong);
             EXPECT_EQ(scene->GetMaterial("Skin"), nullptr) << "names compare exactly";
             // An empty name finds no material.
             EXPECT_EQ(scene->GetMaterial(""), nullptr);

             // A material that leaves the scene is no longer found; the next one is.
             ASSERT_TRUE(scene->RemoveMaterial(lambert));
             // The Phong also named "skin" is next in line once the Lambert has left.
             EXPECT_EQ(scene->GetMaterial("skin"), second);
             // A renamed member is found by its current name.
             phong->SetName("silk");
             // The old name no longer matches anything.
             EXPECT_EQ(scene->GetMaterial("cloth"), nullptr);
             EXPECT_EQ(scene->GetMaterial("silk"), phong);
         }},
    });
}

TEST_F(NodeManagerTest, SceneAddAndRemovePairsMoveAnObjectInAndOut)
{
    FbxScene* scene = FbxScene::Create(manager, "");
    ASSERT_NE(scene, nullptr);
    // The static_casts pick the overload of GetMaterial, GetGenericNode and RemovePose that fits
    // the row's pointer types.
    const AddRemoveRow rows[] = {
        {"AddMaterial / RemoveMaterial",
         [](FbxManager* m) -> FbxObject* { return FbxSurfacePhong::Create(m, "material"); }, &FbxScene::AddMaterial,
         &FbxScene::RemoveMaterial, &FbxScene::GetMaterialCount,
         static_cast<FbxObject* (FbxScene::*)(int) const>(&FbxScene::GetMaterial)},
        {"AddGeometry / RemoveGeometry", [](FbxManager* m) -> FbxObject* { return FbxMesh::Create(m, "mesh"); },
         &FbxScene::AddGeometry, &FbxScene::RemoveGeometry, &FbxScene::GetGeometryCount, &FbxScene::GetGeometry},
        {"AddVideo / RemoveVideo", [](FbxManager* m) -> FbxObject* { return FbxVideo::Create(m, "video"); },
         &FbxScene::AddVideo, &FbxScene::RemoveVideo, &FbxScene::GetVideoCount, &FbxScene::GetVideo},
        {"AddGenericNode / RemoveGenericNode",
         [](FbxManager* m) -> FbxObject* { return FbxGenericNode::Create(m, "generic"); }, &FbxScene::AddGenericNode,
         &FbxScene::RemoveGenericNode, &FbxScene::GetGenericNodeCount,
         static_cast<FbxObject* (FbxScene::*)(int) const>(&FbxScene::GetGenericNode)},
        {"AddPose / RemovePose", [](FbxManager* m) -> FbxObject* { return FbxPose::Create(m, "pose"); },
         &FbxScene::AddPose, static_cast<bool (FbxScene::*)(FbxObject*)>(&FbxScene::RemovePose),
         &FbxScene::GetPoseCount, &FbxScene::GetPose},
    };
    // Each row removes and destroys its object, so the next row starts from the same members.
    ForEachRow(rows, [&](const AddRemoveRow& row) {
        FbxObject* object = row.make(manager);
        ASSERT_NE(object, nullptr);
        const int before = (scene->*row.count)();
        // The count of all source objects shows that a refused second add made no second link.
        const int members = scene->GetSrcObjectCount();

        EXPECT_TRUE((scene->*row.add)(object));
        EXPECT_EQ((scene->*row.count)(), before + 1);
        // The new object sits at index before, that is, after the members already there.
        EXPECT_EQ((scene->*row.get)(before), object) << "appended after the members of its class";
        EXPECT_EQ(object->GetScene(), scene) << "a member lies in the scene";
        EXPECT_FALSE((scene->*row.add)(object)) << "a document refuses a second link to a member";
        EXPECT_EQ(scene->GetSrcObjectCount(), members + 1);

        EXPECT_TRUE((scene->*row.remove)(object));
        EXPECT_EQ((scene->*row.count)(), before);
        // Removal also takes the object out of every document, not only out of the class list.
        EXPECT_EQ(object->GetDocument(), nullptr);
        EXPECT_FALSE((scene->*row.remove)(object)) << "no longer linked";
        // A null object is refused without touching the lists.
        EXPECT_FALSE((scene->*row.add)(nullptr));
        // Removed from the scene, the object is destroyed here so that it does not outlive the
        // row.
        object->Destroy();
    });
}

TEST_F(NodeManagerTest, DocumentSourceObjectLinksAreTheSourceObjectPropertysSources)
{
    FbxDocument* document = FbxDocument::Create(manager, "document");
    ASSERT_NE(document, nullptr);
    FbxNode* first = FbxNode::Create(manager, "first");
    FbxMesh* mesh = FbxMesh::Create(manager, "mesh");
    FbxNode* second = FbxNode::Create(manager, "second");
    // The objects are linked to the document's SourceObject property, not to the document, in the
    // order first, mesh, second.
    for (FbxObject* object : {static_cast<FbxObject*>(first), static_cast<FbxObject*>(mesh),
                              static_cast<FbxObject*>(second)})
        ASSERT_TRUE(document->SourceObject.ConnectSrcObject(object));
    const FbxCriteria nodes = FbxCriteria::ObjectType(FbxNode::ClassId);
    // Criteria of the base class match all three, the mesh included.
    const FbxCriteria everything = FbxCriteria::ObjectType(FbxObject::ClassId);

    RunRows({
        {"GetSourceObjectLinkCount counts the links of the criteria's class",
         [&] {
             EXPECT_EQ(document->GetSourceObjectLinkCount(nodes), 2);
             EXPECT_EQ(document->GetSourceObjectLinkCount(everything), 3);
             // The links hang on the property, so the document itself has no source objects.
             EXPECT_EQ(document->GetSrcObjectCount(), 0) << "links are no members";
         }},
        {"GetSourceObjectLink answers them in link order, null past the end",
         [&] {
             EXPECT_EQ(document->GetSourceObjectLink(nodes, 0), first);
             EXPECT_EQ(document->GetSourceObjectLink(nodes, 1), second);
             EXPECT_EQ(document->GetSourceObjectLink(nodes, 2), nullptr);
             // Under the base class criteria, index 1 is the mesh, in the order it was linked.
             EXPECT_EQ(document->GetSourceObjectLink(everything, 1), mesh);
             EXPECT_TRUE(document->IsSourceObjectLink(mesh));
         }},
        {"an unlinked object leaves the count and the order",
         [&] {
             // Once first is unlinked, second moves up to index 0 of the node links.
             ASSERT_TRUE(document->SourceObject.DisconnectSrcObject(first));
             EXPECT_EQ(document->GetSourceObjectLinkCount(nodes), 1);
             EXPECT_EQ(document->GetSourceObjectLink(nodes, 0), second);
             EXPECT_FALSE(document->IsSourceObjectLink(first));
         }},
    });
}

}  // namespace scene_shortcut_rows_test
