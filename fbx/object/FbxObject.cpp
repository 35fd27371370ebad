/*
 * Implements the base object. Construction gives each object a property page that is an instance
 * of its class's shared root page, or of a referenced object's page. Destruction first tells the
 * manager, holder and users, then tears down the object and, through one explicit-stack walk, the
 * sources that die with it. A second walk spreads document membership over sources and properties.
 * Lookups of documents, scenes, libraries and implementations go through the known classes and
 * answer null or zero while those classes are unregistered; the rest covers names, flags, keyed
 * user data, property copying and comparison, content locking and two iterators.
 */
#include "fbx/object/FbxObject.h"

#include "fbx/base/FbxDepthFirstWalk.h"
#include "fbx/base/FbxStringList.h"
#include "fbx/object/FbxKnownClasses.h"
#include "fbx/object/FbxManager.h"
#include "fbx/object/FbxPeripheral.h"
#include "fbx/object/FbxPropertyPage.h"

#include <climits>
#include <cstring>
#include <memory>
#include <utility>

namespace {

// Files write the root node as 0, so no object takes that id.
uint64_t gNextUniqueId = 1;
// Process-wide switch: when true, each destruction frame starts with its sources skipped, so only
// the object itself is torn down.
bool gNoRecursiveDestroy = false;

// The document classes live in a higher layer and derive from FbxObject
// alone, so the object is the start of their storage (the scene layer's
// tests hold every such answer against the typed object).
FbxDocument* ToDocument(FbxObject* object) { return reinterpret_cast<FbxDocument*>(object); }
FbxObject* FromDocument(FbxDocument* document) { return reinterpret_cast<FbxObject*>(document); }

}  // namespace

FbxClassId FbxObject::ClassId;

// ---------------------------------------------------------------- name record

FbxObjectName::FbxObjectName(const char* name) : mInitialName(name ? name : ""), mCurrentName(name ? name : "") {}

FbxObjectName::FbxObjectName(const FbxObjectName& other)
    : mInitialName(other.mInitialName), mCurrentName(other.mCurrentName)
{
}

FbxObjectName& FbxObjectName::operator=(const FbxObjectName& other)
{
    mInitialName = other.mInitialName;
    mCurrentName = other.mCurrentName;
    return *this;
}

void FbxObjectName::SetInitialName(const char* name)
{
    mInitialName = name;
    mCurrentName = name;
}

// Splits from the last separator backward, so the parts come innermost first: "a:b:c" with ':'
// gives "c", "b", "a". Each part is an FbxMemAlloc string the caller must release; a part the
// array refuses is destroyed and dropped.
FbxArray<FbxString*> FbxObjectName::GetNameSpaceArray(char separator) const
{
    FbxArray<FbxString*> parts;
    if (mNameSpace.IsEmpty()) return parts;
    FbxString rest(mNameSpace);
    auto append = [&parts](const FbxString& text) {
        void* memory = FbxMemAlloc(sizeof(FbxString));
        if (!memory) return;
        FbxString* part = new (memory) FbxString(text);
        if (parts.Add(part) < 0) {
            part->~FbxString();
            FbxMemFree(part);
        }
    };
    for (int at = rest.FindLast(separator); at != -1; at = rest.FindLast(separator)) {
        append(rest.Mid(at + 1));
        rest = rest.Left(at);
    }
    append(rest);
    return parts;
}

// ---------------------------------------------------------------- life

FbxObject::FbxObject(FbxManager* manager, const char* name)
    : mName(name),
      mUserData(nullptr),
      mManager(manager),
      mLinkedDstObject(nullptr),
      mHolder(nullptr),
      mUniqueId(gNextUniqueId++),
      mObjectFlags(eFlagSavable | eFlagContentLoaded),
      mContentLockCount(1),
      mUserDataCount(0),
      mBeingDestroyed(false)
{
}

FbxObject::~FbxObject() {}


FbxObject* FbxObject::Allocate(FbxManager* manager, const char* name, const FbxObject* from)
{
    return AllocateInstance<FbxObject>(manager, name, from);
}

