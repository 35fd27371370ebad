// Property handles. Sections of this file: navigation (parent, children,
// siblings), names, data type, flags, user data, values, limits,
// enumerations, creation, connections.
#include "fbx/object/FbxProperty.h"

#include "fbx/base/FbxMap.h"
#include "fbx/base/FbxValueType.h"
#include "fbx/object/FbxObject.h"
#include "fbx/object/FbxPropertyPage.h"

namespace {

// A default value of a type code, destroyed with the scope.
struct Scratch
{
    // The type code the value was created with; the destructor must pass the same code.
    int code;
    void* data;
    // data is null when FbxValueCreate fails, and callers check for that before use.
    explicit Scratch(int typeCode) : code(typeCode), data(FbxValueCreate(typeCode)) {}
    ~Scratch()
    {
        if (data) FbxValueDestroy(code, data);
    }
    // Copying is deleted so that one value is destroyed exactly once.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
};

// Codes with a storable value lie strictly between 0 and eFbxTypeCount, except eFbxReference;
// CompareValue and CopyValue refuse all other codes.
bool HasValue(int code) { return code > 0 && code < eFbxTypeCount && code != eFbxReference; }

FbxPropertyPage* TypePageOf(const FbxDataType& type) { return type.GetTypeInfoHandle().GetPage(); }

// An owner is asked about value reads and writes only once it carries eFlagInitialized; before
// that, and for pages without an owner, the Notify methods answer yes.
FbxObject* OwnerToAsk(const FbxProperty& property)
{
    FbxObject* owner = property.GetOwnerObject();
    return owner && owner->GetObjectFlags(FbxObject::eFlagInitialized) ? owner : nullptr;
}

FbxCriteria ObjectCriteria() { return FbxCriteria::ObjectType(FbxObject::ClassId); }

}  // namespace

// A child is made only under a valid parent; when the page refuses the child by answering -1,
// mHandle stays default and the new property is invalid.
FbxProperty::FbxProperty(const FbxProperty& parent, const char* name, const FbxDataType& type, const char* label)
{
    if (!parent.IsValid()) return;
    int id = parent.GetPage()->AddChild(parent.GetId(), name, TypePageOf(type));
    if (id == -1) return;
    mHandle = FbxPropertyHandle(parent.GetPage(), id);
    if (label) SetLabel(FbxString(label));
}

bool FbxProperty::operator<(const FbxProperty& other) const
{
    // Orders by page first, through FbxLess so that unrelated page pointers still compare, then by
    // id within a page.
    if (GetPage() != other.GetPage()) return FbxLess<FbxPropertyPage*>()(GetPage(), other.GetPage());
    return GetId() < other.GetId();
}

// No page, as in a default property, gives a null owner; the object accessors at the end of this
// file rely on this.
FbxObject* FbxProperty::GetOwnerObject() const { return GetPage() ? GetPage()->GetOwner() : nullptr; }

// ---------------------------------------------------------------- navigation

FbxProperty FbxProperty::GetParent() const
{
    // The navigation calls below share one rule: the page answers -1 for none, and that becomes an
    // invalid property.
    if (!IsValid()) return FbxProperty();
    int parent = GetPage()->GetParentId(GetId());
    return parent == -1 ? FbxProperty() : FbxProperty(FbxPropertyHandle(GetPage(), parent));
}

FbxProperty FbxProperty::GetChild() const
{
    if (!IsValid()) return FbxProperty();
    int child = GetPage()->GetFirstChild(GetId());
    return child == -1 ? FbxProperty() : FbxProperty(FbxPropertyHandle(GetPage(), child));
}

FbxProperty FbxProperty::GetSibling() const
{
    if (!IsValid()) return FbxProperty();
    int sibling = GetPage()->GetSibling(GetId());
    return sibling == -1 ? FbxProperty() : FbxProperty(FbxPropertyHandle(GetPage(), sibling));
}

FbxProperty FbxProperty::GetFirstDescendent() const
{
    if (!IsValid()) return FbxProperty();
    int id = GetPage()->GetFirstDescendent(GetId());
    return id == -1 ? FbxProperty() : FbxProperty(FbxPropertyHandle(GetPage(), id));
}

FbxProperty FbxProperty::GetNextDescendent(const FbxProperty& current) const
{
    if (!IsValid() || !current.IsValid()) return FbxProperty();
    // Both ids go to the page, which picks the descendent that follows current below this
    // property; an invalid current ends the walk.
    int id = GetPage()->GetNextDescendent(GetId(), current.GetId());
    return id == -1 ? FbxProperty() : FbxProperty(FbxPropertyHandle(GetPage(), id));
}

FbxProperty FbxProperty::Find(const char* name, bool caseSensitive) const
{
    if (!IsValid()) return FbxProperty();
    // A null type page lets a child of any type match the name; the overload below narrows the
    // match to one data type.
    int id = GetPage()->Find(GetId(), name, nullptr, caseSensitive);
    return id == -1 ? FbxProperty() : FbxProperty(FbxPropertyHandle(GetPage(), id));
}

