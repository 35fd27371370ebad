/*
 * Implements the arithmetic and measures of the two-component double vector. Compound operators
 * work component by component, and each binary operator copies the left side and applies the
 * compound form, so each operation has one definition. Vector-by-vector * and / give per-component
 * products and quotients, not a dot or cross form.
 */
#include "fbx/base/FbxVector2.h"

#include <cmath>
#include <cstring>

FbxVector2& FbxVector2::operator+=(double s) { mData[0] += s; mData[1] += s; return *this; }
FbxVector2& FbxVector2::operator-=(double s) { mData[0] -= s; mData[1] -= s; return *this; }
FbxVector2& FbxVector2::operator*=(double s) { mData[0] *= s; mData[1] *= s; return *this; }
FbxVector2& FbxVector2::operator/=(double s) { mData[0] /= s; mData[1] /= s; return *this; }
FbxVector2& FbxVector2::operator+=(const FbxVector2& u) { mData[0] += u.mData[0]; mData[1] += u.mData[1]; return *this; }
FbxVector2& FbxVector2::operator-=(const FbxVector2& u) { mData[0] -= u.mData[0]; mData[1] -= u.mData[1]; return *this; }
FbxVector2& FbxVector2::operator*=(const FbxVector2& u) { mData[0] *= u.mData[0]; mData[1] *= u.mData[1]; return *this; }
FbxVector2& FbxVector2::operator/=(const FbxVector2& u) { mData[0] /= u.mData[0]; mData[1] /= u.mData[1]; return *this; }

FbxVector2 FbxVector2::operator+(double s) const { FbxVector2 r(*this); return r += s; }
FbxVector2 FbxVector2::operator-(double s) const { FbxVector2 r(*this); return r -= s; }
FbxVector2 FbxVector2::operator*(double s) const { FbxVector2 r(*this); return r *= s; }
FbxVector2 FbxVector2::operator/(double s) const { FbxVector2 r(*this); return r /= s; }
FbxVector2 FbxVector2::operator+(const FbxVector2& u) const { FbxVector2 r(*this); return r += u; }
FbxVector2 FbxVector2::operator-(const FbxVector2& u) const { FbxVector2 r(*this); return r -= u; }
FbxVector2 FbxVector2::operator*(const FbxVector2& u) const { FbxVector2 r(*this); return r *= u; }
FbxVector2 FbxVector2::operator/(const FbxVector2& u) const { FbxVector2 r(*this); return r /= u; }
FbxVector2 FbxVector2::operator-() const { return FbxVector2(-mData[0], -mData[1]); }

bool FbxVector2::operator==(const FbxVector2& u) const { return mData[0] == u.mData[0] && mData[1] == u.mData[1]; }
bool FbxVector2::operator!=(const FbxVector2& u) const { return !(*this == u); }

double FbxVector2::DotProduct(const FbxVector2& u) const { return mData[0] * u.mData[0] + mData[1] * u.mData[1]; }
double FbxVector2::SquareLength() const { return mData[0] * mData[0] + mData[1] * mData[1]; }
double FbxVector2::Length() const { return std::sqrt(mData[0] * mData[0] + mData[1] * mData[1]); }

double FbxVector2::Distance(const FbxVector2& u) const
{
    double dx = u.mData[0] - mData[0];
    double dy = u.mData[1] - mData[1];
    return std::sqrt(dx * dx + dy * dy);
}

void FbxVector2::Normalize()
{
    // A zero vector stays zero rather than turning into NaN.
    double len = Length();
    // The test is exact, so a tiny but nonzero vector is still divided and scaled to unit length;
    // writing 0.0 also turns -0.0 components into +0.0.
    if (len == 0.0) {
        mData[0] = 0.0;
        mData[1] = 0.0;
        return;
    }
    mData[0] /= len;
    mData[1] /= len;
}

bool FbxVector2::IsZero(int n) const
{
    // n is clamped: anything above 2 checks both components, and 0 or less checks none and reports
    // zero. Example: IsZero(5) on (0, 3) compares 16 bytes and returns false.
    if (n > 2) n = 2;
    if (n <= 0) return true;
    static const double zeros[2] = {0.0, 0.0};
    // Compared bytewise against +0.0, so a -0.0 component does not count as zero.
    return std::memcmp(mData, zeros, sizeof(double) * n) == 0;
}

static double FixValue(double v)
{
    // NaN and both infinities become 0; every finite value passes unchanged.
    if (!std::isfinite(v)) return 0.0;
    return v;
}

void FbxVector2::FixIncorrectValue()
{
    mData[0] = FixValue(mData[0]);
    mData[1] = FixValue(mData[1]);
}
