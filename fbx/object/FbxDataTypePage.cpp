// The data-type handle's operations that reach its page in the object
// model's registry, and the lookup of the type names written into files,
// which compares the pages' type codes.
#include "fbx/object/FbxDataType.h"

namespace {

struct FileNameRow
{
    const FbxDataType* type;
    const char* name;
};

const FileNameRow kFileNames[40] = {
    {&FbxByteDT, "Byte"},
    {&FbxUByteDT, "UByte"},
    {&FbxShortDT, "Short"},
    {&FbxUShortDT, "UShort"},
    {&FbxUIntegerDT, "UInteger"},
    {&FbxLongLongDT, "LongLong"},
    {&FbxULongLongDT, "ULongLong"},
    {&FbxHalfFloatDT, "HalfFloat"},
    {&FbxActionDT, "Action"},
    {&FbxBoolDT, "bool"},
    {&FbxIntegerDT, "int"},
    {&FbxColorDT, "ColorRGB"},
    {&FbxColorAndAlphaDT, "ColorRGBA"},
    {&FbxTimeDT, "KTime"},
    {&FbxTimeCodeDT, "KTimeCode"},
    {&FbxEnumDT, "enum"},
    {&FbxNumberDT, "double"},
    {&FbxVector2DT, "Vector2D"},
    {&FbxVectorDT, "Vector3D"},
    {&FbxVector4DT, "Vector4D"},
    {&FbxReferencePropertyDT, "ReferenceProperty"},
    {&FbxKStringDT, "KString"},
    {&FbxObjectDT, "object"},
    {&FbxEventDT, "event"},
    {&FbxStringListDT, "stringlist"},
    {&FbxFloatDT, "float"},
    {&FbxCharPtrDT, "charptr"},
    {&FbxBlobDT, "Blob"},
    {&FbxMatrixDT, "matrix4x4"},
    {&FbxCompoundDT, "Compound"},
    {&FbxDistanceDT, "Distance"},
    {&FbxPresetsDT, "Presets"},
    {&FbxStatisticsDT, "Statistics"},
    {&FbxUnitsDT, "Units"},
    {&FbxWarningDT, "Warning"},
    {&FbxDateTimeDT, "DateTime"},
    {&FbxWebDT, "Web"},
    {&FbxTextLineDT, "TextLine"},
    {&FbxAliasDT, "Alias"},
    {&FbxVisibilityInheritanceDT, "Visibility Inheritance"},
};

}  // namespace

FbxDataType FbxDataType::Create(const char* name, int typeCode)
{
    return FbxDataType(FbxPropertyHandle::CreatePage(name, typeCode));
}

void FbxDataType::Destroy()
{
    if (!mHandle.IsEmpty()) mHandle.Destroy();
    mHandle = FbxPropertyHandle();
}

int FbxDataType::GetType() const { return mHandle.IsEmpty() ? 0 : mHandle.GetTypeCode(); }

const char* FbxDataType::GetName() const
{
    if (mHandle.IsEmpty()) return "";
    const char* name = mHandle.GetName();
    return name ? name : "";
}

FbxDataType FbxDataTypeCreateDerived(const char* name, const FbxDataType& parent)
{
    return FbxDataType(FbxPropertyHandle::CreateTypePage(name, parent.GetTypeInfoHandle().GetPage()));
}

const char* FbxDataTypeFileName(const FbxDataType& dataType)
{
    // Rows whose type is not registered yet are empty handles; they never
    // match, or every empty handle would read as "Byte".
    for (const FileNameRow& row : kFileNames) {
        if (row.type->Valid() && *row.type == dataType) return row.name;
    }
    int code = dataType.GetType();
    for (const FileNameRow& row : kFileNames) {
        if (row.type->Valid() && row.type->GetType() == code) return row.name;
    }
    return "unknown";
}