FbxProperty FbxProperty::Find(const char* name, const FbxDataType& type, bool caseSensitive) const
{
    if (!IsValid()) return FbxProperty();
    int id = GetPage()->Find(GetId(), name, TypePageOf(type), caseSensitive);
    return id == -1 ? FbxProperty() : FbxProperty(FbxPropertyHandle(GetPage(), id));
}

FbxProperty FbxProperty::FindHierarchical(const char* path, bool caseSensitive) const
{
    if (!IsValid()) return FbxProperty();
    // Path parts are separated by '|', the same separator that GetHierarchicalName joins with.
    int id = GetPage()->FindHierarchical(GetId(), path, nullptr, caseSensitive, "|");
    return id == -1 ? FbxProperty() : FbxProperty(FbxPropertyHandle(GetPage(), id));
}

bool FbxProperty::IsChildOf(const FbxProperty& parent) const
{
    // Only a direct child on the same page counts; IsDescendentOf below accepts any depth.
    return IsValid() && GetPage() == parent.GetPage() && GetPage()->GetParentId(GetId()) == parent.GetId();
}

bool FbxProperty::IsDescendentOf(const FbxProperty& ancestor) const
{
    return IsValid() && GetPage() == ancestor.GetPage() && GetPage()->IsDescendentOf(GetId(), ancestor.GetId());
}

// ---------------------------------------------------------------- names

const char* FbxProperty::GetNameAsCStr() const
{
    if (!GetPage()) return "";
    // Id 0 is the page's root property, which takes the owning object's name; without an owner,
    // the page's own name is used.
    if (GetId() == 0 && GetPage()->GetOwner()) return GetPage()->GetOwner()->GetName();
    return GetPage()->GetName(GetId());
}

FbxString FbxProperty::GetName() const { return FbxString(GetNameAsCStr()); }

FbxString FbxProperty::GetHierarchicalName() const
{
    FbxProperty parent = GetParent();
    // The root's name is left out: for property C under B under the root, the result is "B|C".
    if (!parent.IsValid() || parent.GetId() == 0) return GetName();
    FbxString name = parent.GetHierarchicalName();
    name += "|";
    name += GetNameAsCStr();
    return name;
}

FbxString FbxProperty::GetLabel(bool nameWhenEmpty) const
{
    // With nameWhenEmpty, an empty label falls back to the property name.
    FbxString label(GetPage() ? GetPage()->GetLabel(GetId()) : "");
    if (label.IsEmpty() && nameWhenEmpty) return GetName();
    return label;
}

bool FbxProperty::SetLabel(const FbxString& label) { return GetPage() && GetPage()->SetLabel(GetId(), label.Buffer()); }

// ---------------------------------------------------------------- data type

FbxDataType FbxProperty::GetPropertyDataType() const
{
    if (!GetPage()) return FbxDataType();
    FbxPropertyInfo* info = GetPage()->FindInfo(GetId());
    if (!info) return FbxDataType();
    // The data type is rebuilt from the type page recorded in the property's info; no info gives
    // the default type.
    return FbxDataType(info->GetTypePage(), 0);
}

int FbxProperty::GetValueType() const { return GetPage() ? GetPage()->GetTypeCode(GetId()) : 0; }

bool FbxProperty::SupportsLimits() const
{
    int code = GetValueType();
    // This relies on the numeric order of the type codes: every code up to eFbxVector takes
    // limits, and above it only eFbxEnum does.
    return code <= eFbxVector || code == eFbxEnum;
}

// ---------------------------------------------------------------- flags

uint32_t FbxProperty::GetFlags() const { return GetPage() ? GetPage()->GetFlags(GetId()) : 0; }

bool FbxProperty::ModifyFlag(uint32_t bits, bool value)
{
    return GetPage() && GetPage()->SetFlag(GetId(), bits, value, true);
}

int FbxProperty::GetFlagInheritType(uint32_t bits) const
{
    // Without a page the answer is 1; otherwise the page's answer is reduced to 1 or 0.
    if (!GetPage()) return 1;
    return GetPage()->GetFlagInheritType(GetId(), bits, false) ? 1 : 0;
}

bool FbxProperty::SetFlagInheritType(uint32_t bits, int type)
{
    return GetPage() && GetPage()->SetFlagInheritType(GetId(), bits, type);
}

bool FbxProperty::ModifiedFlag(uint32_t bits) const
{
    // Walks this page and its templates, stopping at the first page that has no template without
    // checking it, and returns true as soon as a local entry's flag mask has any of bits.
    for (FbxPropertyPage* page = GetPage(); page && page->GetTemplate(); page = page->GetTemplate()) {
        FbxPropertyEntry* entry = page->GetLocalEntry(GetId());
        if (entry && (entry->mFlags.mMask & bits)) return true;
    }
    return false;
}

// ---------------------------------------------------------------- user data

bool FbxProperty::SetUserDataPtr(void* data)
{
    // User data and the user tag live in the property's info; without an info nothing is stored
    // and the setter returns false.
    FbxPropertyInfo* info = GetPage() ? GetPage()->FindInfo(GetId()) : nullptr;
    if (!info) return false;
    info->mUserData = data;
    return true;
}

