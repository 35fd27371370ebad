#pragma once

#include "fbx/base/FbxString.h"

// A unit of length: how many centimetres one unit is, and an extra
// multiplier. The whole-scene rescaling steps need scene classes and live
// with them.
class FbxSystemUnit
{
public:
    constexpr FbxSystemUnit() : mScaleFactor(1.0), mMultiplier(1.0) {}
    constexpr FbxSystemUnit(double scaleFactor, double multiplier = 1.0) : mScaleFactor(scaleFactor), mMultiplier(multiplier) {}
    constexpr FbxSystemUnit(const FbxSystemUnit&) = default;
    ~FbxSystemUnit() = default;
    FbxSystemUnit& operator=(const FbxSystemUnit&) = default;

    double GetScaleFactor() const { return mScaleFactor; }
    double GetMultiplier() const { return mMultiplier; }

    // Equal when both fields differ by at most 1e-6.
    bool operator==(const FbxSystemUnit& other) const;
    bool operator!=(const FbxSystemUnit& other) const { return !(*this == other); }

    // This unit's scale factor over the target's: a length in this unit
    // times the factor is the length in the target unit.
    double GetConversionFactorTo(const FbxSystemUnit& target) const;
    // The source's scale factor over this unit's.
    double GetConversionFactorFrom(const FbxSystemUnit& source) const;
    // dividend / divisor, with the dividend kept away from zero.
    static double ScaleRatio(double divisor, double dividend);

    // "cm" or "centimeter" for a predefined unit, else "custom unit".
    FbxString GetScaleFactorAsString(bool abbreviated = true) const;
    // "Centimeters" for a predefined unit, else "Custom unit".
    FbxString GetScaleFactorAsStringPlural() const;

    // The nine predefined units, in the order of FbxUnitTable.
    static const FbxSystemUnit* const PredefinedUnits;

private:
    double mScaleFactor;
    double mMultiplier;
};

// The nine predefined units: mm, cm, dm, m, km, inch, foot, yard, mile.
extern const FbxSystemUnit FbxUnitTable[9];
