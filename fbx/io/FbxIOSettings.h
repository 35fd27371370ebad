#pragma once

#include "fbx/base/FbxStringList.h"
#include "fbx/object/FbxObject.h"

// Per-option record of the option tree: six labels, one per interface
// language ("ENU", "DEU", "FRA", "JPN", "KOR", "CHS"); the first is the
// option's label, or its name when the label is empty.
class FbxIOSettingsInfo
{
public:
    FbxIOSettingsInfo();
    FbxStringList& GetLabels() { return mLabels; }
    const FbxStringList& GetLabels() const { return mLabels; }

private:
    FbxStringList mLabels;
};

// The option tree "IOSRoot": groups and options are child properties of the
// object's root, addressed by "|"-separated paths. Unknown paths never fail
// loudly: getters answer their default, setters answer false.
class FbxIOSettings : public FbxObject
{
    FBX_OBJECT_DECLARE(FbxIOSettings, FbxObject);

public:
    enum EFlag : uint32_t
    {
        eGroup = 0x10000,
        eHidden = 0x400000,
        eNotSavable = 0x40,
        eDisabled = 0x8000,
    };

    FbxProperty GetProperty(const char* path) const;
    static FbxProperty GetPropertyBelow(const FbxProperty& parent, const char* path);

    bool GetBoolOption(const char* path, bool defaultValue) const;
    bool SetBoolOption(const char* path, bool value);
    int GetIntOption(const char* path, int defaultValue) const;
    bool SetIntOption(const char* path, int value);
    double GetDoubleOption(const char* path, double defaultValue) const;
    bool SetDoubleOption(const char* path, double value);
    FbxTime GetTimeOption(const char* path, const FbxTime& defaultValue) const;
    bool SetTimeOption(const char* path, const FbxTime& value);
    FbxString GetStringOption(const char* path, const FbxString& defaultValue) const;
    void SetStringOption(const char* path, const FbxString& value);
    int GetEnumIndexOption(const char* path, int defaultValue) const;
    bool SetEnumIndexOption(const char* path, int index);
    FbxString GetEnumOption(const char* path, const FbxString& defaultValue) const;
    void SetEnumOption(const char* path, const FbxString& text);

    static int FindEnumItem(const FbxProperty& option, const char* text, bool ignoreCase);
    static bool IsEnumItem(const FbxProperty& option, const char* text);
    int GetEnumItemIndex(const char* path, const char* text) const;
    bool RemoveEnumItem(const char* path, const char* text);
    bool ClearEnumItems(const char* path);

    FbxProperty AddRootGroup(const char* name, const FbxDataType& type, const char* label);
    FbxProperty AddPropertyGroup(const FbxProperty& parent, const char* name, const FbxDataType& type,
                                 const char* label, bool visible = true, bool savable = true, bool enabled = true);
    // `value` points at a value of the data type's own value type, or is null.
    FbxProperty AddProperty(const FbxProperty& parent, const char* name, const FbxDataType& type,
                            const char* label, const void* value, bool visible = true, bool savable = true,
                            bool enabled = true);
    FbxProperty AddPropertyMinMax(const FbxProperty& parent, const char* name, const FbxDataType& type,
                                  const char* label, const void* value, const double* minimum,
                                  const double* maximum, bool visible = true, bool savable = true,
                                  bool enabled = true);

    // ---- Preset files -------------------------------------------------
    // The options below rootPath (the whole tree when null or empty) as an
    // XML preset file folder/name; name is a plain file name, never a path.
    // Options flagged not savable are left out. False with the reason in
    // message when given.
    virtual bool WritePreset(const char* folder, const char* name, const char* rootPath = nullptr,
                             FbxString* message = nullptr);
    // Reads a preset written by WritePreset, only from the named folder (no
    // path in name, no link), and sets the options it names that the tree
    // has, with the same type. A malformed file is refused whole: nothing
    // changes and message says why.
    virtual bool ReadPreset(const char* folder, const char* name, FbxString* message = nullptr);

    bool SetFlag(const char* path, uint32_t flag, bool value);
    static void SetVisible(const FbxProperty& property, bool recursive, bool visible);
    // This tree's record of one of its properties (by property id).
    FbxIOSettingsInfo* GetInfo(const FbxProperty& property) const;
    void AttachInfo(const FbxProperty& property);
    void FreeInfo(const FbxProperty& property);
    void FreeInfoRecursive(const FbxProperty& property);

protected:
    FbxIOSettings(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool forceSet) override;
    void DestructOwnParts(bool recursive) override;

private:
    static void ApplyCreationFlags(FbxProperty& property, bool visible, bool savable, bool enabled);
    FbxIOSettingsInfo** InfoSlot(const FbxProperty& property, bool grow) const;
    void AttachMissingInfo(const FbxProperty& property);

    // Each tree owns its records, by property id: the option properties
    // themselves are shared with the class's template page, so a record
    // hung on a property would be shared (and freed) by every tree.
    mutable FbxArray<FbxIOSettingsInfo*> mInfos;
};

// Heap strings of the string data type.
FbxString* FbxNewString(const char* text);
void FbxDeleteString(FbxString* text);

