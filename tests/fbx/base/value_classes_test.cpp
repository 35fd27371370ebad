/*
 * Checks five value classes against exact expected values. FbxColor clamps each channel into 0 to
 * 1. FbxHalfFloat converts between float and a 16-bit pattern by truncation. FbxBlob shares one
 * buffer between copies until a write. FbxDateTime parses, prints and range-checks its fields, and
 * FbxDistance maps unit names to scale factors. The helpers in the anonymous namespace copy raw
 * bit patterns in and out of floats and half floats with memcpy, so expectations can be stated as
 * exact bits instead of rounded decimals. The tests share no state.
 */
#include "fbx/base/FbxBlob.h"
#include "fbx/base/FbxColor.h"
#include "fbx/base/FbxDateTime.h"
#include "fbx/base/FbxDistance.h"
#include "fbx/base/FbxHalfFloat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Reinterprets a 32-bit pattern as a float; memcpy avoids the aliasing rules that a pointer cast
// would break.
float FloatOfBits(uint32_t b)
{
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

// The inverse of FloatOfBits: gives the exact pattern of f, so a NaN's sign and payload can be
// compared bit for bit, as the 0xFE00 check does.
uint32_t BitsOfFloat(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// A half float holding the given bit pattern (the class keeps only the bits).
FbxHalfFloat HalfOfBits(uint16_t bits)
{
    FbxHalfFloat h;
    std::memcpy(static_cast<void*>(&h), &bits, sizeof bits);
    return h;
}

}  // namespace

TEST(FbxColorTest, ClampingAndComparison)
{
    // A default colour is opaque white, so red and alpha are both 1.
    FbxColor white;
    EXPECT_EQ(white.mRed, 1.0);
    EXPECT_EQ(white.mAlpha, 1.0);
    // Each out-of-range argument is clamped on its own: red 1.5 becomes 1, green -0.2 becomes 0,
    // alpha 2 becomes 1, and blue 0.5 is kept.
    FbxColor c(1.5, -0.2, 0.5, 2);
    EXPECT_EQ(c.mRed, 1.0);
    EXPECT_EQ(c.mGreen, 0.0);
    EXPECT_EQ(c.mBlue, 0.5);
    EXPECT_EQ(c.mAlpha, 1.0);
    EXPECT_TRUE(c.IsValid());
    // Equality has a tolerance: a red difference of 5e-7 still compares equal, while a difference
    // of 0.002 does not.
    EXPECT_TRUE(FbxColor(0.5, 0.5, 0.5, 1) == FbxColor(0.5000005, 0.5, 0.5, 1));
    EXPECT_TRUE(FbxColor(0.5, 0.5, 0.5, 1) != FbxColor(0.502, 0.5, 0.5, 1));

    // Writes through [] are not clamped; copies clamp again.
    c[1] = 7.0;
    // Index 1 is green, and IsValid checks the range again, so the unclamped 7 makes the colour
    // invalid.
    EXPECT_FALSE(c.IsValid());
    FbxColor copy(c);
    EXPECT_EQ(copy.mGreen, 1.0);
    FbxColor assigned;
    assigned = c;
    EXPECT_EQ(assigned.mGreen, 1.0);

    // A NaN channel is not clamped to a number; it stays NaN, and IsValid rejects it.
    FbxColor n(std::nan(""), 0, 0, 1);
    EXPECT_TRUE(std::isnan(n.mRed));
    EXPECT_FALSE(n.IsValid());

    FbxVector3D rgb;
    rgb[0] = 0.25; rgb[1] = 2; rgb[2] = -1;
    // The vector constructor clamps its three components like the scalar one, with 2 becoming 1
    // and -1 becoming 0, and takes alpha separately.
    FbxColor fromVec(rgb, 0.5);
    EXPECT_EQ(fromVec.mRed, 0.25);
    EXPECT_EQ(fromVec.mGreen, 1.0);
    EXPECT_EQ(fromVec.mBlue, 0.0);
    EXPECT_EQ(fromVec.mAlpha, 0.5);
    // SetRGB clamps as well, with -3 becoming 0 and 9 becoming 1, and leaves alpha at 0.5.
    fromVec.SetRGB(-3, 0.75, 9);
    EXPECT_EQ(fromVec.mRed, 0.0);
    EXPECT_EQ(fromVec.mGreen, 0.75);
    EXPECT_EQ(fromVec.mAlpha, 0.5);
}

TEST(FbxHalfFloatTest, ConversionRows)
{
    // 65504 is the largest finite half (0x7BFF). 65535 truncates down to it rather than
    // overflowing, while 70000 gives the infinity pattern. 2^-24 is the smallest subnormal
    // (0x0001), and 2^-25 and smaller flush to a zero of the same sign. A float NaN narrows to
    // 0x7FFF.
    struct Row { float in; uint16_t bits; } rows[] = {
        {1.0f, 0x3C00}, {65504.0f, 0x7BFF}, {65535.0f, 0x7BFF}, {70000.0f, 0x7C00}, {-0.0f, 0x8000},
        {0.0f, 0x0000}, {std::ldexp(1.0f, -24), 0x0001}, {std::ldexp(1.0f, -15), 0x0200},
        {std::ldexp(1.0f, -25), 0x0000}, {-std::ldexp(1.0f, -26), 0x8000}, {-2.0f, 0xC000},
        {1.000732421875f, 0x3C00},  // truncation, not rounding to nearest (0x3C01)
        {std::numeric_limits<float>::infinity(), 0x7C00}, {-std::numeric_limits<float>::infinity(), 0xFC00},
        {std::numeric_limits<float>::quiet_NaN(), 0x7FFF}, {std::numeric_limits<float>::denorm_min(), 0x0000},
    };
    // Streaming r.in names the failing row in the message.
    for (const Row& r : rows) EXPECT_EQ(FbxHalfFloat(r.in).GetBits(), r.bits) << r.in;

    // Widening: 0x0001 is 2^-24, and 0x03FF, the largest subnormal, is 1023 times that.
    EXPECT_EQ(HalfOfBits(0x0001).ToFloat(), std::ldexp(1.0f, -24));
    EXPECT_EQ(HalfOfBits(0x03FF).ToFloat(), 1023 * std::ldexp(1.0f, -24));
    EXPECT_TRUE(std::isnan(HalfOfBits(0x7E00).ToFloat()));
    // A half NaN widens to a fixed float pattern: 0xFE00 gives all 32 bits set.
    EXPECT_EQ(BitsOfFloat(HalfOfBits(0xFE00).ToFloat()), 0xFFFFFFFFu);
    EXPECT_EQ(HalfOfBits(0xFC00).ToFloat(), -std::numeric_limits<float>::infinity());
    // The two zeros differ in bits (0x0000 and 0x8000), so operator!= compares patterns, not float
    // values.
    EXPECT_TRUE(FbxHalfFloat(0.0f) != FbxHalfFloat(-0.0f));
    EXPECT_EQ(FbxHalfFloat().GetBits(), 0);
}

// Exhaustive over all 65536 patterns: each non-NaN half must survive widening and narrowing
// unchanged, and its float must be exact.
TEST(FbxHalfFloatTest, EveryPatternRoundTrips)
{
    for (uint32_t b = 0; b < 65536; ++b) {
        FbxHalfFloat h = HalfOfBits(static_cast<uint16_t>(b));
        float f = h.ToFloat();
        // A NaN has the exponent field all ones (31) and a nonzero mantissa. It only needs to
        // widen to some NaN, because narrowing sends every NaN to one pattern.
        bool nan = ((b >> 10) & 0x1F) == 0x1F && (b & 0x3FF) != 0;
        if (nan) {
            ASSERT_TRUE(std::isnan(f)) << b;
            continue;
        }
        // ASSERT stops at the first mismatch, so a conversion bug reports one pattern instead of
        // thousands.
        ASSERT_EQ(FbxHalfFloat(f).GetBits(), b) << b;
        // Exactness of the widened value: a finite half is m * 2^(e-25).
        uint32_t e = (b >> 10) & 0x1F, m = b & 0x3FF;
        // Infinities (e 31, m 0) have no m * 2^k form and are skipped here. Example: 0x3C00 has e
        // 15 and m 0, so expect is 1024 * 2^-10 = 1. Subnormals (e 0) have no implicit 0x400 bit.
        if (e != 31) {
            double expect = e == 0 ? std::ldexp(double(m), -24) : std::ldexp(double(m | 0x400), int(e) - 25);
            // fabs drops the sign, which the round trip above already covers.
            ASSERT_EQ(double(std::fabs(f)), expect) << b;
        }
    }
    (void)FloatOfBits;
}

TEST(FbxBlobTest, SharingAndCopyOnWrite)
{
    const char bytes[] = "abcdef";
    // Building from a pointer copies the 6 bytes into the blob's own buffer.
    FbxBlob a(bytes, 6);
    EXPECT_EQ(a.GetSize(), 6);
    EXPECT_NE(a.GetData(), static_cast<const void*>(bytes));  // private copy
    // A copy shares the same buffer instead of duplicating it.
    FbxBlob b(a);
    EXPECT_EQ(b.GetData(), a.GetData());
    EXPECT_TRUE(a == b);
    // Asking for writable data while the buffer is shared first gives b a private copy, so a keeps
    // the original bytes.
    char* w = static_cast<char*>(b.GetWritableData());
    EXPECT_NE(static_cast<const void*>(w), a.GetData());
    w[0] = 'X';
    EXPECT_EQ(std::memcmp(a.GetData(), "abcdef", 6), 0);
    EXPECT_TRUE(a != b);
    // A sole owner writes in place.
    EXPECT_EQ(b.GetWritableData(), static_cast<void*>(w));

    FbxBlob c;
    c = a;
    // Self-assignment must leave c still sharing a's buffer.
    c = c;
    EXPECT_EQ(c.GetData(), a.GetData());
    // Clear drops only a's share.
    a.Clear();
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(a.GetSize(), 0);
    EXPECT_EQ(std::memcmp(c.GetData(), "abcdef", 6), 0);  // still held by c

    // A default blob and a zero-size blob compare equal.
    EXPECT_TRUE(FbxBlob() == FbxBlob(0));
    // A negative size allocates nothing.
    EXPECT_EQ(FbxBlob(-4).GetData(), nullptr);
    FbxBlob sized(16);
    EXPECT_EQ(sized.GetSize(), 16);
    EXPECT_NE(sized.GetData(), nullptr);
    // Taking zero bytes from a pointer also leaves no buffer.
    FbxBlob empty(bytes, 0);
    EXPECT_EQ(empty.GetData(), nullptr);
    // The sizes differ, so the blobs are unequal even though the first 3 bytes match.
    EXPECT_TRUE(FbxBlob(bytes, 3) != FbxBlob(bytes, 4));
}

TEST(FbxDateTimeTest, Rows)
{
    FbxDateTime d;
    // A default date is invalid until a date is set.
    EXPECT_FALSE(d.IsValid());
    EXPECT_TRUE(d.FromString("31/12/2014 23:59:59.999"));
    EXPECT_TRUE(d.IsValid());
    // ToString gives back the same dd/mm/yyyy hh:mm:ss.mmm text that was parsed.
    EXPECT_STREQ(d.ToString().Buffer(), "31/12/2014 23:59:59.999");
    // keep holds the parsed value, so the failed parses below can be shown to leave d unchanged.
    FbxDateTime keep(d);
    EXPECT_FALSE(d.FromString("31/13/2014 00:00:00.000"));
    EXPECT_TRUE(d == keep);
    // The text is missing its seconds and milliseconds, which fails. So do a null pointer and a
    // day too large for an int.
    EXPECT_FALSE(d.FromString("31/12/2014 23:59"));
    EXPECT_FALSE(d.FromString(nullptr));
    EXPECT_FALSE(d.FromString("99999999999/1/2000 00:00:00.000"));
    EXPECT_TRUE(d == keep);

    // No month-length check.
    EXPECT_TRUE(FbxDateTime(31, 2, 2015, 0, 0, 0, 0).IsValid());
    // Fields are zero-padded: two digits for day, month, hour, minute and second, four for the
    // year, and three for milliseconds.
    EXPECT_STREQ(FbxDateTime(1, 2, 3, 4, 5, 6, 7).ToString().Buffer(), "01/02/0003 04:05:06.007");

    // Each row breaks exactly one field: day 0, 32 or 257, month 0, year -1, hour 24, minute 60,
    // second 60, or milliseconds 1000 or 65536.
    struct Bad { int v[7]; } bad[] = {
        {{0, 1, 2000, 0, 0, 0, 0}},  {{32, 1, 2000, 0, 0, 0, 0}}, {{1, 0, 2000, 0, 0, 0, 0}},
        {{1, 1, -1, 0, 0, 0, 0}},    {{1, 1, 2000, 24, 0, 0, 0}}, {{1, 1, 2000, 0, 60, 0, 0}},
        {{1, 1, 2000, 0, 0, 60, 0}}, {{1, 1, 2000, 0, 0, 0, 1000}}, {{257, 1, 2000, 0, 0, 0, 0}},
        {{1, 1, 2000, 0, 0, 0, 65536}},
    };
    for (const Bad& b : bad) {
        // One bad field makes the whole record equal to the default and print as an empty string.
        FbxDateTime x(b.v[0], b.v[1], b.v[2], b.v[3], b.v[4], b.v[5], b.v[6]);
        EXPECT_FALSE(x.IsValid());
        EXPECT_TRUE(x == FbxDateTime());
        EXPECT_STREQ(x.ToString().Buffer(), "");
    }

    FbxDateTime s;
    EXPECT_FALSE(s.SetTime(1, 2, 3, 4));  // no date yet: the whole record is invalid
    EXPECT_TRUE(s.SetDate(5, 6, 2020));
    EXPECT_TRUE(s.SetTime(1, 2, 3, 4));
    // A negative millisecond value fails and also wipes the date set just before, so s equals the
    // default again.
    EXPECT_FALSE(s.SetTime(1, 2, 3, -1));
    EXPECT_TRUE(s == FbxDateTime());

    FbxDateTime now = FbxDateTimeNowUTC();
    EXPECT_TRUE(now.IsValid());
    // The year starts at offset 6 in the dd/mm/yyyy text, and atoi stops at the following space.
    EXPECT_GE(std::atoi(now.ToString().Buffer() + 6), 2020);  // "dd/mm/yyyy ..."
}

TEST(FbxDistanceTest, UnitsAndConversions)
{
    // The cm row below has scale 1, so one inch converts to 2.54 in that unit.
    FbxDistance inch(1.0f, "in");
    EXPECT_FLOAT_EQ(inch.ConvertValue(FbxSystemUnit(1.0)), 2.54f);
    EXPECT_EQ(inch.GetValueInInches(), 1.0f);
    EXPECT_STREQ(inch.GetUnitName(), "in");
    // An unknown name falls back to scale 1, and the value is converted unchanged.
    FbxDistance odd(5.0f, "furlong");
    EXPECT_EQ(odd.GetUnit().GetScaleFactor(), 1.0);
    EXPECT_EQ(odd.ConvertValue(FbxSystemUnit(1.0)), 5.0f);
    EXPECT_FLOAT_EQ(FbxDistance(2.54f, "cm").GetValueInInches(), 1.0f);

    // Names match regardless of case and in several spellings. The double and single quote stand
    // for inch and foot, and an empty or null name gives scale 1.
    struct Row { const char* name; double scale; } rows[] = {
        {"MM", 0.1}, {"Millimetres", 0.1}, {"centimeter", 1}, {"dm", 10}, {"METERS", 100}, {"km", 100000},
        {"\"", 2.54}, {"inches", 2.54}, {"'", 30.48}, {"Feet", 30.48}, {"yard", 91.44}, {"mi", 160934.4},
        {"", 1}, {nullptr, 1},
    };
    for (const Row& r : rows) {
        FbxDistance d(1.0f, r.name);
        EXPECT_EQ(d.GetUnit().GetScaleFactor(), r.scale) << (r.name ? r.name : "(null)");
        // Every named unit has a multiplier of 1.
        EXPECT_EQ(d.GetUnit().GetMultiplier(), 1.0);
    }

    EXPECT_TRUE(FbxDistance() == FbxDistance(0.0f, "cm"));
    // A scale that differs by 5e-7 still compares equal.
    EXPECT_TRUE(FbxDistance(1.0f, FbxSystemUnit(1.0000005)) == FbxDistance(1.0f, "cm"));
    EXPECT_TRUE(FbxDistance(1.0f, "m") != FbxDistance(1.0f, "cm"));
    // A known factor maps back to its name; a factor that is not listed, such as 3, gives "custom
    // unit".
    EXPECT_STREQ(FbxSystemUnit(91.44).GetScaleFactorAsString(false), "yard");
    EXPECT_STREQ(FbxSystemUnit(3.0).GetScaleFactorAsString(), "custom unit");
}
