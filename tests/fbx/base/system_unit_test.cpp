/*
 * Checks FbxSystemUnit's names and conversion factors. A unit's name comes from matching its scale
 * factor against the predefined table within a tolerance: 2.54 + 5e-7 still reads as inches, while
 * 2.541, or a multiplier other than 1, reads as "custom unit". Conversion factors divide one scale
 * factor by another, and only the dividend is guarded against zero.
 */
#include <gtest/gtest.h>

#include "fbx/base/FbxSystemUnit.h"

namespace {

// The guard value these tests expect in place of a zero or tiny negative dividend.
const double kEps = 2.220446049250313e-16;

TEST(SystemUnit, NamesByTolerantMatch)
{
    struct Row { FbxSystemUnit unit; const char* abbreviated; const char* full; const char* plural; };
    const Row rows[] = {
        {FbxSystemUnit(0.1), "mm", "millimeter", "Millimeters"},
        {FbxSystemUnit(), "cm", "centimeter", "Centimeters"},
        {FbxSystemUnit(10.0), "dm", "decimeter", "Decimeters"},
        {FbxSystemUnit(100.0), "m", "meter", "Meters"},
        {FbxSystemUnit(100000.0), "km", "kilometer", "Kilometers"},
        {FbxSystemUnit(2.54 + 5e-7), "in", "inch", "Inches"},
        {FbxSystemUnit(30.48), "ft", "foot", "Feet"},
        {FbxSystemUnit(91.44), "yd", "yard", "Yards"},
        {FbxSystemUnit(160934.4), "mi", "mile", "Miles"},
        {FbxSystemUnit(2.541), "custom unit", "custom unit", "Custom unit"},
        {FbxSystemUnit(1.0, 2.0), "custom unit", "custom unit", "Custom unit"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.full);
        EXPECT_STREQ(r.unit.GetScaleFactorAsString(true), r.abbreviated);
        EXPECT_STREQ(r.unit.GetScaleFactorAsString(false), r.full);
        EXPECT_STREQ(r.unit.GetScaleFactorAsStringPlural(), r.plural);
    }
    // PredefinedUnits shares FbxUnitTable's storage, element by element, for its 9 entries.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(&FbxSystemUnit::PredefinedUnits[i], &FbxUnitTable[i]);
}

TEST(SystemUnit, ConversionFactorsGuardTheDividendOnly)
{
    // GetConversionFactorTo divides this scale by the other (100 / 1). GetConversionFactorFrom
    // divides the other by this.
    EXPECT_EQ(FbxSystemUnit(100.0).GetConversionFactorTo(FbxSystemUnit()), 100.0);
    EXPECT_EQ(FbxSystemUnit().GetConversionFactorTo(FbxSystemUnit(2.54)), 1.0 / 2.54);
    EXPECT_EQ(FbxSystemUnit().GetConversionFactorFrom(FbxSystemUnit(100.0)), 100.0);
    // An exact zero becomes the negative epsilon, a tiny positive one the positive.
    EXPECT_EQ(FbxSystemUnit(0.0).GetConversionFactorTo(FbxSystemUnit(2.0)), -kEps / 2.0);
    EXPECT_EQ(FbxSystemUnit(kEps).GetConversionFactorTo(FbxSystemUnit()), kEps);
    EXPECT_EQ(FbxSystemUnit(-1e-20).GetConversionFactorTo(FbxSystemUnit()), -kEps);
    EXPECT_EQ(FbxSystemUnit(4.0).GetConversionFactorFrom(FbxSystemUnit(0.0)), -kEps / 4.0);
    // ScaleRatio(a, b) divides b by a, so 2.0 / 4.0 = 0.5. A zero b is replaced like the dividends
    // above.
    EXPECT_EQ(FbxSystemUnit::ScaleRatio(2.0, 0.0), -kEps / 2.0);
    EXPECT_EQ(FbxSystemUnit::ScaleRatio(4.0, 2.0), 0.5);
}

}  // namespace