FbxObject* FbxObject::Create(FbxManager* manager, const char* name)
{
    return FbxObjectCreateOfClass(manager, ClassId, name, nullptr);
}

FbxObject* FbxObject::CreateInContainer(FbxObject* container, const char* name)
{
    return FbxObjectCreateOfClass(nullptr, ClassId, name, container);
}

// A container's manager wins over the one given; with neither, nothing is created and null is
// answered.
FbxObject* FbxObjectCreateOfClass(FbxManager* manager, const FbxClassId& classId, const char* name,
                                  FbxObject* container)
{
    if (container) manager = container->GetFbxManager();
    return manager ? manager->CreateObject(classId, name, container, nullptr) : nullptr;
}

void FbxObject::SetNoRecursiveDestroy(bool value) { gNoRecursiveDestroy = value; }
bool FbxObject::GetNoRecursiveDestroy() { return gNoRecursiveDestroy; }

// The page comes from one of three places: an instance of `from`'s page (a reference clone, flags
// copied too), an instance of the class root page, or a standalone page when the class has no
// root. The instance count raised here is lowered in Destruct's last step.
void FbxObject::Construct(const FbxObject* from)
{
    FbxClassId classId = GetClassId();
    FbxPropertyHandle* classRoot = classId.GetRootProperty();
    classId.IncrementInstanceRef();
    bool first = false;
    FbxPropertyPage* page = nullptr;
    // Is() holds when this object's class is `from`'s class or derives from it; otherwise `from`
    // is ignored and the class root is used.
    if (from && classId.IsValid() && classId.Is(from->GetClassId())) {
        page = FbxPropertyPage::CreateInstance(from->mRootProperty.GetPage());
        mObjectFlags = from->mObjectFlags;
    } else if (classRoot) {
        if (classRoot->IsEmpty()) {
            *classRoot = FbxPropertyHandle::CreatePage(classId.GetName(), 0);
            first = true;
        }
        page = classRoot->IsEmpty() ? nullptr : FbxPropertyPage::CreateInstance(classRoot->GetPage());
    } else {
        // A class that was never registered has no class root to share.
        page = FbxPropertyPage::Create("", 0);
        first = true;
    }
    // Without a page the object keeps an invalid root property and ConstructProperties never runs.
    if (!page) return;
    mRootProperty = FbxProperty(FbxPropertyHandle(page, 0));
    page->SetOwner(this);
    page->BeginCreateBatch();
    ConstructProperties(first);
    page->EndCreateBatch();
    // Properties made by the first instance are pushed up to the class page, so later instances
    // inherit them as an instance of it.
    if (first && page->GetTemplate()) page->PushPropertiesToParentInstance();
}

// The flag makes a second call, made from inside the destruction, return at once. The memory is
// freed with FbxMemFree, so the object must have come from the FbxMem allocator.
void FbxObject::Destroy(bool recursive)
{
    if (mBeingDestroyed) return;
    BeginDestruction();
    Destruct(recursive);
    this->~FbxObject();
    FbxMemFree(this);
}

// Refused for null, for an object already dying, or when another holder keeps it.
bool FbxObject::SetHolder(FbxObjectHolder* holder)
{
    if (!holder || mBeingDestroyed || IsHeldElsewhere(holder)) return false;
    mHolder = holder;
    return true;
}

// Adding a user already in the list answers true without adding it again.
bool FbxObject::AddUser(FbxObjectHolder* user)
{
    if (!user || mBeingDestroyed) return false;
    for (FbxObjectHolder* known : mUsers)
        if (known == user) return true;
    return mUsers.Add(user) >= 0;
}

void FbxObject::RemoveUser(const FbxObjectHolder* user)
{
    // Stepping back after a removal rereads the same index, so adjacent duplicates are all
    // removed.
    for (int i = 0; i < mUsers.GetCount(); ++i)
        if (mUsers[i] == user) mUsers.RemoveAt(i--);
}

