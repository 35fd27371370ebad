// Property pages: the typed values, descriptions and flags of an object's
// properties, inherited along a chain of template pages. Sections of this
// file: values, infos (name, label, type, limits, enum values), records
// (connection records, entries), pages (life, ids, hierarchy, lookup,
// creation, inheritance), then the page operations on descriptions, values,
// flags, connections and the handle.
#include "fbx/object/FbxPropertyPage.h"

#include "fbx/base/FbxConvert.h"
#include "fbx/base/FbxMemory.h"
#include "fbx/base/FbxValueType.h"
#include "fbx/object/FbxObject.h"

#include <cstring>
#include <new>

namespace {

// Memory comes from FbxMemAlloc and T is built in it with placement new. The result is null when
// allocation fails, which is why every caller checks it. Objects made here must be freed with
// DeleteOnFbxStorage, never with delete.
template <class T, class... Args>
T* NewOnFbxStorage(Args&&... args)
{
    void* memory = FbxMemAlloc(sizeof(T));
    return memory ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}

// Null is accepted and ignored; otherwise the destructor runs and the raw memory goes back through
// FbxMemFree.
template <class T>
void DeleteOnFbxStorage(T* object)
{
    if (!object) return;
    object->~T();
    FbxMemFree(object);
}

// Only the ASCII letters A to Z are folded to lower case; other bytes compare as they are. For
// example, "Color" and "COLOR" match, while "Col" and "Color" differ once the first string reaches
// its terminator.
bool EqualIgnoringAsciiCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
        // The strings matched up to here and both ended at the same position.
        if (!x) return true;
    }
}

// A scratch value of a type code, for comparisons in the caller's type.
struct ScratchValue
{
    int code;
    void* data;
    // data stays null when FbxValueCreate fails, and the destructor then frees nothing.
    explicit ScratchValue(int typeCode) : code(typeCode), data(FbxValueCreate(typeCode)) {}
    ~ScratchValue()
    {
        if (data) FbxValueDestroy(code, data);
    }
};

// The held value is converted into the caller's type and compared there, so a value of another
// type can still compare equal. A failed creation or conversion counts as unequal.
bool HeldValueEquals(const FbxPropertyValue* held, const void* value, int typeCode)
{
    ScratchValue scratch(typeCode);
    if (!scratch.data || !held->Get(scratch.data, typeCode)) return false;
    return FbxValuesEqual(scratch.data, value, typeCode);
}

}  // namespace

// ---------------------------------------------------------------- values

FbxPropertyValue* FbxPropertyValue::Create(const void* data, int typeCode)
{
    // Types whose FbxValueSize is zero get no data buffer at all. A reference type gets a buffer
    // but never copies data into it. The whole value is freed again and null is returned if the
    // buffer cannot be made.
    FbxPropertyValue* value = NewOnFbxStorage<FbxPropertyValue>();
    if (!value) return nullptr;
    value->mTypeCode = typeCode;
    if (FbxValueSize(typeCode) != 0) {
        value->mData = FbxValueCreate(typeCode);
        if (!value->mData) {
            DeleteOnFbxStorage(value);
            return nullptr;
        }
        if (data && typeCode != eFbxReference) FbxTypeCopy(value->mData, typeCode, data, typeCode);
    }
    return value;
}

void FbxPropertyValue::Release()
{
    // Destruction happens once the count drops to zero or below.
    if (--mRefCount <= 0) Destroy();
}

// The reference count is ignored here. The caller must hold the only use of the value, as
// ChangeValueInheritance does with a fresh clone.
void FbxPropertyValue::Destroy()
{
    if (mData) FbxValueDestroy(mTypeCode, mData);
    mData = nullptr;
    DeleteOnFbxStorage(this);
}

// This converts from the stored type to the requested one. It fails for a value without a buffer
// (a zero-size type), for a null buffer, or when FbxTypeCopy cannot convert.
bool FbxPropertyValue::Get(void* buffer, int typeCode) const
{
    return mData && buffer && FbxTypeCopy(buffer, typeCode, mData, mTypeCode);
}

// This converts the incoming value into the stored type; it fails under the same conditions as
// Get.
bool FbxPropertyValue::Set(const void* value, int typeCode)
{
    return mData && value && FbxTypeCopy(mData, mTypeCode, value, typeCode);
}

size_t FbxPropertyValue::GetSize() const { return FbxValueSize(mTypeCode); }
int FbxPropertyValue::GetComponentCount() const { return FbxValueComponentCount(mTypeCode); }

// ---------------------------------------------------------------- infos

FbxPropertyInfo* FbxPropertyInfo::Create(const char* name, int typeCode)
{
    FbxPropertyInfo* info = NewOnFbxStorage<FbxPropertyInfo>();
    if (!info) return nullptr;
    info->mName = FbxSymbol(name);
    info->mTypeCode = typeCode;
    return info;
}

FbxPropertyInfo* FbxPropertyInfo::Create(const char* name, FbxPropertyPage* typePage)
{
    // The code is taken once: a type page never changes its code, and the
    // info then never has to reach into a page that may be gone.
    FbxPropertyInfo* info = Create(name, typePage ? typePage->GetTypeCode(0) : 0);
    if (info) info->mTypePage = typePage;
    return info;
}

// Only the name, type code and type page are carried over. The label, the limits and the enum list
// are not, and the clone starts with its own reference count.
FbxPropertyInfo* FbxPropertyInfo::Clone() const
{
    FbxPropertyInfo* info = NewOnFbxStorage<FbxPropertyInfo>();
    if (!info) return nullptr;
    info->mName = mName;
    info->mTypeCode = mTypeCode;
    info->mTypePage = mTypePage;
    return info;
}

// Limits are destroyed with mTypeCode because they were created with that code in SetLimit.
void FbxPropertyInfo::Release()
{
    if (--mRefCount > 0) return;
    for (void*& limit : mLimits) {
        if (limit) FbxValueDestroy(mTypeCode, limit);
        limit = nullptr;
    }
    DeleteOnFbxStorage(mEnumList);
    mEnumList = nullptr;
    DeleteOnFbxStorage(this);
}