void* FbxProperty::GetUserDataPtr() const
{
    FbxPropertyInfo* info = GetPage() ? GetPage()->FindInfo(GetId()) : nullptr;
    return info ? info->mUserData : nullptr;
}

bool FbxProperty::SetUserTag(int tag)
{
    FbxPropertyInfo* info = GetPage() ? GetPage()->FindInfo(GetId()) : nullptr;
    if (!info) return false;
    info->mUserTag = tag;
    return true;
}

int FbxProperty::GetUserTag() const
{
    FbxPropertyInfo* info = GetPage() ? GetPage()->FindInfo(GetId()) : nullptr;
    return info ? info->mUserTag : 0;
}

// ---------------------------------------------------------------- values

bool FbxProperty::NotifySetRequest()
{
    FbxObject* owner = OwnerToAsk(*this);
    // The owner may refuse by returning false; Set then stops before the page is touched.
    return !owner || owner->PropertyNotify(FbxPropertyFlags::eSetRequest, *this);
}

bool FbxProperty::NotifySet()
{
    FbxObject* owner = OwnerToAsk(*this);
    return !owner || owner->PropertyNotify(FbxPropertyFlags::eSet, *this);
}

bool FbxProperty::NotifyGet() const
{
    FbxObject* owner = OwnerToAsk(*this);
    // PropertyNotify takes a non-const property, so a copy of this handle is passed.
    FbxProperty self(*this);
    return !owner || owner->PropertyNotify(FbxPropertyFlags::eGetRequest, self);
}

// The order matters: the owner is asked first, then the page stores the value, then the owner
// hears of it. If that last notice returns false, the value is already stored but Set still
// reports false.
bool FbxProperty::Set(const void* value, int type, bool checkValueEquality)
{
    if (!IsValid() || !value) return false;
    if (!NotifySetRequest()) return false;
    if (!GetPage()->SetValue(GetId(), value, type, checkValueEquality)) return false;
    return NotifySet();
}

bool FbxProperty::Get(void* value, int type) const
{
    if (!IsValid() || !value) return false;
    if (!NotifyGet()) return false;
    // The page fills value for the requested type code; a refusal from NotifyGet returns false and
    // leaves value untouched.
    return GetPage()->GetValue(GetId(), value, type);
}

int FbxProperty::GetValueInheritType() const { return GetPage() ? GetPage()->GetValueInheritType(GetId(), false) : 0; }

bool FbxProperty::SetValueInheritType(int type) { return GetPage() && GetPage()->SetValueInheritType(GetId(), type); }

// Any value inherit type other than 1 counts as modified.
bool FbxProperty::Modified() const { return GetPage() && GetPage()->GetValueInheritType(GetId(), true) != 1; }

// In order: an unmodified property uses its default, and a modified one with inherit type 0 does
// not. Otherwise the answer comes, recursively, from the same-named property of the owner's
// reference object. It is true when there is no reference object or no such property, and false
// when there is no owner.
bool FbxProperty::UsesDefaultValue() const
{
    if (!IsValid()) return true;
    if (!Modified()) return true;
    if (GetPage()->GetValueInheritType(GetId(), false) == 0) return false;
    FbxObject* owner = GetOwnerObject();
    if (!owner) return false;
    FbxObject* reference = owner->GetReferenceObject();
    if (!reference) return true;
    FbxProperty same = reference->RootProperty().FindHierarchical(GetNameAsCStr(), true);
    return same.IsValid() ? same.UsesDefaultValue() : true;
}

bool FbxProperty::CompareValue(const FbxProperty& other) const
{
    int code = GetValueType();
    if (!HasValue(code)) return false;
    // Both values are read with this property's type code; when a read fails, its scratch value
    // stays at the default.
    Scratch mine(code), theirs(code);
    if (!mine.data || !theirs.data) return false;
    Get(mine.data, code);
    other.Get(theirs.data, code);
    return FbxValuesEqual(mine.data, theirs.data, code);
}

bool FbxProperty::CopyValue(const FbxProperty& other)
{
    int code = GetValueType();
    // Both properties must have the same type code; the copy goes through Set with equality
    // checking, so the owner is notified as for any other set.
    if (code != other.GetValueType() || !HasValue(code)) return false;
    Scratch value(code);
    if (!value.data) return false;
    other.Get(value.data, code);
    return Set(value.data, code, true);
}

namespace {

// Returns a value-initialized T when Get fails, so GetInt on an unreadable property gives 0 and
// GetBool gives false.
template <class T>
T ReadAs(const FbxProperty& property, int code)
{
    T value{};
    if (!property.Get(&value, code)) return T{};
    return value;
}

}  // namespace