// The flag is set first so SetHolder and AddUser refuse during the callbacks that follow.
void FbxObject::BeginDestruction()
{
    mBeingDestroyed = true;
    if (mManager) mManager->UnregisterObject(this);
    if (FbxObjectHolder* holder = mHolder) {
        // The holder field is cleared before LetGo, so a holder that looks back at the object sees
        // no holder.
        mHolder = nullptr;
        holder->LetGo(this);
    }
    // Taken first: a user told may stop using the object, or use another.
    FbxArray<FbxObjectHolder*> users(std::move(mUsers));
    for (FbxObjectHolder* user : users) user->LetGo(this);
}

void FbxObject::Destruct(bool recursive)
{
    // Sources that die with their owner may hold sources of their own to any
    // depth, so one walk with its own stack destroys them all. A source
    // already being destroyed (the walk came round a loop of connections, or
    // another destruction holds it) is left to that destruction: the owner's
    // connection to it goes when the owner disconnects.
    DestructOwnParts(recursive);
    // One frame per object being destroyed: `next` is the index of the source to look at next, and
    // `withSources` false skips sources altogether.
    struct Cursor
    {
        int next;
        bool withSources;
    };
    FbxWalkDepthFirst(
        this, FbxWalkGuard::eNone,
        [](FbxObject*) { return Cursor{0, !gNoRecursiveDestroy}; },
        [recursive](FbxObject* owner, Cursor& cursor, FbxObject*& inner) {
            if (!cursor.withSources) return FbxWalkStep::eDone;
            // Every remaining source was kept, so the owner cuts all its connections both ways
            // before finishing.
            if (cursor.next >= owner->mRootProperty.GetSrcObjectCount()) {
                owner->mRootProperty.DisconnectAllSrc();
                owner->mRootProperty.DisconnectAllDst();
                return FbxWalkStep::eDone;
            }
            FbxObject* source = owner->mRootProperty.GetSrcObject(cursor.next);
            // Null sources, sources already dying, and those the manager's rule keeps alive are
            // stepped over by advancing the index.
            if (!source || source->mBeingDestroyed || !FbxManager::ShouldDestroyWithOwner(owner, source, recursive)) {
                ++cursor.next;
                return FbxWalkStep::eNext;
            }
            // The source leaves the list when it is done, so the same index
            // is read again then.
            source->BeginDestruction();
            source->DestructOwnParts(recursive);
            // Setting `inner` makes the walk enter the source next, so its own sources are handled
            // before this owner continues.
            inner = source;
            return FbxWalkStep::eNext;
        },
        [this](FbxObject* done) {
            // Finishing step, run for each destroyed object: frees the keyed user data, destroys
            // the object's page and lowers the class's instance count.
            FbxMemFree(done->mUserData);
            done->mUserData = nullptr;
            done->mUserDataCount = 0;
            FbxPropertyHandle root = done->mRootProperty.GetHandle();
            if (root.GetPage()) root.Destroy();
            done->mRootProperty = FbxProperty();
            FbxClassId classId = done->GetClassId();
            if (classId.IsValid() && classId.DecrementInstanceRef() == 0) {
                FbxPropertyHandle* classRoot = classId.GetRootProperty();
                // When the count reaches zero the class page is destroyed and the handle emptied.
                // With two instances, the first destruction leaves a count of 1 and the page
                // stays; the second destroys it, and the next Construct builds a fresh one.
                if (!classRoot->IsEmpty()) classRoot->Destroy();
                *classRoot = FbxPropertyHandle();
            }
            // The start object itself is destroyed and freed by Destroy after Destruct returns.
            if (done != this) {
                done->~FbxObject();
                FbxMemFree(done);
            }
            return true;
        });
}

// ---------------------------------------------------------------- virtuals

FbxObject& FbxObject::Copy(const FbxObject& other)
{
    // A self-copy or one between different classes changes nothing; otherwise the name record and
    // the property values are copied.
    if (&other == this || other.GetClassId() != GetClassId()) return *this;
    mName = other.mName;
    CopyPropertyValues(other);
    return *this;
}

