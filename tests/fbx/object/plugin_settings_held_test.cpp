// A plug-in's settings object, kept through a plain pointer from Initialize
// to Terminate: destroyed by anyone else it leaves the plug-in without
// settings, and a plug-in that ends first leaves them to the manager.
#include "ObjectTestClasses.h"

#include "fbx/object/FbxManager.h"
#include "fbx/object/FbxPlugin.h"
#include "tests/fixtures/Rows.h"

#include <gtest/gtest.h>

#include <memory>

namespace plugin_settings_held_test {

class InProcessPlugin : public FbxPlugin
{
public:
    InProcessPlugin() : FbxPlugin(FbxPluginDef{"in-process", "1"}) {}

protected:
    bool SpecificInitialize() override { return true; }
    bool SpecificTerminate() override { return true; }
};

using PluginSettingsHeld = ManagerTest;

TEST_F(PluginSettingsHeld, SettingsDestroyedElsewhereOrOutlivingThePlugin)
{
    VELDRUN::Testing::RunRows({
        {"destroyed with its class, before Terminate",
         [&] {
             InProcessPlugin plugin;
             FbxPluginData data;
             data.mManager = manager;
             ASSERT_TRUE(plugin.Initialize(data));
             ASSERT_NE(plugin.GetPluginSettings(), nullptr);
             manager->UnregisterClass(FbxObject::ClassId);
             EXPECT_EQ(manager->GetObjectCount(), 0);
             EXPECT_EQ(plugin.GetPluginSettings(), nullptr);
             EXPECT_TRUE(plugin.Terminate());
             // The classes come back with the next first manager.
             manager->Destroy();
             manager = FbxManager::Create();
             ASSERT_NE(manager, nullptr);
         }},
        {"the plug-in ends without Terminate: the manager destroys the settings",
         [&] {
             const int objects = manager->GetObjectCount();
             auto plugin = std::make_unique<InProcessPlugin>();
             FbxPluginData data;
             data.mManager = manager;
             ASSERT_TRUE(plugin->Initialize(data));
             const FbxObject* settings = plugin->GetPluginSettings();
             plugin.reset();
             ASSERT_EQ(manager->GetObjectCount(), objects + 1);
             EXPECT_EQ(manager->GetObject(objects), settings);
             manager->DestroyObjectsOfClass(FbxObject::ClassId);
             EXPECT_EQ(manager->GetObjectCount(), 0);
         }},
    });
}

}  // namespace plugin_settings_held_test