const char* FbxPropertyInfo::GetName() const { return mName.GetText(); }
const char* FbxPropertyInfo::GetLabel() const { return mLabel.GetText(); }
int FbxPropertyInfo::GetTypeCode() const { return mTypeCode; }

bool FbxPropertyInfo::GetLimit(int slot, void* buffer, int typeCode) const
{
    // The limit is converted from the property's type into the caller's type.
    return HasLimit(slot) && FbxTypeCopy(buffer, typeCode, mLimits[slot], mTypeCode);
}

bool FbxPropertyInfo::SetLimit(int slot, const void* value, int typeCode)
{
    // There are four limit slots, 0 to 3. Types with a zero size have no limits, and a slot's
    // storage is created on its first set.
    if (slot < 0 || slot >= 4 || FbxValueSize(mTypeCode) == 0) return false;
    if (!mLimits[slot]) {
        mLimits[slot] = FbxValueCreate(mTypeCode);
        if (!mLimits[slot]) return false;
    }
    return FbxTypeCopy(mLimits[slot], mTypeCode, value, typeCode);
}

// This works only on enum properties. A null text is stored as the empty string. An exact,
// case-sensitive duplicate is refused with -1: adding the same text twice makes the second call
// return -1.
int FbxPropertyInfo::AddEnumValue(const char* text)
{
    if (mTypeCode != eFbxEnum) return -1;
    if (!mEnumList) {
        mEnumList = NewOnFbxStorage<FbxStringList>();
        if (!mEnumList) return -1;
    }
    const char* wanted = text ? text : "";
    for (int i = 0; i < mEnumList->GetCount(); ++i)
        if (strcmp(mEnumList->GetStringAt(i), wanted) == 0) return -1;
    return mEnumList->Add(wanted, 0);
}

// Unlike AddEnumValue, this does no duplicate check, so the same text can appear more than once.
void FbxPropertyInfo::InsertEnumValue(int index, const char* text)
{
    if (mTypeCode != eFbxEnum) return;
    if (!mEnumList) {
        mEnumList = NewOnFbxStorage<FbxStringList>();
        if (!mEnumList) return;
    }
    mEnumList->InsertAt(index, text ? text : "", 0);
}

void FbxPropertyInfo::SetEnumValue(int index, const char* text)
{
    // This does nothing while no enum value has ever been added, because the list does not exist
    // yet.
    if (mTypeCode == eFbxEnum && mEnumList) mEnumList->SetStringAt(index, text ? text : "");
}

void FbxPropertyInfo::RemoveEnumValue(int index)
{
    if (mTypeCode == eFbxEnum && mEnumList) mEnumList->RemoveAt(index);
}

int FbxPropertyInfo::GetEnumCount() const { return mEnumList ? mEnumList->GetCount() : 0; }

const char* FbxPropertyInfo::GetEnumValue(int index) const
{
    // An out-of-range index or a non-enum property gives null rather than an empty string.
    if (mTypeCode != eFbxEnum || !mEnumList || index < 0 || index >= mEnumList->GetCount()) return nullptr;
    return mEnumList->GetStringAt(index);
}

// ---------------------------------------------------------------- records

FbxPropertyConnectionRecord* FbxPropertyConnectionRecord::Create(FbxPropertyPage* page, int id)
{
    // The record keeps its page and id so that RecordOf can map a connection point back to the
    // property it belongs to.
    return NewOnFbxStorage<FbxPropertyConnectionRecord>(page, id);
}

void FbxPropertyConnectionRecord::Release()
{
    if (--mRefCount > 0) return;
    // While objects die without recursion the other ends may be gone already.
    if (FbxObject::GetNoRecursiveDestroy()) mPoint.ClearConnectionLists();
    DeleteOnFbxStorage(this);
}

void FbxPropertyEntry::SetInfo(FbxPropertyInfo* info)
{
    // The new object gains a reference before the old one loses its reference. Setting the pointer
    // the entry already holds therefore cannot free it in between. SetValue and SetConnection
    // follow the same order.
    if (info) info->AddRef();
    if (mInfo) mInfo->Release();
    mInfo = info;
}

void FbxPropertyEntry::SetValue(FbxPropertyValue* value)
{
    if (value) value->AddRef();
    if (mValue) mValue->Release();
    mValue = value;
}

void FbxPropertyEntry::SetConnection(FbxPropertyConnectionRecord* connection)
{
    if (connection) connection->AddRef();
    if (mConnection) mConnection->Release();
    mConnection = connection;
}

// ---------------------------------------------------------------- pages

FbxPropertyPage* FbxPropertyPage::Allocate() { return NewOnFbxStorage<FbxPropertyPage>(); }

FbxPropertyPage::~FbxPropertyPage()
{
    // Every entry drops its references to info, value and connection before the map is emptied.
    for (auto* node = mEntries.Minimum(); node; node = EntryMap::Next(node)) ReleaseEntry(node->mSecond);
    mEntries.Clear();
    mNameCache.Clear();
    // The id generator is shared by a template and all pages derived from it, and only the last
    // page to let it go deletes it.
    if (mIds && --mIds->mRefCount <= 0) DeleteOnFbxStorage(mIds);
    mIds = nullptr;
}

// A root page gets its own id generator, and its first property must receive id 0; any other
// result discards the page. On -1 the info and value were never taken by an entry, so they are
// released here.
FbxPropertyPage* FbxPropertyPage::Create(const char* name, int typeCode)
{
    FbxPropertyPage* page = Allocate();
    if (!page) return nullptr;
    if (!page->Attach(nullptr)) {
        DeleteOnFbxStorage(page);
        return nullptr;
    }
    FbxPropertyInfo* info = FbxPropertyInfo::Create(name ? name : "", typeCode);
    FbxPropertyValue* value = FbxPropertyValue::Create(nullptr, typeCode);
    int id = (info && value) ? page->AddProperty(-1, info, value, nullptr, true) : -1;
    if (id == -1) {
        if (info) info->Release();
        if (value) value->Release();
    }
    // This catches both a failed add (-1) and an add that did not land on id 0.
    if (id != 0) {
        DeleteOnFbxStorage(page);
        return nullptr;
    }
    return page;
}

