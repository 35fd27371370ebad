/*
 * Checks FbxTypeCopy, which converts a value between two types chosen by runtime type codes,
 * together with the named FbxConvert and FbxParse functions that share its rules. Conv and Text
 * wrap FbxTypeCopy: they copy into a destination, expect success and return the result. The tests
 * cover number narrowing and out-of-range results, pairs that must be refused without touching the
 * destination, text formatting, vector resizing, string parsing, and distance, time and blob
 * conversions. Each expectation records the exact result the conversion must keep, so changing a
 * rule means changing the matching row here.
 */
#include "fbx/base/FbxConvert.h"
#include "fbx/base/FbxValueType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// Converts one value and returns the destination; asserts on the result.
template <class D, class S>
D Conv(int dc, const S& s, int sc, D init = D())
{
    // The destination starts from init rather than always from D(), so a test can see which parts
    // a conversion leaves alone, such as a vector's fourth component, or prove that it writes, as
    // with "TRUE" turning a 1 into 0.
    D d = init;
    EXPECT_TRUE(FbxTypeCopy(&d, dc, &s, sc)) << sc << " -> " << dc;
    return d;
}

template <class S>
FbxString Text(const S& s, int sc)
{
    FbxString d;
    EXPECT_TRUE(FbxTypeCopy(&d, eFbxKString, &s, sc)) << sc;
    return d;
}

}  // namespace

