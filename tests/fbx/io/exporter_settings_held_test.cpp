// The option tree of an exporter, its own or one it is given: destroyed
// elsewhere (with its class, by its owner, during an export), it leaves the
// exporter without a freed tree; a tree handed back as a given one stays
// the manager's.
#include "ManagerTestSupport.h"

#include "fbx/io/FbxExporter.h"
#include "fbx/io/FbxIOSettings.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/scene/FbxScene.h"
#include "tests/fbx/io/FieldTestSupport.h"
#include "tests/fixtures/Rows.h"
#include "tests/fixtures/XmlConfigWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

namespace exporter_settings_held_test {

using ExporterSettingsHeld = FbxIOManagerTest;

int TreeCount(FbxManager* manager)
{
    int count = 0;
    for (int i = 0; i < manager->GetObjectCount(); ++i) count += manager->GetObject(i)->Is(FbxIOSettings::ClassId);
    return count;
}

TEST_F(ExporterSettingsHeld, OwnTreeDestroyedElsewhereOrGivenBack)
{
    VELDRUN::Testing::RunRows({
        {"destroyed with its class",
         [&] {
             FbxExporter* exporter = FbxExporter::Create(manager, "");
             ASSERT_NE(exporter, nullptr);
             ASSERT_TRUE(exporter->Initialize("x.fbx", textFormat, nullptr));
             ASSERT_NE(exporter->GetIOSettings(), nullptr);
             manager->UnregisterClass(FbxIOSettings::ClassId);
             EXPECT_EQ(exporter->GetIOSettings(), nullptr);
             exporter->Destroy();
             // The classes come back with the next first manager.
             manager->Destroy();
             manager = FbxManager::Create();
             ASSERT_NE(manager, nullptr);
         }},
        {"given back as a used tree, it outlives the exporter",
         [&] {
             FbxExporter* exporter = FbxExporter::Create(manager, "");
             ASSERT_NE(exporter, nullptr);
             ASSERT_TRUE(exporter->Initialize("x.fbx", textFormat, nullptr));
             FbxIOSettings* own = exporter->GetIOSettings();
             ASSERT_NE(own, nullptr);
             ASSERT_TRUE(exporter->Initialize("x.fbx", textFormat, own));
             exporter->Destroy();
             EXPECT_TRUE(own->GetBoolOption("Export|AdvOptGrp|Fbx|Animation", false));
             manager->DestroyObjectsOfClass(FbxIOSettings::ClassId);
         }},
    });
}

// Builds the tree given to the exporter and what destroys it before, or
// while, the exporter writes.
struct GivenTree
{
    FbxIOSettings* tree = nullptr;
    std::function<void()> destroy;
};

// A tree the exporter uses but does not own, destroyed before the export
// (by its Destroy(), or with the exporter that made it) or during it (by
// the progress callback): the exporter is told, forgets it, and writes
// with a tree of its own with the defaults, so the animation the given tree
// switched off is written.
TEST_F(ExporterSettingsHeld, AGivenTreeDestroyedIsForgotten)
{
    VELDRUN::Testing::TestFolder folder;
    struct Row
    {
        const char* name;
        bool throughSetter;  // given with SetIOSettings, not Initialize
        bool duringExport;   // destroyed by the progress callback
        std::function<GivenTree(FbxManager*)> make;
    };
    const auto managersTree = [](FbxManager* m) {
        FbxIOSettings* tree = FbxIOSettings::Create(m, "IOSRoot");
        EXPECT_TRUE(m->SetIOSettings(tree));
        return GivenTree{tree, [tree] { tree->Destroy(); }};
    };
    const auto anotherExportersTree = [](FbxManager* m) {
        FbxExporter* owner = FbxExporter::Create(m, "owner");
        owner->SetIOSettings(nullptr);
        return GivenTree{owner->GetIOSettings(), [owner] { owner->Destroy(); }};
    };
    const Row rows[] = {
        {"the manager's tree, destroyed; given to Initialize", false, false, managersTree},
        {"the manager's tree, destroyed; given to SetIOSettings", true, false, managersTree},
        {"another exporter's tree, destroyed with it", false, false, anotherExportersTree},
        {"the manager's tree, destroyed while the file is written", false, true, managersTree},
    };
    VELDRUN::Testing::ForEachRow(rows, [&](const Row& row) {
        GivenTree given = row.make(manager);
        ASSERT_NE(given.tree, nullptr);
        ASSERT_TRUE(given.tree->SetBoolOption("Export|AdvOptGrp|Fbx|Animation", false));
        FbxExporter* exporter = FbxExporter::Create(manager, "");
        const std::string path = folder.File(std::string(row.name).substr(0, 20) + ".fbx");
        ASSERT_TRUE(exporter->Initialize(path.c_str(), textFormat, row.throughSetter ? nullptr : given.tree));
        if (row.throughSetter) exporter->SetIOSettings(given.tree);
        ASSERT_EQ(exporter->GetIOSettings(), given.tree);

        struct Callback
        {
            std::function<void()> destroy;
            static bool Step(void* data, float, const char*)
            {
                auto* self = static_cast<Callback*>(data);
                if (self->destroy) std::exchange(self->destroy, nullptr)();
                return true;
            }
        } callback{row.duringExport ? given.destroy : nullptr};
        exporter->SetProgressCallback(&Callback::Step, &callback);
        if (!row.duringExport) {
            given.destroy();
            EXPECT_EQ(exporter->GetIOSettings(), nullptr) << "told, the exporter forgets the tree";
        }

        FbxScene* scene = FbxScene::Create(manager, "");
        FbxAnimStack::Create(scene, "Take");
        ASSERT_TRUE(exporter->Export(scene)) << exporter->GetStatus().GetMessage().Buffer();
        EXPECT_EQ(callback.destroy, nullptr);
        const std::string text = ReadWholeFile(path);
        EXPECT_EQ(text.rfind("; FBX 7.4.0 project file", 0), 0u) << text.substr(0, 40);
        if (!row.duringExport) {
            EXPECT_NE(text.find("\nTakes:  {"), std::string::npos) << "the defaults write the animation";
            FbxIOSettings* own = exporter->GetIOSettings();
            ASSERT_NE(own, nullptr);
            EXPECT_STREQ(own->GetName(), "IOSRoot");
            exporter->Destroy();
            EXPECT_EQ(TreeCount(manager), 0) << "the tree it made goes with it";
        } else {
            exporter->Destroy();
        }
        scene->Destroy();
    });
}

}  // namespace exporter_settings_held_test
