#pragma once

#include "fbx/base/FbxArray.h"
#include "fbx/object/FbxClassId.h"
#include "fbx/object/FbxDataType.h"
#include "fbx/object/FbxManagerServices.h"
#include "fbx/object/FbxObject.h"
#include "fbx/object/FbxObjectList.h"

class FbxAnimEvaluator;
class FbxIOPluginRegistry;
class FbxIOSettings;
class FbxEventBase;

// One row of the class registration table: the class's place in the
// registration order, its name, the parent's and its own class-id variable,
// its allocator (null: abstract), type name, sub-type name and name prefix
// (null: none). A row with a null name is a step: `step` runs at that place,
// after the class row of the same place.
struct FbxClassRegistration
{
    int mPlace;
    const char* mName;
    FbxClassId* mParentId;
    FbxClassId* mClassId;
    FbxObjectAllocator mAllocator;
    const char* mTypeName;
    const char* mSubTypeName;
    const char* mNamePrefix;
    void (*mStep)(FbxManager& manager);
};

// What a higher layer plugs into every manager. Any member may be null.
// The first manager initialises the process (processInit), registers the
// class rows of every module merged by place, and each manager runs
// managerInit after its own registration; managerExit runs at the start of
// every manager's destruction, before the objects die, servicesExit after
// the classes are unregistered, processExit when the last manager goes.
struct FbxManagerModule
{
    const FbxClassRegistration* mClasses;
    int mClassCount;
    void (*mProcessInit)();
    void (*mProcessExit)();
    void (*mServicesInit)(FbxManager& manager);  // the IO plug-in registry
    void (*mServicesExit)(FbxManager& manager);
    void (*mManagerInit)(FbxManager& manager);   // libraries and the like
    void (*mManagerExit)(FbxManager& manager);   // plug-ins unloaded
    void (*mClassesExit)();                       // before the classes go
    void (*mResetEvaluator)(FbxObject* evaluator);
};

// Owns every object; the first live manager fills the process-wide class
// and data-type registries and the last one releases them.
class FbxManager : public FbxObjectHolder
{
public:
    static FbxManager* Create();
    virtual void Destroy();
    virtual void* GetAuxPointer() const { return mAuxPointer; }
    virtual void SetAuxPointer(void* pointer) { mAuxPointer = pointer; }

    // Modules of higher layers; adding one twice adds it once. Modules are
    // meant to be added before the first manager exists. False, and nothing
    // added, for null or when the 16 places are taken: classes of that
    // module would be missing from every manager.
    static bool AddModule(const FbxManagerModule* module);
    static void RemoveModule(const FbxManagerModule* module);

    // Objects.
    FbxObject* CreateObject(const FbxClassId& classId, const char* name, FbxObject* container = nullptr,
                            const FbxObject* from = nullptr);
    void RegisterObject(FbxObject* object);
    void UnregisterObject(FbxObject* object);
    void RegisterObjects(const FbxArray<FbxObject*>& objects);
    void UnregisterObjects(const FbxArray<FbxObject*>& objects);
    void BeginDeferredUnregistration() { ++mDeferredCount; }
    void EndDeferredUnregistration();
    static bool ShouldDestroyWithOwner(const FbxObject* owner, const FbxObject* source, bool recursive);
    void DestroyUnflaggedObjects();
    void DestroyObjectsOfClass(const FbxClassId& classId);
    int GetObjectCount() const { return mObjects.GetCount(); }
    FbxObject* GetObject(int index) const { return mObjects.GetAt(index, nullptr); }
    int GetDocumentCount() const { return mDocuments.GetCount(); }
    FbxDocument* GetDocument(int index) const;
    FbxObject* GetDocumentObject(int index) const { return mDocuments.GetAt(index, nullptr); }