// The root property is made through AddChild, so the children of typePage are copied under id 0 of
// the new page.
FbxPropertyPage* FbxPropertyPage::Create(const char* name, FbxPropertyPage* typePage)
{
    FbxPropertyPage* page = Allocate();
    if (!page) return nullptr;
    if (!page->Attach(nullptr) || page->AddChild(-1, name ? name : "", typePage) != 0) {
        DeleteOnFbxStorage(page);
        return nullptr;
    }
    return page;
}

// Without a template this falls back to an empty root page. With one, the new page holds no
// entries and sees everything through the template.
FbxPropertyPage* FbxPropertyPage::CreateInstance(FbxPropertyPage* templatePage)
{
    if (!templatePage) return Create("", 0);
    FbxPropertyPage* page = Allocate();
    if (!page) return nullptr;
    if (!page->Attach(templatePage)) {
        DeleteOnFbxStorage(page);
        return nullptr;
    }
    return page;
}

// A derived page shares the template's id generator, so ids added anywhere along the chain never
// collide. Its index in the template's derived list is stored so that Destroy can remove it
// without a search. A negative index from Add means failure.
bool FbxPropertyPage::Attach(FbxPropertyPage* templatePage)
{
    if (!templatePage) {
        mIds = NewOnFbxStorage<FbxPropertyIdGenerator>();
        if (!mIds) return false;
        mIds->mRefCount = 1;
        return true;
    }
    mDerivedAt = templatePage->mDerived.Add(this);
    if (mDerivedAt < 0) return false;
    mTemplate = templatePage;
    mIds = templatePage->mIds;
    ++mIds->mRefCount;
    return true;
}

void FbxPropertyPage::Destroy()
{
    // Each derived page first takes its own copies, so it still shows the same properties after
    // this page is gone.
    for (int d = 0; d < mDerived.GetCount(); ++d) MakeSelfContained(mDerived[d]);
    mDerived.Clear();
    if (mTemplate) {
        // A class root page derives every instance of its class: the page
        // knows its place rather than searching for it.
        FbxArray<FbxPropertyPage*>& siblings = mTemplate->mDerived;
        // The stored index is used only if it still points at this page; otherwise a linear Find
        // is used.
        int at = mDerivedAt >= 0 && mDerivedAt < siblings.GetCount() && siblings[mDerivedAt] == this
                     ? mDerivedAt
                     : siblings.Find(this);
        if (at != -1) {
            // The last sibling is swapped into the gap and its stored index updated. For example,
            // removing A from [A, B, C] leaves [C, B], and C's mDerivedAt becomes 0.
            siblings[at] = siblings[siblings.GetCount() - 1];
            siblings[at]->mDerivedAt = at;
            siblings.RemoveLast();
        }
        mTemplate = nullptr;
        mDerivedAt = -1;
    }
    DeleteOnFbxStorage(this);
}

// This walks every id up to this page's id count and skips those the derived page cannot see. Info
// and value found above the derived page are cloned into its local entry. Connection records are
// not copied. The page is then cut loose from its template.
void FbxPropertyPage::MakeSelfContained(FbxPropertyPage* derived)
{
    int count = GetIdCount();
    for (int id = 0; id < count; ++id) {
        if (!derived->FindEntry(id)) continue;
        // What the derived page shows now is what it keeps, its own flag
        // settings included.
        uint32_t flags = derived->GetFlags(id);
        FbxPropertyPage* holder = nullptr;
        FbxPropertyInfo* info = derived->FindInfo(id, &holder);
        FbxPropertyInfo* infoCopy = (info && holder != derived) ? info->Clone() : nullptr;
        FbxPropertyValue* value = derived->FindValue(id, &holder);
        FbxPropertyValue* valueCopy = (value && holder != derived) ? value->Clone() : nullptr;
        FbxPropertyEntry* entry = derived->GetOrCreateLocalEntry(id);
        if (!entry) {
            if (infoCopy) infoCopy->Release();
            if (valueCopy) valueCopy->Release();
            continue;
        }
        if (infoCopy) entry->SetInfo(infoCopy);
        if (valueCopy) entry->SetValue(valueCopy);
        entry->mFlags.mValues = flags;
        // A full mask makes every flag bit local, so nothing falls through to a template any more.
        entry->mFlags.mMask = FbxPropertyFlagRecord::eAllBits;
    }
    derived->mTemplate = nullptr;
    derived->mDerivedAt = -1;
}

void FbxPropertyPage::ReleaseEntry(FbxPropertyEntry* entry)
{
    if (!entry) return;
    entry->SetInfo(nullptr);
    entry->SetValue(nullptr);
    entry->SetConnection(nullptr);
    DeleteOnFbxStorage(entry);
}

FbxPropertyEntry* FbxPropertyPage::GetLocalEntry(int id) const
{
    auto* node = mEntries.Find(id);
    return node ? node->mSecond : nullptr;
}

// The nearest page along the chain that has any entry for the id wins, and holder receives that
// page.
FbxPropertyEntry* FbxPropertyPage::FindEntry(int id, FbxPropertyPage** holder) const
{
    for (const FbxPropertyPage* page = this; page; page = page->mTemplate) {
        if (FbxPropertyEntry* entry = page->GetLocalEntry(id)) {
            if (holder) *holder = const_cast<FbxPropertyPage*>(page);
            return entry;
        }
    }
    return nullptr;
}

namespace {

// The first entry along the chain that holds the member, and its page.
template <class T>
T* FindAlongChain(const FbxPropertyPage* start, int id, T* FbxPropertyEntry::*member, FbxPropertyPage** holder)
{
    FbxPropertyPage* page = nullptr;
    for (FbxPropertyEntry* entry = start->FindEntry(id, &page); entry;
         entry = page->GetTemplate() ? page->GetTemplate()->FindEntry(id, &page) : nullptr) {
        if (entry->*member) {
            if (holder) *holder = page;
            return entry->*member;
        }
    }
    return nullptr;
}

}  // namespace

FbxPropertyInfo* FbxPropertyPage::FindInfo(int id, FbxPropertyPage** holder) const
{
    return FindAlongChain(this, id, &FbxPropertyEntry::mInfo, holder);
}

FbxPropertyValue* FbxPropertyPage::FindValue(int id, FbxPropertyPage** holder) const
{
    return FindAlongChain(this, id, &FbxPropertyEntry::mValue, holder);
}