TEST(FbxConvertTest, NumberRowsAndOutOfRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Float to unsigned truncates toward zero and then wraps, the same way the rows table below
    // treats doubles: -1.5 becomes -1, stored as 0xFFFFFFFF.
    EXPECT_EQ(Conv<uint32_t>(eFbxUInteger, -1.5f, eFbxFloat), 0xFFFFFFFFu);
    EXPECT_EQ(Conv<int32_t>(eFbxInteger, 3.9f, eFbxFloat), 3);
    EXPECT_EQ(Conv<int16_t>(eFbxShort, -3.9, eFbxNumber), -3);
    // NaN counts as nonzero and becomes true, while both 0.0 and -0.0 become false.
    EXPECT_EQ(Conv<uint8_t>(eFbxBool, std::nanf(""), eFbxFloat), 1);
    EXPECT_EQ(Conv<uint8_t>(eFbxBool, 0.0, eFbxNumber), 0);
    EXPECT_EQ(Conv<uint8_t>(eFbxBool, -0.0, eFbxNumber), 0);

    // Out of range: the lowest value of the signed type, never a plain cast.
    struct Row { double in; int32_t i32; int64_t i64; uint32_t u32; } rows[] = {
        {3e9, INT32_MIN, 3000000000LL, 3000000000u},
        {-3e9, INT32_MIN, -3000000000LL, static_cast<uint32_t>(-3000000000LL)},
        {1e19, INT32_MIN, INT64_MIN, 0u},
        {-1e300, INT32_MIN, INT64_MIN, 0u},
        {nan, INT32_MIN, INT64_MIN, 0u},
        {std::numeric_limits<double>::infinity(), INT32_MIN, INT64_MIN, 0u},
        {2147483647.9, 2147483647, 2147483647LL, 2147483647u},
        {-2147483648.9, INT32_MIN, -2147483648LL, 2147483648u},
        {-9223372036854775808.0, INT32_MIN, INT64_MIN, 0u},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Conv<int32_t>(eFbxInteger, r.in, eFbxNumber), r.i32) << r.in;
        EXPECT_EQ(Conv<int32_t>(eFbxEnum, r.in, eFbxNumber), r.i32) << r.in;
        EXPECT_EQ(Conv<int64_t>(eFbxLongLong, r.in, eFbxNumber), r.i64) << r.in;
        EXPECT_EQ(Conv<uint32_t>(eFbxUInteger, r.in, eFbxNumber), r.u32) << r.in;
        // UByte is checked against the low byte of the int32 result: INT32_MIN ends in 0x00, and
        // 2147483647 ends in 0xFF, giving 255.
        EXPECT_EQ(Conv<uint8_t>(eFbxUByte, r.in, eFbxNumber), static_cast<uint8_t>(r.i32)) << r.in;
        uint32_t viaSmall;
        // The named double-to-uint conversion must match the uint32 column for every row.
        EXPECT_TRUE(FbxConvertDoubleToUInt(viaSmall, r.in));
        EXPECT_EQ(viaSmall, r.u32);
    }
    // Narrowing a huge double to float gives infinity, not undefined behaviour.
    EXPECT_EQ(Conv<float>(eFbxFloat, 1e300, eFbxNumber), std::numeric_limits<float>::infinity());
    // -1e300 overflows a half float to negative infinity, bits 0xFC00, instead of wrapping.
    EXPECT_EQ(Conv<FbxHalfFloat>(eFbxHalfFloat, -1e300, eFbxNumber).GetBits(), 0xFC00);
    // A value just below FLT_MAX rounds to FLT_MAX, not to infinity.
    EXPECT_EQ(Conv<float>(eFbxFloat, 3.4028234e38, eFbxNumber), std::numeric_limits<float>::max());

    // Integer widening and narrowing.
    EXPECT_EQ(Conv<int16_t>(eFbxShort, int8_t(-5), eFbxByte), -5);
    // A signed byte is sign-extended before widening, so -5 becomes 0xFFFB as an unsigned short.
    EXPECT_EQ(Conv<uint16_t>(eFbxUShort, int8_t(-5), eFbxByte), 0xFFFB);
    EXPECT_EQ(Conv<int32_t>(eFbxInteger, uint8_t(200), eFbxUByte), 200);
    EXPECT_EQ(Conv<int64_t>(eFbxLongLong, int16_t(-2), eFbxShort), -2);
    EXPECT_EQ(Conv<uint64_t>(eFbxULongLong, uint32_t(0xFFFFFFFF), eFbxUInteger), 0xFFFFFFFFull);
    // Narrowing between integer types keeps only the low bits: 0x1234 gives 0x34, and 0x100000005
    // gives 5.
    EXPECT_EQ(Conv<int8_t>(eFbxByte, int32_t(0x1234), eFbxInteger), 0x34);
    EXPECT_EQ(Conv<int16_t>(eFbxShort, int32_t(0x12345678), eFbxInteger), 0x5678);
    EXPECT_EQ(Conv<int32_t>(eFbxInteger, int64_t(0x100000005LL), eFbxLongLong), 5);
    EXPECT_EQ(Conv<double>(eFbxNumber, uint64_t(1) << 63, eFbxULongLong), 9.2233720368547758e18);
    EXPECT_EQ(Conv<double>(eFbxNumber, int64_t(-1), eFbxLongLong), -1.0);
    // The source is read as unsigned, so 4000000000 stays positive; 4e9 is exact in a float.
    EXPECT_EQ(Conv<float>(eFbxFloat, uint32_t(4000000000u), eFbxUInteger), 4e9f);
    // Integer to bool tests for nonzero: 1 << 40 is true, although its low byte is 0.
    EXPECT_EQ(Conv<uint8_t>(eFbxBool, int64_t(1) << 40, eFbxLongLong), 1);
    EXPECT_EQ(Conv<uint32_t>(eFbxInteger, uint8_t(1), eFbxBool), 1u);
    EXPECT_EQ(Conv<FbxHalfFloat>(eFbxHalfFloat, int32_t(2), eFbxInteger).GetBits(), 0x4000);

    // A scalar converted to a vector fills every component; the first and last are checked.
    FbxVector3D v = Conv<FbxVector3D>(eFbxVector, int16_t(-7), eFbxShort);
    EXPECT_EQ(v[0], -7.0);
    EXPECT_EQ(v[2], -7.0);
    FbxVector2D v2 = Conv<FbxVector2D>(eFbxVector2, FbxHalfFloat(0.5f), eFbxHalfFloat);
    EXPECT_EQ(v2[1], 0.5);
}

