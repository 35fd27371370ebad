#pragma once

// Every class of the FBX object model derives from FbxObject. A class
// declares itself with one macro in its body and one in its .cpp:
//
//     class FbxNode : public FbxObject
//     {
//         FBX_OBJECT_DECLARE(FbxNode, FbxObject);
//     protected:
//         FbxNode(FbxManager* manager, const char* name);
//         void ConstructProperties(bool forceSet) override;  // parent's first
//     };
//     FBX_OBJECT_IMPLEMENT(FbxNode)        // in FbxNode.cpp
//
// (FBX_ABSTRACT_OBJECT_DECLARE/_IMPLEMENT for classes without allocator.)
// The class is registered when a manager registers the classes: its folder
// adds a row {place, "FbxNode", &FbxObject::ClassId, &FbxNode::ClassId,
// &FbxNode::Allocate, "Model", nullptr, "Model::"} to an FbxManagerModule
// (fbx/object/FbxManager.h). Objects are made only through
// FbxManager::CreateObject (FbxNode::Create) and end only through Destroy.

#include "fbx/base/FbxArray.h"
#include "fbx/base/FbxMemory.h"
#include "fbx/base/FbxString.h"
#include "fbx/object/FbxClassId.h"
#include "fbx/object/FbxEmitter.h"
#include "fbx/object/FbxProperty.h"

#include <cstdint>
#include <map>
#include <memory>
#include <new>

class FbxManager;
class FbxMessage;
class FbxDocument;
class FbxScene;
class FbxLibrary;
class FbxPeripheral;
class FbxStream;
class FbxStringList;

// What a class adds as one of its objects joins a document (see
// FbxObject::JoinDocument): further objects that join before it, handed to
// the document walk one at a time.
class FbxDocumentJoin
{
public:
    virtual ~FbxDocumentJoin() = default;
    // The next object to join; null when none is left. Asked again only once
    // the walk is done with the one before, its own step and sources included.
    virtual FbxObject* Next() = 0;
};

// Name record: reserved text, initial name, current name, name space.
class FbxObjectName
{
public:
    explicit FbxObjectName(const char* name = nullptr);
    // Copies carry the initial and current name only.
    FbxObjectName(const FbxObjectName& other);
    FbxObjectName& operator=(const FbxObjectName& other);

    const char* GetInitialName() const { return mInitialName.Buffer(); }
    void SetInitialName(const char* name);
    const char* GetName() const { return mCurrentName.Buffer(); }
    const FbxString& GetNameString() const { return mCurrentName; }
    void SetName(const char* name) { mCurrentName = name; }
    const FbxString& GetNameSpace() const { return mNameSpace; }
    void SetNameSpace(const char* nameSpace) { mNameSpace = nameSpace; }
    bool IsInitialName() const { return mInitialName == mCurrentName; }
    // Components of the name space, last first; the strings belong to the
    // caller (FbxArray::DeleteStringsAndClear).
    FbxArray<FbxString*> GetNameSpaceArray(char separator) const;

private:
    FbxString mReserved;
    FbxString mInitialName;
    FbxString mCurrentName;
    FbxString mNameSpace;
};

struct FbxCloneEntry
{
    FbxCloneEntry(int a, int b, int c) : mFirst(c), mSecond(a), mThird(b), mClone(nullptr) {}
    int mFirst;
    int mSecond;
    int mThird;
    FbxObject* mClone;
};

// The clones made by one clone operation, by source object.
using FbxCloneMap = std::map<const FbxObject*, FbxCloneEntry>;

// Records a clone under its source; a source already recorded keeps its entry.
inline void FbxCloneMapRecord(FbxCloneMap* map, const FbxObject* source, FbxObject* clone, FbxCloneEntry entry)
{
    if (!map) return;
    entry.mClone = clone;
    map->emplace(source, entry);
}

// Picks the implementations an implementation query counts.
class FbxImplementationFilter
{
public:
    virtual ~FbxImplementationFilter() {}
    virtual bool IsValid(const FbxObject* implementation) const = 0;
};