int8_t FbxProperty::GetInt8() const { return ReadAs<int8_t>(*this, eFbxByte); }
uint8_t FbxProperty::GetUInt8() const { return ReadAs<uint8_t>(*this, eFbxUByte); }
int16_t FbxProperty::GetInt16() const { return ReadAs<int16_t>(*this, eFbxShort); }
uint16_t FbxProperty::GetUInt16() const { return ReadAs<uint16_t>(*this, eFbxUShort); }
uint32_t FbxProperty::GetUInt32() const { return ReadAs<uint32_t>(*this, eFbxUInteger); }
int64_t FbxProperty::GetInt64() const { return ReadAs<int64_t>(*this, eFbxLongLong); }
uint64_t FbxProperty::GetUInt64() const { return ReadAs<uint64_t>(*this, eFbxULongLong); }
FbxHalfFloat FbxProperty::GetHalfFloat() const { return ReadAs<FbxHalfFloat>(*this, eFbxHalfFloat); }
bool FbxProperty::GetBool() const { return ReadAs<bool>(*this, eFbxBool); }
int FbxProperty::GetInt() const { return ReadAs<int>(*this, eFbxInteger); }
float FbxProperty::GetFloat() const { return ReadAs<float>(*this, eFbxFloat); }
double FbxProperty::GetDouble() const { return ReadAs<double>(*this, eFbxNumber); }
FbxVector2D FbxProperty::GetDouble2() const { return ReadAs<FbxVector2D>(*this, eFbxVector2); }
FbxVector3D FbxProperty::GetDouble3() const { return ReadAs<FbxVector3D>(*this, eFbxVector); }

FbxVector3D& FbxProperty::GetDouble3(FbxVector3D& buffer) const
{
    // The buffer is reset before the read and again after a failed one, so on failure the caller
    // gets a default vector rather than whatever buffer held.
    buffer = FbxVector3D{};
    if (!Get(&buffer, eFbxVector)) buffer = FbxVector3D{};
    return buffer;
}
FbxVector4D FbxProperty::GetDouble4() const { return ReadAs<FbxVector4D>(*this, eFbxVector4); }
FbxMatrix4x4 FbxProperty::GetDouble4x4() const { return ReadAs<FbxMatrix4x4>(*this, eFbxMatrix); }
FbxString FbxProperty::GetString() const { return ReadAs<FbxString>(*this, eFbxKString); }

FbxString& FbxProperty::GetString(FbxString& out) const
{
    // out is cleared first and assigned only from a successful read, so a failure leaves it empty.
    out.Clear();
    FbxString value;
    if (Get(&value, eFbxKString)) out = value;
    return out;
}
FbxTime FbxProperty::GetTime() const { return ReadAs<FbxTime>(*this, eFbxTime); }
FbxBlob FbxProperty::GetBlob() const { return ReadAs<FbxBlob>(*this, eFbxBlob); }
FbxDistance FbxProperty::GetDistance() const { return ReadAs<FbxDistance>(*this, eFbxDistance); }

FbxDateTime FbxProperty::GetDateTime() const
{
    FbxDateTime value;
    // The value is cleared before the read and again after a failed one, so a failure returns a
    // cleared value.
    value.Clear();
    if (!Get(&value, eFbxDateTime)) value.Clear();
    return value;
}

// ---------------------------------------------------------------- limits

bool FbxProperty::HasMinLimit() const
{
    FbxPropertyInfo* info = GetPage() ? GetPage()->FindInfo(GetId()) : nullptr;
    // The minimum is limit slot 0 and the maximum is slot 2 of the info, in the getters and the
    // setters alike.
    return info && info->HasLimit(0);
}

bool FbxProperty::HasMaxLimit() const
{
    FbxPropertyInfo* info = GetPage() ? GetPage()->FindInfo(GetId()) : nullptr;
    return info && info->HasLimit(2);
}

double FbxProperty::GetMinLimit() const
{
    // No limit, or no info, gives 0.0, the same as a real limit of 0; HasMinLimit tells the two
    // apart.
    double value = 0.0;
    FbxPropertyInfo* info = GetPage() ? GetPage()->FindInfo(GetId()) : nullptr;
    if (!info || !info->GetLimit(0, &value, eFbxNumber)) return 0.0;
    return value;
}

double FbxProperty::GetMaxLimit() const
{
    double value = 0.0;
    FbxPropertyInfo* info = GetPage() ? GetPage()->FindInfo(GetId()) : nullptr;
    if (!info || !info->GetLimit(2, &value, eFbxNumber)) return 0.0;
    return value;
}

bool FbxProperty::SetMinLimit(double minimum)
{
    FbxPropertyInfo* info = GetPage() ? GetPage()->FindInfo(GetId()) : nullptr;
    // Limits are stored only for types that SupportsLimits accepts; the value always goes in as a
    // double with eFbxNumber.
    return info && SupportsLimits() && info->SetLimit(0, &minimum, eFbxNumber);
}

bool FbxProperty::SetMaxLimit(double maximum)
{
    FbxPropertyInfo* info = GetPage() ? GetPage()->FindInfo(GetId()) : nullptr;
    return info && SupportsLimits() && info->SetLimit(2, &maximum, eFbxNumber);
}

bool FbxProperty::SetLimits(double minimum, double maximum)
{
    // Both setters run even when the first fails; the result is true only if both succeeded.
    bool low = SetMinLimit(minimum);
    bool high = SetMaxLimit(maximum);
    return low && high;
}

// ---------------------------------------------------------------- enumerations

int FbxProperty::AddEnumValue(const char* text)
{
    FbxPropertyInfo* info = GetPage() ? GetPage()->FindInfo(GetId()) : nullptr;
    // -1 means there is no info to add to; otherwise the info's own result is returned.
    return info ? info->AddEnumValue(text) : -1;
}