FbxPropertyConnectionRecord* FbxPropertyPage::FindConnectionRecord(int id, FbxPropertyPage** holder) const
{
    return FindAlongChain(this, id, &FbxPropertyEntry::mConnection, holder);
}

// Unlike the info and value lookups, the nearest entry of any kind supplies the flags record.
// EffectiveFlags then combines it with the pages above.
FbxPropertyFlagRecord* FbxPropertyPage::FindFlags(int id, FbxPropertyPage** holder) const
{
    FbxPropertyEntry* entry = FindEntry(id, holder);
    return entry ? &entry->mFlags : nullptr;
}

// This returns the page furthest up the chain that still holds a value for the id, such as the
// class root under an instance that overrides it.
FbxPropertyPage* FbxPropertyPage::GetTopValuePage(int id) const
{
    FbxPropertyPage* holder = nullptr;
    if (!FindValue(id, &holder)) return nullptr;
    for (FbxPropertyPage* above = nullptr; holder->mTemplate && holder->mTemplate->FindValue(id, &above);)
        holder = above;
    return holder;
}

// This is a binary-tree search for the smallest key strictly greater than id. For example, with
// keys {2, 5, 9}, id 5 gives 9, and id 9 gives -1.
int FbxPropertyPage::LocalNextId(int id, FbxPropertyEntry** entry) const
{
    const EntryMap::Record* best = nullptr;
    for (const EntryMap::Record* node = mEntries.GetRoot(); node;) {
        if (node->mFirst > id) {
            best = node;
            node = node->mLeft;
        } else {
            node = node->mRight;
        }
    }
    if (!best) return -1;
    if (entry) *entry = best->mSecond;
    return best->mFirst;
}

int FbxPropertyPage::GetNextId(int id, FbxPropertyEntry** entry) const
{
    // Negative ids are clamped to 0, so id 0 itself is never returned; BeginCreateBatch handles
    // the root separately for that reason.
    if (id < 0) id = 0;
    int best = -1;
    FbxPropertyEntry* bestEntry = nullptr;
    for (const FbxPropertyPage* page = this; page; page = page->mTemplate) {
        FbxPropertyEntry* found = nullptr;
        int next = page->LocalNextId(id, &found);
        // On a tie the page further up wins.
        if (next != -1 && (best == -1 || next <= best)) {
            best = next;
            bestEntry = found;
        }
    }
    if (entry) *entry = bestEntry;
    return best;
}

// The result is one past the largest id on any page along the chain, and gaps are counted. For
// example, a template whose highest id is 7 under an instance whose highest is 3 gives 8.
int FbxPropertyPage::GetIdCount() const
{
    int count = 0;
    for (const FbxPropertyPage* page = this; page; page = page->mTemplate) {
        if (auto* last = page->mEntries.Maximum())
            if (last->mFirst + 1 > count) count = last->mFirst + 1;
    }
    return count;
}

int FbxPropertyPage::GetParentId(int id) const
{
    FbxPropertyEntry* entry = FindEntry(id);
    return entry ? entry->mParentId : -1;
}

bool FbxPropertyPage::IsDescendentOf(int id, int ancestor) const
{
    // Any ancestor below 1, the root id 0 included, counts as an ancestor of every id.
    if (ancestor < 1) return true;
    for (int parent = GetParentId(id); parent != -1; parent = GetParentId(parent))
        if (parent == ancestor) return true;
    return false;
}

int FbxPropertyPage::GetFirstChild(int id) const
{
    if (id == -1) return -1;
    FbxPropertyEntry* entry = nullptr;
    // The scan goes upward from id, so only children whose ids are greater than id can be found.
    for (int next = GetNextId(id, &entry); next != -1; next = GetNextId(next, &entry))
        if (entry->mParentId == id) return next;
    return -1;
}

int FbxPropertyPage::GetSibling(int id) const
{
    if (id == -1) return -1;
    int parent = GetParentId(id);
    // A property with no parent, such as the root, has no siblings here.
    if (parent == -1) return -1;
    FbxPropertyEntry* entry = nullptr;
    for (int next = GetNextId(id, &entry); next != -1; next = GetNextId(next, &entry))
        if (entry->mParentId == parent) return next;
    return -1;
}

int FbxPropertyPage::GetFirstDescendent(int id) const { return GetNextDescendent(id, id); }

int FbxPropertyPage::GetNextDescendent(int ancestor, int from) const
{
    if (ancestor == -1) return -1;
    FbxPropertyEntry* entry = nullptr;
    for (int next = GetNextId(from, &entry); next != -1; next = GetNextId(next, &entry))
        if (entry->mParentId != -1 && IsDescendentOf(next, ancestor)) return next;
    return -1;
}

int FbxPropertyPage::Find(int parentId, const char* name, FbxPropertyPage* typePage, bool caseSensitive) const
{
    const char* wanted = name ? name : "";
    // While a create batch is open, the cache answers alone. Its key is the parent and the exact
    // name, so a miss returns -1 without a scan, even for a case-insensitive search. A hit whose
    // type page differs falls through to the scan.
    if (!mNameCache.Empty()) {
        auto* node = mNameCache.Find(CacheKey{parentId, FbxString(wanted)});
        if (!node) return -1;
        FbxPropertyInfo* info = FindInfo(node->mSecond);
        if (!typePage || (info && info->GetTypePage() == typePage)) return node->mSecond;
    }
    FbxSymbol symbol(wanted);
    for (int child = GetFirstChild(parentId); child != -1; child = GetSibling(child)) {
        FbxPropertyInfo* info = FindInfo(child);
        if (!info || (typePage && info->GetTypePage() != typePage)) continue;
        // A case-sensitive match compares interned symbols, and a null symbol never matches.
        bool same = caseSensitive ? (!symbol.IsNull() && info->GetNameSymbol() == symbol)
                                  : EqualIgnoringAsciiCase(info->GetName(), wanted);
        if (same) return child;
    }
    return -1;
}