// Keeps objects through plain pointers (the manager its libraries and IO
// settings, a document its info, a scene its root node, a scene's camera
// settings their producer cameras and switcher). An object it holds tells it
// when it is destroyed, by the holder or by anyone else (the objects of a
// class go with the class), so that no holder is left with a freed object.
// An object tells one holder only, so a holder offered an object that
// another holder keeps refuses it. Besides its holder, an object tells its
// users: holders that use it without keeping it (an exporter using the
// option tree its caller keeps), any number of them.
class FbxObjectHolder
{
public:
    // The object is being destroyed: every pointer the holder keeps to it
    // becomes null.
    virtual void LetGo(FbxObject* object) = 0;

protected:
    ~FbxObjectHolder() = default;
    // `object` once this holder keeps it; null for null and for an object
    // that another holder keeps.
    template <class T>
    T* Hold(T* object)
    {
        return object && object->SetHolder(this) ? object : nullptr;
    }
};

struct FbxUserDataEntry
{
    uint64_t mKey;
    void* mData;
};

class FbxObject
{
public:
    enum EObjectFlag : uint32_t
    {
        eFlagInitialized = 0x1,
        eFlagSystem = 0x2,
        eFlagSavable = 0x4,
        eFlagMarked = 0x8,
        eFlagContentLoaded = 0x20,
        eFlagCloning = 0x10000,
    };
    enum ECloneType
    {
        eDeepClone = 0,
        eReferenceClone = 1,
    };

    static FbxClassId ClassId;
    virtual FbxClassId GetClassId() const { return ClassId; }
    static FbxObject* Allocate(FbxManager* manager, const char* name, const FbxObject* from);
    static FbxObject* Create(FbxManager* manager, const char* name);
    static FbxObject* CreateInContainer(FbxObject* container, const char* name);

    // Unregisters, destructs, destroys and frees the object. Nothing for an
    // object already being destroyed: that destruction ends it, once.
    void Destroy(bool recursive = false);
    // True from the start of the object's destruction to its end.
    bool IsBeingDestroyed() const { return mBeingDestroyed; }
    // Records the one holder told when the object is destroyed. Refused
    // (false) for a null holder, for an object being destroyed, and while
    // another holder keeps the object: that holder would never be told, and
    // would keep the freed object. True when `holder` keeps it now.
    [[nodiscard]] bool SetHolder(FbxObjectHolder* holder);
    FbxObjectHolder* GetHolder() const { return mHolder; }
    // Whether a holder other than `holder` keeps the object, so that a
    // holder taking several objects at once can refuse them all first.
    bool IsHeldElsewhere(const FbxObjectHolder* holder) const { return mHolder && mHolder != holder; }
    // A holder that drops the object without destroying it: no longer told,
    // when it is the object's holder.
    void LeaveHolder(const FbxObjectHolder* holder)
    {
        if (mHolder == holder) mHolder = nullptr;
    }
    // Records a user, told (once) when the object is destroyed as its
    // holder is, whoever destroys it. Refused (false) for a null user and
    // for an object being destroyed; a user added twice is recorded once.
    [[nodiscard]] bool AddUser(FbxObjectHolder* user);
    // A user that no longer uses the object: no longer told.
    void RemoveUser(const FbxObjectHolder* user);
    FbxManager* GetFbxManager() const { return mManager; }
    static void SetNoRecursiveDestroy(bool value);
    static bool GetNoRecursiveDestroy();

    // Class identity.
    FbxClassId GetRuntimeClassId() const { return mRuntimeClassId.IsValid() ? mRuntimeClassId : GetClassId(); }
    void SetRuntimeClassId(const FbxClassId& classId) { mRuntimeClassId = classId; }
    bool Is(const FbxClassId& classId) const { return GetRuntimeClassId().Is(classId); }
    bool RuntimeClassDiffers() const { return GetRuntimeClassId() != GetClassId(); }
    bool CanCopyFrom(const FbxObject& other) const { return &other != this && other.GetClassId() == GetClassId(); }
    // Whether the object's class is FbxMesh (or FbxNurbs) or derives from it;
    // false while that class is not registered.
    static bool IsMesh(const FbxObject* object);
    static bool IsNurbs(const FbxObject* object);