void FbxProperty::InsertEnumValue(int index, const char* text)
{
    // These enumeration edits do nothing when the property has no info.
    if (FbxPropertyInfo* info = GetPage() ? GetPage()->FindInfo(GetId()) : nullptr) info->InsertEnumValue(index, text);
}

void FbxProperty::SetEnumValue(int index, const char* text)
{
    if (FbxPropertyInfo* info = GetPage() ? GetPage()->FindInfo(GetId()) : nullptr) info->SetEnumValue(index, text);
}

void FbxProperty::RemoveEnumValue(int index)
{
    if (FbxPropertyInfo* info = GetPage() ? GetPage()->FindInfo(GetId()) : nullptr) info->RemoveEnumValue(index);
}

int FbxProperty::GetEnumCount() const
{
    FbxPropertyInfo* info = GetPage() ? GetPage()->FindInfo(GetId()) : nullptr;
    return info ? info->GetEnumCount() : 0;
}

const char* FbxProperty::GetEnumValue(int index) const
{
    FbxPropertyInfo* info = GetPage() ? GetPage()->FindInfo(GetId()) : nullptr;
    // Without an info, the result is an empty string rather than null.
    return info ? info->GetEnumValue(index) : "";
}

// ---------------------------------------------------------------- creation

FbxProperty FbxProperty::CreateChild(const FbxProperty& parent, const FbxDataType& type, const char* name,
                                     const char* label, bool checkForDuplicate, bool* wasFound)
{
    // wasFound is reset before any early return. A duplicate is matched by name alone,
    // case-sensitively, and is returned whatever its type.
    if (wasFound) *wasFound = false;
    if (!parent.IsValid()) return FbxProperty();
    if (checkForDuplicate) {
        FbxProperty existing = parent.Find(name, true);
        if (existing.IsValid()) {
            if (wasFound) *wasFound = true;
            return existing;
        }
    }
    // The constructor adds the child to the parent's page; the result is invalid if the page
    // refuses it.
    return FbxProperty(parent, name, type, label);
}

FbxProperty FbxProperty::Create(FbxObject* object, const FbxDataType& type, const char* name, const char* label,
                                bool checkForDuplicate, bool* wasFound)
{
    if (wasFound) *wasFound = false;
    if (!object) return FbxProperty();
    // An object's properties hang under its root property, so this is CreateChild on that root.
    return CreateChild(object->RootProperty(), type, name, label, checkForDuplicate, wasFound);
}

FbxProperty FbxProperty::CreateFrom(const FbxProperty& parent, const FbxProperty& reference, bool checkForDuplicate)
{
    // Copies the name, type, raw label, limits, seven flag bits and enumeration texts from
    // reference; the value itself is not copied.
    if (!parent.IsValid()) return FbxProperty();
    FbxString name = reference.GetName();
    if (checkForDuplicate) {
        FbxProperty existing = parent.Find(name.Buffer(), true);
        if (existing.IsValid()) return existing;
    }
    FbxProperty made(parent, name.Buffer(), reference.GetPropertyDataType(), nullptr);
    if (!made.IsValid()) return made;
    // The label is read from the page directly, not through GetLabel, so an empty label is not
    // replaced by the name.
    made.SetLabel(FbxString(reference.GetPage() ? reference.GetPage()->GetLabel(reference.GetId()) : ""));
    if (reference.HasMinLimit()) made.SetMinLimit(reference.GetMinLimit());
    if (reference.HasMaxLimit()) made.SetMaxLimit(reference.GetMaxLimit());
    // Each listed bit is set or cleared to match reference, so made ends with the same state for
    // those bits.
    for (uint32_t bit : {0x1u, 0x2u, 0x4u, 0x8u, 0x10u, 0x40u, 0x20u}) made.ModifyFlag(bit, reference.GetFlag(bit));
    for (int i = 0; i < reference.GetEnumCount(); ++i) made.AddEnumValue(reference.GetEnumValue(i));
    return made;
}

FbxProperty FbxProperty::CreateFrom(FbxObject* object, const FbxProperty& reference, bool checkForDuplicate)
{
    if (!object) return FbxProperty();
    return CreateFrom(object->RootProperty(), reference, checkForDuplicate);
}

bool FbxProperty::Destroy()
{
    // Disconnects in both directions before the property goes, so no other page keeps a connection
    // to it. Id 0 is the root, and removing it destroys the whole page and counts as success. The
    // handle is reset either way, so this object is invalid afterwards.
    if (!IsValid()) return false;
    DisconnectAllSrc();
    DisconnectAllDst();
    FbxPropertyPage* page = GetPage();
    bool done = true;
    if (GetId() == 0)
        page->Destroy();
    else
        done = page->DestroyProperty(GetId());
    mHandle = FbxPropertyHandle();
    return done;
}

void FbxProperty::DestroyRecursively()
{
    if (!IsValid()) return;
    // GetChild is asked again after each destruction because the next child becomes the first one.
    for (FbxProperty child = GetChild(); child.IsValid(); child = GetChild()) child.DestroyRecursively();
    Destroy();
}

