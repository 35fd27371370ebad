/*
 * Holds one limit record's flag byte and per-axis bounds, and clamps vectors by them. Bit 0x01 is
 * the active flag. Three min enable bits start at 0x02 and three max bits at 0x10, so an axis's
 * bit is the first bit shifted left by the axis index. The axis helpers and Apply rely on that
 * layout.
 */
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

void FbxTransformLimits::GetAxisBits(unsigned firstBit, bool& x, bool& y, bool& z) const
{
    x = Bit(firstBit);
    y = Bit(firstBit << 1);
    z = Bit(firstBit << 2);
}

void FbxTransformLimits::SetAxisBits(unsigned firstBit, bool x, bool y, bool z)
{
    SetBit(firstBit, x);
    SetBit(firstBit << 1, y);
    SetBit(firstBit << 2, z);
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
        // Min is applied before max, so when a min exceeds its max the max wins: min 5, max 3 and
        // value 0 give 3.
        if (Bit(MinXBit << i) && mMin[i] > out[i]) out[i] = mMin[i];
        if (Bit(MaxXBit << i) && mMax[i] < out[i]) out[i] = mMax[i];
    }
}
