#pragma once

// A unit of length: its scale factor in centimetres and a multiplier.
// Only what the value classes and the unit table need lives here; the scene
// side's conversions of whole scenes belong to the object model.
class FbxSystemUnit
{
public:
    constexpr FbxSystemUnit(double scaleFactor, double multiplier = 1.0) : mScaleFactor(scaleFactor), mMultiplier(multiplier) {}
    constexpr FbxSystemUnit(const FbxSystemUnit&) = default;
    ~FbxSystemUnit() = default;
    FbxSystemUnit& operator=(const FbxSystemUnit&) = default;

    double GetScaleFactor() const { return mScaleFactor; }
    double GetMultiplier() const { return mMultiplier; }

    // Equal when both fields differ by at most 1e-6.
    bool operator==(const FbxSystemUnit& other) const;
    bool operator!=(const FbxSystemUnit& other) const { return !(*this == other); }

    // This unit's scale factor over the target's.
    double GetConversionFactorTo(const FbxSystemUnit& target) const;
    // The predefined unit's name ("cm", or "centimeters" in full), else
    // "custom unit".
    const char* GetScaleFactorAsString(bool abbreviated = true) const;

private:
    double mScaleFactor;
    double mMultiplier;
};

// The nine predefined units: mm, cm, dm, m, km, inch, foot, yard, mile.
extern const FbxSystemUnit FbxUnitTable[9];