TEST(FbxConvertTest, UnsupportedPairsLeaveTheDestination)
{
    // Every pair here must be refused. 24, 0 and 30 are raw codes used as they stand.
    struct Pair { int dc, sc; } pairs[] = {
        {eFbxByte, eFbxShort}, {eFbxFloat, eFbxLongLong}, {eFbxFloat, eFbxKString}, {eFbxShort, eFbxUShort},
        {eFbxByte, eFbxUInteger}, {eFbxVector4, eFbxNumber}, {eFbxVector, eFbxVector2}, {eFbxInteger, eFbxVector},
        {eFbxNumber, eFbxReference}, {eFbxNumber, eFbxUndefined}, {eFbxNumber, 24}, {eFbxReference, eFbxInteger},
        {eFbxTime, eFbxNumber}, {eFbxInteger, eFbxBlob}, {eFbxDateTime, eFbxNumber}, {eFbxMatrix, eFbxVector4},
    };
    for (const Pair& p : pairs) {
        // The source is zeroed, 16-byte aligned and large enough for any type code to read. The
        // destination is filled with 0xAB so any byte written on failure is caught.
        alignas(16) unsigned char src[256] = {};
        alignas(16) unsigned char dst[256];
        std::memset(dst, 0xAB, sizeof dst);
        EXPECT_FALSE(FbxTypeCopy(dst, p.dc, src, p.sc)) << p.sc << " -> " << p.dc;
        for (unsigned char b : dst) ASSERT_EQ(b, 0xAB);
    }
    double d = 1;
    EXPECT_FALSE(FbxTypeCopy(&d, 0, &d, eFbxNumber));
    EXPECT_FALSE(FbxTypeCopy(&d, 30, &d, eFbxNumber));
}

TEST(FbxConvertTest, TextRows)
{
    // Unsigned 32-bit values print as signed, and 64-bit values print only their low 32 bits: 2^32
    // + 5 prints "5".
    EXPECT_STREQ(Text(uint32_t(4294967295u), eFbxUInteger).Buffer(), "-1");
    EXPECT_STREQ(Text(int64_t(4294967296LL + 5), eFbxLongLong).Buffer(), "5");
    EXPECT_STREQ(Text(uint8_t(200), eFbxUByte).Buffer(), "200");
    EXPECT_STREQ(Text(int8_t(-3), eFbxByte).Buffer(), "-3");
    EXPECT_STREQ(Text(uint8_t(1), eFbxBool).Buffer(), "true");
    EXPECT_STREQ(Text(uint8_t(0), eFbxBool).Buffer(), "false");
    // Floating values print with six decimals.
    EXPECT_STREQ(Text(1.5f, eFbxFloat).Buffer(), "1.500000");
    EXPECT_STREQ(Text(-0.25, eFbxNumber).Buffer(), "-0.250000");
    // 1e300 prints as 301 integer digits, a point and six decimals, 308 characters, with no
    // truncation.
    EXPECT_EQ(Text(1e300, eFbxNumber).Length(), 308u);  // never cut
    EXPECT_STREQ(Text(FbxHalfFloat(2.0f), eFbxHalfFloat).Buffer(), "2.000000");

    FbxVector2D v2;
    v2[0] = 1; v2[1] = 2;
    EXPECT_STREQ(Text(v2, eFbxVector2).Buffer(), "1.000000,2.000000");
    FbxVector4D v4;
    v4[0] = 1; v4[1] = -2; v4[2] = 0.5; v4[3] = 4;
    EXPECT_STREQ(Text(v4, eFbxVector4).Buffer(), "1.000000,-2.000000,0.500000,4.000000");
    FbxMatrix4x4 m;
    m[0][0] = 1; m[0][3] = 9; m[1][0] = 7;
    // A matrix prints only its first row, so m[1][0] = 7 is absent, and converting it to a number
    // gives m[0][0].
    EXPECT_STREQ(Text(m, eFbxMatrix).Buffer(), "1.000000,0.000000,0.000000,9.000000");
    EXPECT_EQ(Conv<double>(eFbxNumber, m, eFbxMatrix), 1.0);

    FbxBlob blob("\x01\x02", 2);
    EXPECT_STREQ(Text(blob, eFbxBlob).Buffer(), "<blob>");
    EXPECT_STREQ(Text(FbxDistance(2.5f, "m"), eFbxDistance).Buffer(), "2.500000 m");
    EXPECT_STREQ(Text(FbxDateTime(31, 12, 2014, 23, 59, 59, 999), eFbxDateTime).Buffer(), "31/12/2014 23:59:59.999");
    // A default-constructed date prints as the empty string.
    EXPECT_STREQ(Text(FbxDateTime(), eFbxDateTime).Buffer(), "");

    FbxString s;
    EXPECT_TRUE(FbxConvertVector3ToString(s, FbxVector3D{{1, 2, 3}}));
    EXPECT_STREQ(s.Buffer(), "1.000000,2.000000,3.000000");
}