FbxObject* FbxObject::Clone(int cloneType, FbxObject* container, FbxCloneMap*) const
{
    // Only deep and reference clones are made. A reference clone passes this object as `from`, so
    // the clone's page is an instance of this object's page.
    if (!mManager || (cloneType != eDeepClone && cloneType != eReferenceClone)) return nullptr;
    FbxObject* clone = mManager->CreateObject(GetClassId(), GetName(), container,
                                              cloneType == eReferenceClone ? this : nullptr);
    if (!clone) return nullptr;
    clone->Copy(*this);
    return clone;
}

uint32_t FbxObject::SetMarked(bool marked) { return SetObjectFlags(eFlagMarked, marked); }

const char* FbxObject::Localize(const char* text, const char* defaultText) const
{
    // With no manager, the default text is answered when given, else the text itself.
    if (mManager) return mManager->Localize(text, defaultText);
    return defaultText ? defaultText : text;
}

FbxString FbxObject::GetUrl() const
{
    FbxProperty url = FindProperty("Url");
    return url.IsValid() ? url.GetString() : FbxString();
}

bool FbxObject::SetUrl(const char* url)
{
    FbxProperty property = FindProperty("Url");
    if (!property.IsValid()) return false;
    FbxString text(url);
    // Fails when the class has no "Url" property.
    return property.Set(&text, eFbxKString, true);
}

FbxPeripheral* FbxObject::GetContentLoader() const
{
    FbxDocument* document = GetDocument();
    // The document's own answer (its class overrides this).
    return document ? FromDocument(document)->GetContentLoader() : nullptr;
}

const char* FbxObject::GetTypeName() const { return GetRuntimeClassId().GetObjectSubTypeName(); }

FbxStringList FbxObject::GetTypeFlags() const { return FbxStringList(); }

bool FbxObject::ConnectNotify(const FbxConnectEvent& event)
{
    // Reacts only when, as the destination, this object's root property has just been connected as
    // a source; every other event passes with true.
    if (event.mDirection != FbxConnectEvent::eAskedOfDestination || event.mKind != FbxConnectEvent::eConnected ||
        *event.mSource != mRootProperty)
        return true;
    const FbxProperty& destination = *event.mDestination;
    if (!destination.IsRoot()) return true;
    FbxObject* owner = destination.GetOwnerObject();
    if (!owner || owner == this) return true;
    // Connected to a document it joins that document; connected to an ordinary object it joins
    // that object's document, if any.
    if (FbxDocument* document = AsDocument(owner))
        SetDocument(document);
    else if (FbxDocument* document = owner->GetDocument())
        SetDocument(document);
    return true;
}

bool FbxObject::PropertyNotify(int notifyType, FbxProperty& property)
{
    if (notifyType == FbxPropertyFlags::eSet) {
        FbxObjectPropertyChanged event(property);
        mEmitter.Emit(event);
    }
    return true;
}

