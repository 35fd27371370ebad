#include "fbx/base/FbxSystemUnit.h"

#include <cmath>

constinit const FbxSystemUnit FbxUnitTable[9] = {
    FbxSystemUnit(0.1, 1.0),   FbxSystemUnit(1.0, 1.0),   FbxSystemUnit(10.0, 1.0),
    FbxSystemUnit(100.0, 1.0), FbxSystemUnit(100000.0, 1.0), FbxSystemUnit(2.54, 1.0),
    FbxSystemUnit(30.48, 1.0), FbxSystemUnit(91.44, 1.0), FbxSystemUnit(160934.4, 1.0),
};

const FbxSystemUnit* const FbxSystemUnit::PredefinedUnits = FbxUnitTable;

namespace {
// Names by table index (mm, cm, dm, m, km, in, ft, yd, mi).
const char* const kShortNames[9] = {"mm", "cm", "dm", "m", "km", "in", "ft", "yd", "mi"};
const char* const kFullNames[9] = {"millimeter", "centimeter", "decimeter", "meter", "kilometer",
                                   "inch",       "foot",       "yard",      "mile"};
const char* const kPluralNames[9] = {"Millimeters", "Centimeters", "Decimeters", "Meters", "Kilometers",
                                     "Inches",      "Feet",        "Yards",      "Miles"};
// Names are looked up in this order, decimetre last.
const int kNameOrder[9] = {0, 1, 3, 4, 5, 6, 7, 8, 2};

// A dividend at or below machine epsilon in magnitude becomes +/- epsilon
// (an exact zero the negative one) so that no conversion divides into 0.
double GuardDividend(double value)
{
    const double eps = 2.220446049250313e-16;
    if (std::fabs(value) <= eps) return value > 0.0 ? eps : -eps;
    return value;
}

int PredefinedIndex(const FbxSystemUnit& unit)
{
    for (int i : kNameOrder) {
        if (unit == FbxUnitTable[i]) return i;
    }
    return -1;
}
}  // namespace

bool FbxSystemUnit::operator==(const FbxSystemUnit& other) const
{
    return std::fabs(mScaleFactor - other.mScaleFactor) <= 1e-6 && std::fabs(mMultiplier - other.mMultiplier) <= 1e-6;
}

double FbxSystemUnit::GetConversionFactorTo(const FbxSystemUnit& target) const
{
    return GuardDividend(mScaleFactor) / target.mScaleFactor;
}

double FbxSystemUnit::GetConversionFactorFrom(const FbxSystemUnit& source) const
{
    return GuardDividend(source.mScaleFactor) / mScaleFactor;
}

double FbxSystemUnit::ScaleRatio(double divisor, double dividend)
{
    return GuardDividend(dividend) / divisor;
}

FbxString FbxSystemUnit::GetScaleFactorAsString(bool abbreviated) const
{
    const int i = PredefinedIndex(*this);
    if (i < 0) return FbxString("custom unit");
    return FbxString(abbreviated ? kShortNames[i] : kFullNames[i]);
}

FbxString FbxSystemUnit::GetScaleFactorAsStringPlural() const
{
    const int i = PredefinedIndex(*this);
    return FbxString(i < 0 ? "Custom unit" : kPluralNames[i]);
}
