// Plug-in libraries: only from the executable's folder, only trusted files.
#include "ObjectTestClasses.h"
#include "plugins/TestPluginEvent.h"

#include "fbx/base/FbxLibraryLoad.h"
#include "fbx/object/FbxPlugin.h"
#include "platform/Library.h"

#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string PluginPath(const char* variant, const char* extension = "so")
{
    return VELDRUN::Platform::ExecutableFolder() + "/veldrun_test_plugin_" + variant + "." + extension;
}

int* Calls(const FbxPlugin* plugin)
{
    return static_cast<int*>(dlsym(plugin->GetModuleHandle(), "veldrun_test_plugin_calls"));
}

class PluginLoading : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        // Builds under a group-writable umask would otherwise be refused.
        for (const char* v : {"good", "fails", "noexit"}) chmod(PluginPath(v).c_str(), 0755);
        chmod(PluginPath("listens", "plug").c_str(), 0755);
    }
    // A copy of the good plug-in beside the program, unique to this process.
    std::string Copy(const char* tag, mode_t mode)
    {
        const std::string path =
            VELDRUN::Platform::ExecutableFolder() + "/veldrun_plugin_" + tag + "_" + std::to_string(getpid()) + ".copy";
        fs::copy_file(PluginPath("good"), path, fs::copy_options::overwrite_existing);
        chmod(path.c_str(), mode);
        made.push_back(path);
        return path;
    }
    void TearDown() override
    {
        ManagerTest::TearDown();
        for (const std::string& path : made) unlink(path.c_str());
    }
    std::vector<std::string> made;
};

TEST_F(PluginLoading, FolderLoadsStartsAndStopsPlugins)
{
    ASSERT_TRUE(fs::exists(PluginPath("good")));
    // The good library starts; the failing one is dropped from the list; the
    // one without its unregistration entry is unloaded at once.
    EXPECT_TRUE(manager->LoadPluginFolder(VELDRUN::Platform::ExecutableFolder().c_str(), "so"));
    ASSERT_EQ(manager->GetLoadedPluginCount(), 1);
    FbxArray<FbxPlugin*> plugins;
    manager->GetLoadedPlugins(plugins);
    FbxPlugin* plugin = plugins[0];
    EXPECT_TRUE(plugin->IsInitialized());
    EXPECT_STREQ(plugin->GetDefinition().mName.Buffer(), "TestPlugin");
    ASSERT_NE(plugin->GetPluginSettings(), nullptr);
    EXPECT_STREQ(plugin->GetPluginSettings()->GetName(), "PluginSettings");
    int* calls = Calls(plugin);
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(calls[0], 1);
    EXPECT_EQ(calls[2], 1);

    const int objectsBefore = manager->GetObjectCount();
    manager->UnloadPlugins();
    EXPECT_EQ(manager->GetLoadedPluginCount(), 0);
    EXPECT_EQ(manager->GetObjectCount(), objectsBefore - 1);  // the settings object
}

TEST_F(PluginLoading, OtherExtensionsAndEmptyFoldersLoadNothing)
{
    EXPECT_TRUE(manager->LoadPluginFolder(VELDRUN::Platform::ExecutableFolder().c_str(), "dll"));
    EXPECT_TRUE(manager->LoadPluginFolder(VELDRUN::Platform::ExecutableFolder().c_str(), "SO"));
    EXPECT_TRUE(manager->LoadPluginFolder("/no/such/folder", "so"));
    EXPECT_EQ(manager->GetLoadedPluginCount(), 0);
}

TEST_F(PluginLoading, WithoutAnExtensionTheFolderLoadsSharedLibraries)
{
    EXPECT_TRUE(manager->LoadPluginFolder(VELDRUN::Platform::ExecutableFolder().c_str(), nullptr));
    EXPECT_EQ(manager->GetLoadedPluginCount(), 1);
    manager->UnloadPlugins();
    EXPECT_TRUE(manager->LoadPluginFolder(VELDRUN::Platform::ExecutableFolder().c_str()));
    EXPECT_EQ(manager->GetLoadedPluginCount(), 1);
}