TEST(FbxConvertTest, VectorRows)
{
    FbxVector3D v3{{1, 2, 3}};
    FbxVector4D v4{{9, 9, 9, 9}};
    // Widening a 3-vector copies three components into the destination and leaves the fourth as it
    // was, 9 from init.
    FbxVector4D r = Conv<FbxVector4D>(eFbxVector4, v3, eFbxVector, v4);
    EXPECT_EQ(r[0], 1.0);
    EXPECT_EQ(r[2], 3.0);
    EXPECT_EQ(r[3], 9.0);  // the fourth keeps its value
    // Narrowing a 4-vector drops the fourth component.
    FbxVector3D back = Conv<FbxVector3D>(eFbxVector, FbxVector4D{{4, 5, 6, 7}}, eFbxVector4);
    EXPECT_EQ(back[2], 6.0);
    EXPECT_EQ(Conv<double>(eFbxNumber, v3, eFbxVector), 1.0);
    // Converting a vector to a blob copies its raw bytes: 24 bytes, the size of three doubles.
    FbxBlob b = Conv<FbxBlob>(eFbxBlob, v3, eFbxVector);
    EXPECT_EQ(b.GetSize(), 24);
    EXPECT_EQ(std::memcmp(b.GetData(), &v3, 24), 0);

    FbxVector2D u;
    // 2^60 is exactly representable in a double, so the check can use exact equality.
    EXPECT_TRUE(FbxConvertUInt64ToVector2(u, uint64_t(1) << 60));
    EXPECT_EQ(u[1], std::ldexp(1.0, 60));
    FbxVector3D w;
    EXPECT_TRUE(FbxConvertHalfToVector3(w, FbxHalfFloat(0.25f)));
    EXPECT_EQ(w[2], 0.25);
    EXPECT_TRUE(FbxConvertUIntToVector3(w, 4000000000u));
    EXPECT_EQ(w[0], 4e9);
}

