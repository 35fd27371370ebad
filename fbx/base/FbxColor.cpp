/*
 * Colour components are clamped into 0..1 whenever they pass through Set, which every constructor,
 * the copy assignment and SetRGB route through.
 */
#include "fbx/base/FbxColor.h"

#include <cmath>

// NaN fails both comparisons and is returned unchanged.
static double Clamp01(double v)
{
    if (v < 0.0) return 0.0;
    if (v > 1.0) return 1.0;
    return v;
}

FbxColor::FbxColor(double red, double green, double blue, double alpha) { Set(red, green, blue, alpha); }
FbxColor::FbxColor(const FbxVector3D& rgb, double alpha) { Set(rgb[0], rgb[1], rgb[2], alpha); }
FbxColor::FbxColor(const FbxColor& other) { Set(other.mRed, other.mGreen, other.mBlue, other.mAlpha); }

FbxColor& FbxColor::operator=(const FbxColor& other)
{
    Set(other.mRed, other.mGreen, other.mBlue, other.mAlpha);
    return *this;
}

void FbxColor::Set(double red, double green, double blue, double alpha)
{
    mRed = Clamp01(red);
    mGreen = Clamp01(green);
    mBlue = Clamp01(blue);
    mAlpha = Clamp01(alpha);
}

void FbxColor::SetRGB(double red, double green, double blue) { Set(red, green, blue, mAlpha); }

bool FbxColor::IsValid() const
{
    for (int i = 0; i < 4; ++i) {
        double v = (*this)[i];
        // Written negated so that NaN, or a public member stored directly out of range, reports
        // invalid.
        if (!(v >= 0.0 && v <= 1.0)) return false;
    }
    return true;
}

bool FbxColor::operator==(const FbxColor& other) const
{
    for (int i = 0; i < 4; ++i) {
        // Each component must lie within 1e-6; a NaN component makes the colour unequal even to
        // itself.
        if (!(std::fabs((*this)[i] - other[i]) <= 1e-6)) return false;
    }
    return true;
}
