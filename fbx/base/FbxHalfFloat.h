#pragma once

#include <cstdint>

// IEEE 754 binary16 value. The float conversion truncates toward zero.
class FbxHalfFloat
{
public:
    FbxHalfFloat() : mBits(0) {}
    FbxHalfFloat(float value);
    FbxHalfFloat(const FbxHalfFloat&) = default;
    FbxHalfFloat& operator=(const FbxHalfFloat&) = default;

    // Compares bit patterns, so +0 and -0 differ.
    bool operator==(const FbxHalfFloat& other) const { return mBits == other.mBits; }
    bool operator!=(const FbxHalfFloat& other) const { return mBits != other.mBits; }

    float ToFloat() const;
    uint16_t GetBits() const { return mBits; }

private:
    uint16_t mBits;
};

static_assert(sizeof(FbxHalfFloat) == 2);
