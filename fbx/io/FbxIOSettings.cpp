/*
 * Implements an option tree: a hidden group root whose child properties are the import and export
 * options, addressed by '|'-separated paths. Next to the properties it keeps mInfos, a side table
 * indexed by property id. Each slot holds a heap record of per-language labels, with slot 0 copied
 * from the property's label. The Add builders create a property and its record together, and
 * destruction frees the records of the tree and any left over. Typed getters and setters resolve a
 * path and read or write the property, returning the default or false when the path is missing.
 * Enum helpers translate between item text and the stored integer index.
 */
#include "fbx/io/FbxIOSettings.h"

#include "fbx/io/FbxIOOptions.h"
#include "fbx/object/FbxManager.h"

#include <cstring>
#include <new>
#include <strings.h>

FBX_OBJECT_IMPLEMENT(FbxIOSettings)

namespace {
const int kLanguageCount = 6;
}  // namespace

FbxIOSettingsInfo::FbxIOSettingsInfo()
{
    // One empty label per language slot, so AttachInfo's SetStringAt(0, ...) always has a slot to
    // write.
    for (int i = 0; i < kLanguageCount; ++i) mLabels.Add("");
}

FbxString* FbxNewString(const char* text)
{
    // Uses FbxMemAlloc with placement new, so strings from here must be released with
    // FbxDeleteString. A null text becomes an empty string.
    void* memory = FbxMemAlloc(sizeof(FbxString));
    if (!memory) return nullptr;
    return new (memory) FbxString(text ? text : "");
}

void FbxDeleteString(FbxString* text)
{
    if (!text) return;
    text->~FbxString();
    FbxMemFree(text);
}

void FbxIOSettings::Construct(const FbxObject* from)
{
    FbxObject::Construct(from);
    // The settings object is flagged as a system object.
    SetObjectFlags(eFlagSystem, true);
}

void FbxIOSettings::ConstructProperties(bool forceSet)
{
    FbxObject::ConstructProperties(forceSet);
    RootProperty().ModifyFlag(eGroup, true);
    RootProperty().ModifyFlag(eHidden, true);
    FbxManager* manager = GetFbxManager();
    FbxIOOptions::FillIOSettings(manager, this, true);
    FbxIOOptions::FillIOSettings(manager, this, false);
    FbxIOOptions::FillReaderOptions(manager, this);
    FbxIOOptions::FillWriterOptions(manager, this);
    // Options a filler found already made (shared with the first tree)
    // still need this tree's records.
    AttachMissingInfo(RootProperty());
}

void FbxIOSettings::AttachMissingInfo(const FbxProperty& property)
{
    // Depth-first walk that adds a record only where none exists, so records already attached keep
    // their labels.
    for (FbxProperty child = property.GetChild(); child.IsValid(); child = child.GetSibling()) {
        if (!GetInfo(child)) AttachInfo(child);
        AttachMissingInfo(child);
    }
}

void FbxIOSettings::DestructOwnParts(bool recursive)
{
    // Records reachable from the tree are freed first, and FreeInfo nulls their slots. The sweep
    // below therefore frees only records whose properties have left the tree, and nothing is freed
    // twice.
    FreeInfoRecursive(RootProperty());
    // Records of properties no longer in the tree.
    for (int i = 0; i < mInfos.GetCount(); ++i) {
        if (FbxIOSettingsInfo* info = mInfos[i]) {
            info->~FbxIOSettingsInfo();
            FbxMemFree(info);
        }
    }
    mInfos.Clear();
    FbxObject::DestructOwnParts(recursive);
}

FbxProperty FbxIOSettings::GetProperty(const char* path) const
{
    if (!path) return FbxProperty();
    // "IOSRoot" alone names the root. A leading "IOSRoot|" is stripped, so "IOSRoot|Import" and
    // "Import" find the same property. The length test keeps a bare "IOSRoot|" from being stripped
    // to nothing.
    if (std::strcmp(path, "IOSRoot") == 0) return RootProperty();
    if (std::strlen(path) > 8 && std::strncmp(path, "IOSRoot|", 8) == 0) path += 8;
    return RootProperty().FindHierarchical(path, true);
}