    // Classes.
    void RegisterAllClasses();
    static void UnregisterAllClasses();
    // Destroys this manager's objects and documents of the class (and of the
    // classes derived from it), and what its documents hold of them outside
    // the lists (FbxObject::DestroyHeldOfClass); whoever held a destroyed
    // object lets go of it (FbxObjectHolder). Then removes those classes
    // from the class map and the file types and frees their records;
    // nothing for an invalid id.
    void UnregisterClass(const FbxClassId& classId);
    bool RegisterClassInMap(const FbxClassId& classId);
    static int GetClassCount();
    FbxClassId OverrideClassAllocator(const FbxClassId& classId, FbxObjectAllocator allocator);
    static FbxClassId FindClass(const char* className);
    FbxClassId FindFbxFileClass(const char* typeName, const char* subTypeName) const;
    int GetFileTypeCount() const;
    // The first class registered in the process (in-order walk by name).
    static FbxClassId GetFirstClass();
    static FbxClassId GetNextClass(const FbxClassId& classId);

    // Data types.
    static void RegisterDataTypes();
    static FbxDataType RegisterDataType(const char* name, int typeCode);
    static FbxDataType FindDataType(const char* name);
    static int GetDataTypeCount();
    static FbxDataType GetDataType(int index);
    static void UnregisterAllDataTypes();

    // Services.
    FbxIOPluginRegistry* GetIOPluginRegistry() const { return mIOPluginRegistry; }
    void SetIOPluginRegistry(FbxIOPluginRegistry* registry) { mIOPluginRegistry = registry; }
    // The option tree of the exports. The manager holds it without owning
    // it: the tree destroyed (its class unregistered, say) leaves null. A
    // tree another holder keeps (an exporter's own) is refused (false) and
    // the current one stays; null lets the current one go (a tree that is
    // also in a library slot stays there).
    FbxIOSettings* GetIOSettings() const;
    bool SetIOSettings(FbxIOSettings* settings);
    FbxAnimEvaluator* GetDefaultAnimEvaluator();
    FbxObject* GetDefaultEvaluatorObject() const { return mDefaultEvaluator; }
    // Library slots: root, system, user (filled by the library layer). A
    // slot whose library is destroyed (its class unregistered, say) answers
    // null, as when the library could not be made.
    FbxLibrary* GetRootLibrary() const;
    FbxLibrary* GetSystemLibraries() const;
    FbxLibrary* GetUserLibraries() const;
    // Refused (false, the slots unchanged) when another holder keeps one of
    // them. An object may also sit in another slot of this manager (its IO
    // settings, say): taken out of one slot, it stays in the other.
    bool SetLibraries(FbxObject* root, FbxObject* system, FbxObject* user);
    int GetAuxObjectCount() const { return mAuxObjects.GetCount(); }
    FbxObject* GetAuxObject(int index) const { return mAuxObjects.GetAt(index, nullptr); }
    void RemoveAuxObject(FbxObject* object) { mAuxObjects.RemoveValue(object); }
    static bool ClearSystemFlag(FbxObject* object);
    // A library, the default evaluator or the IO settings of this manager
    // is being destroyed: its slot becomes null.
    void LetGo(FbxObject* object) override;

    // Messages: the emitter is made on first use and owns its messages.
    FbxMessageEmitter& GetMessageEmitter();
    // Installs the emitter (the manager owns it; null: a new empty one) and
    // moves the current emitter's messages over to it.
    bool SetMessageEmitter(FbxMessageEmitter* emitter);
    FbxUserNotification* GetUserNotification() const { return mUserNotification; }
    // The manager owns the object; one it held before is closed and destroyed.
    void SetUserNotification(FbxUserNotification* notification);

    // Localization sources, asked in the order they were added; the manager
    // does not own them.
    void AddLocalization(FbxLocalization* localization);
    void RemoveLocalization(FbxLocalization* localization);
    bool SetLocale(const char* locale);
    const char* Localize(const char* text, const char* defaultText = nullptr) const;
    FbxXRefManager& GetXRefManager() { return mXRefManager; }

    // The bind poses among the object's FbxPose sources (each pose says
    // through FbxObject::IsBindPose); 0 while the pose class is missing.
    int GetBindPoseCount(const FbxObject* scene) const;

