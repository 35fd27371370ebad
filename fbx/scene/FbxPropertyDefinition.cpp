/*
 * Both Define overloads share one path: the first creates or finds the property and reports
 * whether the flags and default may be applied, and the second then stores the value through an
 * untyped pointer with a type tag. The typed initialisers only choose that tag. The reference
 * initialiser uses the first overload only and connects an object source instead of storing a
 * value. The ClassDefined mark is set after the apply decision, whatever it was.
 */
#include "fbx/scene/FbxPropertyDefinition.h"

#include "fbx/object/FbxObject.h"

namespace {

// Creates or finds the property; true when the class's flags and default
// are to be applied.
bool Define(FbxProperty& handle, FbxObject* owner, const char* name, const FbxDataType& type, bool forceSet,
            uint32_t flags)
{
    // Create fills found when the owner already has a property of that name, so a second pass
    // without forceSet keeps the stored value and flags.
    bool found = false;
    handle = FbxProperty::Create(owner, type, name, "", true, &found);
    const bool apply = forceSet || !found;
    // Flags are only switched on, never cleared, so flags already on a found property survive a
    // forced pass.
    if (apply) handle.ModifyFlag(flags, true);
    return apply;
}

void Define(FbxProperty& handle, FbxObject* owner, const char* name, const FbxDataType& type, const void* value,
            int valueType, bool forceSet, uint32_t flags)
{
    if (Define(handle, owner, name, type, forceSet, flags)) handle.Set(value, valueType, false);
    // The mark is set even when the default was skipped, so a found, unforced property still ends
    // up marked.
    handle.ModifyFlag(FbxPropertyFlags::eClassDefined, true);
}

}  // namespace

void FbxPropertyInitDouble3(FbxProperty& handle, FbxObject* owner, const char* name, const FbxDataType& type,
                            const FbxDouble3& value, bool forceSet, uint32_t flags)
{
    Define(handle, owner, name, type, &value, eFbxVector, forceSet, flags);
}

void FbxPropertyInitDouble(FbxProperty& handle, FbxObject* owner, const char* name, const FbxDataType& type,
                           double value, bool forceSet, uint32_t flags)
{
    // Set reads the value through the pointer as the tag says, so the tag must match the pointee:
    // a double goes with eFbxNumber, an int with eFbxInteger.
    Define(handle, owner, name, type, &value, eFbxNumber, forceSet, flags);
}

void FbxPropertyInitBool(FbxProperty& handle, FbxObject* owner, const char* name, const FbxDataType& type, bool value,
                         bool forceSet, uint32_t flags)
{
    Define(handle, owner, name, type, &value, eFbxBool, forceSet, flags);
}

void FbxPropertyInitInt(FbxProperty& handle, FbxObject* owner, const char* name, const FbxDataType& type, int value,
                        bool forceSet, uint32_t flags)
{
    Define(handle, owner, name, type, &value, eFbxInteger, forceSet, flags);
}

void FbxPropertyInitEnum(FbxProperty& handle, FbxObject* owner, const char* name, const FbxDataType& type, int value,
                         bool forceSet, uint32_t flags)
{
    Define(handle, owner, name, type, &value, eFbxEnum, forceSet, flags);
}

void FbxPropertyInitReference(FbxProperty& handle, FbxObject* owner, const char* name, const FbxDataType& type,
                              FbxObject* value, bool forceSet, uint32_t flags)
{
    if (Define(handle, owner, name, type, forceSet, flags)) FbxPropertySetReferencedObject(handle, value);
    handle.ModifyFlag(FbxPropertyFlags::eClassDefined, true);
}

void FbxPropertySetReferencedObject(FbxProperty& property, FbxObject* object)
{
    // The owner may refuse the change here; a refusal leaves the current sources as they were.
    if (!property.NotifySetRequest()) return;
    // Every object source is dropped before the connect is tried, so a failed or null connect
    // leaves the property with no object source at all.
    property.DisconnectAllSrcObject(FbxCriteria::ObjectType(FbxObject::ClassId));
    if (property.ConnectSrcObject(object, 0)) {
        // The inheritance type and the set notice follow only a connection that succeeded.
        property.SetValueInheritType(0);
        property.NotifySet();
    }
}