// The path is split at the first separator character and each part is looked up under the previous
// one. For example, with separators "|", the path "A|B|C" finds A, then B under A, then C under B.
// Only the last step checks typePage. Empty separators treat the whole path as one name.
int FbxPropertyPage::FindHierarchical(int parentId, const char* path, FbxPropertyPage* typePage, bool caseSensitive,
                                      const char* separators) const
{
    const char* text = path ? path : "";
    size_t cut = (separators && *separators) ? strcspn(text, separators) : strlen(text);
    if (text[cut] == 0) return Find(parentId, text, typePage, caseSensitive);
    FbxString head(text, static_cast<int>(cut));
    int child = Find(parentId, head.Buffer(), nullptr, caseSensitive);
    if (child == -1) return -1;
    return FindHierarchical(child, text + cut + 1, typePage, caseSensitive, separators);
}

void FbxPropertyPage::CacheName(int parentId, const char* name, int id)
{
    mNameCache.Insert(CacheKey{parentId, FbxString(name ? name : "")}, id);
}

// The id comes from the generator shared along the template chain, and the generator advances only
// after the insert succeeds. The entry takes its own references to info, value and connection. New
// entries start with all flag values off and a full mask, so their flags are set locally.
int FbxPropertyPage::AddProperty(int parentId, FbxPropertyInfo* info, FbxPropertyValue* value,
                                 FbxPropertyConnectionRecord* connection, bool copyTypeChildren)
{
    FbxPropertyEntry* entry = NewOnFbxStorage<FbxPropertyEntry>();
    if (!entry) return -1;
    int id = mIds->mNextId;
    if (!mEntries.Insert(id, entry).first) {
        DeleteOnFbxStorage(entry);
        return -1;
    }
    ++mIds->mNextId;
    entry->SetInfo(info);
    entry->SetValue(value);
    entry->SetConnection(connection);
    entry->mParentId = parentId;
    entry->mFlags.mValues = 0;
    entry->mFlags.mMask = FbxPropertyFlagRecord::eAllBits;
    // The cache is kept up to date only while a batch has filled it.
    if (!mNameCache.Empty() && info) CacheName(parentId, info->GetName(), id);

    // Each child of the type page's root is cloned under the new id. The call recurses with
    // copyTypeChildren set, so nested type children are copied too. A child that had a connection
    // record gets a fresh record for this page instead of sharing one.
    if (copyTypeChildren && info && info->GetTypePage()) {
        FbxPropertyPage* typePage = info->GetTypePage();
        for (int child = typePage->GetFirstChild(0); child != -1; child = typePage->GetSibling(child)) {
            FbxPropertyInfo* childInfo = typePage->FindInfo(child);
            FbxPropertyValue* childValue = typePage->FindValue(child);
            FbxPropertyInfo* infoCopy = childInfo ? childInfo->Clone() : nullptr;
            FbxPropertyValue* valueCopy = childValue ? childValue->Clone() : nullptr;
            int added = AddProperty(id, infoCopy, valueCopy, nullptr, true);
            if (added == -1) {
                if (infoCopy) infoCopy->Release();
                if (valueCopy) valueCopy->Release();
                continue;
            }
            if (typePage->FindConnectionRecord(child)) {
                if (FbxPropertyConnectionRecord* record = FbxPropertyConnectionRecord::Create(this, added))
                    GetLocalEntry(added)->SetConnection(record);
            }
        }
    }
    return id;
}

int FbxPropertyPage::AddChild(int parentId, const char* name, FbxPropertyPage* typePage)
{
    FbxPropertyInfo* info = FbxPropertyInfo::Create(name, typePage);
    FbxPropertyValue* value = info ? FbxPropertyValue::Create(nullptr, info->GetTypeCode()) : nullptr;
    int id = (info && value) ? AddProperty(parentId, info, value, nullptr, true) : -1;
    if (id == -1) {
        if (info) info->Release();
        if (value) value->Release();
    }
    return id;
}

// Unlike the type-page overload, this adds the property without copying any type children.
int FbxPropertyPage::AddChild(int parentId, const char* name, int typeCode)
{
    FbxPropertyInfo* info = FbxPropertyInfo::Create(name, typeCode);
    FbxPropertyValue* value = info ? FbxPropertyValue::Create(nullptr, typeCode) : nullptr;
    int id = (info && value) ? AddProperty(parentId, info, value, nullptr, false) : -1;
    if (id == -1) {
        if (info) info->Release();
        if (value) value->Release();
    }
    return id;
}

// This removes the nearest entry for the id, which may sit in a template and so disappear from
// every page derived from it. Child properties are left in place.
bool FbxPropertyPage::DestroyProperty(int id)
{
    for (FbxPropertyPage* page = this; page; page = page->mTemplate) {
        if (FbxPropertyEntry* entry = page->GetLocalEntry(id)) {
            page->mEntries.Erase(id);
            ReleaseEntry(entry);
            return true;
        }
    }
    return false;
}

void FbxPropertyPage::BeginCreateBatch()
{
    // Batches nest, and only the outermost begin fills the cache with every visible name. Id 0 is
    // cached separately because GetNextId never returns it.
    if (++mBatchCount != 1) return;
    if (FbxPropertyInfo* root = FindInfo(0)) CacheName(GetParentId(0), root->GetName(), 0);
    FbxPropertyEntry* entry = nullptr;
    for (int id = GetNextId(-1, &entry); id != -1; id = GetNextId(id, &entry)) {
        if (FbxPropertyInfo* info = FindInfo(id)) CacheName(entry->mParentId, info->GetName(), id);
    }
}

void FbxPropertyPage::EndCreateBatch()
{
    // An unmatched end is ignored, and the cache is cleared only when the outermost batch ends.
    if (mBatchCount <= 0) return;
    if (--mBatchCount == 0) mNameCache.Clear();
}