FbxProperty FbxIOSettings::GetPropertyBelow(const FbxProperty& parent, const char* path)
{
    if (!path || !parent.IsValid()) return FbxProperty();
    // Searches below the given property instead of the root, with no "IOSRoot" handling.
    return parent.FindHierarchical(path, true);
}

// ---------------------------------------------------------------- typed access

namespace {

template <class T>
T GetOption(const FbxIOSettings& settings, const char* path, const T& defaultValue, int type)
{
    FbxProperty option = settings.GetProperty(path);
    if (!option.IsValid()) return defaultValue;
    // The default is used only when the path is missing; for a found property the result starts
    // value-initialized and is then read from it.
    T value{};
    option.Get(&value, type);
    return value;
}

template <class T>
bool SetOption(FbxIOSettings& settings, const char* path, const T& value, int type)
{
    FbxProperty option = settings.GetProperty(path);
    if (!option.IsValid()) return false;
    return option.Set(&value, type, true);
}

}  // namespace

bool FbxIOSettings::GetBoolOption(const char* path, bool defaultValue) const
{
    return GetOption(*this, path, defaultValue, eFbxBool);
}

bool FbxIOSettings::SetBoolOption(const char* path, bool value) { return SetOption(*this, path, value, eFbxBool); }

int FbxIOSettings::GetIntOption(const char* path, int defaultValue) const
{
    return GetOption(*this, path, defaultValue, eFbxInteger);
}

bool FbxIOSettings::SetIntOption(const char* path, int value) { return SetOption(*this, path, value, eFbxInteger); }

double FbxIOSettings::GetDoubleOption(const char* path, double defaultValue) const
{
    return GetOption(*this, path, defaultValue, eFbxNumber);
}

bool FbxIOSettings::SetDoubleOption(const char* path, double value)
{
    return SetOption(*this, path, value, eFbxNumber);
}

FbxTime FbxIOSettings::GetTimeOption(const char* path, const FbxTime& defaultValue) const
{
    return GetOption(*this, path, defaultValue, eFbxTime);
}

bool FbxIOSettings::SetTimeOption(const char* path, const FbxTime& value)
{
    return SetOption(*this, path, value, eFbxTime);
}

FbxString FbxIOSettings::GetStringOption(const char* path, const FbxString& defaultValue) const
{
    return GetOption(*this, path, defaultValue, eFbxKString);
}

void FbxIOSettings::SetStringOption(const char* path, const FbxString& value)
{
    SetOption(*this, path, value, eFbxKString);
}

int FbxIOSettings::GetEnumIndexOption(const char* path, int defaultValue) const
{
    // Enums are stored as their integer item index, so this reads the index exactly like an int
    // option.
    return GetOption(*this, path, defaultValue, eFbxInteger);
}

bool FbxIOSettings::SetEnumIndexOption(const char* path, int index)
{
    return SetOption(*this, path, index, eFbxInteger);
}

FbxString FbxIOSettings::GetEnumOption(const char* path, const FbxString& defaultValue) const
{
    FbxProperty option = GetProperty(path);
    if (!option.IsValid()) return defaultValue;
    // -1 serves as a sentinel: if the read leaves it unchanged, the default is returned. An item
    // with no text gives an empty string.
    int choice = -1;
    option.Get(&choice, eFbxInteger);
    if (choice == -1) return defaultValue;
    const char* text = option.GetEnumValue(choice);
    return FbxString(text ? text : "");
}

void FbxIOSettings::SetEnumOption(const char* path, const FbxString& text)
{
    FbxProperty option = GetProperty(path);
    if (!option.IsValid()) return;
    // Case-insensitive match; text that names no item leaves the option unchanged.
    const int index = FindEnumItem(option, text.Buffer(), true);
    if (index >= 0) option.Set(&index, eFbxInteger, true);
}

