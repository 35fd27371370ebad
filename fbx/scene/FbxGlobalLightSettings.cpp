/*
 * Holds ambient, fog and shadow values in one Values record, starting from the defaults
 * RestoreDefaultSettings writes; the fog and shadow setters clamp their input, and shadow planes
 * are reached by index.
 */
#include "fbx/scene/FbxGlobalLightSettings.h"

#include <algorithm>

FbxGlobalLightSettings::FbxGlobalLightSettings() { RestoreDefaultSettings(); }

FbxGlobalLightSettings& FbxGlobalLightSettings::operator=(const FbxGlobalLightSettings& other)
{
    // Assigning the whole record copies the shadow planes along with the scalar values.
    if (this != &other) mValues = other.mValues;
    return *this;
}

void FbxGlobalLightSettings::RestoreDefaultSettings()
{
    // These defaults replace the Values member initializers.
    mValues.mAmbientColor = FbxColor(0.4, 0.4, 0.4, 0.0);
    mValues.mFogEnable = false;
    mValues.mFogColor = FbxColor(1.0, 1.0, 1.0, 0.0);
    mValues.mFogMode = 0;
    mValues.mFogStart = 0.3;
    mValues.mFogEnd = 1000.0;
    mValues.mFogDensity = 0.002;
    mValues.mShadowEnable = false;
    mValues.mShadowIntensity = 0.0;
    mValues.mShadowPlanes.Clear();
}

void FbxGlobalLightSettings::SetFogStart(double start)
{
    // Clamped against the current end, so order matters: with end 1000, a start of 1200 becomes
    // 1000 and -5 becomes 0. To widen the range, set the end first.
    if (start > mValues.mFogEnd)
        mValues.mFogStart = mValues.mFogEnd;
    else if (start < 0.0)
        mValues.mFogStart = 0.0;
    else
        mValues.mFogStart = start;
}

// An end below the start becomes the start: with start 0.3, an end of 0.1 gives 0.3.
void FbxGlobalLightSettings::SetFogEnd(double end) { mValues.mFogEnd = end < mValues.mFogStart ? mValues.mFogStart : end; }

void FbxGlobalLightSettings::SetShadowIntensity(double intensity)
{
    mValues.mShadowIntensity = std::clamp(intensity, 0.0, 300.0);
}

FbxGlobalLightSettings::ShadowPlane* FbxGlobalLightSettings::GetShadowPlane(int index, FbxStatus* status)
{
    if (status) status->Clear();
    // The pointer refers to the plane inside the array, so writes through it change the stored
    // plane.
    if (index >= 0 && index < mValues.mShadowPlanes.GetCount()) return &mValues.mShadowPlanes[index];
    if (status) status->SetCode(4);
    return nullptr;
}

int FbxGlobalLightSettings::AddShadowPlane(const ShadowPlane& plane) { return mValues.mShadowPlanes.Add(plane); }
