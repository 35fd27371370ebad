/*
 * Checks data-type handles and their registries. Outside any manager, every predefined handle,
 * value-code lookup, list and name map is empty. The RegisteredTypes fixture fills the global
 * handles with FbxDataType::Create and destroys them again, so that tests can map handles to file
 * names and value codes to predefined types. The symbol table is created before the types and
 * destroyed after them. A death test fills the global list and name map, then exits the process so
 * that their static teardowns run over what is left.
 */
#include "ObjectTestClasses.h"

#include "fbx/base/FbxGlobals.h"
#include "fbx/base/FbxStatics.h"
#include "fbx/object/FbxDataType.h"
#include "fbx/object/FbxDataTypeRegistry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace data_types_test {

// Registers the types the file-name table names, as the first manager does,
// and empties them again afterwards.
class RegisteredTypes : public ::testing::Test
{
protected:
    // Several names share a value code (Bool, Action and Visibility Inheritance all use 9; Vector,
    // Color and TimeCode use 14), which lets the file-name test tell identity from code.
    struct Reg { FbxDataType* slot; const char* name; int code; };
    std::vector<Reg> regs = {
        {&FbxByteDT, "Byte", 1}, {&FbxUByteDT, "UByte", 2}, {&FbxShortDT, "Short", 3},
        {&FbxUShortDT, "UShort", 4}, {&FbxUIntegerDT, "UInteger", 5}, {&FbxLongLongDT, "LongLong", 6},
        {&FbxULongLongDT, "ULongLong", 7}, {&FbxHalfFloatDT, "HalfFloat", 8}, {&FbxBoolDT, "Bool", 9},
        {&FbxIntegerDT, "Integer", 10}, {&FbxFloatDT, "Float", 11}, {&FbxNumberDT, "Number", 12},
        {&FbxVector2DT, "Vector2", 13}, {&FbxVectorDT, "Vector", 14}, {&FbxVector4DT, "Vector4", 15},
        {&FbxMatrixDT, "Matrix", 16}, {&FbxEnumDT, "Enum", 17}, {&FbxKStringDT, "KString", 18},
        {&FbxTimeDT, "Time", 19}, {&FbxReferenceDT, "Reference", 20}, {&FbxBlobDT, "Blob", 21},
        {&FbxDistanceDT, "Distance", 22}, {&FbxDateTimeDT, "DateTime", 23},
        {&FbxActionDT, "Action", 9}, {&FbxColorDT, "Color", 14}, {&FbxColorAndAlphaDT, "ColorAndAlpha", 15},
        {&FbxTimeCodeDT, "TimeCode", 14}, {&FbxReferencePropertyDT, "ReferenceProperty", 20},
        {&FbxObjectDT, "object", 20}, {&FbxEventDT, "event", 0}, {&FbxStringListDT, "stringlist", 17},
        {&FbxCharPtrDT, "charptr", 18}, {&FbxCompoundDT, "Compound", 0}, {&FbxPresetsDT, "Presets", 17},
        {&FbxStatisticsDT, "Statistics", 18}, {&FbxUnitsDT, "Units", 18}, {&FbxWarningDT, "Warning", 18},
        {&FbxWebDT, "Web", 18}, {&FbxTextLineDT, "TextLine", 18}, {&FbxAliasDT, "Alias", 17},
        {&FbxVisibilityInheritanceDT, "Visibility Inheritance", 9},
    };

    void SetUp() override
    {
        ASSERT_NE(FbxSymbolTable::Create(), nullptr);  // names are interned
        // Each Create overwrites a global handle in place; TearDown's Destroy is what makes those
        // globals empty again for the tests outside this fixture.
        for (Reg& r : regs) *r.slot = FbxDataType::Create(r.name, r.code);
    }
    void TearDown() override
    {
        // The types are destroyed before the symbol table, the reverse of SetUp's order.
        for (Reg& r : regs) r.slot->Destroy();
        FbxSymbolTable::Destroy();
    }
};

TEST(FbxDataTypeTest, EmptyBeforeRegistration)
{
    FbxDataType empty;
    EXPECT_FALSE(empty.Valid());
    // Codes 0 to 23 cover every code the fixture table uses, and none gives a valid type while
    // nothing is registered.
    for (int c = 0; c < 24; ++c) EXPECT_FALSE(FbxDataTypeFromValueType(c).Valid()) << c;
}

TEST(FbxDataTypeRegistryTest, EmptyBeforeAnyManager)
{
    // Without a manager, neither the list nor the name map holds anything, so even FbxUndefinedDT
    // is an empty handle.
    EXPECT_EQ(FbxDataTypeList.GetCount(), 0);
    EXPECT_EQ(FbxDataTypeNameMap.GetCount(), 0);
    EXPECT_EQ(FbxDataTypeNameMap.Find("Bool"), nullptr);
    EXPECT_FALSE(FbxBoolDT.Valid());
    EXPECT_FALSE(FbxUndefinedDT.Valid());
}