    // Virtual operations.
    virtual FbxObject& Copy(const FbxObject& other);
    virtual FbxObject* Clone(int cloneType = eDeepClone, FbxObject* container = nullptr,
                             FbxCloneMap* cloneMap = nullptr) const;
    virtual bool GetMarked() const { return (mObjectFlags & eFlagMarked) != 0; }
    virtual uint32_t SetMarked(bool marked);
    virtual bool WriteContent(FbxStream& stream) const { return false; }
    virtual bool ReadContent(FbxStream& stream) { return false; }
    virtual const char* Localize(const char* text, const char* defaultText = nullptr) const;
    virtual FbxString GetUrl() const;
    virtual bool SetUrl(const char* url);
    virtual void Compact() {}
    virtual void ClearContent() {}
    virtual FbxPeripheral* GetContentLoader() const;
    virtual bool ReservedQuery(void* argument) const { return false; }
    virtual const char* GetTypeName() const;
    virtual FbxStringList GetTypeFlags() const;
    virtual bool ConnectNotify(const FbxConnectEvent& event);
    virtual bool PropertyNotify(int notifyType, FbxProperty& property);

    // Names.
    const char* GetName() const { return mName.GetName(); }
    FbxString GetNameAsString() const { return mName.GetNameString(); }
    void SetName(const char* name) { mName.SetName(name); }
    const char* GetInitialName() const { return mName.GetInitialName(); }
    void SetInitialName(const char* name) { mName.SetInitialName(name); }
    void SetNameSpace(const FbxString& nameSpace) { mName.SetNameSpace(nameSpace.Buffer()); }
    FbxString GetNameSpaceOnly() const { return mName.GetNameSpace(); }
    FbxArray<FbxString*> GetNameSpaceArray(char separator) const { return mName.GetNameSpaceArray(separator); }
    FbxString GetNameWithoutNameSpace() const;
    FbxString GetNamePrefix() const { return FbxString(GetRuntimeClassId().GetNamePrefix()); }
    FbxString GetNameWithClassPrefix() const { return GetNamePrefix() + mName.GetNameString(); }
    static FbxString StripPrefix(const char* name);
    static FbxString StripPrefix(const FbxString& name) { return StripPrefix(name.Buffer()); }
    static FbxString StripPrefixAtLastColon(const char* name);

    // Unique id and flags.
    uint64_t GetUniqueID() const { return mUniqueId; }
    uint32_t SetObjectFlags(uint32_t bits, bool value);
    bool GetObjectFlags(uint32_t bits) const { return (mObjectFlags & bits) != 0; }
    uint32_t GetObjectFlagsWord() const { return mObjectFlags; }
    void SetObjectFlagsWord(uint32_t word) { mObjectFlags = word; }

    // User data.
    void SetUserDataPtr(uint64_t key, void* data);
    void* GetUserDataPtr(uint64_t key) const;

    // Properties.
    FbxProperty& RootProperty() { return mRootProperty; }
    const FbxProperty& RootProperty() const { return mRootProperty; }
    FbxProperty GetFirstProperty() const { return mRootProperty.GetFirstDescendent(); }
    FbxProperty GetNextProperty(const FbxProperty& property) const { return mRootProperty.GetNextDescendent(property); }
    int GetPropertyCount() const;
    FbxProperty FindProperty(const char* name, bool caseSensitive = true) const;
    FbxProperty FindProperty(const char* name, const FbxDataType& type, bool caseSensitive = true) const;
    FbxProperty FindPropertyHierarchical(const char* path, bool caseSensitive = true) const;
    FbxProperty GetSrcProperty(int index = 0) const { return mRootProperty.GetSrcProperty(index); }
    FbxProperty GetClassRootProperty() const;
    void SetClassRootProperty(const FbxProperty& property);
    bool HasReferenceObject() const;
    FbxObject* GetReferenceObject() const;
    bool IsReferenced() const { return GetReferencedByCount() > 0; }
    int GetReferencedByCount() const;
    FbxObject* GetReferencedBy(int index) const;
    void CopyPropertyValues(const FbxObject& other);
    void ResetPropertyValues();
    bool HasSameValues(const FbxObject& other) const;
    bool HasDifferentValues(const FbxObject& other) const { return !HasSameValues(other); }
    void ClearRootConnections();

