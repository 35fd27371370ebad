#pragma once

#include "fbx/base/FbxArray.h"
#include "fbx/base/FbxColor.h"
#include "fbx/base/FbxStatus.h"
#include "fbx/base/FbxVector4.h"

// A scene's ambient light, fog and shadow settings. A plain record the scene
// owns; not an object and without properties.
class FbxGlobalLightSettings
{
public:
    struct ShadowPlane
    {
        bool mEnable = true;
        FbxVector4 mOrigin = FbxVector4(0.0, 0.0, 0.0, 0.0);
        FbxVector4 mNormal = FbxVector4(0.0, 1.0, 0.0, 0.0);
    };

    FbxGlobalLightSettings();
    ~FbxGlobalLightSettings() = default;
    FbxGlobalLightSettings(const FbxGlobalLightSettings&) = delete;
    FbxGlobalLightSettings& operator=(const FbxGlobalLightSettings& other);

    void RestoreDefaultSettings();

    void SetAmbientColor(const FbxColor& color) { mValues.mAmbientColor = color; }
    FbxColor GetAmbientColor() const { return mValues.mAmbientColor; }
    void SetFogEnable(bool enable) { mValues.mFogEnable = enable; }
    bool GetFogEnable() const { return mValues.mFogEnable; }
    void SetFogColor(const FbxColor& color) { mValues.mFogColor = color; }
    FbxColor GetFogColor() const { return mValues.mFogColor; }
    void SetFogMode(int mode) { mValues.mFogMode = mode; }
    int GetFogMode() const { return mValues.mFogMode; }
    void SetFogDensity(double density) { mValues.mFogDensity = density; }
    double GetFogDensity() const { return mValues.mFogDensity; }
    // The start stays within 0 and the end; the end never comes before the start.
    void SetFogStart(double start);
    double GetFogStart() const { return mValues.mFogStart; }
    void SetFogEnd(double end);
    double GetFogEnd() const { return mValues.mFogEnd; }
    void SetShadowEnable(bool enable) { mValues.mShadowEnable = enable; }
    bool GetShadowEnable() const { return mValues.mShadowEnable; }
    // Clamped to 0..300.
    void SetShadowIntensity(double intensity);
    double GetShadowIntensity() const { return mValues.mShadowIntensity; }

    int GetShadowPlaneCount() const { return mValues.mShadowPlanes.GetCount(); }
    // Null with status code 4 outside the planes.
    ShadowPlane* GetShadowPlane(int index, FbxStatus* status = nullptr);
    // The new plane's index, or -1 when the list cannot grow.
    int AddShadowPlane(const ShadowPlane& plane);
    void RemoveAllShadowPlanes() { mValues.mShadowPlanes.Clear(); }

private:
    struct Values
    {
        FbxColor mAmbientColor;
        bool mFogEnable = false;
        FbxColor mFogColor;
        int mFogMode = 0;
        double mFogStart = 0.0;
        double mFogEnd = 0.0;
        double mFogDensity = 0.0;
        bool mShadowEnable = false;
        double mShadowIntensity = 0.0;
        FbxArray<ShadowPlane> mShadowPlanes;
    };
    Values mValues;
};