void FbxObject::SetDocument(FbxDocument* document)
{
    // Sources, and the objects classes put first, may nest to any depth, so
    // one walk with its own stack takes every object in. An object's frame
    // runs its class's step and walks what the step puts first, then
    // connects the object, then walks its sources and its properties'.
    FbxObject* target = FromDocument(document);
    // eFirst walks what the class puts first and then connects the object, eSources walks the
    // sources of each property, and eOut ends at once.
    enum class Stage { eFirst, eSources, eOut };
    struct Cursor
    {
        Stage stage;
        std::unique_ptr<FbxDocumentJoin> first;
        bool onRoot;
        FbxProperty property;
        int next;
    };
    FbxWalkDepthFirst(
        this, FbxWalkGuard::eNone,
        [document](FbxObject* object) {
            Cursor cursor{Stage::eFirst, nullptr, true, FbxProperty(), 0};
            // An object that refuses to join is left out together with everything under it.
            if (!object->JoinDocument(document, cursor.first)) cursor.stage = Stage::eOut;
            return cursor;
        },
        [document, target](FbxObject* object, Cursor& cursor, FbxObject*& inner) {
            if (cursor.stage == Stage::eOut) return FbxWalkStep::eDone;
            if (cursor.stage == Stage::eFirst) {
                if (cursor.first) {
                    // Each object the class puts first is entered before this object is connected;
                    // once the join has none left it is released.
                    inner = cursor.first->Next();
                    if (inner) return FbxWalkStep::eNext;
                    cursor.first.reset();
                }
                // A null target, a different current document or the document itself ends the
                // frame, so no sources are walked.
                if (!object->TakeDocument(document)) return FbxWalkStep::eDone;
                cursor.stage = Stage::eSources;
                cursor.property = object->mRootProperty;
            }
            while (cursor.property.IsValid()) {
                if (cursor.next >= cursor.property.GetSrcObjectCount()) {
                    // The root's sources come first, then each property's in order, with the index
                    // reset for each.
                    cursor.property = cursor.onRoot ? object->GetFirstProperty()
                                                    : object->GetNextProperty(cursor.property);
                    cursor.onRoot = false;
                    cursor.next = 0;
                    continue;
                }
                FbxObject* source = cursor.property.GetSrcObject(cursor.next++);
                // Sources already in any document, and the target document itself, are not
                // entered.
                if (!source || source->GetDocument() || source == target) continue;
                inner = source;
                return FbxWalkStep::eNext;
            }
            return FbxWalkStep::eDone;
        },
        [](FbxObject*) { return true; });
}

bool FbxObject::TakeDocument(FbxDocument* document)
{
    FbxDocument* current = GetDocument();
    // A null document only takes the object out of its current document; false stops the walk from
    // going further.
    if (!document) {
        if (current) DisconnectDstObject(FromDocument(current));
        return false;
    }
    // An object already in another document stays there.
    if (current && current != document) return false;
    FbxObject* target = FromDocument(document);
    if (target == this) return false;
    // The check keeps a second connection to the same document from being made.
    if (!IsConnectedDstObject(target)) ConnectDstObject(target);
    return true;
}

// ---------------------------------------------------------------- names

FbxString FbxObject::GetNameWithoutNameSpace() const
{
    // Example: name "ns:obj" with name space "ns" gives "obj"; one character after the name space
    // is dropped, whatever it is.
    const FbxString& name = mName.GetNameString();
    const FbxString& nameSpace = mName.GetNameSpace();
    size_t length = nameSpace.Length();
    // Only a leading name space followed by its separator is taken off.
    if (length == 0 || name.Length() <= length || strncmp(name.Buffer(), nameSpace.Buffer(), length) != 0)
        return name;
    return name.Mid(static_cast<int>(length) + 1);
}

// Cuts up to the first "::": "Model::a::b" gives "a::b"; a name without "::" comes back whole.
FbxString FbxObject::StripPrefix(const char* name)
{
    FbxString text(name);
    int at = text.Find("::");
    return at == -1 ? text : text.Mid(at + 2);
}

// Cuts up to the last colon: "Model::a::b" gives "b".
FbxString FbxObject::StripPrefixAtLastColon(const char* name)
{
    FbxString text(name);
    int at = text.FindLast(':');
    return at == -1 ? text : text.Mid(at + 1);
}

// ---------------------------------------------------------------- flags and user data

uint32_t FbxObject::SetObjectFlags(uint32_t bits, bool value)
{
    mObjectFlags = value ? (mObjectFlags | bits) : (mObjectFlags & ~bits);
    return mObjectFlags;
}

void FbxObject::SetUserDataPtr(uint64_t key, void* data)
{
    // Keys are found by a linear search; an existing key only has its pointer replaced.
    for (int i = 0; i < mUserDataCount; ++i) {
        if (mUserData[i].mKey == key) {
            mUserData[i].mData = data;
            return;
        }
    }
    // On a full count or a failed resize the entry is silently not added and the old array stays
    // valid.
    if (mUserDataCount == INT_MAX) return;
    void* grown = FbxMemResize(mUserData, sizeof(FbxUserDataEntry) * (static_cast<size_t>(mUserDataCount) + 1));
    if (!grown) return;
    mUserData = static_cast<FbxUserDataEntry*>(grown);
    mUserData[mUserDataCount++] = FbxUserDataEntry{key, data};
}

