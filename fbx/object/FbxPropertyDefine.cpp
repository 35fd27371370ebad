// Property definitions of the classes' ConstructProperties, and the
// referenced-object shortcut.
#include "fbx/object/FbxObject.h"
#include "fbx/object/FbxProperty.h"

namespace fbx_property_define {

// Creates or finds the property; answers whether flags and default apply.
bool Define(FbxProperty& property, FbxObject* owner, const char* name, const FbxDataType& type, bool forceSet,
            uint32_t flags)
{
    // Create reports through this flag whether a property of that name already existed on the
    // owner. That decides whether the caller's default may overwrite it.
    bool found = false;
    property = FbxProperty::Create(owner, type, name, "", true, &found);
    // This returns false only for a property that already existed while forceSet is off. For
    // example, a property created before the class defaults run keeps its value and flags. A new
    // property, or any property under forceSet, gets both.
    if (!(forceSet || !found)) return false;
    // ModifyFlag is called with true, so the given bits are turned on; bits outside flags are not
    // touched here.
    property.ModifyFlag(flags, true);
    return true;
}

// Every typed initializer below goes through this. The default is written only when Define allows
// it, but eClassDefined is set in both cases, so a property found again is still marked as defined
// by its class.
template <class T>
void InitValue(FbxProperty& property, FbxObject* owner, const char* name, const FbxDataType& type, const T& value,
               int valueType, bool forceSet, uint32_t flags)
{
    if (Define(property, owner, name, type, forceSet, flags)) property.Set(&value, valueType, false);
    property.ModifyFlag(FbxPropertyFlags::eClassDefined, true);
}

}  // namespace fbx_property_define

// The Init and Define wrappers differ only in the value-type code they pass. That code must match
// the C++ type of value, because Set receives just a pointer to it.
void FbxProperty::InitDouble3(FbxProperty& property, FbxObject* owner, const char* name, const FbxDataType& type,
                              const FbxVector3D& value, bool forceSet, uint32_t flags)
{
    fbx_property_define::InitValue(property, owner, name, type, value, eFbxVector, forceSet, flags);
}

void FbxProperty::InitDouble(FbxProperty& property, FbxObject* owner, const char* name, const FbxDataType& type,
                             double value, bool forceSet, uint32_t flags)
{
    fbx_property_define::InitValue(property, owner, name, type, value, eFbxNumber, forceSet, flags);
}

void FbxProperty::InitBool(FbxProperty& property, FbxObject* owner, const char* name, const FbxDataType& type,
                           bool value, bool forceSet, uint32_t flags)
{
    fbx_property_define::InitValue(property, owner, name, type, value, eFbxBool, forceSet, flags);
}

void FbxProperty::InitInt(FbxProperty& property, FbxObject* owner, const char* name, const FbxDataType& type,
                          int value, bool forceSet, uint32_t flags)
{
    fbx_property_define::InitValue(property, owner, name, type, value, eFbxInteger, forceSet, flags);
}

void FbxProperty::InitEnum(FbxProperty& property, FbxObject* owner, const char* name, const FbxDataType& type,
                           int value, bool forceSet, uint32_t flags)
{
    fbx_property_define::InitValue(property, owner, name, type, value, eFbxEnum, forceSet, flags);
}

// A reference default is kept as a source connection rather than a stored value, so it goes
// through SetReferencedObject instead of Set.
void FbxProperty::InitReference(FbxProperty& property, FbxObject* owner, const char* name, const FbxDataType& type,
                                FbxObject* value, bool forceSet, uint32_t flags)
{
    if (fbx_property_define::Define(property, owner, name, type, forceSet, flags))
        property.SetReferencedObject(value);
    property.ModifyFlag(FbxPropertyFlags::eClassDefined, true);
}

void FbxProperty::DefineString(FbxProperty& property, FbxObject* owner, const char* name, const FbxDataType& type,
                               const char* value, bool forceSet, uint32_t flags)
{
    // A null text becomes the empty string, so FbxString is always built from a valid pointer.
    const FbxString text(value ? value : "");
    fbx_property_define::InitValue(property, owner, name, type, text, eFbxKString, forceSet, flags);
}

void FbxProperty::DefineTime(FbxProperty& property, FbxObject* owner, const char* name, const FbxDataType& type,
                             const FbxTime& value, bool forceSet, uint32_t flags)
{
    fbx_property_define::InitValue(property, owner, name, type, value, eFbxTime, forceSet, flags);
}

void FbxProperty::DefineULongLong(FbxProperty& property, FbxObject* owner, const char* name, const FbxDataType& type,
                                  uint64_t value, bool forceSet, uint32_t flags)
{
    fbx_property_define::InitValue(property, owner, name, type, value, eFbxULongLong, forceSet, flags);
}

FbxProperty& FbxProperty::SetReferencedObject(FbxObject* object)
{
    // When NotifySetRequest answers false, nothing changes and the property is returned as it is.
    if (!NotifySetRequest()) return *this;
    // Every current source matching the FbxObject class criteria is dropped first, so the new
    // object replaces those sources instead of joining them. If the connect below fails, the
    // property is left with none of them.
    DisconnectAllSrcObject(FbxCriteria::ObjectType(FbxObject::ClassId));
    if (ConnectSrcObject(object, 0)) {
        // The inherit type is changed and the set is notified only after a successful connect.
        SetValueInheritType(0);
        NotifySet();
    }
    return *this;
}
