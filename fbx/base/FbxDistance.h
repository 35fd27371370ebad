#pragma once

#include "fbx/base/FbxSystemUnit.h"

// A length: a float value in a unit.
class FbxDistance
{
public:
    FbxDistance() : mValue(0.0f), mUnit(1.0, 1.0) {}
    FbxDistance(float value, const FbxSystemUnit& unit) : mValue(value), mUnit(unit) {}
    // Unit by name ("cm", "inches", "'", ...; case ignored); unknown names
    // mean centimetres.
    FbxDistance(float value, const char* unitName);
    FbxDistance(const FbxDistance&) = default;
    ~FbxDistance() {}
    FbxDistance& operator=(const FbxDistance&) = default;

    bool operator==(const FbxDistance& other) const { return mValue == other.mValue && mUnit == other.mUnit; }
    bool operator!=(const FbxDistance& other) const { return !(*this == other); }

    float GetValue() const { return mValue; }
    FbxSystemUnit GetUnit() const { return mUnit; }
    FbxString GetUnitName() const { return mUnit.GetScaleFactorAsString(true); }
    float GetValueInInches() const;
    float ConvertValue(const FbxSystemUnit& unit) const;

private:
    float mValue;
    FbxSystemUnit mUnit;
};
