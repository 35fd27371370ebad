#pragma once

#include "fbx/base/FbxPropertyHandle.h"
#include "fbx/base/FbxValueType.h"

// Names a type: a value type code plus a registered name. A handle onto a
// data-type page of the object model's registry; copies share the page and
// destroying a handle releases nothing.
class FbxDataType
{
public:
    constexpr FbxDataType() : mHandle() {}
    FbxDataType(const FbxDataType&) = default;
    constexpr FbxDataType(FbxPropertyPage* page, int id) : mHandle(page, id) {}
    explicit constexpr FbxDataType(const FbxPropertyHandle& handle) : mHandle(handle) {}
    ~FbxDataType() = default;
    FbxDataType& operator=(const FbxDataType&) = default;

    // A new data-type page of that name and code in the registry.
    static FbxDataType Create(const char* name, int typeCode);
    // Releases the page through the object model; the handle becomes invalid.
    void Destroy();

    bool Valid() const { return !mHandle.IsEmpty(); }
    int GetType() const;
    const char* GetName() const;
    const FbxPropertyHandle& GetTypeInfoHandle() const { return mHandle; }

    // Identity: the same page and id.
    bool operator==(const FbxDataType& other) const { return mHandle == other.mHandle; }
    bool operator!=(const FbxDataType& other) const { return mHandle != other.mHandle; }

private:
    FbxPropertyHandle mHandle;
};

// A new data-type page whose parent is the given data type's page.
FbxDataType FbxDataTypeCreateDerived(const char* name, const FbxDataType& parent);
// The predefined data type of a code 1..23; the undefined type otherwise.
FbxDataType FbxDataTypeFromValueType(int code);
// The type name written into FBX files; "unknown" when nothing matches.
const char* FbxDataTypeFileName(const FbxDataType& dataType);

// Process-wide data types: empty until the first manager registers the data
// types and fills them; the undefined type always stays empty.
extern FbxDataType FbxUndefinedDT;
extern FbxDataType FbxByteDT;
extern FbxDataType FbxUByteDT;
extern FbxDataType FbxShortDT;
extern FbxDataType FbxUShortDT;
extern FbxDataType FbxUIntegerDT;
extern FbxDataType FbxLongLongDT;
extern FbxDataType FbxULongLongDT;
extern FbxDataType FbxHalfFloatDT;
extern FbxDataType FbxBoolDT;
extern FbxDataType FbxIntegerDT;
extern FbxDataType FbxFloatDT;
extern FbxDataType FbxNumberDT;
extern FbxDataType FbxVector2DT;
extern FbxDataType FbxVectorDT;
extern FbxDataType FbxVector4DT;
extern FbxDataType FbxMatrixDT;
extern FbxDataType FbxEnumDT;
extern FbxDataType FbxKStringDT;
extern FbxDataType FbxTimeDT;
extern FbxDataType FbxReferenceDT;
extern FbxDataType FbxBlobDT;
extern FbxDataType FbxDistanceDT;
extern FbxDataType FbxDateTimeDT;

// Further registered types named by the file-name table.
extern FbxDataType FbxActionDT;                 // "Action" (9)
extern FbxDataType FbxColorDT;                  // "Color" (14)
extern FbxDataType FbxColorAndAlphaDT;          // "ColorAndAlpha" (15)
extern FbxDataType FbxTimeCodeDT;               // "TimeCode" (14)
extern FbxDataType FbxReferencePropertyDT;      // "ReferenceProperty" (20)
extern FbxDataType FbxObjectDT;                 // "object" (20)
extern FbxDataType FbxEventDT;                  // "event" (0)
extern FbxDataType FbxStringListDT;             // "stringlist" (17)
extern FbxDataType FbxCharPtrDT;                // "charptr" (18)
extern FbxDataType FbxCompoundDT;               // "Compound" (0)
extern FbxDataType FbxPresetsDT;                // "Presets" (17)
extern FbxDataType FbxStatisticsDT;             // "Statistics" (18)
extern FbxDataType FbxUnitsDT;                  // "Units" (18)
extern FbxDataType FbxWarningDT;                // "Warning" (18)
extern FbxDataType FbxWebDT;                    // "Web" (18)
extern FbxDataType FbxTextLineDT;               // "TextLine" (18)
extern FbxDataType FbxAliasDT;                  // "Alias" (17)
extern FbxDataType FbxVisibilityInheritanceDT;  // "Visibility Inheritance" (9)
