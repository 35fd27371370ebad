#include "fbx/scene/FbxTransformLimits.h"

FbxTransformLimits& FbxTransformLimits::operator=(const FbxTransformLimits& other)
{
    if (this != &other) {
        mFlags = other.mFlags;
        for (int i = 0; i < 3; ++i) {
            mMin[i] = other.mMin[i];
            mMax[i] = other.mMax[i];
        }
    }
    return *this;
}

void FbxTransformLimits::SetBit(unsigned bit, bool on)
{
    mFlags = static_cast<unsigned char>(on ? (mFlags | bit) : (mFlags & ~bit));
}

void FbxTransformLimits::GetMinActive(bool& x, bool& y, bool& z) const
{
    x = GetMinXActive();
    y = GetMinYActive();
    z = GetMinZActive();
}

void FbxTransformLimits::SetMinActive(bool x, bool y, bool z)
{
    SetMinXActive(x);
    SetMinYActive(y);
    SetMinZActive(z);
}

void FbxTransformLimits::GetMaxActive(bool& x, bool& y, bool& z) const
{
    x = GetMaxXActive();
    y = GetMaxYActive();
    z = GetMaxZActive();
}

void FbxTransformLimits::SetMaxActive(bool x, bool y, bool z)
{
    SetMaxXActive(x);
    SetMaxYActive(y);
    SetMaxZActive(z);
}

void FbxTransformLimits::SetMin(const FbxVector4& min)
{
    for (int i = 0; i < 3; ++i) mMin[i] = min[i];
}

void FbxTransformLimits::SetMax(const FbxVector4& max)
{
    for (int i = 0; i < 3; ++i) mMax[i] = max[i];
}

void FbxTransformLimits::Apply(FbxVector4& out, const FbxVector4& value) const
{
    for (int i = 0; i < 3; ++i) out[i] = value[i];
    if (!GetAnyMinMaxActive()) return;
    for (int i = 0; i < 3; ++i) {
        if (Bit(MinXBit << i) && mMin[i] > out[i]) out[i] = mMin[i];
        if (Bit(MaxXBit << i) && mMax[i] < out[i]) out[i] = mMax[i];
    }
}