TEST(FbxConvertTest, StringParsing)
{
    EXPECT_EQ(Conv<uint8_t>(eFbxBool, FbxString("true"), eFbxKString), 1);
    // Bool parsing is case-sensitive: "TRUE" writes 0 over the initial 1.
    EXPECT_EQ(Conv<uint8_t>(eFbxBool, FbxString("TRUE"), eFbxKString, 1), 0);
    // Integer and number parsing reads a leading number, skips leading spaces and ignores trailing
    // text; text with no number gives 0.
    EXPECT_EQ(Conv<int32_t>(eFbxInteger, FbxString("12abc"), eFbxKString), 12);
    EXPECT_EQ(Conv<int32_t>(eFbxEnum, FbxString("  -4"), eFbxKString), -4);
    EXPECT_EQ(Conv<int64_t>(eFbxLongLong, FbxString("-7"), eFbxKString), -7);
    EXPECT_EQ(Conv<double>(eFbxNumber, FbxString("2.5e3xyz"), eFbxKString), 2500.0);
    EXPECT_EQ(Conv<double>(eFbxNumber, FbxString("abc"), eFbxKString), 0.0);
    EXPECT_EQ(Conv<int8_t>(eFbxByte, FbxString("300"), eFbxKString), 44);  // low 8 bits
    EXPECT_EQ(Conv<uint16_t>(eFbxUShort, FbxString("-1"), eFbxKString), 0xFFFF);

    // The 32-bit limits of the C runtime this format was defined with.
    EXPECT_EQ(Conv<int32_t>(eFbxInteger, FbxString("99999999999"), eFbxKString), INT32_MAX);
    EXPECT_EQ(Conv<int32_t>(eFbxInteger, FbxString("-99999999999999999999999"), eFbxKString), INT32_MIN);
    EXPECT_EQ(Conv<int64_t>(eFbxLongLong, FbxString("5000000000"), eFbxKString), INT32_MAX);
    EXPECT_EQ(Conv<int64_t>(eFbxLongLong, FbxString("-5000000000"), eFbxKString), INT32_MIN);
    EXPECT_EQ(Conv<uint64_t>(eFbxULongLong, FbxString("5000000000"), eFbxKString), 0xFFFFFFFFull);
    EXPECT_EQ(Conv<uint32_t>(eFbxUInteger, FbxString("4294967295"), eFbxKString), 0xFFFFFFFFu);
    EXPECT_EQ(Conv<uint32_t>(eFbxUInteger, FbxString("4294967296"), eFbxKString), 0xFFFFFFFFu);
    EXPECT_EQ(Conv<uint32_t>(eFbxUInteger, FbxString("-1"), eFbxKString), 0xFFFFFFFFu);
    EXPECT_EQ(Conv<uint64_t>(eFbxULongLong, FbxString("123"), eFbxKString), 123u);

    FbxHalfFloat h;
    // "1e10" overflows a half float to positive infinity, bits 0x7C00.
    EXPECT_TRUE(FbxParseHalf(h, FbxString("1e10")));
    EXPECT_EQ(h.GetBits(), 0x7C00);
    EXPECT_TRUE(FbxParseHalf(h, FbxString("-2")));
    EXPECT_EQ(h.GetBits(), 0xC000);

    FbxDateTime dt(1, 1, 2000, 0, 0, 0, 0);
    FbxString good("31/12/2014 23:59:59.999"), bad("31/13/2014 00:00:00.000");
    EXPECT_TRUE(FbxTypeCopy(&dt, eFbxDateTime, &good, eFbxKString));
    EXPECT_STREQ(dt.ToString().Buffer(), "31/12/2014 23:59:59.999");
    // The date with month 13 is refused, and dt keeps the value parsed before.
    EXPECT_FALSE(FbxTypeCopy(&dt, eFbxDateTime, &bad, eFbxKString));
    EXPECT_STREQ(dt.ToString().Buffer(), "31/12/2014 23:59:59.999");

    FbxBlob b = Conv<FbxBlob>(eFbxBlob, FbxString("abc"), eFbxKString);
    EXPECT_EQ(b.GetSize(), 3);  // without the terminating NUL
    FbxString copy = Conv<FbxString>(eFbxKString, FbxString("same"), eFbxKString);
    EXPECT_STREQ(copy.Buffer(), "same");
}

