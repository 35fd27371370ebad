// The whole class table of a manager with every folder's classes: counts,
// file-type lookups, inherited prefixes, and one object of each class made
// and destroyed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ManagerTestSupport.h"
#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimEvaluator.h"
#include "fbx/io/FbxImporter.h"
#include "fbx/scene/FbxGeometryBase.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSurfaceMaterial.h"

namespace class_table_test {

using ClassTableTest = FbxIOManagerTest;

// Walks the manager's class list from GetFirstClass through GetNextClass until an invalid id comes
// back, so the vector follows the list's own order and its size can be checked against
// GetClassCount.
std::vector<FbxClassId> AllClasses()
{
    std::vector<FbxClassId> classes;
    for (FbxClassId id = FbxManager::GetFirstClass(); id.IsValid(); id = FbxManager::GetNextClass(id))
        classes.push_back(id);
    return classes;
}

TEST_F(ClassTableTest, EveryClassIsRegisteredAndTheFileTypesKeepTheFirstOfEachPair)
{
    // These totals are fixed numbers, so registering or removing any class, or any type/subtype
    // pair, changes them and fails this test.
    EXPECT_EQ(FbxManager::GetClassCount(), 94);
    EXPECT_EQ(AllClasses().size(), 94u);
    EXPECT_EQ(manager->GetFileTypeCount(), 71);

    // Pairs offered twice keep the class registered first.
    struct Pair
    {
        const char* type;
        const char* subType;
        const char* expected;
    };
    // Each row is a file type and subtype with the class name FindFbxFileClass must return for it;
    // an empty subtype is looked up exactly as written.
    const Pair pairs[] = {
        {"Geometry", "", "FbxGeometryBase"},        // not FbxProceduralGeometry
        {"AnimationCurve", "", "FbxAnimCurve"},     // not FbxAnimCurveKFCurve
        {"Material", "", "FbxSurfaceMaterial"},     // not FbxSurfaceLambert nor FbxSurfacePhong
        {"Pose", "", "FbxPose"},                    {"Pose", "CharacterPose", "FbxCharacterPose"},
        {"Constraint", "Constraint", "FbxConstraint"}, {"Constraint", "Character", "FbxCharacter"},
        {"NodeAttribute", "Null", "FbxNull"},       {"NodeAttribute", "Light", "FbxLight"},
        {"Implementation", "", "FbxImplementation"}, {"Thumbnail", "", "FbxThumbnail"},
        {"Video", "Clip", "FbxVideo"},              {"Texture", "TextureVideoClip", "FbxFileTexture"},
        {"GeometryWeightedMap", "", "FbxGeometryWeightedMap"},
    };
    for (const Pair& pair : pairs) {
        const FbxClassId found = manager->FindFbxFileClass(pair.type, pair.subType);
        // ASSERT rather than EXPECT, so a pair with no class ends the test before GetName is read
        // from an invalid id.
        ASSERT_TRUE(found.IsValid()) << pair.type << "/" << pair.subType;
        EXPECT_STREQ(found.GetName(), pair.expected);
    }

    // Classes registered without a type name stay out of the file types.
    for (const char* name : {"FbxSkeleton", "FbxIOSettings", "FbxLibrary", "FbxImporter", "FbxExporter"}) {
        const FbxClassId id = FbxManager::FindClass(name);
        ASSERT_TRUE(id.IsValid()) << name;
        // These classes report an empty object type name, and a lookup with an empty type and
        // subtype must not return any of them.
        EXPECT_STREQ(id.GetObjectTypeName(false), "") << name;
        EXPECT_NE(manager->FindFbxFileClass("", ""), id) << name;
    }

    // Every parent is registered before its class, so none is missing.
    for (const FbxClassId& id : AllClasses()) {
        // FbxObject is the root of the table and is skipped because it has no parent.
        if (id == FbxObject::ClassId) continue;
        EXPECT_TRUE(id.GetParent().IsValid()) << id.GetName();
    }
}

TEST_F(ClassTableTest, NamePrefixesComeFromTheNearestAncestorThatHasOne)
{
    struct Row
    {
        const char* className;
        const char* prefix;
    };
    // Each class takes the prefix of its nearest ancestor that declares one; FbxCameraStereo, for
    // one, gets "NodeAttribute::" by way of its camera ancestor, while FbxImporter and the
    // processor class have no such ancestor and get an empty prefix.
    const Row rows[] = {
        {"FbxMarker", "NodeAttribute::"},       {"FbxNull", "NodeAttribute::"},
        {"FbxCamera", "NodeAttribute::"},       {"FbxCameraStereo", "NodeAttribute::"},
        {"FbxLight", "NodeAttribute::"},        {"FbxMesh", "Geometry::"},
        {"FbxNurbsCurve", "Geometry::"},        {"FbxConstraintAim", "Constraint::"},
        {"FbxCharacter", "Constraint::"},       {"FbxCharacterPose", "Pose::"},
        {"FbxFileTexture", "Texture::"},        {"FbxDisplayLayer", "DisplayLayer::"},
        {"FbxCollectionExclusive", "Collection::"}, {"FbxVertexCacheDeformer", "Deformer::"},
        {"FbxImporter", ""},                    {"FbxProcessorXRefCopyUserLibrary", ""},
    };
    for (const Row& row : rows) {
        const FbxClassId id = FbxManager::FindClass(row.className);
        ASSERT_TRUE(id.IsValid()) << row.className;
        EXPECT_STREQ(id.GetNamePrefix(), row.prefix) << row.className;
    }
    // The light is created by class id rather than through FbxLight::Create, with the scene as its
    // container.
    FbxScene* scene = FbxScene::Create(manager, "");
    FbxObject* light = manager->CreateObject(FbxManager::FindClass("FbxLight"), "Sun", scene);
    ASSERT_NE(light, nullptr);
    // The prefix and the object name are joined with nothing between them: "NodeAttribute::"
    // followed by "Sun".
    EXPECT_STREQ(light->GetNameWithClassPrefix().Buffer(), "NodeAttribute::Sun");
}

// Under the address sanitizer this proves every constructor, Construct,
// Destruct and destructor pair up, alone and inside a scene.
TEST_F(ClassTableTest, OneObjectOfEveryClassIsMadeAndDestroyed)
{
    // CreateObject must refuse these three and return null; 94 classes less these 3 gives the 91
    // counted at the end.
    const std::vector<std::string> abstractClasses = {"FbxAnimCurveBase", "FbxAnimEvaluator",
                                                      "FbxBindingTableBase"};
    int made = 0;
    for (const FbxClassId& id : AllClasses()) {
        SCOPED_TRACE(id.GetName());
        const bool isAbstract =
            std::find(abstractClasses.begin(), abstractClasses.end(), id.GetName()) != abstractClasses.end();
        // First creation has no container, so the object is made and destroyed on its own.
        FbxObject* alone = manager->CreateObject(id, "alone");
        if (isAbstract) {
            EXPECT_EQ(alone, nullptr);
            continue;
        }
        ASSERT_NE(alone, nullptr);
        // The object's class must be id or derive from it; FbxAnimCurveKFCurve is the one class
        // whose objects may report another class.
        EXPECT_TRUE(alone->GetClassId().Is(id) || id == FbxManager::FindClass("FbxAnimCurveKFCurve"));
        alone->Destroy();

        // Second creation goes into a fresh scene each time, so Destroy(true) on the scene tears
        // down the member while it is still connected to the root property.
        FbxScene* scene = FbxScene::Create(manager, "holder");
        FbxObject* member = manager->CreateObject(id, "member", scene);
        ASSERT_NE(member, nullptr);
        EXPECT_TRUE(scene->RootProperty().IsConnectedSrcObject(member));
        scene->Destroy(true);
        ++made;
    }
    // 94 registered minus 3 abstract classes gives 91.
    EXPECT_EQ(made, 91);
}

TEST_F(ClassTableTest, CurvesAreMadeThroughTheCurveAllocator)
{
    // The name lookup and the static id must be the very same class id.
    const FbxClassId curveClass = FbxManager::FindClass("FbxAnimCurve");
    ASSERT_EQ(curveClass, FbxAnimCurve::ClassId);
    // FbxAnimCurveKFCurve shares the "AnimationCurve" type name, which the first test shows
    // FindFbxFileClass resolves to FbxAnimCurve.
    EXPECT_EQ(FbxManager::FindClass("FbxAnimCurveKFCurve").GetObjectTypeName(), std::string("AnimationCurve"));

    FbxScene* scene = FbxScene::Create(manager, "");
    FbxAnimCurve* curve = FbxAnimCurve::Create(scene, "curve");
    ASSERT_NE(curve, nullptr) << "the abstract curve class creates through the curve allocator";
    // The created object reports FbxAnimCurve's own id and "AnimCurve::" prefix, not those of the
    // class that allocated it.
    EXPECT_EQ(curve->GetClassId(), FbxAnimCurve::ClassId);
    EXPECT_STREQ(curve->GetNamePrefix().Buffer(), "AnimCurve::");
    FbxTime time;
    time.SetSeconds(1.0);
    // KeyAdd returns the index of the new key, 0 for the first key of an empty curve.
    EXPECT_EQ(curve->KeyAdd(time), 0);
    EXPECT_EQ(curve->KeyGetCount(), 1);
}

TEST_F(ClassTableTest, NodesEvaluateThroughTheirScenesEvaluatorElseTheManagers)
{
    // A node created inside a scene uses that scene's evaluator; a node created on the manager
    // alone falls back to the manager's default evaluator, which must be a different object.
    FbxScene* scene = FbxScene::Create(manager, "");
    FbxNode* member = FbxNode::Create(scene, "member");
    ASSERT_NE(scene->GetEvaluator(), nullptr);
    EXPECT_EQ(member->GetAnimationEvaluator(), scene->GetEvaluator());
    FbxNode* loose = FbxNode::Create(manager, "loose");
    FbxObject* fallback = loose->GetAnimationEvaluator();
    ASSERT_NE(fallback, nullptr);
    EXPECT_NE(fallback, scene->GetEvaluator());
    EXPECT_EQ(fallback, manager->GetDefaultEvaluatorObject());
}

}  // namespace class_table_test
