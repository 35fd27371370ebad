/*
 * Maps unit names to centimetres per unit and builds FbxDistance values from them; each conversion
 * multiplies the stored value by the factor FbxSystemUnit gives from the stored unit to the
 * target.
 */
#include "fbx/base/FbxDistance.h"

#include <strings.h>

namespace {

struct UnitName
{
    const char* name;
    double scale;
};

// Scales are centimetres per unit, so "m" is 100.0 and "ft" 30.48; the double and single quote
// entries stand for inches and feet.
const UnitName kUnitNames[] = {
    {"mm", 0.1},        {"millimeter", 0.1},    {"millimetre", 0.1},    {"millimeters", 0.1},
    {"millimetres", 0.1}, {"cm", 1.0},          {"centimeter", 1.0},    {"centimetre", 1.0},
    {"centimeters", 1.0}, {"centimetres", 1.0}, {"dm", 10.0},           {"decimeter", 10.0},
    {"decimetre", 10.0},  {"decimeters", 10.0}, {"decimetres", 10.0},   {"m", 100.0},
    {"meter", 100.0},     {"metre", 100.0},     {"meters", 100.0},      {"metres", 100.0},
    {"km", 100000.0},     {"kilometer", 100000.0}, {"kilometre", 100000.0}, {"kilometers", 100000.0},
    {"kilometres", 100000.0}, {"in", 2.54},     {"inch", 2.54},         {"\"", 2.54},
    {"inches", 2.54},     {"ft", 30.48},        {"foot", 30.48},        {"'", 30.48},
    {"feet", 30.48},      {"yd", 91.44},        {"yard", 91.44},        {"yards", 91.44},
    {"mi", 160934.4},     {"mile", 160934.4},   {"miles", 160934.4},
};

double ScaleOfName(const char* name)
{
    // A null or unmatched name scales 1.0, the centimetre; strcasecmp ignores ASCII case, so "KM"
    // matches "km".
    if (!name) return 1.0;
    for (const UnitName& u : kUnitNames) {
        if (strcasecmp(name, u.name) == 0) return u.scale;
    }
    return 1.0;
}

}  // namespace

FbxDistance::FbxDistance(float value, const char* unitName) : mValue(value), mUnit(ScaleOfName(unitName), 1.0) {}

float FbxDistance::GetValueInInches() const
{
    // The target is the 2.54-centimetre unit, the inch.
    return static_cast<float>(mValue * mUnit.GetConversionFactorTo(FbxSystemUnit(2.54, 1.0)));
}

float FbxDistance::ConvertValue(const FbxSystemUnit& unit) const
{
    return static_cast<float>(mValue * mUnit.GetConversionFactorTo(unit));
}
