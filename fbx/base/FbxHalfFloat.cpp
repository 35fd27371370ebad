/*
 * Converts between float and binary16 by moving bit fields: the sign moves 16 bits, exponents are
 * rebiased by 112, and dropped mantissa bits are discarded rather than rounded.
 */
#include "fbx/base/FbxHalfFloat.h"

#include <cstring>

FbxHalfFloat::FbxHalfFloat(float value)
{
    uint32_t f;
    std::memcpy(&f, &value, sizeof f);
    uint32_t sign = (f >> 16) & 0x8000u;
    uint32_t e = (f >> 23) & 0xFFu;
    uint32_t m = f & 0x7FFFFFu;
    // A biased exponent of 143 is 2^16, beyond the half range, so it and infinity map to infinity;
    // NaN keeps a full mantissa.
    if (e >= 143) {
        bool nan = (e == 255 && m != 0);
        mBits = static_cast<uint16_t>(sign | 0x7C00u | (nan ? 0x3FFu : 0u));
    } else if (e > 112) {
        mBits = static_cast<uint16_t>(sign | ((e - 112) << 10) | (m >> 13));
    } else {
        // Below 2^-14 the result is subnormal: e = 112 (2^-15) gives shift 14 and mantissa 0x200.
        uint32_t shift = 126 - e;
        uint32_t mant = shift >= 24 ? 0u : ((0x800000u | m) >> shift);
        mBits = static_cast<uint16_t>(sign | mant);
    }
}

float FbxHalfFloat::ToFloat() const
{
    uint32_t sign = static_cast<uint32_t>(mBits & 0x8000u) << 16;
    uint32_t e = (mBits >> 10) & 0x1Fu;
    uint32_t m = mBits & 0x3FFu;
    uint32_t f;
    if (e == 31) {
        f = sign | 0x7F800000u | (m ? 0x7FFFFFu : 0u);
    } else if (e == 0 && m == 0) {
        f = sign;
    } else if (e == 0) {
        int shifts = 0;
        // Normalises a subnormal: m = 1 takes 10 shifts, giving exponent 103, that is 2^-24.
        while ((m & 0x400u) == 0) {
            m <<= 1;
            ++shifts;
        }
        f = sign | (static_cast<uint32_t>(113 - shifts) << 23) | ((m & 0x3FFu) << 13);
    } else {
        f = sign | ((e + 112) << 23) | (m << 13);
    }
    float out;
    std::memcpy(&out, &f, sizeof out);
    return out;
}