int FbxIOSettings::FindEnumItem(const FbxProperty& option, const char* text, bool ignoreCase)
{
    if (!option.IsValid() || !text) return -1;
    const int count = option.GetEnumCount();
    for (int i = 0; i < count; ++i) {
        // Items without text are skipped, and the first match is returned.
        const char* item = option.GetEnumValue(i);
        if (!item) continue;
        if (ignoreCase ? strcasecmp(item, text) == 0 : std::strcmp(item, text) == 0) return i;
    }
    return -1;
}

bool FbxIOSettings::IsEnumItem(const FbxProperty& option, const char* text)
{
    return FindEnumItem(option, text, true) >= 0;
}

int FbxIOSettings::GetEnumItemIndex(const char* path, const char* text) const
{
    // Unlike SetEnumOption, IsEnumItem and RemoveEnumItem, this lookup is case-sensitive.
    return FindEnumItem(GetProperty(path), text, false);
}

bool FbxIOSettings::RemoveEnumItem(const char* path, const char* text)
{
    FbxProperty option = GetProperty(path);
    const int index = FindEnumItem(option, text, true);
    if (index < 0) return false;
    // The selection is read before removal. If the removed item was the selected one, the
    // selection resets to 0. Example: items A, B, C with B selected; removing "b" selects index 0.
    int choice = 0;
    option.Get(&choice, eFbxInteger);
    option.RemoveEnumValue(index);
    if (choice == index) {
        const int first = 0;
        option.Set(&first, eFbxInteger, true);
    }
    return true;
}

bool FbxIOSettings::ClearEnumItems(const char* path)
{
    FbxProperty option = GetProperty(path);
    if (!option.IsValid()) return false;
    // Items are removed from the end so the indices still to be removed do not shift. The
    // selection is then reset to 0.
    for (int i = option.GetEnumCount() - 1; i >= 0; --i) option.RemoveEnumValue(i);
    const int first = 0;
    option.Set(&first, eFbxInteger, true);
    return true;
}

// ---------------------------------------------------------------- building

void FbxIOSettings::ApplyCreationFlags(FbxProperty& property, bool visible, bool savable, bool enabled)
{
    // These only ever set flags, so passing true leaves whatever flags the property already has.
    if (!visible) property.ModifyFlag(eHidden, true);
    if (!savable) property.ModifyFlag(eNotSavable, true);
    if (!enabled) property.ModifyFlag(eDisabled, true);
}

FbxProperty FbxIOSettings::AddRootGroup(const char* name, const FbxDataType& type, const char* label)
{
    // Root groups get the group flag and a record but no visibility, save or enable flags.
    FbxProperty group = FbxProperty::CreateChild(RootProperty(), type, name, label, true);
    if (!group.IsValid()) return group;
    group.ModifyFlag(eGroup, true);
    AttachInfo(group);
    return group;
}

FbxProperty FbxIOSettings::AddPropertyGroup(const FbxProperty& parent, const char* name, const FbxDataType& type,
                                            const char* label, bool visible, bool savable, bool enabled)
{
    if (!parent.IsValid()) return FbxProperty();
    FbxProperty group = FbxProperty::CreateChild(parent, type, name, label, true);
    if (!group.IsValid()) return group;
    group.ModifyFlag(eGroup, true);
    ApplyCreationFlags(group, visible, savable, enabled);
    AttachInfo(group);
    return group;
}

FbxProperty FbxIOSettings::AddProperty(const FbxProperty& parent, const char* name, const FbxDataType& type,
                                       const char* label, const void* value, bool visible, bool savable,
                                       bool enabled)
{
    if (!parent.IsValid()) return FbxProperty();
    FbxProperty option = FbxProperty::CreateChild(parent, type, name, label, true);
    if (!option.IsValid()) return option;
    // A null value leaves the property with its initial value.
    if (value) option.Set(value, type.GetType(), true);
    ApplyCreationFlags(option, visible, savable, enabled);
    AttachInfo(option);
    return option;
}