// This page's overrides are copied into its template, and the local overrides are then dropped, so
// the template now supplies them. The range covers both the template's ids and this page's own,
// and is at least 1.
bool FbxPropertyPage::PushPropertiesToParentInstance()
{
    FbxPropertyPage* T = mTemplate;
    if (!T) return true;
    int n = T->GetIdCount();
    if (auto* last = mEntries.Maximum())
        if (last->mFirst + 1 > n) n = last->mFirst + 1;
    if (n < 1) n = 1;
    for (int id = 0; id < n; ++id) {
        FbxPropertyEntry* mine = FindEntry(id);
        if (!mine) continue;
        FbxPropertyEntry* theirs = T->GetOrCreateLocalEntry(id);
        if (!theirs) {
            // This branch is reached only when the template chain has no entry for the id at all.
            // A new entry then goes straight into the template with this page's parent id.
            theirs = NewOnFbxStorage<FbxPropertyEntry>();
            if (!theirs) continue;
            theirs->mParentId = mine->mParentId;
            if (!T->mEntries.Insert(id, theirs).first) {
                DeleteOnFbxStorage(theirs);
                continue;
            }
        }
        if (theirs != mine) {
            // The template's entry now shares these info and value objects by reference; they are
            // not cloned.
            if (mine->mInfo) theirs->SetInfo(mine->mInfo);
            if (mine->mValue) theirs->SetValue(mine->mValue);
            theirs->mFlags = mine->mFlags;
        }
        ChangeValueInheritance(id, 1);
        ChangeInfoInheritance(id, 1);
        ChangeFlagsInheritance(id, 1);
    }
    return true;
}

FbxPropertyEntry* FbxPropertyPage::GetOrCreateLocalEntry(int id)
{
    // A new entry is created only for an id some template already has. It starts without info,
    // value or connection, so lookups still fall through to the template until something is
    // stored.
    if (FbxPropertyEntry* entry = GetLocalEntry(id)) return entry;
    FbxPropertyEntry* above = mTemplate ? mTemplate->FindEntry(id) : nullptr;
    if (!above) return nullptr;
    FbxPropertyEntry* entry = NewOnFbxStorage<FbxPropertyEntry>();
    if (!entry) return nullptr;
    entry->mParentId = above->mParentId;
    if (!mEntries.Insert(id, entry).first) {
        DeleteOnFbxStorage(entry);
        return nullptr;
    }
    return entry;
}

void FbxPropertyPage::RemoveLocalEntry(int id)
{
    if (FbxPropertyEntry* entry = GetLocalEntry(id)) {
        mEntries.Erase(id);
        ReleaseEntry(entry);
    }
}

void FbxPropertyPage::RemoveIfEmpty(int id)
{
    FbxPropertyEntry* entry = GetLocalEntry(id);
    if (entry && entry->IsEmpty()) RemoveLocalEntry(id);
}

FbxPropertyValue* FbxPropertyPage::ChangeValueInheritance(int id, int mode)
{
    // Mode 0 gives this page its own clone of the inherited value and returns it. If the value is
    // already local, that value is returned unchanged.
    if (mode == 0) {
        FbxPropertyPage* holder = nullptr;
        FbxPropertyValue* value = FindValue(id, &holder);
        if (!value) return nullptr;
        if (holder == this) return value;
        FbxPropertyValue* copy = value->Clone();
        if (!copy) return nullptr;
        FbxPropertyEntry* entry = GetOrCreateLocalEntry(id);
        if (!entry) {
            // The clone was never shared, so it is destroyed directly.
            copy->Destroy();
            return nullptr;
        }
        entry->SetValue(copy);
        return copy;
    }
    // Mode 1 drops the local value so the template's shows through, and then returns null. If no
    // template has a value, the local one is kept and returned. Other modes do nothing.
    if (mode == 1) {
        FbxPropertyEntry* entry = GetLocalEntry(id);
        if (!entry || !entry->mValue) return nullptr;
        if (!mTemplate || !mTemplate->FindValue(id)) return entry->mValue;  // nothing to inherit
        entry->SetValue(nullptr);
        RemoveIfEmpty(id);
    }
    return nullptr;
}

FbxPropertyFlagRecord* FbxPropertyPage::ChangeFlagsInheritance(int id, int mode)
{
    // Mode 0 returns this page's own flag record, creating a local entry when only a template has
    // the id.
    if (mode == 0) {
        FbxPropertyEntry* entry = GetOrCreateLocalEntry(id);
        return entry ? &entry->mFlags : nullptr;
    }
    if (mode == 1) {
        if (!mTemplate || !mTemplate->FindEntry(id)) return nullptr;
        if (FbxPropertyEntry* entry = GetLocalEntry(id)) {
            // Mode 1 resets the local record to its defaults, and always returns null.
            entry->mFlags = FbxPropertyFlagRecord();
            RemoveIfEmpty(id);
        }
    }
    return nullptr;
}

// This follows the same modes as ChangeValueInheritance: 0 clones an inherited info into a local
// entry, and 1 drops the local info unless nothing above could replace it.
FbxPropertyInfo* FbxPropertyPage::ChangeInfoInheritance(int id, int mode)
{
    if (mode == 0) {
        FbxPropertyPage* holder = nullptr;
        FbxPropertyInfo* info = FindInfo(id, &holder);
        if (!info || holder == this) return info;
        FbxPropertyInfo* copy = info->Clone();
        FbxPropertyEntry* entry = copy ? GetOrCreateLocalEntry(id) : nullptr;
        if (!entry) {
            if (copy) copy->Release();
            return nullptr;
        }
        entry->SetInfo(copy);
        return copy;
    }
    if (mode == 1) {
        FbxPropertyEntry* entry = GetLocalEntry(id);
        if (!entry || !entry->mInfo) return nullptr;
        if (!mTemplate || !mTemplate->FindInfo(id)) return entry->mInfo;
        entry->SetInfo(nullptr);
        RemoveIfEmpty(id);
    }
    return nullptr;
}

// ---------------------------------------------------------------- descriptions

const char* FbxPropertyPage::GetName(int id) const
{
    FbxPropertyInfo* info = FindInfo(id);
    // An id without info gives the empty string.
    return info ? info->GetName() : "";
}

const char* FbxPropertyPage::GetLabel(int id) const
{
    FbxPropertyInfo* info = FindInfo(id);
    return info ? info->GetLabel() : "";
}

bool FbxPropertyPage::SetLabel(int id, const char* label)
{
    FbxPropertyInfo* info = FindInfo(id);
    if (!info) return false;
    // The label is written into whichever info FindInfo reached. That can be a template's info
    // shared by other pages, which then see the change too.
    info->SetLabel(label);
    return true;
}

int FbxPropertyPage::GetTypeCode(int id) const
{
    FbxPropertyInfo* info = FindInfo(id);
    return info ? info->GetTypeCode() : 0;
}

// ---------------------------------------------------------------- values