    // Connections of the object (its root property).
    bool ConnectSrcObject(FbxObject* object, int type = 0) { return mRootProperty.ConnectSrcObject(object, type); }
    bool ConnectDstObject(FbxObject* object, int type = 0) { return mRootProperty.ConnectDstObject(object, type); }
    bool DisconnectSrcObject(FbxObject* object) { return mRootProperty.DisconnectSrcObject(object); }
    bool DisconnectDstObject(FbxObject* object);
    bool IsConnectedSrcObject(const FbxObject* object) const { return mRootProperty.IsConnectedSrcObject(object); }
    bool IsConnectedDstObject(const FbxObject* object) const { return mRootProperty.IsConnectedDstObject(object); }
    bool DisconnectAllSrcObject() { return mRootProperty.DisconnectAllSrcObject(); }
    bool DisconnectAllSrcObject(const FbxCriteria& criteria) { return mRootProperty.DisconnectAllSrcObject(criteria); }
    bool DisconnectAllDstObject() { return mRootProperty.DisconnectAllDstObject(); }
    bool DisconnectAllDstObject(const FbxCriteria& criteria) { return mRootProperty.DisconnectAllDstObject(criteria); }
    int GetSrcObjectCount() const { return mRootProperty.GetSrcObjectCount(); }
    int GetSrcObjectCount(const FbxCriteria& criteria) const { return mRootProperty.GetSrcObjectCount(criteria); }
    int GetSrcObjectCount(const FbxClassId& classId) const { return mRootProperty.GetSrcObjectCount(classId); }
    FbxObject* GetSrcObject(int index = 0) const { return mRootProperty.GetSrcObject(index); }
    FbxObject* GetSrcObject(const FbxCriteria& criteria, int index = 0) const { return mRootProperty.GetSrcObject(criteria, index); }
    FbxObject* GetSrcObject(const FbxClassId& classId, int index = 0) const { return mRootProperty.GetSrcObject(classId, index); }
    FbxObject* FindSrcObject(const char* name, int start = 0) const { return mRootProperty.FindSrcObject(name, start); }
    FbxObject* FindSrcObject(const FbxClassId& classId, const char* name, int start = 0) const
    {
        return mRootProperty.FindSrcObject(classId, name, start);
    }
    int GetDstObjectCount() const { return mRootProperty.GetDstObjectCount(); }
    int GetDstObjectCount(const FbxCriteria& criteria) const { return mRootProperty.GetDstObjectCount(criteria); }
    int GetDstObjectCount(const FbxClassId& classId) const { return mRootProperty.GetDstObjectCount(classId); }
    FbxObject* GetDstObject(int index = 0) const { return mRootProperty.GetDstObject(index); }
    FbxObject* GetDstObject(const FbxCriteria& criteria, int index = 0) const { return mRootProperty.GetDstObject(criteria, index); }
    FbxObject* GetDstObject(const FbxClassId& classId, int index = 0) const { return mRootProperty.GetDstObject(classId, index); }
    template <class T> int GetSrcObjectCount() const { return GetSrcObjectCount(T::ClassId); }
    template <class T> T* GetSrcObject(int index = 0) const { return static_cast<T*>(GetSrcObject(T::ClassId, index)); }
    template <class T> int GetDstObjectCount() const { return GetDstObjectCount(T::ClassId); }
    template <class T> T* GetDstObject(int index = 0) const { return static_cast<T*>(GetDstObject(T::ClassId, index)); }

    // Documents and scene. The document classes live in a higher layer;
    // these find them by their registered class.
    FbxDocument* GetDocument() const;
    FbxDocument* GetRootDocument() const;
    // Puts the object in the document (null: takes it out of its own), then
    // every source of it and of its properties that has no document yet,
    // depth first, in one walk that keeps its own stack. Each object the walk
    // takes in runs its class's JoinDocument first.
    void SetDocument(FbxDocument* document);
    FbxScene* GetScene() const;
    FbxScene* GetDstScene(int index) const;
    FbxLibrary* GetLibrary() const;
    static FbxDocument* AsDocument(FbxObject* object);
    int GetSrcNodeCount() const;
    // The FbxImplementation sources (those the filter accepts) and
    // destinations; none while that class is not registered.
    int GetImplementationCount(const FbxImplementationFilter* filter = nullptr) const;
    FbxObject* GetImplementation(int index, const FbxImplementationFilter* filter = nullptr) const;
    FbxObject* GetDstImplementation(int index) const;