    // Plug-in libraries: every file of the folder with the extension (the
    // folder must be the executable's own, see FbxLoadLibrary; "so" when no
    // extension is given), or one file. False only when every plug-in found
    // failed to start.
    bool LoadPluginFolder(const char* folder, const char* extension = nullptr);
    bool LoadPlugin(const char* path);
    // Stops the plug-ins and unloads the libraries, in load order.
    void UnloadPlugins();
    int GetLoadedPluginCount() const;
    void GetLoadedPlugins(FbxArray<class FbxPlugin*>& plugins) const;
    // Hands the event to every plug-in listener registered for its type.
    bool EmitPluginsEvent(const class FbxEventBase& event) const;

    static const char* GetVersion(bool full = true);
    static void GetFileFormatVersion(int& major, int& minor, int& revision);
    static FbxManager* GetFirstManager();
    // The libxml2 parser clean-up and the HDF5 close, each run only when the
    // process has loaded that library (nothing here loads or links either);
    // the last manager to end calls it too.
    static void ReleaseGlobalLibraries();

protected:
    FbxManager();
    virtual ~FbxManager();

private:
    FbxManager(const FbxManager&) = delete;
    FbxManager& operator=(const FbxManager&) = delete;
    static void ApplyPending(FbxObjectList& list, FbxArray<FbxObject*>& pending);
    // Whether a library slot, the default evaluator or the IO settings keep
    // the object.
    bool KeepsInASlot(const FbxObject* object) const;
    // An object taken out of a slot stops telling this manager of its end
    // only when no other slot keeps it; nothing for null.
    void Release(FbxObject* former);

    FbxObjectList mObjects;
    FbxObjectList mDocuments;
    void* mAuxPointer = nullptr;
    FbxIOPluginRegistry* mIOPluginRegistry = nullptr;
    // An FbxIOSettings, a class of a layer above this one.
    FbxObject* mIOSettings = nullptr;
    FbxArray<FbxObject*> mAuxObjects;
    FbxObject* mDefaultEvaluator = nullptr;
    FbxArray<FbxObject*> mPendingObjects;
    FbxArray<FbxObject*> mPendingDocuments;
    int mDeferredCount = 0;
    FbxFileTypeMap mFileTypeMap;
    FbxObject* mRootLibrary = nullptr;
    FbxObject* mSystemLibraries = nullptr;
    FbxObject* mUserLibraries = nullptr;
    FbxArray<class FbxPluginLoadingStrategy*> mPluginStrategies;
    FbxUserNotification* mUserNotification = nullptr;
    FbxMessageEmitter* mMessageEmitter = nullptr;
    FbxArray<FbxLocalization*> mLocalizations;
    FbxXRefManager mXRefManager;
    bool LoadWith(class FbxPluginLoadingStrategy* strategy);
};

// Finds a clean-up function of a library the manager does not link: its
// address when the library of that soname is loaded, else null.
using FbxLoadedFunctionFinder = void* (*)(const char* soname, const char* function);
// What ReleaseGlobalLibraries does, with the finder it is given (it passes
// the system loader's): libxml2's xmlCleanupParser, then HDF5's H5close
// under the first of its sonames that is loaded.
void FbxReleaseLoadedLibraries(FbxLoadedFunctionFinder find);

// Log-message types: message class name to type text.
class FbxMessageTypeRegistry
{
public:
    static void Register(const char* name, const char* typeText);
    static void Unregister(const char* name);
    // The type text, null when the name is not registered.
    static const char* Find(const char* name);
    static int GetCount();
};

// The built-in binding-operator names, registered with the classes.
void FbxRegisterBindingOperatorFunctions();
void FbxUnregisterBindingOperatorFunctions();
int FbxGetBindingOperatorCount();
bool FbxIsBindingOperatorRegistered(const char* name);

// The function object of one binding operator. What an operator computes
// belongs to binding tables, which nothing here evaluates; the object
// carries the operator's name.
class FbxBindingOperatorFunction
{
public:
    explicit FbxBindingOperatorFunction(const char* name) : mName(name) {}
    virtual ~FbxBindingOperatorFunction() {}
    const char* GetName() const { return mName; }

private:
    const char* mName;
};

// A new function object of the registered operator of that name (the
// caller deletes it); null when no such operator is registered.
FbxBindingOperatorFunction* FbxCreateBindingOperatorFunction(const char* name);
