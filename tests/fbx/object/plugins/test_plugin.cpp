// A plug-in library for the loading tests: registers one plug-in that
// starts unless it is built as the failing variant, and counts calls in
// a small table the test reads through dlsym. The listening variant adds a
// listener to the strategy's emitter and leaves it there.
#include "fbx/object/FbxPlugin.h"

#ifdef TEST_PLUGIN_LISTENS
#include "TestPluginEvent.h"

#include "fbx/base/FbxMemory.h"

#include <new>
#endif

// register, unregister, start, stop, listener destroyed, listeners destroyed
// when the library was unregistered, events heard
extern "C" {
int veldrun_test_plugin_calls[7] = {0, 0, 0, 0, 0, 0, 0};
}

namespace {

#ifdef TEST_PLUGIN_LISTENS
class CountingListener : public FbxListenerEntry
{
public:
    ~CountingListener() override { ++veldrun_test_plugin_calls[4]; }
    int GetHandlerEventType() const override { return TestPluginEvent::TypeId(); }
    void Call(const FbxEventBase&) override { ++veldrun_test_plugin_calls[6]; }
};
#endif

class TestPlugin : public FbxPlugin
{
public:
    explicit TestPlugin(void* module) : FbxPlugin(FbxPluginDef{"TestPlugin", "1.0"}, module) {}

protected:
    bool SpecificInitialize() override
    {
        ++veldrun_test_plugin_calls[2];
#ifdef TEST_PLUGIN_LISTENS
        if (void* memory = FbxMemAlloc(sizeof(CountingListener)))
            GetData().mEmitter->AddListener(new (memory) CountingListener());
#endif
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
    veldrun_test_plugin_calls[5] = veldrun_test_plugin_calls[4];
    delete gPlugin;
    gPlugin = nullptr;
}
#endif