// The same library loaded again, by another strategy or the same path, is
// the module already registered: its plug-in is registered and started
// once. Once unloaded, it loads anew.
TEST_F(PluginLoading, ALibraryLoadedAgainRegistersOnce)
{
    EXPECT_TRUE(manager->LoadPlugin(PluginPath("good").c_str()));
    ASSERT_EQ(manager->GetLoadedPluginCount(), 1);
    FbxArray<FbxPlugin*> plugins;
    manager->GetLoadedPlugins(plugins);
    int* calls = Calls(plugins[0]);
    ASSERT_NE(calls, nullptr);
    const int registered = calls[0], started = calls[2];
    EXPECT_TRUE(manager->LoadPlugin(PluginPath("good").c_str()));
    // The folder's other plug-in fails to start, and is its only one now.
    EXPECT_FALSE(manager->LoadPluginFolder(VELDRUN::Platform::ExecutableFolder().c_str(), "so"));
    EXPECT_EQ(manager->GetLoadedPluginCount(), 1);
    EXPECT_EQ(calls[0], registered);
    EXPECT_EQ(calls[2], started);

    manager->UnloadPlugins();
    EXPECT_TRUE(manager->LoadPluginFolder(VELDRUN::Platform::ExecutableFolder().c_str(), "so"));
    EXPECT_EQ(manager->GetLoadedPluginCount(), 1);
}

TEST_F(PluginLoading, OnlyTrustedFilesInTheProgramsFolderLoad)
{
    for (const std::string& path : {PluginPath("good"), Copy("plain", 0644)}) {
        void* module = FbxLoadLibrary(path.c_str());
        EXPECT_NE(module, nullptr) << path;
        EXPECT_TRUE(FbxFreeLibrary(module));
    }
    EXPECT_EQ(FbxLoadLibrary(Copy("writable", 0664).c_str()), nullptr);
    EXPECT_EQ(FbxLoadLibrary(Copy("otherwritable", 0646).c_str()), nullptr);

    const std::string link = VELDRUN::Platform::ExecutableFolder() + "/veldrun_plugin_link_" + std::to_string(getpid());
    ASSERT_EQ(symlink(PluginPath("good").c_str(), link.c_str()), 0);
    made.push_back(link);
    EXPECT_EQ(FbxLoadLibrary(link.c_str()), nullptr);

    const std::string outside = "/tmp/veldrun_plugin_outside_" + std::to_string(getpid()) + ".so";
    fs::copy_file(PluginPath("good"), outside, fs::copy_options::overwrite_existing);
    chmod(outside.c_str(), 0755);
    made.push_back(outside);
    EXPECT_EQ(FbxLoadLibrary(outside.c_str()), nullptr);
    // A relative path that happens to name the program's folder is refused too.
    EXPECT_EQ(FbxLoadLibrary("veldrun_test_plugin_good.so"), nullptr);

    // The single-file strategy: a refused file registers nothing.
    EXPECT_TRUE(manager->LoadPlugin(Copy("writable2", 0666).c_str()));
    EXPECT_EQ(manager->GetLoadedPluginCount(), 0);
    EXPECT_TRUE(manager->LoadPlugin(PluginPath("good").c_str()));
    EXPECT_EQ(manager->GetLoadedPluginCount(), 1);
}

TEST_F(PluginLoading, ListenersLeftByAPluginGoBeforeItsLibrary)
{
    // The test holds the library itself, so its table stays readable after
    // the strategy frees it; had the listener outlived the unregistration,
    // the count taken there would miss it.
    const std::string path = PluginPath("listens", "plug");
    void* own = dlopen(path.c_str(), RTLD_NOW);
    ASSERT_NE(own, nullptr) << dlerror();
    int* calls = static_cast<int*>(dlsym(own, "veldrun_test_plugin_calls"));
    ASSERT_NE(calls, nullptr);
    struct Row { const char* strategy; bool folder; };
    for (const Row& row : {Row{"folder", true}, Row{"file", false}}) {
        SCOPED_TRACE(row.strategy);
        for (int i = 0; i < 7; ++i) calls[i] = 0;
        EXPECT_TRUE(row.folder ? manager->LoadPluginFolder(VELDRUN::Platform::ExecutableFolder().c_str(), "plug")
                               : manager->LoadPlugin(path.c_str()));
        ASSERT_EQ(manager->GetLoadedPluginCount(), 1);
        const TestPluginEvent event;
        EXPECT_STREQ(event.GetEventName(), "TestPluginEvent");
        manager->EmitPluginsEvent(event);
        EXPECT_EQ(calls[6], 1);
        manager->UnloadPlugins();
        EXPECT_EQ(calls[1], 1);  // unregistered
        EXPECT_EQ(calls[4], 1);  // the listener was destroyed once
        EXPECT_EQ(calls[5], 1);  // before the unregistration
    }
    dlclose(own);
}

TEST(PluginPaths, Normalised)
{
    struct Row { const char* in; const char* out; };
    const Row rows[] = {
        {"/dir/../x/./plugins", "/x/plugins"}, {"../a/b/..", "../a"}, {"a/./b//c/", "a/b/c"},
        {"/..", ""},                            {"/", "/"},            {"", ""},
    };
    for (const Row& r : rows) EXPECT_STREQ(FbxNormalizePluginPath(r.in).Buffer(), r.out) << r.in;
}

}  // namespace
