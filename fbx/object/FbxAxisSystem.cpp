/*
 * Builds orientation values either from a seven-entry preset table or from a signed up axis, a
 * front parity and a handedness, and turns the stored 0-based axes back into the enum values.
 * Equality compares all six axis and sign fields, so two systems built in different ways are equal
 * exactly when they end with the same fields.
 */
#include "fbx/object/FbxAxisSystem.h"

#include <climits>

namespace {
struct Preset { int up, upSign, front, frontSign, coord, coordSign; };
const Preset kPresets[7] = {
    {2, 1, 1, -1, 0, 1}, {1, 1, 2, 1, 0, 1}, {2, 1, 1, -1, 0, 1}, {1, 1, 2, 1, 0, 1},
    {1, 1, 2, 1, 0, 1},  {1, 1, 2, 1, 0, -1}, {1, 1, 2, 1, 0, -1},
};
const int kDefaultPreset = 3;
}  // namespace

FbxAxisSystem::FbxAxisSystem() : FbxAxisSystem(kDefaultPreset) {}

FbxAxisSystem::FbxAxisSystem(int preset)
{
    // A preset number outside 0..6 falls back to kDefaultPreset instead of reading past the table.
    const Preset& p = kPresets[(preset >= 0 && preset <= 6) ? preset : kDefaultPreset];
    UpAxis = p.up;
    UpSign = p.upSign;
    FrontAxis = p.front;
    FrontSign = p.frontSign;
    CoordAxis = p.coord;
    CoordSign = p.coordSign;
}

FbxAxisSystem::FbxAxisSystem(int up, int front, int coordSystem)
{
    // Magnitudes outside 1..3 (up) and 1..2 (front) are clamped so that no
    // axis index leaves 0..2.
    int upIndex = AxisIndexOf(up);
    if (upIndex < 0) upIndex = 0;
    if (upIndex > 2) upIndex = 2;
    UpAxis = upIndex;
    UpSign = up >= 0 ? 1 : -1;
    // r0 and r1 are the two axes left once up is taken, lower first: up 0 leaves 1 and 2, up 1
    // leaves 0 and 2, up 2 leaves 0 and 1. Even parity makes the lower one the front axis.
    const int r0 = upIndex == 0 ? 1 : 0;
    const int r1 = upIndex == 2 ? 1 : 2;
    const bool even = AxisIndexOf(front) == 0;
    FrontAxis = even ? r0 : r1;
    FrontSign = front >= 0 ? 1 : -1;
    CoordAxis = even ? r1 : r0;
    // Worked case, up eYAxis (2), front eParityOdd (2), right-handed: upIndex 1, front axis 2,
    // third axis 0; d = -1, so a = -1 (axes one apart) and s = -1, giving CoordSign =
    // 1*1*(-1)*(-1)*1 = 1, the same six fields as kPresets[3].
    const int d = UpAxis - FrontAxis;
    const int absD = d < 0 ? -d : d;
    const int a = (absD - 1.5 < 0) ? -1 : 1;
    const int s = d >= 0 ? 1 : -1;
    const int h = coordSystem == eRightHanded ? 1 : -1;
    CoordSign = UpSign * FrontSign * a * s * h;
}

bool FbxAxisSystem::operator==(const FbxAxisSystem& o) const
{
    return UpAxis == o.UpAxis && UpSign == o.UpSign && FrontAxis == o.FrontAxis && FrontSign == o.FrontSign &&
           CoordAxis == o.CoordAxis && CoordSign == o.CoordSign;
}

int FbxAxisSystem::GetUpVector(int& sign) const
{
    sign = UpSign;
    // Any index other than 0 and 2 is reported as Y.
    if (UpAxis == 0) return eXAxis;
    if (UpAxis == 2) return eZAxis;
    return eYAxis;
}

int FbxAxisSystem::GetFrontVector(int& sign) const
{
    sign = FrontSign;
    if (FrontAxis == 0) return eParityEven;
    if (FrontAxis == 2) return eParityOdd;
    // An axis-1 front is the lower remaining axis only when up is X, which matches the r0/r1
    // choice of the three-argument constructor.
    return UpAxis == 0 ? eParityEven : eParityOdd;
}

int FbxAxisSystem::AxisIndexOf(int value)
{
    // -INT_MIN does not fit in an int, so that one value is answered directly; the constructor
    // clamps the large result to 2.
    if (value == INT_MIN) return INT_MAX - 1;
    return (value >= 0 ? value : -value) - 1;
}