// The lists filled as the registration fills them, then a normal exit that
// runs their static teardowns over what is left in them.
[[noreturn]] void RunRegistryListsAndExit()
{
    // One empty handle in the list and one name-map entry with a null value are enough to give
    // both teardowns something to free.
    FbxDataTypeList.Add(FbxDataType());
    FbxDataTypeNameMap.Add("SomeType", reinterpret_cast<void*>(static_cast<uintptr_t>(0)));
    // std::exit runs static destructors before the process ends, so the exit code covers their
    // teardown.
    std::exit(0);
}

TEST(FbxDataTypeRegistryDeathTest, ProcessExitsWithCleanTeardown)
{
    // Under the leak checker a leaked block turns the exit code non-zero.
    EXPECT_EXIT(RunRegistryListsAndExit(), ::testing::ExitedWithCode(0), "");
}

// Outside any manager every predefined type is an empty handle again.
TEST(UnregisteredTypes, EmptyHandlesHaveNoCodeNameOrFileName)
{
    FbxDataType empty;
    EXPECT_EQ(empty.GetType(), 0);
    EXPECT_STREQ(empty.GetName(), "");
    // An unregistered predefined handle and a default-constructed one both fall back to "unknown".
    EXPECT_STREQ(FbxDataTypeFileName(FbxBoolDT), "unknown");
    EXPECT_STREQ(FbxDataTypeFileName(empty), "unknown");
}

TEST_F(RegisteredTypes, FileNames)
{
    EXPECT_STREQ(FbxDataTypeFileName(FbxBoolDT), "bool");  // identity beats "Action" of the same code
    // Action shares code 9 with Bool but is its own handle, so it keeps its own file name.
    EXPECT_STREQ(FbxDataTypeFileName(FbxActionDT), "Action");
    EXPECT_STREQ(FbxDataTypeFileName(FbxColorDT), "ColorRGB");
    EXPECT_STREQ(FbxDataTypeFileName(FbxTimeCodeDT), "KTimeCode");
    // Reference has code 20, and its file name is "ReferenceProperty", not its own type name.
    EXPECT_STREQ(FbxDataTypeFileName(FbxReferenceDT), "ReferenceProperty");
    EXPECT_STREQ(FbxDataTypeFileName(FbxMatrixDT), "matrix4x4");
    // Inside the fixture, an empty handle has code 0, the code of FbxEventDT, so it gets "event",
    // whereas outside any registration it gets "unknown".
    EXPECT_STREQ(FbxDataTypeFileName(FbxDataType()), "event");

    // Types made only from a name and a code take their file name from the code: 14 gives
    // "ColorRGB", 12 "double", 15 "ColorRGBA", 9 "Action", 17 "enum", 18 "KString", 20
    // "ReferenceProperty" and 0 "event".
    struct Row { const char* name; int code; const char* file; } rows[] = {
        {"Lcl Translation", 14, "ColorRGB"}, {"Lcl Scaling", 14, "ColorRGB"}, {"Real", 12, "double"},
        {"Vector4Like", 15, "ColorRGBA"}, {"Visibility", 9, "Action"}, {"Some Enum", 17, "enum"},
        {"Url", 18, "KString"}, {"Ref", 20, "ReferenceProperty"}, {"Nothing", 0, "event"},
    };
    for (const Row& r : rows) {
        FbxDataType t = FbxDataType::Create(r.name, r.code);
        EXPECT_STREQ(FbxDataTypeFileName(t), r.file) << r.name;
        EXPECT_STREQ(t.GetName(), r.name);
        t.Destroy();
        // Destroy empties the local handle itself, not only what it names.
        EXPECT_FALSE(t.Valid());
    }
}

TEST_F(RegisteredTypes, PredefinedAndDerived)
{
    // Code 9 gives FbxBoolDT, not FbxActionDT or FbxVisibilityInheritanceDT, although both share
    // that code.
    EXPECT_EQ(FbxDataTypeFromValueType(9), FbxBoolDT);
    EXPECT_STREQ(FbxDataTypeFromValueType(23).GetName(), "DateTime");
    EXPECT_EQ(FbxDataTypeFromValueType(16).GetType(), 16);
    // Code 0 gives an invalid handle, while an unknown code such as 99 gives FbxUndefinedDT, whose
    // name is empty here.
    EXPECT_FALSE(FbxDataTypeFromValueType(0).Valid());
    EXPECT_STREQ(FbxDataTypeFromValueType(99).GetName(), "");
    EXPECT_EQ(FbxDataTypeFromValueType(99), FbxUndefinedDT);

    // A derived type takes its base's code (14 for Vector) with a new name, and it is a handle
    // distinct from its base.
    FbxDataType derived = FbxDataTypeCreateDerived("Lcl Rotation", FbxVectorDT);
    EXPECT_EQ(derived.GetType(), 14);
    EXPECT_STREQ(derived.GetName(), "Lcl Rotation");
    EXPECT_NE(derived, FbxVectorDT);
    FbxDataType copy(derived);
    // A copied handle compares equal to its source, and only the source is destroyed afterwards.
    EXPECT_EQ(copy, derived);
    derived.Destroy();
}

}  // namespace data_types_test