void* FbxObject::GetUserDataPtr(uint64_t key) const
{
    for (int i = 0; i < mUserDataCount; ++i)
        if (mUserData[i].mKey == key) return mUserData[i].mData;
    return nullptr;
}

// ---------------------------------------------------------------- properties

int FbxObject::GetPropertyCount() const
{
    // Counts by walking every property, so the cost grows with the property count.
    int count = 0;
    for (FbxProperty property = GetFirstProperty(); property.IsValid(); property = GetNextProperty(property)) ++count;
    return count;
}

FbxProperty FbxObject::FindProperty(const char* name, bool caseSensitive) const
{
    return mRootProperty.Find(name, caseSensitive);
}

FbxProperty FbxObject::FindProperty(const char* name, const FbxDataType& type, bool caseSensitive) const
{
    return mRootProperty.Find(name, type, caseSensitive);
}

FbxProperty FbxObject::FindPropertyHierarchical(const char* path, bool caseSensitive) const
{
    return mRootProperty.FindHierarchical(path, caseSensitive);
}

FbxProperty FbxObject::GetClassRootProperty() const
{
    FbxPropertyHandle* root = GetClassId().GetRootProperty();
    return root ? FbxProperty(*root) : FbxProperty();
}

void FbxObject::SetClassRootProperty(const FbxProperty& property)
{
    if (FbxPropertyHandle* root = GetClassId().GetRootProperty()) *root = property.GetHandle();
}

bool FbxObject::HasReferenceObject() const { return GetReferenceObject() != nullptr; }

// The owner of the page's template, which is the object this one was reference-cloned from; null
// when the page has no template.
FbxObject* FbxObject::GetReferenceObject() const
{
    FbxPropertyPage* page = mRootProperty.GetPage();
    FbxPropertyPage* templatePage = page ? page->GetTemplate() : nullptr;
    return templatePage ? templatePage->GetOwner() : nullptr;
}

int FbxObject::GetReferencedByCount() const
{
    FbxPropertyPage* page = mRootProperty.GetPage();
    return page ? page->GetDerivedCount() : 0;
}

FbxObject* FbxObject::GetReferencedBy(int index) const
{
    FbxPropertyPage* page = mRootProperty.GetPage();
    FbxPropertyPage* derived = page ? page->GetDerived(index) : nullptr;
    return derived ? derived->GetOwner() : nullptr;
}

// Reference-typed properties are skipped. A property missing from the destination is created from
// the source, and its children are copied recursively below it.
void FbxObject::CopyPropertyTree(const FbxProperty& destinationParent, const FbxProperty& sourceParent)
{
    for (FbxProperty source = sourceParent.GetChild(); source.IsValid(); source = source.GetSibling()) {
        if (source.GetValueType() == eFbxReference) continue;
        FbxProperty destination = destinationParent.Find(source.GetNameAsCStr(), true);
        if (!destination.IsValid()) destination = FbxProperty::CreateFrom(destinationParent, source, false);
        if (!destination.IsValid()) continue;
        destination.CopyValue(source);
        if (source.GetChild().IsValid()) CopyPropertyTree(destination, source);
    }
}

void FbxObject::CopyPropertyValues(const FbxObject& other) { CopyPropertyTree(mRootProperty, other.mRootProperty); }

// Brings the values back to the class defaults held on the class root page.
void FbxObject::ResetPropertyValues()
{
    FbxProperty classRoot = GetClassRootProperty();
    if (classRoot.IsValid()) CopyPropertyTree(mRootProperty, classRoot);
}

