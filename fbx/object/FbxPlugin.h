#pragma once

// Plug-in libraries and the strategies that load them. A library takes part
// by exporting
//     extern "C" void FBXPluginRegistration(FbxPluginContainer& container, void* module);
//     extern "C" void FBXPluginUnregistration(FbxPluginContainer& container, void* module);
// and registering its FbxPlugin objects into the container. Libraries come
// only from the executable's own folder (see FbxLoadLibrary); one without
// both entry points is unloaded at once.

#include "fbx/base/FbxArray.h"
#include "fbx/base/FbxString.h"
#include "fbx/object/FbxEmitter.h"
#include "fbx/object/FbxObject.h"

class FbxManager;
class FbxPlugin;
class FbxPluginContainer;
class FbxScene;

struct FbxPluginData
{
    FbxEmitter* mEmitter = nullptr;
    FbxManager* mManager = nullptr;
    FbxPluginContainer* mContainer = nullptr;
};

struct FbxPluginDef
{
    FbxString mName;
    FbxString mVersion;
};

// Holds the plug-ins a library registers, in registration order.
class FbxPluginContainer
{
public:
    virtual ~FbxPluginContainer();
    void Register(FbxPlugin& plugin);
    void Unregister(FbxPlugin& plugin);
    int GetPluginCount() const { return mPlugins.GetCount(); }
    FbxPlugin* GetPlugin(int index) const { return mPlugins.GetAt(index, nullptr); }
    FbxEmitter& GetEmitter() { return mEmitter; }

protected:
    FbxEmitter mEmitter;
    FbxArray<FbxPlugin*> mPlugins;
};

// Base of the plug-in objects that libraries register. It holds its
// settings object from Initialize to Terminate; destroyed by anyone else
// (its class unregistered, say), the object leaves the slot null.
class FbxPlugin : public FbxObjectHolder
{
public:
    explicit FbxPlugin(const FbxPluginDef& definition, void* module = nullptr);
    virtual ~FbxPlugin();
    FbxPlugin(const FbxPlugin&) = delete;
    FbxPlugin& operator=(const FbxPlugin&) = delete;

    bool Initialize(const FbxPluginData& data);
    bool Terminate();
    bool IsInitialized() const { return mInitialized; }
    const FbxPluginDef& GetDefinition() const { return mDefinition; }
    void* GetModuleHandle() const { return mModule; }
    const FbxPluginData& GetData() const { return mData; }
    FbxObject* GetPluginSettings() const { return mSettings; }
    void LetGo(FbxObject* object) override;

    // Notifications of a file writer around writing a scene, and the filling
    // of the plug-in's parameter object that the writer stores in the file;
    // the base does nothing.
    virtual void WriteBegin(FbxScene& scene) {}
    virtual void WriteParameters(FbxObject& parameters) {}
    virtual void WriteEnd(FbxScene& scene) {}

protected:
    virtual bool SpecificInitialize() = 0;
    virtual bool SpecificTerminate() = 0;

private:
    friend class FbxPluginContainer;
    FbxPluginContainer* mContainer = nullptr;
    bool mInitialized = false;
    FbxPluginData mData;
    FbxPluginDef mDefinition;
    void* mModule;
    FbxObject* mSettings = nullptr;
};

class FbxPluginLoadingStrategy : public FbxPluginContainer
{
public:
    enum EStatus { eAllLoaded = 0, eNoPlugins = 1, eAllFailed = 2, eSomeFailed = 3 };
    ~FbxPluginLoadingStrategy() override;
    EStatus Load(const FbxPluginData& data);
    void Unload();

protected:
    virtual bool SpecificLoad(FbxPluginData& data) = 0;
    virtual void SpecificUnload(FbxPluginData& data) = 0;
    // Loads one library and calls its registration; false when it cannot be
    // loaded or lacks either entry point (it is then unloaded at once).
    static void* LoadLibraryAndRegister(const char* path, FbxPluginData& data);
    static void UnregisterAndFree(void* module, FbxPluginData& data);

    EStatus mStatus = eNoPlugins;
    FbxPluginData mData;
};

class FbxPluginDirectoryStrategy : public FbxPluginLoadingStrategy
{
public:
    FbxPluginDirectoryStrategy(const char* folder, const char* extension);
    ~FbxPluginDirectoryStrategy() override;

protected:
    bool SpecificLoad(FbxPluginData& data) override;
    void SpecificUnload(FbxPluginData& data) override;

private:
    FbxString mFolder;
    FbxString mExtension;
    FbxArray<void*> mModules;
};

class FbxPluginFileStrategy : public FbxPluginLoadingStrategy
{
public:
    explicit FbxPluginFileStrategy(const char* path);
    ~FbxPluginFileStrategy() override;

protected:
    bool SpecificLoad(FbxPluginData& data) override;
    void SpecificUnload(FbxPluginData& data) override;

private:
    void* mModule = nullptr;
    FbxString mPath;
};

// The entries of one folder, sorted by name so that loading is repeatable.
class FbxFindFile
{
public:
    ~FbxFindFile() { Close(); }
    bool FindFirst(const char* folder);
    bool FindNext();
    bool IsValid() const { return mIndex >= 0 && mIndex < mNames.GetCount(); }
    FbxString GetFileName() const;
    // The text after the last '.' of the name; empty without one.
    FbxString GetExtension() const;
    bool IsDirectory() const;
    void Close();

private:
    FbxString mFolder;
    FbxArray<FbxString*> mNames;
    int mIndex = -1;
};

// A POSIX path with "." components removed and ".." folded; "" when an
// absolute path climbs above its root.
FbxString FbxNormalizePluginPath(const char* path);
