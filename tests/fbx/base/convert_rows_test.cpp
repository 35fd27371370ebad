// One row per named conversion and parser that no other test runs: each
// gives what FbxTypeCopy gives for the same pair of value types, which is
// the rule of that pair.
#include "fbx/base/FbxConvert.h"
#include "fbx/base/FbxHalfFloat.h"
#include "fbx/base/FbxString.h"
#include "fbx/base/FbxValueType.h"
#include "fbx/base/FbxVectorTypes.h"
#include "tests/fixtures/FbxPrint.h"
#include "tests/fixtures/Rows.h"

#include <gtest/gtest.h>

#include <functional>

namespace convert_rows_test {

// The row's check: the named conversion and FbxTypeCopy both succeed and
// give what `expectSame` takes for the same value.
template <class D, class S>
std::function<void()> SameAsTypeCopy(bool (*convert)(D&, const S&), S source, int sourceCode, int destinationCode,
                                     void (*expectSame)(const D&, const D&))
{
    // The lambda captures the conversion, the source and both type codes by value, so each row
    // keeps its own copies after SameAsTypeCopy returns. Both destinations start
    // value-initialized, so neither side can pass just by leaving a matching starting value in
    // place.
    return [=] {
        D byName{};
        D byCopy{};
        EXPECT_TRUE(convert(byName, source));
        EXPECT_TRUE(FbxTypeCopy(&byCopy, destinationCode, &source, sourceCode));
        expectSame(byName, byCopy);
    };
}

// Default check for rows whose results are strings or vectors: the two results must compare equal
// with EXPECT_EQ.
template <class V>
void Same(const V& a, const V& b)
{
    EXPECT_EQ(a, b);
}

// Half floats are compared through ToFloat, so two results match when they widen to the same float
// value.
void SameHalf(const FbxHalfFloat& a, const FbxHalfFloat& b) { EXPECT_EQ(a.ToFloat(), b.ToFloat()); }

TEST(ConvertRows, NamedConversionsFollowTheirPairsRule)
{
    // The vectors hold fractional and negative components so the vector-to-string rows exercise
    // sign and decimal formatting; the loop below makes v4 hold -1.25, -0.25, 0.75 and 1.75.
    FbxVector2D v2;
    v2.mData[0] = 0.5;
    v2.mData[1] = -2;
    FbxVector4D v4;
    for (int i = 0; i < 4; ++i) v4.mData[i] = i - 1.25;
    // Each row pairs a conversion's name with its check. Several sources sit where the pair's rule
    // matters: 2049 needs twelve significant bits, more than the 11 a half float holds, so
    // rounding must agree; 70000 is above the largest finite half, 65504, so overflow must agree;
    // 0.333f and -0.7 have no exact half value.
    VELDRUN::Testing::RunRows({
        {"FbxConvertByteToString", SameAsTypeCopy<FbxString, int8_t>(&FbxConvertByteToString, -5, eFbxByte, eFbxKString, Same<FbxString>)},
        {"FbxConvertUByteToString", SameAsTypeCopy<FbxString, uint8_t>(&FbxConvertUByteToString, 250, eFbxUByte, eFbxKString, Same<FbxString>)},
        {"FbxConvertShortToString", SameAsTypeCopy<FbxString, int16_t>(&FbxConvertShortToString, -300, eFbxShort, eFbxKString, Same<FbxString>)},
        {"FbxConvertIntToString", SameAsTypeCopy<FbxString, int>(&FbxConvertIntToString, -70000, eFbxInteger, eFbxKString, Same<FbxString>)},
        {"FbxConvertInt64ToString", SameAsTypeCopy<FbxString, int64_t>(&FbxConvertInt64ToString, -5000000000LL, eFbxLongLong, eFbxKString, Same<FbxString>)},
        {"FbxConvertHalfToString", SameAsTypeCopy<FbxString, FbxHalfFloat>(&FbxConvertHalfToString, FbxHalfFloat(1.5f), eFbxHalfFloat, eFbxKString, Same<FbxString>)},
        {"FbxConvertFloatToString", SameAsTypeCopy<FbxString, float>(&FbxConvertFloatToString, 0.1f, eFbxFloat, eFbxKString, Same<FbxString>)},
        {"FbxConvertDoubleToString", SameAsTypeCopy<FbxString, double>(&FbxConvertDoubleToString, -2.75, eFbxNumber, eFbxKString, Same<FbxString>)},
        {"FbxConvertVector2ToString", SameAsTypeCopy<FbxString, FbxVector2D>(&FbxConvertVector2ToString, v2, eFbxVector2, eFbxKString, Same<FbxString>)},
        {"FbxConvertVector4ToString", SameAsTypeCopy<FbxString, FbxVector4D>(&FbxConvertVector4ToString, v4, eFbxVector4, eFbxKString, Same<FbxString>)},
        {"FbxConvertUByteToHalf", SameAsTypeCopy<FbxHalfFloat, uint8_t>(&FbxConvertUByteToHalf, 200, eFbxUByte, eFbxHalfFloat, SameHalf)},
        {"FbxConvertShortToHalf", SameAsTypeCopy<FbxHalfFloat, int16_t>(&FbxConvertShortToHalf, -1000, eFbxShort, eFbxHalfFloat, SameHalf)},
        {"FbxConvertUShortToHalf", SameAsTypeCopy<FbxHalfFloat, uint16_t>(&FbxConvertUShortToHalf, 2049, eFbxUShort, eFbxHalfFloat, SameHalf)},
        {"FbxConvertIntToHalf", SameAsTypeCopy<FbxHalfFloat, int>(&FbxConvertIntToHalf, -3, eFbxInteger, eFbxHalfFloat, SameHalf)},
        {"FbxConvertUIntToHalf", SameAsTypeCopy<FbxHalfFloat, uint32_t>(&FbxConvertUIntToHalf, 70000u, eFbxUInteger, eFbxHalfFloat, SameHalf)},
        {"FbxConvertInt64ToHalf", SameAsTypeCopy<FbxHalfFloat, int64_t>(&FbxConvertInt64ToHalf, 12, eFbxLongLong, eFbxHalfFloat, SameHalf)},
        {"FbxConvertFloatToHalf", SameAsTypeCopy<FbxHalfFloat, float>(&FbxConvertFloatToHalf, 0.333f, eFbxFloat, eFbxHalfFloat, SameHalf)},
        {"FbxConvertDoubleToHalf", SameAsTypeCopy<FbxHalfFloat, double>(&FbxConvertDoubleToHalf, -0.7, eFbxNumber, eFbxHalfFloat, SameHalf)},
        {"FbxConvertUInt64ToVector3", SameAsTypeCopy<FbxVector3D, uint64_t>(&FbxConvertUInt64ToVector3, 9u, eFbxULongLong, eFbxVector, Same<FbxVector3D>)},
        {"FbxConvertVector4ToVector4", SameAsTypeCopy<FbxVector4D, FbxVector4D>(&FbxConvertVector4ToVector4, v4, eFbxVector4, eFbxVector4, Same<FbxVector4D>)},
    });
}

// FbxParseShort and FbxParseUByte both keep only the low bits of the parsed integer, and both
// report success even for text with no digits.
TEST(ConvertRows, ShortAndUByteParsersKeepTheLowBitsOfAtoi)
{
    // Each row's name is the text parsed.
    const struct
    {
        const char* name;
        int16_t shortValue;
        uint8_t ubyteValue;
    } rows[] = {{"12", 12, 12}, {"-1", -1, 255}, {"65537", 1, 1}, {"300", 300, 44}, {"x", 0, 0}};
    VELDRUN::Testing::ForEachRow(rows, [](const auto& row) {
        // Both destinations start at 7, a value no row expects, so a parser that returned true
        // without writing would fail the value checks.
        int16_t s = 7;
        uint8_t u = 7;
        EXPECT_TRUE(FbxParseShort(s, FbxString(row.name)));
        EXPECT_TRUE(FbxParseUByte(u, FbxString(row.name)));
        EXPECT_EQ(s, row.shortValue);
        EXPECT_EQ(u, row.ubyteValue);
    });
}

}  // namespace convert_rows_test