bool FbxPropertyPage::GetValue(int id, void* buffer, int typeCode) const
{
    FbxPropertyValue* value = FindValue(id);
    return value && value->Get(buffer, typeCode);
}

// With check, writing a value equal to the inherited one changes nothing and returns false.
// Writing a value equal to the template's, over a local value, drops the override and returns
// true: a template at 1.0 and a local value of 2.0, set to 1.0, makes the page inherit again. Any
// other write first gives the page its own clone, then converts the new value into it.
bool FbxPropertyPage::SetValue(int id, const void* newValue, int typeCode, bool check)
{
    FbxPropertyPage* holder = nullptr;
    FbxPropertyValue* value = FindValue(id, &holder);
    if (check) {
        if (value && holder != this) {
            if (HeldValueEquals(value, newValue, typeCode)) return false;
        } else if (value) {
            FbxPropertyValue* inherited = mTemplate ? mTemplate->FindValue(id) : nullptr;
            if (inherited && HeldValueEquals(inherited, newValue, typeCode)) {
                ChangeValueInheritance(id, 1);
                return true;
            }
        }
    }
    if (!value) return false;
    if (holder != this) {
        value = ChangeValueInheritance(id, 0);
        if (!value) return false;
    }
    return value->Set(newValue, typeCode);
}

bool FbxPropertyPage::GetTopValue(int id, void* buffer, int typeCode) const
{
    FbxPropertyPage* top = GetTopValuePage(id);
    return top && top->GetValue(id, buffer, typeCode);
}

// Returns 0 when this page holds the value itself. With throughReferences, 0 is also returned when
// the holder of the value overrides a value further up its own chain. For example, an instance
// inherits a template's value that overrides the class root's value. Every other case returns 1.
int FbxPropertyPage::GetValueInheritType(int id, bool throughReferences) const
{
    FbxPropertyPage* holder = nullptr;
    FbxPropertyValue* value = FindValue(id, &holder);
    if (value && holder == this) return 0;
    if (!throughReferences || !value) return 1;
    if (!holder->mTemplate) return 1;
    return holder->mTemplate->FindValue(id) ? 0 : 1;
}

// The result tells whether the page ended in the requested state. Mode 1 with nothing above to
// inherit keeps the local value and returns false.
bool FbxPropertyPage::SetValueInheritType(int id, int mode)
{
    FbxPropertyPage* holder = nullptr;
    if (mode == 0) {
        ChangeValueInheritance(id, 0);
        return FindValue(id, &holder) && holder == this;
    }
    if (mode == 1) {
        ChangeValueInheritance(id, 1);
        return !(FindValue(id, &holder) && holder == this);
    }
    return false;
}

// ---------------------------------------------------------------- flags

uint32_t FbxPropertyPage::EffectiveFlags(int id) const
{
    FbxPropertyPage* holder = nullptr;
    FbxPropertyFlagRecord* record = FindFlags(id, &holder);
    if (!record) return 0;
    // The nearest record is combined with the effective flags of the chain above its holder,
    // recursively up to the top.
    return record->Combine(holder->mTemplate ? holder->mTemplate->EffectiveFlags(id) : 0);
}

uint32_t FbxPropertyPage::GetFlags(int id) const { return EffectiveFlags(id); }

bool FbxPropertyPage::SetFlag(int id, uint32_t mask, bool on, bool check)
{
    FbxPropertyPage* holder = nullptr;
    FbxPropertyFlagRecord* record = FindFlags(id, &holder);
    if (!record) return false;
    // With check, a local change that makes the bits equal to the inherited ones is undone at
    // once. The bits under mask return to inheriting, and the flag record is reset once no bit is
    // left set locally. For example, setting a bit the template already has on ends with the page
    // inheriting it.
    if (check && holder == this) {
        record->SetBits(mask, on);
        if (mTemplate && mTemplate->FindEntry(id)) {
            uint32_t inherited = mTemplate->EffectiveFlags(id);
            if ((inherited & mask) == (record->mValues & mask)) {
                record->UnsetBits(mask);
                if (record->mMask == 0) ChangeFlagsInheritance(id, 1);
            }
        }
        return true;
    }
    // With check, nothing is written when the effective bits already match the request.
    if (check && (EffectiveFlags(id) & mask) == (on ? mask : 0u)) return true;
    record = ChangeFlagsInheritance(id, 0);
    if (!record) return false;
    record->SetBits(mask, on);
    return true;
}

// true means the bits under mask come from above. Without throughReferences, false means the
// record is this page's own and reports those bits as not inherited. With throughReferences, the
// walk starts at the holder, and step counts pages from there. Only a non-inherited record on this
// page, or on the second page of the walk, gives false.
bool FbxPropertyPage::GetFlagInheritType(int id, uint32_t mask, bool throughReferences) const
{
    FbxPropertyPage* holder = nullptr;
    FbxPropertyFlagRecord* record = FindFlags(id, &holder);
    if (!record) return true;
    if (!throughReferences) return holder != this || record->IsInherited(mask);
    int step = 0;
    for (const FbxPropertyPage* page = holder; page; page = page->mTemplate, ++step) {
        FbxPropertyFlagRecord* found = page->FindFlags(id);
        if (!found) break;
        if (!found->IsInherited(mask) && (page == this || step == 1)) return false;
    }
    return true;
}

