#pragma once

#include <cstdint>

#include "fbx/base/FbxDataType.h"
#include "fbx/object/FbxProperty.h"

class FbxObject;

// The definition steps every class's ConstructProperties uses: create the
// property under the owner's root (or find the one of that name), apply the
// flags and the default only when it is new or forceSet is true, and mark it
// ClassDefined in every case. The handle is filled with the property.
void FbxPropertyInitDouble3(FbxProperty& handle, FbxObject* owner, const char* name, const FbxDataType& type,
                            const FbxDouble3& value, bool forceSet, uint32_t flags = 0);
void FbxPropertyInitDouble(FbxProperty& handle, FbxObject* owner, const char* name, const FbxDataType& type,
                           double value, bool forceSet, uint32_t flags = 0);
void FbxPropertyInitBool(FbxProperty& handle, FbxObject* owner, const char* name, const FbxDataType& type, bool value,
                         bool forceSet, uint32_t flags = 0);
void FbxPropertyInitInt(FbxProperty& handle, FbxObject* owner, const char* name, const FbxDataType& type, int value,
                        bool forceSet, uint32_t flags = 0);
// The enumeration texts are added by the caller afterwards, every time.
void FbxPropertyInitEnum(FbxProperty& handle, FbxObject* owner, const char* name, const FbxDataType& type, int value,
                         bool forceSet, uint32_t flags = 0);
// The default is an object that, when not null, becomes the property's source.
void FbxPropertyInitReference(FbxProperty& handle, FbxObject* owner, const char* name, const FbxDataType& type,
                              FbxObject* value, bool forceSet, uint32_t flags = 0);

// Makes object the property's only source (none for null), with the owner's
// consent; the property then holds the reference as its own.
void FbxPropertySetReferencedObject(FbxProperty& property, FbxObject* object);
