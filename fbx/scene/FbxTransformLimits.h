#pragma once

#include "fbx/base/FbxVector4.h"

// One limit record: an active flag and per-axis minimum and maximum bounds,
// each with its own enable bit.
class FbxTransformLimits
{
public:
    FbxTransformLimits() = default;
    FbxTransformLimits(const FbxTransformLimits& other) = default;
    FbxTransformLimits& operator=(const FbxTransformLimits& other);

    bool GetActive() const { return Bit(ActiveBit); }
    void SetActive(bool active) { SetBit(ActiveBit, active); }

    bool GetMinXActive() const { return Bit(MinXBit); }
    bool GetMinYActive() const { return Bit(MinXBit << 1); }
    bool GetMinZActive() const { return Bit(MinXBit << 2); }
    void SetMinXActive(bool active) { SetBit(MinXBit, active); }
    void SetMinYActive(bool active) { SetBit(MinXBit << 1, active); }
    void SetMinZActive(bool active) { SetBit(MinXBit << 2, active); }
    void GetMinActive(bool& x, bool& y, bool& z) const { GetAxisBits(MinXBit, x, y, z); }
    void SetMinActive(bool x, bool y, bool z) { SetAxisBits(MinXBit, x, y, z); }

    bool GetMaxXActive() const { return Bit(MaxXBit); }
    bool GetMaxYActive() const { return Bit(MaxXBit << 1); }
    bool GetMaxZActive() const { return Bit(MaxXBit << 2); }
    void SetMaxXActive(bool active) { SetBit(MaxXBit, active); }
    void SetMaxYActive(bool active) { SetBit(MaxXBit << 1, active); }
    void SetMaxZActive(bool active) { SetBit(MaxXBit << 2, active); }
    void GetMaxActive(bool& x, bool& y, bool& z) const { GetAxisBits(MaxXBit, x, y, z); }
    void SetMaxActive(bool x, bool y, bool z) { SetAxisBits(MaxXBit, x, y, z); }

    bool GetAnyMinMaxActive() const { return (mFlags & MinMaxBits) != 0; }

    // Min and max as (x, y, z, 0).
    FbxVector4 GetMin() const { return FbxVector4(mMin[0], mMin[1], mMin[2], 0.0); }
    FbxVector4 GetMax() const { return FbxVector4(mMax[0], mMax[1], mMax[2], 0.0); }
    void SetMin(const FbxVector4& min);
    void SetMax(const FbxVector4& max);

    // Clamps X, Y, Z of value by the enabled bounds into out (W untouched);
    // the active bit is the caller's to test.
    void Apply(FbxVector4& out, const FbxVector4& value) const;

private:
    enum : unsigned char
    {
        ActiveBit = 0x01,
        MinXBit = 0x02,
        MaxXBit = 0x10,
        MinMaxBits = 0x7e,
    };

    bool Bit(unsigned bit) const { return (mFlags & bit) != 0; }
    void SetBit(unsigned bit, bool on);
    void GetAxisBits(unsigned firstBit, bool& x, bool& y, bool& z) const;
    void SetAxisBits(unsigned firstBit, bool x, bool y, bool z);

    unsigned char mFlags = 0;
    double mMin[3] = {0.0, 0.0, 0.0};
    double mMax[3] = {0.0, 0.0, 0.0};
};