bool FbxPropertyPage::SetFlagInheritType(int id, uint32_t mask, int mode)
{
    if (mode == 0) {
        uint32_t shown = EffectiveFlags(id);
        FbxPropertyFlagRecord* own = ChangeFlagsInheritance(id, 0);
        if (!own) return false;
        // Mode 0 freezes the currently shown bits under mask into a local record, so later
        // template changes no longer reach them.
        own->SetValues(shown, mask);
        return true;
    }
    if (mode == 1) {
        FbxPropertyPage* holder = nullptr;
        FbxPropertyFlagRecord* record = FindFlags(id, &holder);
        if (!record) return false;
        // A record held by a template means the bits are already inherited, so there is nothing to
        // undo.
        if (holder != this) return true;
        record->UnsetBits(mask);
        if (record->mMask == 0) ChangeFlagsInheritance(id, 1);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- connections

bool FbxPropertyPage::Connect(int id, FbxPropertyPage* otherPage, int otherId, int type)
{
    // Both ends need an entry on their own page, so each id must exist on that page or in its
    // template chain. Connection records are created on first use. This end then connects the
    // other end as its source, with the given type.
    if (!otherPage) return false;
    FbxPropertyEntry* mine = GetOrCreateLocalEntry(id);
    FbxPropertyEntry* theirs = otherPage->GetOrCreateLocalEntry(otherId);
    if (!mine || !theirs) return false;
    if (!mine->mConnection) {
        FbxPropertyConnectionRecord* record = FbxPropertyConnectionRecord::Create(this, id);
        if (!record) return false;
        mine->SetConnection(record);
    }
    if (!theirs->mConnection) {
        FbxPropertyConnectionRecord* record = FbxPropertyConnectionRecord::Create(otherPage, otherId);
        if (!record) return false;
        theirs->SetConnection(record);
    }
    return mine->mConnection->mPoint.ConnectSrc(&theirs->mConnection->mPoint, type);
}

bool FbxPropertyPage::Disconnect(int id, FbxPropertyPage* otherPage, int otherId)
{
    if (!otherPage) return false;
    FbxPropertyPage* mineHolder = nullptr;
    FbxPropertyPage* theirHolder = nullptr;
    FbxPropertyConnectionRecord* mine = FindConnectionRecord(id, &mineHolder);
    FbxPropertyConnectionRecord* theirs = otherPage->FindConnectionRecord(otherId, &theirHolder);
    // Only records the two pages hold themselves count. A record reached through a template
    // belongs to another page, and gives false.
    if (!mine || !theirs || mineHolder != this || theirHolder != otherPage) return false;
    return mine->mPoint.DisconnectSrc(&theirs->mPoint);
}

bool FbxPropertyPage::IsConnected(int id, FbxPropertyPage* otherPage, int otherId) const
{
    if (!otherPage) return false;
    FbxPropertyPage* mineHolder = nullptr;
    FbxPropertyPage* theirHolder = nullptr;
    FbxPropertyConnectionRecord* mine = FindConnectionRecord(id, &mineHolder);
    FbxPropertyConnectionRecord* theirs = otherPage->FindConnectionRecord(otherId, &theirHolder);
    if (!mine || !theirs || mineHolder != this || theirHolder != otherPage) return false;
    return mine->mPoint.IsConnectedSrc(&theirs->mPoint);
}

FbxConnectionPoint* FbxPropertyPage::GetConnectionPoint(int id) const
{
    // Only this page's own entry is consulted; an inherited connection gives null.
    FbxPropertyEntry* entry = GetLocalEntry(id);
    return entry && entry->mConnection ? &entry->mConnection->mPoint : nullptr;
}

int FbxPropertyPage::GetSrcCount(int id, FbxConnectionFilter* filter) const
{
    FbxConnectionPoint* point = GetConnectionPoint(id);
    FbxConnectionPoint* view = point ? point->GetView(filter) : nullptr;
    return view ? view->GetSrcCount() : 0;
}

int FbxPropertyPage::GetDstCount(int id, FbxConnectionFilter* filter) const
{
    FbxConnectionPoint* point = GetConnectionPoint(id);
    FbxConnectionPoint* view = point ? point->GetView(filter) : nullptr;
    return view ? view->GetDstCount() : 0;
}

namespace {

bool RecordOf(FbxConnectionPoint* point, FbxPropertyPage** page, int* id)
{
    // A connection point's data is the record that owns it, which gives back the page and id at
    // the other end.
    auto* record = point ? static_cast<FbxPropertyConnectionRecord*>(point->GetData()) : nullptr;
    if (!record) return false;
    if (page) *page = record->mPage;
    if (id) *id = record->mId;
    return true;
}

}  // namespace

bool FbxPropertyPage::GetSrc(int id, int index, FbxConnectionFilter* filter, FbxPropertyPage** page,
                             int* otherId) const
{
    FbxConnectionPoint* point = GetConnectionPoint(id);
    FbxConnectionPoint* view = point ? point->GetView(filter) : nullptr;
    return view && RecordOf(view->GetSrc(index), page, otherId);
}

bool FbxPropertyPage::GetDst(int id, int index, FbxConnectionFilter* filter, FbxPropertyPage** page,
                             int* otherId) const
{
    FbxConnectionPoint* point = GetConnectionPoint(id);
    FbxConnectionPoint* view = point ? point->GetView(filter) : nullptr;
    return view && RecordOf(view->GetDst(index), page, otherId);
}

void FbxPropertyPage::ClearConnectCache(int id)
{
    // Unlike WipeConnections, this may reach a template's record and destroy its views.
    if (FbxPropertyConnectionRecord* record = FindConnectionRecord(id)) record->mPoint.DestroyViews();
}

void FbxPropertyPage::WipeConnections(int id)
{
    // Only this page's own lists: a record read through the template holds
    // another object's links, which nobody here may drop.
    if (FbxConnectionPoint* point = GetConnectionPoint(id)) point->ClearConnectionLists();
}

// ---------------------------------------------------------------- handle

int FbxPropertyHandle::GetTypeCode() const { return mPage ? mPage->GetTypeCode(mId) : 0; }

const char* FbxPropertyHandle::GetName() const { return mPage ? mPage->GetName(mId) : ""; }

FbxPropertyHandle FbxPropertyHandle::CreatePage(const char* name, int typeCode)
{
    FbxPropertyPage* page = FbxPropertyPage::Create(name, typeCode);
    // The handle refers to the root property, id 0, of the new page, or is empty on failure.
    return page ? FbxPropertyHandle(page, 0) : FbxPropertyHandle();
}

FbxPropertyHandle FbxPropertyHandle::CreateTypePage(const char* name, FbxPropertyPage* parentPage)
{
    FbxPropertyPage* page = FbxPropertyPage::Create(name, parentPage);
    return page ? FbxPropertyHandle(page, 0) : FbxPropertyHandle();
}

void FbxPropertyHandle::Destroy()
{
    if (mPage) {
        // Any other id removes only the nearest entry with that id. The handle is reset in both
        // cases.
        if (mId == 0)
            mPage->Destroy();
        else
            mPage->DestroyProperty(mId);
    }
    *this = FbxPropertyHandle();
}
