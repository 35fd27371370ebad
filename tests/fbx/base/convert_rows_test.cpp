// One row per named conversion and parser that no other test runs: each
// gives what FbxTypeCopy gives for the same pair of value types, which is
// the rule of that pair.
#include "fbx/base/FbxConvert.h"
#include "fbx/base/FbxHalfFloat.h"
#include "fbx/base/FbxString.h"
#include "fbx/base/FbxValueType.h"
#include "fbx/base/FbxVectorTypes.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace convert_rows_test {

template <class D, class S>
std::function<bool()> SameAsTypeCopy(bool (*convert)(D&, const S&), S source, int sourceCode, int destinationCode,
                                     std::function<bool(const D&, const D&)> equal)
{
    return [=] {
        D byName{};
        D byCopy{};
        EXPECT_TRUE(convert(byName, source));
        EXPECT_TRUE(FbxTypeCopy(&byCopy, destinationCode, &source, sourceCode));
        return equal(byName, byCopy);
    };
}

bool SameText(const FbxString& a, const FbxString& b) { return a == b; }
bool SameHalf(const FbxHalfFloat& a, const FbxHalfFloat& b) { return a.ToFloat() == b.ToFloat(); }

template <class V>
bool SameDoubles(const V& a, const V& b)
{
    for (size_t i = 0; i < sizeof(a.mData) / sizeof(a.mData[0]); ++i)
        if (a.mData[i] != b.mData[i]) return false;
    return true;
}

TEST(ConvertRows, NamedConversionsFollowTheirPairsRule)
{
    FbxVector2D v2;
    v2.mData[0] = 0.5;
    v2.mData[1] = -2;
    FbxVector4D v4;
    for (int i = 0; i < 4; ++i) v4.mData[i] = i - 1.25;
    const struct
    {
        const char* operation;
        std::function<bool()> same;
    } rows[] = {
        {"FbxConvertByteToString", SameAsTypeCopy<FbxString, int8_t>(&FbxConvertByteToString, -5, eFbxByte, eFbxKString, SameText)},
        {"FbxConvertUByteToString", SameAsTypeCopy<FbxString, uint8_t>(&FbxConvertUByteToString, 250, eFbxUByte, eFbxKString, SameText)},
        {"FbxConvertShortToString", SameAsTypeCopy<FbxString, int16_t>(&FbxConvertShortToString, -300, eFbxShort, eFbxKString, SameText)},
        {"FbxConvertIntToString", SameAsTypeCopy<FbxString, int>(&FbxConvertIntToString, -70000, eFbxInteger, eFbxKString, SameText)},
        {"FbxConvertInt64ToString", SameAsTypeCopy<FbxString, int64_t>(&FbxConvertInt64ToString, -5000000000LL, eFbxLongLong, eFbxKString, SameText)},
        {"FbxConvertHalfToString", SameAsTypeCopy<FbxString, FbxHalfFloat>(&FbxConvertHalfToString, FbxHalfFloat(1.5f), eFbxHalfFloat, eFbxKString, SameText)},
        {"FbxConvertFloatToString", SameAsTypeCopy<FbxString, float>(&FbxConvertFloatToString, 0.1f, eFbxFloat, eFbxKString, SameText)},
        {"FbxConvertDoubleToString", SameAsTypeCopy<FbxString, double>(&FbxConvertDoubleToString, -2.75, eFbxNumber, eFbxKString, SameText)},
        {"FbxConvertVector2ToString", SameAsTypeCopy<FbxString, FbxVector2D>(&FbxConvertVector2ToString, v2, eFbxVector2, eFbxKString, SameText)},
        {"FbxConvertVector4ToString", SameAsTypeCopy<FbxString, FbxVector4D>(&FbxConvertVector4ToString, v4, eFbxVector4, eFbxKString, SameText)},
        {"FbxConvertUByteToHalf", SameAsTypeCopy<FbxHalfFloat, uint8_t>(&FbxConvertUByteToHalf, 200, eFbxUByte, eFbxHalfFloat, SameHalf)},
        {"FbxConvertShortToHalf", SameAsTypeCopy<FbxHalfFloat, int16_t>(&FbxConvertShortToHalf, -1000, eFbxShort, eFbxHalfFloat, SameHalf)},
        {"FbxConvertUShortToHalf", SameAsTypeCopy<FbxHalfFloat, uint16_t>(&FbxConvertUShortToHalf, 2049, eFbxUShort, eFbxHalfFloat, SameHalf)},
        {"FbxConvertIntToHalf", SameAsTypeCopy<FbxHalfFloat, int>(&FbxConvertIntToHalf, -3, eFbxInteger, eFbxHalfFloat, SameHalf)},
        {"FbxConvertUIntToHalf", SameAsTypeCopy<FbxHalfFloat, uint32_t>(&FbxConvertUIntToHalf, 70000u, eFbxUInteger, eFbxHalfFloat, SameHalf)},
        {"FbxConvertInt64ToHalf", SameAsTypeCopy<FbxHalfFloat, int64_t>(&FbxConvertInt64ToHalf, 12, eFbxLongLong, eFbxHalfFloat, SameHalf)},
        {"FbxConvertFloatToHalf", SameAsTypeCopy<FbxHalfFloat, float>(&FbxConvertFloatToHalf, 0.333f, eFbxFloat, eFbxHalfFloat, SameHalf)},
        {"FbxConvertDoubleToHalf", SameAsTypeCopy<FbxHalfFloat, double>(&FbxConvertDoubleToHalf, -0.7, eFbxNumber, eFbxHalfFloat, SameHalf)},
        {"FbxConvertUInt64ToVector3", SameAsTypeCopy<FbxVector3D, uint64_t>(&FbxConvertUInt64ToVector3, 9u, eFbxULongLong, eFbxVector, SameDoubles<FbxVector3D>)},
        {"FbxConvertVector4ToVector4", SameAsTypeCopy<FbxVector4D, FbxVector4D>(&FbxConvertVector4ToVector4, v4, eFbxVector4, eFbxVector4, SameDoubles<FbxVector4D>)},
    };
    for (const auto& row : rows) EXPECT_TRUE(row.same()) << row.operation;
}

TEST(ConvertRows, ShortAndUByteParsersKeepTheLowBitsOfAtoi)
{
    const struct
    {
        const char* text;
        int16_t shortValue;
        uint8_t ubyteValue;
    } rows[] = {{"12", 12, 12}, {"-1", -1, 255}, {"65537", 1, 1}, {"300", 300, 44}, {"x", 0, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        int16_t s = 7;
        uint8_t u = 7;
        EXPECT_TRUE(FbxParseShort(s, FbxString(row.text)));
        EXPECT_TRUE(FbxParseUByte(u, FbxString(row.text)));
        EXPECT_EQ(s, row.shortValue);
        EXPECT_EQ(u, row.ubyteValue);
    }
}

}  // namespace convert_rows_test