    // Linked destination.
    bool SetLinkedDstObject(FbxObject* object);
    FbxObject* GetLinkedDstObject() const { return mLinkedDstObject; }
    bool HasLinkedDstObject() const { return mLinkedDstObject != nullptr; }

    // Content.
    int LoadContent();
    int UnloadContent();
    bool IsContentLoaded() const { return (mObjectFlags & eFlagContentLoaded) != 0; }
    void LockContent() { ++mContentLockCount; }
    int UnlockContent();
    bool IsContentLocked() const { return mContentLockCount > 0; }

    FbxEmitter& GetEmitter() { return mEmitter; }

    // Gives the message to the manager's message emitter; without a manager
    // the message is destroyed.
    void EmitMessage(FbxMessage* message) const;
    // For an exporter (which overrides this): the version names its current
    // file format can be written in (null-terminated); null for any other
    // object.
    virtual const char* const* GetCurrentWritableVersions() const { return nullptr; }
    // True for a pose that is a bind pose (the pose class overrides this).
    virtual bool IsBindPose() const { return false; }

protected:
    FbxObject(FbxManager* manager, const char* name);
    virtual ~FbxObject();
    FbxObject(const FbxObject&) = delete;
    FbxObject& operator=(const FbxObject&) = delete;

    virtual void Construct(const FbxObject* from);
    virtual void ConstructProperties(bool forceSet) {}
    // A class's own parts (what its fields hold), released before the
    // object's sources and connections. Every override ends with its
    // parent's; the destruction calls it once for each object it ends.
    virtual void DestructOwnParts(bool recursive) {}
    // Destroys what the object holds outside the manager's lists when it is
    // of the class (or derives from it). The manager cannot reach those
    // objects: it asks its documents when it unregisters a class.
    virtual void DestroyHeldOfClass(const FbxClassId& classId) {}
    // The class's own step as the document walk (SetDocument) takes the
    // object in for `document` (null: out of its own), before the walk's
    // part: connecting it, then its sources. False keeps the walk out of the
    // object (a class that refuses the move, or one that makes it alone).
    // Objects handed over in `first` join before it, each walked to its end.
    // Never starts a walk of its own; an override chains to its parent's.
    virtual bool JoinDocument(FbxDocument* document, std::unique_ptr<FbxDocumentJoin>& first) { return true; }

    // The allocator shape every concrete class uses.
    template <class T>
    static FbxObject* AllocateInstance(FbxManager* manager, const char* name, const FbxObject* from)
    {
        void* memory = FbxMemAlloc(sizeof(T));
        if (!memory) return nullptr;
        T* object = new (memory) T(manager, name);
        FbxObject* base = object;
        base->Construct(from);
        base->mObjectFlags |= eFlagInitialized;
        return object;
    }

    friend class FbxManager;

private:
    void CopyPropertyTree(const FbxProperty& destinationParent, const FbxProperty& sourceParent);
    // The object's own parts, then the sources that die with it (to any
    // depth, each once however they are connected), then its connections,
    // user data, page and class instance.
    void Destruct(bool recursive);
    // Marks the object as being destroyed, takes it out of its manager's
    // lists and lets its holder and its users go of it.
    void BeginDestruction();
    // The walk's part once the class's step is done: takes the object out of
    // its document (null) or puts it in unless it has another; true when
    // the walk goes on into its sources.
    bool TakeDocument(FbxDocument* document);

    FbxEmitter mEmitter;
    FbxProperty mRootProperty;
    FbxObjectName mName;
    FbxClassId mRuntimeClassId;
    FbxUserDataEntry* mUserData;
    FbxManager* mManager;
    FbxObject* mLinkedDstObject;
    FbxObjectHolder* mHolder;
    FbxArray<FbxObjectHolder*> mUsers;
    uint64_t mUniqueId;
    uint32_t mObjectFlags;
    int mContentLockCount;
    int mUserDataCount;
    bool mBeingDestroyed;
};

