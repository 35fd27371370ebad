// A plug-in library for the loading tests: registers one plug-in that
// starts unless it is built as the failing variant, and counts calls in
// a small table the test reads through dlsym.
#include "fbx/object/FbxPlugin.h"

extern "C" int veldrun_test_plugin_calls[4] = {0, 0, 0, 0};  // register, unregister, start, stop

namespace {

class TestPlugin : public FbxPlugin
{
public:
    explicit TestPlugin(void* module) : FbxPlugin(FbxPluginDef{"TestPlugin", "1.0"}, module) {}

protected:
    bool SpecificInitialize() override
    {
        ++veldrun_test_plugin_calls[2];
#ifdef TEST_PLUGIN_FAILS
        return false;
#else
        return true;
#endif
    }
    bool SpecificTerminate() override
    {
        ++veldrun_test_plugin_calls[3];
        return true;
    }
};

TestPlugin* gPlugin = nullptr;

}  // namespace

extern "C" void FBXPluginRegistration(FbxPluginContainer& container, void* module)
{
    ++veldrun_test_plugin_calls[0];
    gPlugin = new TestPlugin(module);
    container.Register(*gPlugin);
}

#ifndef TEST_PLUGIN_NO_UNREGISTRATION
extern "C" void FBXPluginUnregistration(FbxPluginContainer& container, void* module)
{
    ++veldrun_test_plugin_calls[1];
    delete gPlugin;
    gPlugin = nullptr;
}
#endif
