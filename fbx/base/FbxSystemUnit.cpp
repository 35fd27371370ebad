#include "fbx/base/FbxSystemUnit.h"

#include <cmath>

constinit const FbxSystemUnit FbxUnitTable[9] = {
    FbxSystemUnit(0.1, 1.0),   FbxSystemUnit(1.0, 1.0),   FbxSystemUnit(10.0, 1.0),
    FbxSystemUnit(100.0, 1.0), FbxSystemUnit(100000.0, 1.0), FbxSystemUnit(2.54, 1.0),
    FbxSystemUnit(30.48, 1.0), FbxSystemUnit(91.44, 1.0), FbxSystemUnit(160934.4, 1.0),
};

namespace {
const char* const kShortNames[9] = {"mm", "cm", "dm", "m", "km", "in", "ft", "yd", "mi"};
const char* const kLongNames[9] = {"millimeters", "centimeters", "decimeters", "meters", "kilometers",
                                   "inches",      "feet",        "yards",      "miles"};
}  // namespace

bool FbxSystemUnit::operator==(const FbxSystemUnit& other) const
{
    return std::fabs(mScaleFactor - other.mScaleFactor) <= 1e-6 && std::fabs(mMultiplier - other.mMultiplier) <= 1e-6;
}

double FbxSystemUnit::GetConversionFactorTo(const FbxSystemUnit& target) const
{
    const double eps = 2.220446049250313e-16;
    double factor = mScaleFactor;
    if (std::fabs(factor) < eps) factor = factor < 0.0 ? -eps : eps;
    return factor / target.mScaleFactor;
}

const char* FbxSystemUnit::GetScaleFactorAsString(bool abbreviated) const
{
    for (int i = 0; i < 9; ++i) {
        if (*this == FbxUnitTable[i]) return abbreviated ? kShortNames[i] : kLongNames[i];
    }
    return "custom unit";
}