// Classes and property counts must match. Properties are compared in parallel, with a fast path
// when the same position has the same name; otherwise a match is looked up by name and type.
bool FbxObject::HasSameValues(const FbxObject& other) const
{
    if (GetClassId() != other.GetClassId() || GetPropertyCount() != other.GetPropertyCount()) return false;
    FbxProperty theirs = other.GetFirstProperty();
    for (FbxProperty mine = GetFirstProperty(); mine.IsValid(); mine = GetNextProperty(mine)) {
        FbxProperty at = theirs;
        // Advanced before the reference skip, so both sides stay at the same position.
        if (theirs.IsValid()) theirs = other.GetNextProperty(theirs);
        if (mine.GetValueType() == eFbxReference) continue;
        if (at.IsValid() && at.GetName() == mine.GetName()) {
            if (!mine.CompareValue(at)) return false;
            continue;
        }
        FbxProperty same = other.FindProperty(mine.GetNameAsCStr(), mine.GetPropertyDataType(), true);
        if (!same.IsValid() || !mine.CompareValue(same)) return false;
    }
    return true;
}

void FbxObject::ClearRootConnections()
{
    if (FbxPropertyPage* page = mRootProperty.GetPage()) page->WipeConnections(0);
}

bool FbxObject::DisconnectDstObject(FbxObject* object)
{
    // A linked destination that is disconnected stops being the linked one.
    if (mLinkedDstObject == object) mLinkedDstObject = nullptr;
    return mRootProperty.DisconnectDstObject(object);
}

// ---------------------------------------------------------------- documents

FbxDocument* FbxObject::GetDocument() const
{
    // The first destination of the document class; null while that class is not registered.
    const FbxClassId& document = FbxGetKnownClasses().mDocument;
    if (!document.IsValid()) return nullptr;
    return ToDocument(mRootProperty.GetDstObject(document, 0));
}

FbxDocument* FbxObject::GetRootDocument() const
{
    FbxDocument* document = GetDocument();
    // An object outside every document answers itself when it is a document, else null.
    if (!document) return AsDocument(const_cast<FbxObject*>(this));
    // No document lies inside itself (documents refuse such a connection),
    // so the climb ends.
    while (FbxDocument* outer = FromDocument(document)->GetDocument()) document = outer;
    return document;
}

FbxScene* FbxObject::GetScene() const { return GetDstScene(0); }

FbxScene* FbxObject::GetDstScene(int index) const
{
    const FbxClassId& scene = FbxGetKnownClasses().mScene;
    if (!scene.IsValid()) return nullptr;
    return reinterpret_cast<FbxScene*>(mRootProperty.GetDstObject(scene, index));
}

FbxLibrary* FbxObject::GetLibrary() const
{
    const FbxClassId& library = FbxGetKnownClasses().mLibrary;
    if (!library.IsValid()) return nullptr;
    return reinterpret_cast<FbxLibrary*>(mRootProperty.GetDstObject(library, 0));
}

FbxDocument* FbxObject::AsDocument(FbxObject* object)
{
    const FbxClassId& document = FbxGetKnownClasses().mDocument;
    return object && document.IsValid() && object->GetClassId().Is(document) ? ToDocument(object) : nullptr;
}

int FbxObject::GetSrcNodeCount() const
{
    const FbxClassId& node = FbxGetKnownClasses().mNode;
    return node.IsValid() ? mRootProperty.GetSrcObjectCount(node) : 0;
}

// With a filter, only the implementation sources it accepts are counted.
int FbxObject::GetImplementationCount(const FbxImplementationFilter* filter) const
{
    const FbxClassId& implementation = FbxGetKnownClasses().mImplementation;
    if (!implementation.IsValid()) return 0;
    const int sources = mRootProperty.GetSrcObjectCount(implementation);
    if (!filter) return sources;
    int count = 0;
    for (int i = 0; i < sources; ++i)
        if (filter->IsValid(mRootProperty.GetSrcObject(implementation, i))) ++count;
    return count;
}