void FbxProperty::DestroyChildren()
{
    if (!IsValid()) return;
    for (FbxProperty child = GetChild(); child.IsValid(); child = GetChild()) {
        // Each child's subtree is emptied before the child itself goes; this property stays.
        child.DestroyChildren();
        child.Destroy();
    }
}

// ---------------------------------------------------------------- connections

bool FbxProperty::Link(const FbxProperty& source, const FbxProperty& destination, int direction, int type) const
{
    if (!source.IsValid() || !destination.IsValid()) return false;
    // Fills defaults into empty bit groups: type 0 becomes 0x6, type 0x1 becomes 0x5, and a type
    // with bits in both groups is kept as it is.
    if ((type & 0x3) == 0) type |= 0x2;
    if ((type & 0x1c) == 0) type |= 0x4;
    FbxObject* sourceOwner = source.GetOwnerObject();
    FbxObject* destinationOwner = destination.GetOwnerObject();
    // Either owner can veto the request, which ends the call before anything changes. After that,
    // both owners hear eConnecting, the destination page stores the link, and both hear eConnected
    // even if storing failed. A property is never linked to itself.
    FbxConnectEvent event{FbxConnectEvent::eConnectRequest, direction, &source, &destination};
    if (sourceOwner && !sourceOwner->ConnectNotify(event)) return false;
    if (destinationOwner && !destinationOwner->ConnectNotify(event)) return false;
    event.mKind = FbxConnectEvent::eConnecting;
    if (sourceOwner) sourceOwner->ConnectNotify(event);
    if (destinationOwner) destinationOwner->ConnectNotify(event);
    bool linked = source != destination &&
                  destination.GetPage()->Connect(destination.GetId(), source.GetPage(), source.GetId(), type);
    event.mKind = FbxConnectEvent::eConnected;
    if (sourceOwner) sourceOwner->ConnectNotify(event);
    if (destinationOwner) destinationOwner->ConnectNotify(event);
    return linked;
}

bool FbxProperty::Unlink(const FbxProperty& source, const FbxProperty& destination, int direction) const
{
    if (!source.IsValid() || !destination.IsValid()) return false;
    FbxObject* sourceOwner = source.GetOwnerObject();
    FbxObject* destinationOwner = destination.GetOwnerObject();
    FbxConnectEvent event{FbxConnectEvent::eDisconnectRequest, direction, &source, &destination};
    if (sourceOwner && !sourceOwner->ConnectNotify(event)) return false;
    if (destinationOwner && !destinationOwner->ConnectNotify(event)) return false;
    event.mKind = FbxConnectEvent::eDisconnecting;
    if (sourceOwner) sourceOwner->ConnectNotify(event);
    if (destinationOwner) destinationOwner->ConnectNotify(event);
    // Follows the same request, in-progress and done sequence as Link; the link is removed from
    // the destination's page, which is where Link stores it.
    bool removed = destination.GetPage()->Disconnect(destination.GetId(), source.GetPage(), source.GetId());
    event.mKind = FbxConnectEvent::eDisconnected;
    if (sourceOwner) sourceOwner->ConnectNotify(event);
    if (destinationOwner) destinationOwner->ConnectNotify(event);
    return removed;
}

bool FbxProperty::ConnectSrc(const FbxProperty& source, int type)
{
    // The event's direction records which end was asked: ConnectSrc is asked of the destination,
    // and ConnectDst of the source.
    return IsValid() && Link(source, *this, FbxConnectEvent::eAskedOfDestination, type);
}

bool FbxProperty::ConnectDst(const FbxProperty& destination, int type)
{
    return IsValid() && Link(*this, destination, FbxConnectEvent::eAskedOfSource, type);
}

bool FbxProperty::DisconnectSrc(const FbxProperty& source)
{
    return IsValid() && Unlink(source, *this, FbxConnectEvent::eAskedOfDestination);
}

bool FbxProperty::DisconnectDst(const FbxProperty& destination)
{
    return IsValid() && Unlink(*this, destination, FbxConnectEvent::eAskedOfSource);
}

bool FbxProperty::IsConnectedSrc(const FbxProperty& source) const
{
    // Links live on the destination's page, so this page is asked; IsConnectedDst below turns the
    // question around.
    return IsValid() && source.IsValid() && GetPage()->IsConnected(GetId(), source.GetPage(), source.GetId());
}

bool FbxProperty::IsConnectedDst(const FbxProperty& destination) const
{
    return IsValid() && destination.IsConnectedSrc(*this);
}

int FbxProperty::GetSrcCount() const { return IsValid() ? GetPage()->GetSrcCount(GetId(), nullptr) : 0; }

int FbxProperty::GetSrcCount(const FbxCriteria& criteria) const
{
    return IsValid() ? GetPage()->GetSrcCount(GetId(), criteria.GetFilter()) : 0;
}

int FbxProperty::GetDstCount() const { return IsValid() ? GetPage()->GetDstCount(GetId(), nullptr) : 0; }

int FbxProperty::GetDstCount(const FbxCriteria& criteria) const
{
    return IsValid() ? GetPage()->GetDstCount(GetId(), criteria.GetFilter()) : 0;
}

