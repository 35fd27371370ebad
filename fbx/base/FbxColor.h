#pragma once

#include "fbx/base/FbxVectorTypes.h"

// RGBA colour of four doubles, each clamped into 0..1 (NaN passes).
class FbxColor
{
public:
    FbxColor() : mRed(1.0), mGreen(1.0), mBlue(1.0), mAlpha(1.0) {}
    FbxColor(double red, double green, double blue, double alpha = 1.0);
    FbxColor(const FbxVector3D& rgb, double alpha = 1.0);
    FbxColor(const FbxColor& other);
    ~FbxColor() {}
    FbxColor& operator=(const FbxColor& other);

    void Set(double red, double green, double blue, double alpha = 1.0);
    void SetRGB(double red, double green, double blue);
    bool IsValid() const;
    // Component index: 0 red, 1 green, 2 blue, any other alpha. A switch,
    // since the four members are not an array.
    double& operator[](int index)
    {
        switch (index)
        {
            case 0: return mRed;
            case 1: return mGreen;
            case 2: return mBlue;
            default: return mAlpha;
        }
    }
    const double& operator[](int index) const { return const_cast<FbxColor&>(*this)[index]; }
    bool operator==(const FbxColor& other) const;
    bool operator!=(const FbxColor& other) const { return !(*this == other); }

    double mRed;
    double mGreen;
    double mBlue;
    double mAlpha;
};

static_assert(sizeof(FbxColor) == 32);