FbxProperty FbxIOSettings::AddPropertyMinMax(const FbxProperty& parent, const char* name, const FbxDataType& type,
                                             const char* label, const void* value, const double* minimum,
                                             const double* maximum, bool visible, bool savable, bool enabled)
{
    FbxProperty option = AddProperty(parent, name, type, label, value, visible, savable, enabled);
    if (option.IsValid()) {
        // Limits are set only for the pointers given and only when the property was created.
        if (minimum) option.SetMinLimit(*minimum);
        if (maximum) option.SetMaxLimit(*maximum);
    }
    return option;
}

bool FbxIOSettings::SetFlag(const char* path, uint32_t flag, bool value)
{
    FbxProperty option = GetProperty(path);
    if (!option.IsValid()) return false;
    option.ModifyFlag(flag, value);
    return true;
}

void FbxIOSettings::SetVisible(const FbxProperty& property, bool recursive, bool visible)
{
    if (!property.IsValid()) return;
    FbxProperty p = property;
    // eHidden is the inverse of visible. The recursion always passes true, so the whole subtree
    // follows.
    p.ModifyFlag(eHidden, !visible);
    if (!recursive) return;
    for (FbxProperty child = property.GetChild(); child.IsValid(); child = child.GetSibling())
        SetVisible(child, true, visible);
}

FbxIOSettingsInfo** FbxIOSettings::InfoSlot(const FbxProperty& property, bool grow) const
{
    // Records are indexed by property id; an invalid property or a negative id has no slot.
    if (!property.IsValid() || property.GetId() < 0) return nullptr;
    const int id = property.GetId();
    FbxArray<FbxIOSettingsInfo*>& infos = mInfos;
    if (id >= infos.GetCount()) {
        if (!grow) return nullptr;
        // Growing pads with null slots up to the id. For example, with 3 slots and id 5, slots 3,
        // 4 and 5 are added. If an add fails, the call returns null.
        while (infos.GetCount() <= id)
            if (infos.Add(nullptr) < 0) return nullptr;
    }
    return &infos[id];
}

FbxIOSettingsInfo* FbxIOSettings::GetInfo(const FbxProperty& property) const
{
    FbxIOSettingsInfo** slot = InfoSlot(property, false);
    return slot ? *slot : nullptr;
}

void FbxIOSettings::AttachInfo(const FbxProperty& property)
{
    // Any existing record is freed first, so attaching twice replaces the record instead of
    // leaking it. If allocation then fails, the slot is left null.
    FreeInfo(property);
    FbxIOSettingsInfo** slot = InfoSlot(property, true);
    if (!slot) return;
    void* memory = FbxMemAlloc(sizeof(FbxIOSettingsInfo));
    if (!memory) return;
    FbxIOSettingsInfo* info = new (memory) FbxIOSettingsInfo();
    // Only label slot 0 is filled, from the property's label; the other language slots stay empty.
    const FbxString label = property.GetLabel(true);
    info->GetLabels().SetStringAt(0, label.Buffer());
    *slot = info;
}

void FbxIOSettings::FreeInfo(const FbxProperty& property)
{
    FbxIOSettingsInfo** slot = InfoSlot(property, false);
    if (!slot || !*slot) return;
    FbxIOSettingsInfo* info = *slot;
    *slot = nullptr;
    info->~FbxIOSettingsInfo();
    FbxMemFree(info);
}

void FbxIOSettings::FreeInfoRecursive(const FbxProperty& property)
{
    if (!property.IsValid()) return;
    // Frees the parent's record, then its children's, in pre-order.
    FreeInfo(property);
    for (FbxProperty child = property.GetChild(); child.IsValid(); child = child.GetSibling())
        FreeInfoRecursive(child);
}