FbxProperty FbxProperty::GetSrc(int index) const
{
    FbxPropertyPage* page = nullptr;
    int id = -1;
    // The page writes the linked property's page and id; a failed lookup gives an invalid
    // property.
    if (!IsValid() || !GetPage()->GetSrc(GetId(), index, nullptr, &page, &id)) return FbxProperty();
    return FbxProperty(FbxPropertyHandle(page, id));
}

FbxProperty FbxProperty::GetSrc(const FbxCriteria& criteria, int index) const
{
    FbxPropertyPage* page = nullptr;
    int id = -1;
    if (!IsValid() || !GetPage()->GetSrc(GetId(), index, criteria.GetFilter(), &page, &id)) return FbxProperty();
    return FbxProperty(FbxPropertyHandle(page, id));
}

FbxProperty FbxProperty::GetDst(int index) const
{
    FbxPropertyPage* page = nullptr;
    int id = -1;
    if (!IsValid() || !GetPage()->GetDst(GetId(), index, nullptr, &page, &id)) return FbxProperty();
    return FbxProperty(FbxPropertyHandle(page, id));
}

FbxProperty FbxProperty::GetDst(const FbxCriteria& criteria, int index) const
{
    FbxPropertyPage* page = nullptr;
    int id = -1;
    if (!IsValid() || !GetPage()->GetDst(GetId(), index, criteria.GetFilter(), &page, &id)) return FbxProperty();
    return FbxProperty(FbxPropertyHandle(page, id));
}

FbxProperty FbxProperty::FindSrc(const FbxCriteria& criteria, const char* name, int startIndex) const
{
    int count = GetSrcCount(criteria);
    // A linear search over the criteria's matches from startIndex, with a negative start taken as
    // 0; the first match by name is returned.
    for (int i = startIndex < 0 ? 0 : startIndex; i < count; ++i) {
        FbxProperty source = GetSrc(criteria, i);
        if (source.GetName() == name) return source;
    }
    return FbxProperty();
}

FbxProperty FbxProperty::FindDst(const FbxCriteria& criteria, const char* name, int startIndex) const
{
    int count = GetDstCount(criteria);
    for (int i = startIndex < 0 ? 0 : startIndex; i < count; ++i) {
        FbxProperty destination = GetDst(criteria, i);
        if (destination.GetName() == name) return destination;
    }
    return FbxProperty();
}

bool FbxProperty::ConnectSrcObject(FbxObject* object, int type)
{
    // The object forms connect to the object's root property.
    return object && ConnectSrc(object->RootProperty(), type);
}

bool FbxProperty::ConnectDstObject(FbxObject* object, int type)
{
    return object && ConnectDst(object->RootProperty(), type);
}

bool FbxProperty::DisconnectSrcObject(FbxObject* object) { return object && DisconnectSrc(object->RootProperty()); }

bool FbxProperty::DisconnectDstObject(FbxObject* object) { return object && DisconnectDst(object->RootProperty()); }

bool FbxProperty::IsConnectedSrcObject(const FbxObject* object) const
{
    return object && IsConnectedSrc(object->RootProperty());
}

bool FbxProperty::IsConnectedDstObject(const FbxObject* object) const
{
    return object && IsConnectedDst(object->RootProperty());
}

int FbxProperty::GetSrcObjectCount() const { return GetSrcCount(ObjectCriteria()); }
// Combining with ObjectCriteria narrows the caller's criteria by the FbxObject type criterion.
int FbxProperty::GetSrcObjectCount(const FbxCriteria& criteria) const { return GetSrcCount(criteria && ObjectCriteria()); }
int FbxProperty::GetSrcObjectCount(const FbxClassId& classId) const { return GetSrcCount(FbxCriteria::ObjectType(classId)); }

// The object is the owner of the matched property; no match gives an invalid property and so a
// null object.
FbxObject* FbxProperty::GetSrcObject(int index) const { return GetSrc(ObjectCriteria(), index).GetOwnerObject(); }

FbxObject* FbxProperty::GetSrcObject(const FbxCriteria& criteria, int index) const
{
    return GetSrc(criteria && ObjectCriteria(), index).GetOwnerObject();
}

FbxObject* FbxProperty::GetSrcObject(const FbxClassId& classId, int index) const
{
    return GetSrc(FbxCriteria::ObjectType(classId), index).GetOwnerObject();
}

FbxObject* FbxProperty::FindSrcObject(const char* name, int startIndex) const
{
    return FindSrc(ObjectCriteria(), name, startIndex).GetOwnerObject();
}

FbxObject* FbxProperty::FindSrcObject(const FbxCriteria& criteria, const char* name, int startIndex) const
{
    return FindSrc(criteria && ObjectCriteria(), name, startIndex).GetOwnerObject();
}

FbxObject* FbxProperty::FindSrcObject(const FbxClassId& classId, const char* name, int startIndex) const
{
    return FindSrc(FbxCriteria::ObjectType(classId), name, startIndex).GetOwnerObject();
}

