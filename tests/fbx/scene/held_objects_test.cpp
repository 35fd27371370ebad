// Objects that others keep through plain pointers, destroyed with their
// class: every keeper lets go of what went and keeps the rest, and the
// manager still ends cleanly (the sanitizer build reads no freed object).
#include "fbx/anim/FbxAnimEvaluator.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxCamera.h"
#include "fbx/scene/FbxDocumentInfo.h"
#include "fbx/scene/FbxGlobalCameraSettings.h"
#include "fbx/scene/FbxGlobalSettings.h"
#include "fbx/scene/FbxLibrary.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSceneModule.h"
#include "tests/fbx/scene/NodeTestManager.h"
#include "tests/fixtures/Rows.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace held_objects_test {

// The keeper name of the settings' producer camera at `index`, 0 to 6.
std::string Producer(int index) { return "producer camera " + std::to_string(index); }

// What each keeper answers, by name; the scene's answers are left out when
// the scene itself went.
std::map<std::string, const FbxObject*> Answers(const FbxManager* manager, const FbxScene* scene,
                                                const FbxLibrary* rootLibrary)
{
    std::map<std::string, const FbxObject*> answers{
        {"root library", manager->GetRootLibrary()},
        {"system library", manager->GetSystemLibraries()},
        {"user library", manager->GetUserLibraries()},
        {"default evaluator", manager->GetDefaultEvaluatorObject()},
    };
    if (rootLibrary) answers["library info"] = rootLibrary->GetDocumentInfo();
    if (!scene) return answers;
    const FbxGlobalCameraSettings* cameras = scene->GetGlobalCameraSettings();
    const FbxCamera* producers[] = {cameras->GetProducerPerspective(), cameras->GetProducerFront(),
                                    cameras->GetProducerBack(),        cameras->GetProducerLeft(),
                                    cameras->GetProducerRight(),       cameras->GetProducerTop(),
                                    cameras->GetProducerBottom()};
    for (int i = 0; i < 7; ++i) answers[Producer(i)] = producers[i];
    answers["camera switcher"] = cameras->GetCameraSwitcher();
    answers["scene root node"] = scene->GetRootNode();
    answers["scene info"] = scene->GetDocumentInfo();
    answers["scene evaluator"] = scene->GetEvaluator();
    answers["global settings"] = scene->GetGlobalSettings();
    return answers;
}

const std::set<std::string> kProducers = [] {
    std::set<std::string> names;
    for (int i = 0; i < 7; ++i) names.insert(Producer(i));
    return names;
}();

std::set<std::string> Join(std::set<std::string> a, const std::set<std::string>& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

struct Row
{
    const char* name;
    FbxClassId* unregistered;
    bool sceneGoes;
    // The answers that become null; every other one keeps its object.
    std::set<std::string> gone;
};

TEST(HeldObjects, KeepersLetGoOfWhatTheirClassTookAlong)
{
    ASSERT_TRUE(FbxManager::AddModule(&FbxSceneModule()));
    const std::set<std::string> libraries = {"root library", "system library", "user library"};
    const Row rows[] = {
        {"documents: the three libraries and the scene", &FbxDocument::ClassId, true, libraries},
        {"libraries", &FbxLibrary::ClassId, false, libraries},
        // The scene's info was given to it (listed); the library's is its own
        // (in no list, reached through its document).
        {"document infos, given and own", &FbxDocumentInfo::ClassId, false, {"scene info", "library info"}},
        // The producer cameras die with their nodes, and so does the switcher.
        {"nodes", &FbxNode::ClassId, false, Join(kProducers, {"scene root node", "camera switcher"})},
        {"cameras: the producer cameras, not the switcher", &FbxCamera::ClassId, false, kProducers},
        {"camera switchers", &FbxCameraSwitcher::ClassId, false, {"camera switcher"}},
        {"evaluators, the manager's and the scene's", &FbxAnimEvaluator::ClassId, false,
         {"default evaluator", "scene evaluator"}},
        // Found among the scene's sources, kept in no pointer.
        {"global settings", &FbxGlobalSettings::ClassId, false, {"global settings"}},
        {"every object", &FbxObject::ClassId, true,
         Join(libraries, {"default evaluator", "library info"})},
    };
    VELDRUN::Testing::ForEachRow(rows, [](const Row& row) {
        FbxManager* manager = FbxManager::Create();
        ASSERT_NE(manager, nullptr);
        FbxScene* scene = FbxScene::Create(manager, "");
        ASSERT_NE(scene, nullptr);
        ASSERT_TRUE(scene->SetDocumentInfo(FbxDocumentInfo::Create(manager, "given")));
        ASSERT_NE(manager->GetDefaultAnimEvaluator(), nullptr);
        FbxCameraSwitcher* switcher = FbxCameraSwitcher::Create(manager, "");
        FbxNode* switcherNode = FbxNode::Create(manager, "Camera Switcher");
        ASSERT_TRUE(switcher && switcherNode);
        switcherNode->SetNodeAttribute(switcher);
        scene->GetGlobalCameraSettings()->SetCameraSwitcher(switcher);
        const FbxLibrary* rootLibrary = manager->GetRootLibrary();
        const auto before = Answers(manager, scene, rootLibrary);
        for (const auto& [keeper, object] : before) EXPECT_NE(object, nullptr) << keeper;

        manager->UnregisterClass(*row.unregistered);
        const bool rootLibraryStays = !row.gone.count("root library");
        const auto after = Answers(manager, row.sceneGoes ? nullptr : scene, rootLibraryStays ? rootLibrary : nullptr);
        for (const auto& [keeper, object] : after) {
            SCOPED_TRACE(keeper);
            if (row.gone.count(keeper)) {
                EXPECT_EQ(object, nullptr);
            } else {
                EXPECT_EQ(object, before.at(keeper));
                // The library's own info is in no list.
                if (keeper != "library info") {
                    EXPECT_TRUE(ManagerLists(manager, object));
                }
            }
        }
        if (row.sceneGoes) {
            EXPECT_EQ(manager->GetDocumentCount(), 0);
        }
        manager->Destroy();
    });
    FbxManager::RemoveModule(&FbxSceneModule());
}

// The switcher the settings keep, set again: it stays with its node (its
// node destroyed first would take it along and leave the slot on a freed
// switcher).
TEST_F(NodeManagerTest, TheCurrentSwitcherSetAgainStays)
{
    FbxScene* scene = FbxScene::Create(manager, "");
    FbxCameraSwitcher* switcher = FbxCameraSwitcher::Create(manager, "");
    FbxNode* node = FbxNode::Create(manager, "Camera Switcher");
    ASSERT_TRUE(scene && switcher && node);
    node->SetNodeAttribute(switcher);
    FbxGlobalCameraSettings* settings = scene->GetGlobalCameraSettings();
    EXPECT_TRUE(settings->SetCameraSwitcher(switcher));
    EXPECT_TRUE(settings->SetCameraSwitcher(switcher));
    EXPECT_EQ(settings->GetCameraSwitcher(), switcher);
    EXPECT_TRUE(IsAlive(node));
    EXPECT_EQ(node->GetCameraSwitcher(), switcher);
    // The scene's end takes the switcher's node, and the switcher with it.
    scene->Destroy();
    EXPECT_FALSE(IsAlive(node));
    EXPECT_FALSE(IsAlive(switcher));
}

}  // namespace held_objects_test
