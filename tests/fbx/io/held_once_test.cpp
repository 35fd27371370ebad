// An object tells one holder when it is destroyed, so a holder offered an
// object that another holder keeps refuses it: kept by both, the object
// would be left freed in the holder never told (the sanitizer build and
// valgrind read no freed object here).
#include "fbx/io/FbxExporter.h"
#include "fbx/io/FbxIOModule.h"
#include "fbx/io/FbxIOSettings.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxCamera.h"
#include "fbx/scene/FbxDocumentInfo.h"
#include "fbx/scene/FbxGlobalCameraSettings.h"
#include "fbx/scene/FbxLibrary.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSceneModule.h"
#include "tests/fixtures/Rows.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace held_once_test {

// An object one holder keeps, and another holder it is offered to.
struct Held
{
    FbxObject* object = nullptr;
    // What carries the object and takes it along when destroyed (null: nothing).
    FbxObject* carrier = nullptr;
    // The slot of the holder that keeps it, and the slot it is offered to.
    std::function<const FbxObject*()> first;
    std::function<const FbxObject*()> second;
    std::function<bool()> offer;
    // The holders that are objects, destroyed in this order at the end.
    std::vector<FbxObject*> holders;
};

struct Row
{
    const char* name;
    std::function<Held(FbxManager*)> make;
};

// A scene whose camera settings keep a switcher with its node.
FbxCameraSwitcher* KeepSwitcher(FbxManager* manager, FbxScene* scene)
{
    FbxCameraSwitcher* switcher = FbxCameraSwitcher::Create(manager, "");
    FbxNode* node = FbxNode::Create(manager, "Camera Switcher");
    if (!switcher || !node) return nullptr;
    node->SetNodeAttribute(switcher);
    return scene->GetGlobalCameraSettings()->SetCameraSwitcher(switcher) ? switcher : nullptr;
}

const Row kRows[] = {
    {"a document offered another document's info",
     [](FbxManager* manager) {
         FbxScene* a = FbxScene::Create(manager, "A");
         FbxScene* b = FbxScene::Create(manager, "B");
         FbxDocumentInfo* info = FbxDocumentInfo::Create(manager, "given");
         EXPECT_TRUE(a && b && a->SetDocumentInfo(info));
         return Held{info,
                     nullptr,
                     [a] { return a->GetDocumentInfo(); },
                     [b] { return b->GetDocumentInfo(); },
                     [b, info] { return b->SetDocumentInfo(info); },
                     {a, b}};
     }},
    {"camera settings offered another scene's switcher",
     [](FbxManager* manager) {
         FbxScene* a = FbxScene::Create(manager, "A");
         FbxScene* b = FbxScene::Create(manager, "B");
         FbxCameraSwitcher* switcher = a && b ? KeepSwitcher(manager, a) : nullptr;
         EXPECT_NE(switcher, nullptr);
         return Held{switcher,
                     switcher ? switcher->GetNode(0) : nullptr,
                     [a] { return a->GetGlobalCameraSettings()->GetCameraSwitcher(); },
                     [b] { return b->GetGlobalCameraSettings()->GetCameraSwitcher(); },
                     [b, switcher] { return b->GetGlobalCameraSettings()->SetCameraSwitcher(switcher); },
                     {a, b}};
     }},
    {"the manager offered an exporter's own option tree as its IO settings",
     [](FbxManager* manager) {
         EXPECT_TRUE(manager->SetIOSettings(FbxIOSettings::Create(manager, "IOSRoot")));
         FbxExporter* exporter = FbxExporter::Create(manager, "");
         EXPECT_NE(exporter, nullptr);
         // No tree given: the exporter makes one of its own.
         exporter->SetIOSettings(nullptr, false);
         FbxIOSettings* own = exporter->GetIOSettings();
         EXPECT_TRUE(own && own != manager->GetIOSettings());
         return Held{own,
                     nullptr,
                     [exporter] { return exporter->GetIOSettings(); },
                     [manager] { return manager->GetIOSettings(); },
                     [manager, own] { return manager->SetIOSettings(own); },
                     {exporter}};
     }},
    {"the manager's library slots offered a scene's info",
     [](FbxManager* manager) {
         FbxScene* scene = FbxScene::Create(manager, "");
         FbxDocumentInfo* info = scene ? scene->GetDocumentInfo() : nullptr;
         EXPECT_NE(info, nullptr);
         return Held{info,
                     nullptr,
                     [scene] { return scene->GetDocumentInfo(); },
                     [manager] { return manager->GetRootLibrary(); },
                     [manager, info] {
                         return manager->SetLibraries(info, manager->GetSystemLibraries(),
                                                      manager->GetUserLibraries());
                     },
                     {scene}};
     }},
};

enum class End
{
    Destroyed,
    CarrierDestroyed,
    ClassUnregistered,
};

struct Ending
{
    const char* name;
    End end;
};

// Each holder offered an object another keeps refuses it and keeps what it
// had; however the object ends, the holder that kept it lets go, the other
// is left as it was, and both end cleanly.
TEST(HeldOnce, AHolderOfferedAnObjectAnotherKeepsRefusesIt)
{
    ASSERT_TRUE(FbxManager::AddModule(&FbxSceneModule()));
    ASSERT_TRUE(FbxManager::AddModule(&FbxIOModule()));
    const Ending endings[] = {
        {"the object destroyed", End::Destroyed},
        {"what carries it destroyed", End::CarrierDestroyed},
        {"its class unregistered", End::ClassUnregistered},
    };
    VELDRUN::Testing::ForEachRow(kRows, [&](const Row& row) {
        VELDRUN::Testing::ForEachRow(endings, [&](const Ending& ending) {
            FbxManager* manager = FbxManager::Create();
            ASSERT_NE(manager, nullptr);
            Held held = row.make(manager);
            if (held.object && (ending.end != End::CarrierDestroyed || held.carrier)) {
                const FbxObject* before = held.second();
                EXPECT_FALSE(held.offer());
                EXPECT_EQ(held.first(), held.object);
                EXPECT_EQ(held.second(), before);

                const FbxClassId classId = held.object->GetRuntimeClassId();
                // The other holder's own object may be of the same class.
                const bool beforeGoes = ending.end == End::ClassUnregistered && before && before->Is(classId);
                switch (ending.end) {
                case End::Destroyed: held.object->Destroy(); break;
                case End::CarrierDestroyed: held.carrier->Destroy(); break;
                case End::ClassUnregistered: manager->UnregisterClass(classId); break;
                }
                EXPECT_EQ(held.first(), nullptr);
                EXPECT_EQ(held.second(), beforeGoes ? nullptr : before);
            }
            for (FbxObject* holder : held.holders)
                if (holder) holder->Destroy();
            // Unregistered classes come back with the next first manager.
            manager->Destroy();
        });
    });
    FbxManager::RemoveModule(&FbxIOModule());
    FbxManager::RemoveModule(&FbxSceneModule());
}

}  // namespace held_once_test