FbxObject* FbxObject::GetImplementation(int index, const FbxImplementationFilter* filter) const
{
    const FbxClassId& implementation = FbxGetKnownClasses().mImplementation;
    if (!implementation.IsValid() || index < 0) return nullptr;
    if (!filter) return mRootProperty.GetSrcObject(implementation, index);
    for (int i = 0, sources = mRootProperty.GetSrcObjectCount(implementation); i < sources; ++i) {
        FbxObject* source = mRootProperty.GetSrcObject(implementation, i);
        // `index` counts down over accepted sources only: index 1 answers the second accepted
        // source.
        if (filter->IsValid(source) && index-- == 0) return source;
    }
    return nullptr;
}

FbxObject* FbxObject::GetDstImplementation(int index) const
{
    const FbxClassId& implementation = FbxGetKnownClasses().mImplementation;
    return implementation.IsValid() ? mRootProperty.GetDstObject(implementation, index) : nullptr;
}

void FbxObject::EmitMessage(FbxMessage* message) const
{
    if (!message) return;
    // Ownership is taken either way: with no manager the message is deleted at once.
    if (mManager)
        mManager->GetMessageEmitter().AddItem(message);
    else
        delete message;
}

bool FbxObject::SetLinkedDstObject(FbxObject* object)
{
    // Only an object already connected as a destination can become the linked one.
    if (!object || !IsConnectedDstObject(object)) return false;
    mLinkedDstObject = object;
    return true;
}

// ---------------------------------------------------------------- content

int FbxObject::LoadContent()
{
    // Answers 0 without a loader or when the reload fails, 2 when already loaded, and 1 after a
    // fresh load; both successes raise the lock count.
    FbxPeripheral* loader = GetContentLoader();
    if (!loader) return 0;
    if (IsContentLoaded()) {
        ++mContentLockCount;
        return 2;
    }
    if (!loader->Reload(this)) return 0;
    mObjectFlags |= eFlagContentLoaded;
    ++mContentLockCount;
    return 1;
}

// The lock count starts at 1. Loaded content locked once more reaches 2; the first unload brings
// it to 1 and answers 0, and the second brings it to 0, offloads and answers 1. Content that is
// not loaded answers 2.
int FbxObject::UnloadContent()
{
    FbxPeripheral* loader = GetContentLoader();
    if (!loader) return 0;
    if (!IsContentLoaded()) return 2;
    if (mContentLockCount > 0) --mContentLockCount;
    if (mContentLockCount >= 1 || !loader->Offload(this)) return 0;
    ClearContent();
    mObjectFlags &= ~eFlagContentLoaded;
    return 1;
}

int FbxObject::UnlockContent()
{
    // The count never goes below zero; the remaining count is answered.
    if (mContentLockCount > 0) --mContentLockCount;
    return mContentLockCount;
}

// ---------------------------------------------------------------- iterator

void FbxPropertyIterator::Reset()
{
    mProperty = mObject ? mObject->GetFirstProperty() : FbxProperty();
}

bool FbxPropertyIterator::Next()
{
    // Once past the last property it stays invalid and keeps answering false.
    if (mObject && mProperty.IsValid()) mProperty = mObject->GetNextProperty(mProperty);
    return mProperty.IsValid();
}

FbxSrcObjectIterator::FbxSrcObjectIterator(const FbxObject* object, const FbxClassId& classId)
    : mRoot(object ? object->RootProperty() : FbxProperty()), mClassId(classId), mCount(0), mIndex(-1)
{
    // The count is a snapshot taken here and again by First; sources added later are not seen by
    // Next.
    mCount = mRoot.GetSrcObjectCount(mClassId);
}

FbxObject* FbxSrcObjectIterator::First()
{
    mCount = mRoot.GetSrcObjectCount(mClassId);
    mIndex = -1;
    return Next();
}

FbxObject* FbxSrcObjectIterator::Next()
{
    ++mIndex;
    // The index starts at -1, so the first Next answers source 0.
    return mIndex >= 0 && mIndex < mCount ? mRoot.GetSrcObject(mClassId, mIndex) : nullptr;
}
