// The camera record of the header information.
#include "fbx/io/FbxFieldIO.h"

// Returns the record to empty: no resolution present, an empty name and mode, and zero width and
// height.
void FbxHeaderCameraInfo::Reset()
{
    mCameraResolutionPresent = false;
    mCameraName.Clear();
    mCameraResolutionMode.Clear();
    mCameraResolutionW = 0.0;
    mCameraResolutionH = 0.0;
}

// Takes over all five camera fields, the presence flag included, so the header's camera state
// matches the record's.
void FbxHeaderInfo::SetCameraInfo(const FbxHeaderCameraInfo& camera)
{
    mCameraResolutionPresent = camera.mCameraResolutionPresent;
    mCameraName = camera.mCameraName;
    mCameraResolutionMode = camera.mCameraResolutionMode;
    mCameraResolutionW = camera.mCameraResolutionW;
    mCameraResolutionH = camera.mCameraResolutionH;
}