int FbxProperty::GetDstObjectCount() const { return GetDstCount(ObjectCriteria()); }
int FbxProperty::GetDstObjectCount(const FbxCriteria& criteria) const { return GetDstCount(criteria && ObjectCriteria()); }
int FbxProperty::GetDstObjectCount(const FbxClassId& classId) const { return GetDstCount(FbxCriteria::ObjectType(classId)); }

FbxObject* FbxProperty::GetDstObject(int index) const { return GetDst(ObjectCriteria(), index).GetOwnerObject(); }

FbxObject* FbxProperty::GetDstObject(const FbxCriteria& criteria, int index) const
{
    return GetDst(criteria && ObjectCriteria(), index).GetOwnerObject();
}

FbxObject* FbxProperty::GetDstObject(const FbxClassId& classId, int index) const
{
    return GetDst(FbxCriteria::ObjectType(classId), index).GetOwnerObject();
}

FbxObject* FbxProperty::FindDstObject(const char* name, int startIndex) const
{
    return FindDst(ObjectCriteria(), name, startIndex).GetOwnerObject();
}

FbxObject* FbxProperty::FindDstObject(const FbxCriteria& criteria, const char* name, int startIndex) const
{
    return FindDst(criteria && ObjectCriteria(), name, startIndex).GetOwnerObject();
}

FbxObject* FbxProperty::FindDstObject(const FbxClassId& classId, const char* name, int startIndex) const
{
    return FindDst(FbxCriteria::ObjectType(classId), name, startIndex).GetOwnerObject();
}

// The property variants filter with FbxCriteria::PlainProperty instead of the object criteria.
int FbxProperty::GetSrcPropertyCount() const { return GetSrcCount(FbxCriteria::PlainProperty()); }
int FbxProperty::GetDstPropertyCount() const { return GetDstCount(FbxCriteria::PlainProperty()); }
FbxProperty FbxProperty::GetSrcProperty(int index) const { return GetSrc(FbxCriteria::PlainProperty(), index); }
FbxProperty FbxProperty::GetDstProperty(int index) const { return GetDst(FbxCriteria::PlainProperty(), index); }

FbxProperty FbxProperty::FindSrcProperty(const char* name, int startIndex) const
{
    return FindSrc(FbxCriteria::PlainProperty(), name, startIndex);
}

FbxProperty FbxProperty::FindDstProperty(const char* name, int startIndex) const
{
    return FindDst(FbxCriteria::PlainProperty(), name, startIndex);
}

bool FbxProperty::DisconnectAll(bool sources, const FbxCriteria* criteria)
{
    if (!IsValid()) return false;
    FbxCriteria none;
    // Without criteria, a default-constructed FbxCriteria supplies the filter passed to the page.
    const FbxCriteria& filter = criteria ? *criteria : none;
    bool all = true;
    int count = sources ? GetSrcCount(filter) : GetDstCount(filter);
    // Walks from the last index down, so each removal does not shift the indexes still to visit.
    // The result is false if any owner vetoed or any entry was invalid, and true when there was
    // nothing to remove.
    for (int i = count - 1; i >= 0; --i) {
        FbxProperty other = sources ? GetSrc(filter, i) : GetDst(filter, i);
        bool done = other.IsValid() && (sources ? Unlink(other, *this, FbxConnectEvent::eAskedOfDestination)
                                                : Unlink(*this, other, FbxConnectEvent::eAskedOfSource));
        if (!done) all = false;
    }
    return all;
}

bool FbxProperty::DisconnectAllSrc() { return DisconnectAll(true, nullptr); }
bool FbxProperty::DisconnectAllSrc(const FbxCriteria& criteria) { return DisconnectAll(true, &criteria); }
bool FbxProperty::DisconnectAllDst() { return DisconnectAll(false, nullptr); }
bool FbxProperty::DisconnectAllDst(const FbxCriteria& criteria) { return DisconnectAll(false, &criteria); }

bool FbxProperty::DisconnectAllSrcObject()
{
    FbxCriteria criteria = ObjectCriteria();
    return DisconnectAll(true, &criteria);
}

bool FbxProperty::DisconnectAllSrcObject(const FbxCriteria& criteria)
{
    FbxCriteria combined = criteria && ObjectCriteria();
    // The caller's criteria is combined with the object criterion, so only connections matching
    // both are removed.
    return DisconnectAll(true, &combined);
}

bool FbxProperty::DisconnectAllSrcObject(const FbxClassId& classId)
{
    FbxCriteria criteria = FbxCriteria::ObjectType(classId);
    return DisconnectAll(true, &criteria);
}

bool FbxProperty::DisconnectAllDstObject()
{
    FbxCriteria criteria = ObjectCriteria();
    return DisconnectAll(false, &criteria);
}

bool FbxProperty::DisconnectAllDstObject(const FbxCriteria& criteria)
{
    FbxCriteria combined = criteria && ObjectCriteria();
    return DisconnectAll(false, &combined);
}

bool FbxProperty::DisconnectAllDstObject(const FbxClassId& classId)
{
    FbxCriteria criteria = FbxCriteria::ObjectType(classId);
    return DisconnectAll(false, &criteria);
}

void FbxProperty::ClearConnectCache()
{
    if (IsValid()) GetPage()->ClearConnectCache(GetId());
}