TEST(FbxConvertTest, DistanceTimeBlob)
{
    // A distance converts to a number in inches: 2.54 cm gives 1 and 1 ft gives 12. The near
    // checks allow for float rounding of the stored value.
    EXPECT_EQ(Conv<double>(eFbxNumber, FbxDistance(1.0f, "in"), eFbxDistance), 1.0);
    EXPECT_NEAR(Conv<double>(eFbxNumber, FbxDistance(2.54f, "cm"), eFbxDistance), 1.0, 1e-6);
    EXPECT_NEAR(Conv<float>(eFbxFloat, FbxDistance(1.0f, "ft"), eFbxDistance), 12.0f, 1e-5f);
    EXPECT_EQ(Conv<FbxHalfFloat>(eFbxHalfFloat, FbxDistance(1.0f, "in"), eFbxDistance).GetBits(), 0x3C00);
    FbxDistance copied = Conv<FbxDistance>(eFbxDistance, FbxDistance(3.0f, "km"), eFbxDistance);
    EXPECT_TRUE(copied == FbxDistance(3.0f, "km"));

    FbxTime second(46186158000LL);
    // The test expects this tick count to convert to exactly 1.0; its blob is 8 bytes, and its
    // text is only checked to be non-empty.
    EXPECT_EQ(Conv<double>(eFbxNumber, second, eFbxTime), 1.0);
    FbxBlob tb = Conv<FbxBlob>(eFbxBlob, second, eFbxTime);
    EXPECT_EQ(tb.GetSize(), 8);
    FbxTime t2 = Conv<FbxTime>(eFbxTime, second, eFbxTime);
    EXPECT_EQ(t2.Get(), second.Get());
    FbxString ts = Text(second, eFbxTime);
    EXPECT_FALSE(ts.IsEmpty());

    FbxBlob a("xyz", 3);
    FbxBlob shared = Conv<FbxBlob>(eFbxBlob, a, eFbxBlob);
    // Blob to blob shares the source's data instead of copying it, so both return the same
    // pointer.
    EXPECT_EQ(shared.GetData(), a.GetData());  // shares the data
    FbxBlob m = Conv<FbxBlob>(eFbxBlob, FbxMatrix4x4(), eFbxMatrix);
    // A blob holds a value's raw size: 128 bytes for the matrix, 1 for a bool and 4 for a float.
    EXPECT_EQ(m.GetSize(), 128);
    FbxBlob one = Conv<FbxBlob>(eFbxBlob, uint8_t(7), eFbxBool);
    EXPECT_EQ(one.GetSize(), 1);
    FbxBlob four = Conv<FbxBlob>(eFbxBlob, 1.0f, eFbxFloat);
    EXPECT_EQ(four.GetSize(), 4);
}

TEST(FbxConvertTest, SmallConversions)
{
    bool b = false;
    EXPECT_TRUE(FbxConvertInt64ToBool(b, int64_t(1) << 40));
    EXPECT_TRUE(b);
    EXPECT_TRUE(FbxConvertDoubleToBool(b, std::nan("")));
    EXPECT_TRUE(b);
    EXPECT_TRUE(FbxConvertFloatToBool(b, -0.0f));
    EXPECT_FALSE(b);
    uint32_t u;
    EXPECT_TRUE(FbxConvertFloatToUInt(u, -1.5f));
    EXPECT_EQ(u, 0xFFFFFFFFu);
    FbxHalfFloat h;
    // The largest uint64 overflows a half float to positive infinity; -1 as a byte becomes half
    // -1.0, bits 0xBC00.
    EXPECT_TRUE(FbxConvertUInt64ToHalf(h, ~uint64_t(0)));
    EXPECT_EQ(h.GetBits(), 0x7C00);
    EXPECT_TRUE(FbxConvertByteToHalf(h, int8_t(-1)));
    EXPECT_EQ(h.GetBits(), 0xBC00);
    double d;
    EXPECT_TRUE(FbxConvertUInt64ToDouble(d, ~uint64_t(0)));
    // The largest uint64 rounds up to exactly 2^64 in a double.
    EXPECT_EQ(d, 18446744073709551616.0);
    FbxString s;
    // An unsigned short prints its unsigned value, unlike the signed text given for uint32.
    EXPECT_TRUE(FbxConvertUShortToString(s, uint16_t(65535)));
    EXPECT_STREQ(s.Buffer(), "65535");
    EXPECT_TRUE(FbxConvertBoolToString(s, false));
    EXPECT_STREQ(s.Buffer(), "false");
    FbxBlob blob;
    // An empty string gives an empty blob, with no terminating byte added.
    EXPECT_TRUE(FbxConvertStringToBlob(blob, FbxString("")));
    EXPECT_EQ(blob.GetSize(), 0);
}