// Emitted by FbxObject::PropertyNotify after a value was set.
class FbxObjectPropertyChanged : public FbxEvent<FbxObjectPropertyChanged>
{
public:
    explicit FbxObjectPropertyChanged(const FbxProperty& property) : mProperty(property) {}
    static const char* EventName() { return "FbxObjectPropertyChanged"; }
    FbxProperty mProperty;
};

// The object when its class is T or derives from it, else null.
template <class T>
T* FbxCast(FbxObject* object)
{
    return object && object->GetClassId().Is(T::ClassId) ? static_cast<T*>(object) : nullptr;
}
template <class T>
const T* FbxCast(const FbxObject* object)
{
    return object && object->GetClassId().Is(T::ClassId) ? static_cast<const T*>(object) : nullptr;
}

// Walks the sources of one class on an object's root property.
class FbxSrcObjectIterator
{
public:
    FbxSrcObjectIterator(const FbxObject* object, const FbxClassId& classId);
    FbxObject* First();
    FbxObject* Next();

private:
    FbxProperty mRoot;
    FbxClassId mClassId;
    int mCount;
    int mIndex;
};

// Walks every property of an object, depth first (children before siblings).
class FbxPropertyIterator
{
public:
    explicit FbxPropertyIterator(const FbxObject* object) : mObject(object) { Reset(); }
    void Reset();
    // Moves to the next property; false (and an invalid property) at the end.
    bool Next();
    const FbxProperty& GetProperty() const { return mProperty; }

private:
    FbxProperty mProperty;
    const FbxObject* mObject;
};

#define FBX_OBJECT_DECLARE_COMMON(Class, Parent)                                                         \
public:                                                                                               \
    using ParentClass = Parent;                                                                       \
    static FbxClassId ClassId;                                                                        \
    FbxClassId GetClassId() const override { return ClassId; }                                        \
    static Class* Create(FbxManager* manager, const char* name);                                       \
    static Class* Create(FbxObject* container, const char* name);                                      \
    friend class FbxObject;                                                                           \
                                                                                                      \
private:

#define FBX_OBJECT_DECLARE(Class, Parent)                                                             \
    FBX_OBJECT_DECLARE_COMMON(Class, Parent)                                                          \
public:                                                                                               \
    static FbxObject* Allocate(FbxManager* manager, const char* name, const FbxObject* from);         \
                                                                                                      \
private:

#define FBX_ABSTRACT_OBJECT_DECLARE(Class, Parent) FBX_OBJECT_DECLARE_COMMON(Class, Parent)

#define FBX_OBJECT_IMPLEMENT_COMMON(Class)                                                            \
    FbxClassId Class::ClassId;                                                                        \
    Class* Class::Create(FbxManager* manager, const char* name)                                       \
    {                                                                                                 \
        return static_cast<Class*>(FbxObjectCreateOfClass(manager, Class::ClassId, name, nullptr));   \
    }                                                                                                 \
    Class* Class::Create(FbxObject* container, const char* name)                                      \
    {                                                                                                 \
        return static_cast<Class*>(FbxObjectCreateOfClass(nullptr, Class::ClassId, name, container)); \
    }

#define FBX_OBJECT_IMPLEMENT(Class)                                                                   \
    FBX_OBJECT_IMPLEMENT_COMMON(Class)                                                                \
    FbxObject* Class::Allocate(FbxManager* manager, const char* name, const FbxObject* from)          \
    {                                                                                                 \
        return FbxObject::AllocateInstance<Class>(manager, name, from);                               \
    }

#define FBX_ABSTRACT_OBJECT_IMPLEMENT(Class) FBX_OBJECT_IMPLEMENT_COMMON(Class)

// CreateObject in the manager, or in the container's manager with the
// container (null when the container is null or has no manager).
FbxObject* FbxObjectCreateOfClass(FbxManager* manager, const FbxClassId& classId, const char* name,
                                  FbxObject* container);
