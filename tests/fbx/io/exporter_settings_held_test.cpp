// The option tree an exporter makes for itself, kept through a plain
// pointer: destroyed with its class it leaves the exporter without a tree,
// and a tree handed back as a given one stays the manager's.
#include "ManagerTestSupport.h"

#include "fbx/io/FbxExporter.h"
#include "fbx/io/FbxIOSettings.h"
#include "tests/fixtures/Rows.h"

#include <gtest/gtest.h>

namespace exporter_settings_held_test {

using ExporterSettingsHeld = FbxIOManagerTest;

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

}  // namespace exporter_settings_held_test
