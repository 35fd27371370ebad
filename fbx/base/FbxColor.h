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
    double& operator[](int index) { return (&mRed)[index]; }
    const double& operator[](int index) const { return (&mRed)[index]; }
    bool operator==(const FbxColor& other) const;
    bool operator!=(const FbxColor& other) const { return !(*this == other); }

    double mRed;
    double mGreen;
    double mBlue;
    double mAlpha;
};

static_assert(sizeof(FbxColor) == 32);
