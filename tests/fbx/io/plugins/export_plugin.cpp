// A plug-in library for the writer tests: listens to the export events,
// takes the write notifications and fills its parameter object, writing a
// letter per call into a log the test reads through dlsym.
#include "fbx/base/FbxMemory.h"
#include "fbx/io/FbxExportEvents.h"
#include "fbx/object/FbxObject.h"
#include "fbx/object/FbxPlugin.h"

#include <cstring>
#include <new>

extern "C" {
char veldrun_export_plugin_log[64] = {};
}

namespace {

void Log(char letter)
{
    const size_t length = std::strlen(veldrun_export_plugin_log);
    if (length + 1 < sizeof(veldrun_export_plugin_log)) veldrun_export_plugin_log[length] = letter;
}

void OnPreExport(const FbxEventPreExport& event, void*) { Log(event.mDocument ? 'P' : 'p'); }
void OnPostExport(const FbxEventPostExport& event, void*) { Log(event.mDocument ? 'Q' : 'q'); }

template <class Event>
FbxListenerEntry* Listen(FbxEmitter* emitter, void (*function)(const Event&, void*))
{
    void* memory = FbxMemAlloc(sizeof(FbxFunctionListener<Event>));
    if (!memory) return nullptr;
    FbxListenerEntry* entry = new (memory) FbxFunctionListener<Event>(function, nullptr);
    emitter->AddListener(entry);
    return entry;
}

class ExportPlugin : public FbxPlugin
{
public:
    explicit ExportPlugin(void* module) : FbxPlugin(FbxPluginDef{"ExportPlugin", "2.0"}, module) {}

    void WriteBegin(FbxScene&) override { Log('B'); }
    void WriteParameters(FbxObject&) override { Log('W'); }
    void WriteEnd(FbxScene&) override { Log('E'); }

protected:
    bool SpecificInitialize() override
    {
        if (FbxEmitter* emitter = GetData().mEmitter) {
            mListeners[0] = Listen<FbxEventPreExport>(emitter, &OnPreExport);
            mListeners[1] = Listen<FbxEventPostExport>(emitter, &OnPostExport);
        }
        return true;
    }
    bool SpecificTerminate() override
    {
        // The entries' code lives in this library, which is unloaded next.
        if (FbxEmitter* emitter = GetData().mEmitter)
            for (FbxListenerEntry*& entry : mListeners) {
                emitter->RemoveListener(entry);
                entry = nullptr;
            }
        return true;
    }

private:
    FbxListenerEntry* mListeners[2] = {nullptr, nullptr};
};

ExportPlugin* gExportPlugin = nullptr;

}  // namespace

extern "C" void FBXPluginRegistration(FbxPluginContainer& container, void* module)
{
    gExportPlugin = new ExportPlugin(module);
    container.Register(*gExportPlugin);
}

extern "C" void FBXPluginUnregistration(FbxPluginContainer& container, void* module)
{
    delete gExportPlugin;
    gExportPlugin = nullptr;
}
