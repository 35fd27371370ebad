/*
 * Defines every camera property with its default, its limits and its enumeration texts, and the
 * setters that keep related values consistent. Near and far planes stay ordered, and any film back
 * change drops the film format to custom. A film format or camera format number fills values from
 * fixed tables, and an aspect change resets the camera format. Focal length and field of view are
 * derived from each other through the film back and the aperture mode. A pixel ratio is derived
 * from a resolution, and animated numbers are evaluated at a given time.
 */
#include "fbx/scene/FbxCamera.h"

#include "fbx/base/FbxConvert.h"
#include "fbx/base/FbxMathConstants.h"
#include "fbx/base/FbxStringList.h"
#include "fbx/object/FbxManager.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

FBX_OBJECT_IMPLEMENT(FbxCamera)
FBX_OBJECT_IMPLEMENT(FbxCameraSwitcher)

namespace {

constexpr uint32_t kAnimatable = FbxPropertyFlags::eAnimatable;
// Floor for film width, height and squeeze given through SetFilmBackValue; zero or smaller values
// are raised to it.
constexpr double kMinFilmValue = 0.0001;

// Enumeration texts and limits are class information: they go in only when
// the property is new.
void DefineEnum(FbxPropertyEnum& property, FbxCamera* owner, const char* name, int value, bool forceSet,
                std::initializer_list<const char*> texts)
{
    // Existence is tested before InitEnum runs, so the texts are added only when the property did
    // not yet exist, and constructing again does not append them a second time.
    const bool isNew = !owner->FindProperty(name).IsValid();
    FbxProperty::InitEnum(property, owner, name, FbxEnumDT, value, forceSet);
    if (isNew)
        for (const char* text : texts) property.AddEnumValue(text);
}

void DefineLimited(FbxPropertyT<double>& property, FbxCamera* owner, const char* name, const FbxDataType& type,
                   double value, bool forceSet, uint32_t flags, double minimum, double maximum)
{
    // As in DefineEnum, the limits are set only when the property did not exist before
    // initialisation.
    const bool isNew = !owner->FindProperty(name).IsValid();
    FbxProperty::InitDouble(property, owner, name, type, value, forceSet, flags);
    if (isNew) property.SetLimits(minimum, maximum);
}

// A bound applies only when that limit is set. Example with NearPlane's limits 0.001 to 600000:
// 0.0 becomes 0.001, 700000 becomes 600000, and 50 stays 50.
double Clamped(const FbxProperty& property, double value)
{
    if (property.HasMinLimit() && value < property.GetMinLimit()) return property.GetMinLimit();
    if (property.HasMaxLimit() && value > property.GetMaxLimit()) return property.GetMaxLimit();
    return value;
}

struct FilmFormat
{
    double mWidth;
    double mHeight;
    double mSqueeze;
};

// Film formats 1 to 11, film back in inches.
const FilmFormat kFilmFormats[] = {
    {0.404, 0.295, 1.0}, {0.493, 0.292, 1.0}, {0.864, 0.63, 1.0},  {0.816, 0.612, 1.0},
    {0.98, 0.735, 1.0},  {0.825, 0.446, 1.0}, {0.864, 0.732, 2.0}, {2.066, 0.906, 1.0},
    {1.485, 0.991, 1.0}, {2.08, 1.48, 1.0},   {2.772, 2.072, 1.0},
};

struct CameraFormatRow
{
    double mWidth;
    double mHeight;
    double mPixelRatio;
};

// Camera formats 1 to 10: resolution and pixel aspect ratio.
const CameraFormatRow kCameraFormats[] = {
    {720, 486, 0.8999999999775},   {640, 480, 0.999999999975},      {570, 486, 1.1368421052347366},
    {720, 576, 1.06666666664},     {1920, 1080, 0.99999999995625},  {640, 480, 0.999999999975},
    {320, 200, 0.8333333333124999}, {320, 240, 0.999999999975},     {128, 128, 1.3333333333},
    {1280, 1024, 1.06666666664},
};

}  // namespace

void FbxCamera::ConstructProperties(bool forceSet)
{
    FbxNodeAttribute::ConstructProperties(forceSet);
    using P = FbxProperty;
    P::InitDouble3(Position, this, "Position", FbxVectorDT, FbxDouble3{{0.0, 0.0, 0.0}}, forceSet, kAnimatable);
    P::InitDouble3(UpVector, this, "UpVector", FbxVectorDT, FbxDouble3{{0.0, 1.0, 0.0}}, forceSet, kAnimatable);
    P::InitDouble3(InterestPosition, this, "InterestPosition", FbxVectorDT, FbxDouble3{{0.0, 0.0, 0.0}}, forceSet,
                   kAnimatable);
    P::InitDouble(Roll, this, "Roll", FbxRollDT, 0.0, forceSet, kAnimatable);
    P::InitDouble(OpticalCenterX, this, "OpticalCenterX", FbxOpticalCenterXDT, 0.0, forceSet, kAnimatable);
    P::InitDouble(OpticalCenterY, this, "OpticalCenterY", FbxOpticalCenterYDT, 0.0, forceSet, kAnimatable);
    P::InitDouble3(BackgroundColor, this, "BackgroundColor", FbxColorDT, FbxDouble3{{0.63, 0.63, 0.63}}, forceSet,
                   kAnimatable);
    P::InitDouble(TurnTable, this, "TurnTable", FbxNumberDT, 0.0, forceSet, kAnimatable);
    P::InitBool(DisplayTurnTableIcon, this, "DisplayTurnTableIcon", FbxBoolDT, false, forceSet);
    P::InitBool(UseMotionBlur, this, "UseMotionBlur", FbxBoolDT, false, forceSet);
    P::InitBool(UseRealTimeMotionBlur, this, "UseRealTimeMotionBlur", FbxBoolDT, true, forceSet);
    P::InitDouble(MotionBlurIntensity, this, "Motion Blur Intensity", FbxNumberDT, 1.0, forceSet, kAnimatable);
    DefineEnum(AspectRatioMode, this, "AspectRatioMode", 0, forceSet,
               {"Window Size", "Fixed Ratio", "Fixed Resolution", "Fixed Width", "Fixed Height"});
    P::InitDouble(AspectWidth, this, "AspectWidth", FbxNumberDT, 320.0, forceSet);
    P::InitDouble(AspectHeight, this, "AspectHeight", FbxNumberDT, 200.0, forceSet);
    DefineLimited(PixelAspectRatio, this, "PixelAspectRatio", FbxNumberDT, 1.0, forceSet, 0, 0.05, 20.0);
    P::InitDouble(FilmOffsetX, this, "FilmOffsetX", FbxNumberDT, 0.0, forceSet, kAnimatable);
    P::InitDouble(FilmOffsetY, this, "FilmOffsetY", FbxNumberDT, 0.0, forceSet, kAnimatable);
    P::InitDouble(FilmWidth, this, "FilmWidth", FbxNumberDT, 0.816, forceSet);
    P::InitDouble(FilmHeight, this, "FilmHeight", FbxNumberDT, 0.612, forceSet);
    // The ratio is taken from the width and height just initialised; with the defaults, 0.816 /
    // 0.612 is about 1.333.
    P::InitDouble(FilmAspectRatio, this, "FilmAspectRatio", FbxNumberDT, FilmWidth.Get() / FilmHeight.Get(),
                  forceSet);
    P::InitDouble(FilmSqueezeRatio, this, "FilmSqueezeRatio", FbxNumberDT, 1.0, forceSet);
    // Index 0 is the custom format; indices 1 to 11 line up with the rows of kFilmFormats, as
    // SetFilmFormatIndex reads them.
    DefineEnum(FilmFormatIndex, this, "FilmFormatIndex", 0, forceSet,
               {"Aperture Format", "16mm Theatrical", "Super 16mm", "35mm Academy", "35mm TV Projection",
                "35mm Full Aperture", "35mm 185 Projection", "35mm Anamorphic", "70mm Projection", "VistaVision",
                "DynaVision", "IMax"});
    P::InitDouble(PreScale, this, "PreScale", FbxNumberDT, 1.0, forceSet, kAnimatable);
    P::InitDouble(FilmTranslateX, this, "FilmTranslateX", FbxNumberDT, 0.0, forceSet, kAnimatable);
    P::InitDouble(FilmTranslateY, this, "FilmTranslateY", FbxNumberDT, 0.0, forceSet, kAnimatable);
    P::InitDouble(FilmRollPivotX, this, "FilmRollPivotX", FbxNumberDT, 0.0, forceSet, kAnimatable);
    P::InitDouble(FilmRollPivotY, this, "FilmRollPivotY", FbxNumberDT, 0.0, forceSet, kAnimatable);
    P::InitDouble(FilmRollValue, this, "FilmRollValue", FbxNumberDT, 0.0, forceSet, kAnimatable);
    DefineEnum(FilmRollOrder, this, "FilmRollOrder", 0, forceSet, {"Rotate-Translate", "Translate-Rotate"});
    DefineEnum(ApertureMode, this, "ApertureMode", eVertical, forceSet,
               {"Horizontal And Vertical", "Horizontal", "Vertical", "Focal Length"});
    DefineEnum(GateFit, this, "GateFit", 0, forceSet,
               {"No Fit", "Vertical Fit", "Horizontal Fit", "Fill Fit", "Overscan Fit", "Stretch Fit"});
    // The three field-of-view properties share the range 1 to 179 degrees, which Clamped would
    // enforce on set values.
    DefineLimited(FieldOfView, this, "FieldOfView", FbxFieldOfViewDT, 40.0, forceSet, kAnimatable, 1.0, 179.0);
    DefineLimited(FieldOfViewX, this, "FieldOfViewX", FbxFieldOfViewXDT, 1.0, forceSet, kAnimatable, 1.0, 179.0);
    DefineLimited(FieldOfViewY, this, "FieldOfViewY", FbxFieldOfViewYDT, 1.0, forceSet, kAnimatable, 1.0, 179.0);
    // FilmHeight, FilmWidth, FilmSqueezeRatio and ApertureMode must already be initialised above,
    // because ComputeFocalLength reads them.
    P::InitDouble(FocalLength, this, "FocalLength", FbxNumberDT, ComputeFocalLength(40.0), forceSet, kAnimatable);
    // Index 0 is the custom format; indices 1 to 10 line up with the rows of kCameraFormats, as
    // SetCameraFormat reads them.
    DefineEnum(CameraFormat, this, "CameraFormat", 0, forceSet,
               {"Custom Format", "D1 NTSC", "NTSC", "PAL", "D1 PAL", "HD", "640 x 480", "320 x 200", "320 x 240",
                "128 x 128", "Full Screen"});
    P::InitBool(UseFrameColor, this, "UseFrameColor", FbxBoolDT, false, forceSet);
    P::InitDouble3(FrameColor, this, "FrameColor", FbxColorDT, FbxDouble3{{0.3, 0.3, 0.3}}, forceSet);
    P::InitBool(ShowName, this, "ShowName", FbxBoolDT, true, forceSet);
    P::InitBool(ShowInfoOnMoving, this, "ShowInfoOnMoving", FbxBoolDT, true, forceSet);
    P::InitBool(ShowGrid, this, "ShowGrid", FbxBoolDT, true, forceSet);
    P::InitBool(ShowOpticalCenter, this, "ShowOpticalCenter", FbxBoolDT, false, forceSet);
    P::InitBool(ShowAzimut, this, "ShowAzimut", FbxBoolDT, true, forceSet);
    P::InitBool(ShowTimeCode, this, "ShowTimeCode", FbxBoolDT, false, forceSet);
    P::InitBool(ShowAudio, this, "ShowAudio", FbxBoolDT, false, forceSet);
    P::InitDouble3(AudioColor, this, "AudioColor", FbxVectorDT, FbxDouble3{{0.0, 1.0, 0.0}}, forceSet);
    // Both planes share the range 0.001 to 600000, which SetNearPlane and SetFarPlane clamp to.
    DefineLimited(NearPlane, this, "NearPlane", FbxNumberDT, 10.0, forceSet, 0, 0.001, 600000.0);
    DefineLimited(FarPlane, this, "FarPlane", FbxNumberDT, 4000.0, forceSet, 0, 0.001, 600000.0);
    P::InitBool(AutoComputeClipPanes, this, "AutoComputeClipPanes", FbxBoolDT, false, forceSet);
    P::InitBool(ViewCameraToLookAt, this, "ViewCameraToLookAt", FbxBoolDT, true, forceSet);
    P::InitBool(ViewFrustumNearFarPlane, this, "ViewFrustumNearFarPlane", FbxBoolDT, false, forceSet);
    DefineEnum(ViewFrustumBackPlaneMode, this, "ViewFrustumBackPlaneMode", 2, forceSet,
               {"Disabled", "Always", "When Media"});
    P::InitDouble(BackPlaneDistance, this, "BackPlaneDistance", FbxNumberDT, 4000.0, forceSet, kAnimatable);
    DefineEnum(BackPlaneDistanceMode, this, "BackPlaneDistanceMode", 1, forceSet,
               {"Relative To Interest", "Absolute From Camera"});
    DefineEnum(ViewFrustumFrontPlaneMode, this, "ViewFrustumFrontPlaneMode", 2, forceSet,
               {"Disabled", "Always", "When Media"});
    P::InitDouble(FrontPlaneDistance, this, "FrontPlaneDistance", FbxNumberDT, 10.0, forceSet, kAnimatable);
    DefineEnum(FrontPlaneDistanceMode, this, "FrontPlaneDistanceMode", 1, forceSet,
               {"Relative To Interest", "Absolute From Camera"});
    P::InitBool(LockMode, this, "LockMode", FbxBoolDT, false, forceSet);
    P::InitBool(LockInterestNavigation, this, "LockInterestNavigation", FbxBoolDT, false, forceSet);
    P::InitBool(BackPlateFitImage, this, "BackPlateFitImage", FbxBoolDT, false, forceSet);
    P::InitBool(BackPlateCrop, this, "BackPlateCrop", FbxBoolDT, false, forceSet);
    P::InitBool(BackPlateCenter, this, "BackPlateCenter", FbxBoolDT, true, forceSet);
    P::InitBool(BackPlateKeepRatio, this, "BackPlateKeepRatio", FbxBoolDT, true, forceSet);
    P::InitDouble(BackgroundAlphaTreshold, this, "BackgroundAlphaTreshold", FbxNumberDT, 0.5, forceSet);
    P::InitBool(ShowBackplate, this, "ShowBackplate", FbxBoolDT, true, forceSet);
    P::InitDouble(BackPlaneOffsetX, this, "BackPlaneOffsetX", FbxNumberDT, 0.0, forceSet, kAnimatable);
    P::InitDouble(BackPlaneOffsetY, this, "BackPlaneOffsetY", FbxNumberDT, 0.0, forceSet, kAnimatable);
    P::InitDouble(BackPlaneRotation, this, "BackPlaneRotation", FbxNumberDT, 0.0, forceSet, kAnimatable);
    P::InitDouble(BackPlaneScaleX, this, "BackPlaneScaleX", FbxNumberDT, 1.0, forceSet, kAnimatable);
    P::InitDouble(BackPlaneScaleY, this, "BackPlaneScaleY", FbxNumberDT, 1.0, forceSet, kAnimatable);
    P::InitReference(BackgroundTexture, this, "Background Texture", FbxObjectDT, nullptr, forceSet);
    P::InitBool(FrontPlateFitImage, this, "FrontPlateFitImage", FbxBoolDT, true, forceSet);
    P::InitBool(FrontPlateCrop, this, "FrontPlateCrop", FbxBoolDT, false, forceSet);
    P::InitBool(FrontPlateCenter, this, "FrontPlateCenter", FbxBoolDT, true, forceSet);
    P::InitBool(FrontPlateKeepRatio, this, "FrontPlateKeepRatio", FbxBoolDT, true, forceSet);
    P::InitDouble(ForegroundOpacity, this, "Foreground Opacity", FbxNumberDT, 1.0, forceSet);
    P::InitBool(ShowFrontplate, this, "ShowFrontplate", FbxBoolDT, true, forceSet);
    P::InitDouble(FrontPlaneOffsetX, this, "FrontPlaneOffsetX", FbxNumberDT, 0.0, forceSet, kAnimatable);
    P::InitDouble(FrontPlaneOffsetY, this, "FrontPlaneOffsetY", FbxNumberDT, 0.0, forceSet, kAnimatable);
    P::InitDouble(FrontPlaneRotation, this, "FrontPlaneRotation", FbxNumberDT, 0.0, forceSet, kAnimatable);
    P::InitDouble(FrontPlaneScaleX, this, "FrontPlaneScaleX", FbxNumberDT, 1.0, forceSet, kAnimatable);
    P::InitDouble(FrontPlaneScaleY, this, "FrontPlaneScaleY", FbxNumberDT, 1.0, forceSet, kAnimatable);
    P::InitReference(ForegroundTexture, this, "Foreground Texture", FbxObjectDT, nullptr, forceSet);
    P::InitBool(DisplaySafeArea, this, "DisplaySafeArea", FbxBoolDT, false, forceSet);
    P::InitBool(DisplaySafeAreaOnRender, this, "DisplaySafeAreaOnRender", FbxBoolDT, false, forceSet);
    DefineEnum(SafeAreaDisplayStyle, this, "SafeAreaDisplayStyle", 1, forceSet, {"Round", "Square"});
    P::InitDouble(SafeAreaAspectRatio, this, "SafeAreaAspectRatio", FbxNumberDT, 1.33333333333333, forceSet);
    P::InitBool(Use2DMagnifierZoom, this, "Use2DMagnifierZoom", FbxBoolDT, false, forceSet);
    P::InitDouble(_2DMagnifierZoom, this, "2D Magnifier Zoom", FbxNumberDT, 100.0, forceSet, kAnimatable);
    P::InitDouble(_2DMagnifierX, this, "2D Magnifier X", FbxNumberDT, 50.0, forceSet, kAnimatable);
    P::InitDouble(_2DMagnifierY, this, "2D Magnifier Y", FbxNumberDT, 50.0, forceSet, kAnimatable);
    // The member ProjectionType is stored under the property name CameraProjectionType.
    DefineEnum(ProjectionType, this, "CameraProjectionType", ePerspective, forceSet, {"Perspective", "Orthogonal"});
    P::InitDouble(OrthoZoom, this, "OrthoZoom", FbxNumberDT, 1.0, forceSet);
    P::InitBool(UseRealTimeDOFAndAA, this, "UseRealTimeDOFAndAA", FbxBoolDT, false, forceSet);
    P::InitBool(UseDepthOfField, this, "UseDepthOfField", FbxBoolDT, false, forceSet);
    DefineEnum(FocusSource, this, "FocusSource", 0, forceSet, {"Camera Interest", "Specific Distance"});
    P::InitDouble(FocusAngle, this, "FocusAngle", FbxNumberDT, 3.5, forceSet);
    P::InitDouble(FocusDistance, this, "FocusDistance", FbxNumberDT, 200.0, forceSet);
    P::InitBool(UseAntialiasing, this, "UseAntialiasing", FbxBoolDT, false, forceSet);
    P::InitDouble(AntialiasingIntensity, this, "AntialiasingIntensity", FbxNumberDT, 0.77777, forceSet);
    DefineEnum(AntialiasingMethod, this, "AntialiasingMethod", 0, forceSet, {"Camera Interest", "Specific Distance"});
    P::InitBool(UseAccumulationBuffer, this, "UseAccumulationBuffer", FbxBoolDT, false, forceSet);
    P::InitInt(FrameSamplingCount, this, "FrameSamplingCount", FbxIntegerDT, 7, forceSet);
    DefineEnum(FrameSamplingType, this, "FrameSamplingType", 1, forceSet, {"Uniform", "Stochastic"});

    // These values replace the defaults given above only when forceSet is true.
    if (forceSet) {
        // The class defaults every camera starts from: 25.115 as stored in
        // single precision, and the focal length of that angle.
        FieldOfView.Set(static_cast<double>(25.115f));
        FieldOfViewX.Set(40.0);
        FieldOfViewY.Set(40.0);
        // With the vertical aperture mode and a film height of 0.612, the height is 15.5448 mm and
        // tan(12.5575°) is about 0.2227, so the focal length is about 34.9.
        FocalLength.Set(ComputeFocalLength(25.115));
    }
}

FbxStringList FbxCamera::GetTypeFlags() const
{
    FbxStringList flags;
    flags.Add("Camera");
    return flags;
}

void FbxCamera::Reset()
{
    // The up vector memory is reset here too, since ResetPropertyValues does not cover this
    // non-property member.
    ResetPropertyValues();
    mLastUpVector = FbxVector4(0.0, 1.0, 0.0, 1.0);
}

FbxObject& FbxCamera::Copy(const FbxObject& other)
{
    if (!CanCopyFrom(other)) return *this;
    // Properties come through FbxObject's Copy; the two media names are plain members, so they are
    // copied by hand.
    FbxObject::Copy(other);
    const auto& camera = static_cast<const FbxCamera&>(other);
    mBackgroundMediaName = camera.mBackgroundMediaName;
    mBackgroundFileName = camera.mBackgroundFileName;
    return *this;
}

// ---------------------------------------------------------------- foreground texture

void FbxCamera::SetForegroundTexture(FbxObject* texture)
{
    // A refused set request returns before any change, so the old texture stays connected.
    if (!ForegroundTexture.NotifySetRequest()) return;
    // Old sources are dropped first, so at most one texture remains connected. A null texture
    // leaves the property empty and sends no set notification.
    ForegroundTexture.DisconnectAllSrcObject();
    if (texture && ForegroundTexture.ConnectSrcObject(texture)) {
        ForegroundTexture.SetValueInheritType(0);
        ForegroundTexture.NotifySet();
    }
}

FbxObject* FbxCamera::GetForegroundTexture() const
{
    ForegroundTexture.NotifyGet();
    FbxObject* source = ForegroundTexture.GetSrcObject(0);
    // The class is looked up by name on each call. A source that is not of that class, or a class
    // not found, gives null.
    const FbxClassId texture = FbxManager::FindClass("FbxTexture");
    return source && texture.IsValid() && source->GetClassId().Is(texture) ? source : nullptr;
}

// ---------------------------------------------------------------- setters with rules

void FbxCamera::SetNearPlane(double distance)
{
    // Example: with the far plane at 4000, SetNearPlane(5000) sets near to 5000 and raises far to
    // 5000.
    NearPlane.Set(Clamped(NearPlane, distance));
    FarPlane.Set(std::max(FarPlane.Get(), NearPlane.Get()));
}

void FbxCamera::SetFarPlane(double distance)
{
    FarPlane.Set(Clamped(FarPlane, distance));
    // Example: with the near plane at 10, SetFarPlane(5) sets far to 5 and lowers near to 5.
    NearPlane.Set(std::min(NearPlane.Get(), FarPlane.Get()));
}

void FbxCamera::SetFilmBackValue(FbxPropertyT<double>& property, double value)
{
    // An unchanged value returns early, so the film format is not cleared when nothing changes.
    // Example: SetFilmWidth(0) stores 0.0001 and sets format 0.
    if (value == property.Get()) return;
    property.Set(value > kMinFilmValue ? value : kMinFilmValue);
    // Format 0 also recomputes FilmAspectRatio from the new width and height.
    SetFilmFormatIndex(0);
}

void FbxCamera::SetFilmWidth(double width) { SetFilmBackValue(FilmWidth, width); }
void FbxCamera::SetFilmHeight(double height) { SetFilmBackValue(FilmHeight, height); }
void FbxCamera::SetFilmSqueezeRatio(double ratio) { SetFilmBackValue(FilmSqueezeRatio, ratio); }

void FbxCamera::SetFilmFormatIndex(int format)
{
    // Example: format 3 reads row 2, giving a film back of 0.864 by 0.63 and an aspect ratio of
    // about 1.371. Any number outside 1 to 11 keeps the film back and only records format 0.
    if (format >= 1 && format <= 11) {
        const FilmFormat& row = kFilmFormats[format - 1];
        FilmFormatIndex.Set(format);
        FilmWidth.Set(row.mWidth);
        FilmHeight.Set(row.mHeight);
        FilmSqueezeRatio.Set(row.mSqueeze);
    } else {
        FilmFormatIndex.Set(0);
    }
    FilmAspectRatio.Set(FilmWidth.Get() / FilmHeight.Get());
}

void FbxCamera::SetAspect(int mode, double width, double height)
{
    // Each mode clamps differently. Example: eFixedRatio with width 1.5 stores 1.5 by 1.0 and
    // ignores the height given. An unknown mode changes neither value but still clears the format
    // and is stored.
    switch (mode) {
    case eWindowSize:
        AspectWidth.Set(width);
        AspectHeight.Set(height);
        break;
    case eFixedRatio:
        AspectWidth.Set(std::max(width, 0.001));
        AspectHeight.Set(1.0);
        break;
    case eFixedResolution:
        AspectWidth.Set(std::max(width, 1.0));
        AspectHeight.Set(std::max(height, 1.0));
        break;
    case eFixedWidth:
        AspectWidth.Set(std::max(width, 1.0));
        AspectHeight.Set(std::max(height, 0.001));
        break;
    case eFixedHeight:
        AspectWidth.Set(std::max(width, 0.001));
        AspectHeight.Set(std::max(height, 1.0));
        break;
    default:
        break;
    }
    SetCameraFormat(0);
    AspectRatioMode.Set(mode);
}

void FbxCamera::SetPixelAspectRatio(double ratio)
{
    // An unchanged ratio returns early without clearing the format; any other ratio is clamped to
    // 0.05 to 20 and the format is cleared.
    if (ratio == PixelAspectRatio.Get()) return;
    PixelAspectRatio.Set(Clamped(PixelAspectRatio, ratio));
    SetCameraFormat(0);
}

void FbxCamera::SetCameraFormat(int format)
{
    // The mode is saved because the steps below switch temporarily to eFixedResolution and must
    // restore it at the end.
    const int mode = AspectRatioMode.Get();
    if (format < 1 || format > 10) {
        CameraFormat.Set(0);
        return;
    }
    const CameraFormatRow& row = kCameraFormats[format - 1];
    AspectWidth.Set(row.mWidth);
    AspectHeight.Set(std::max(row.mHeight, 1.0));
    SetCameraFormat(0);
    AspectRatioMode.Set(eFixedResolution);
    SetPixelAspectRatio(row.mPixelRatio);
    // The format is stored after SetPixelAspectRatio, because that call clears the format whenever
    // the ratio changes.
    CameraFormat.Set(format);
    // The resolution is then recast for the saved mode. Example with format 5 (1920 by 1080, ratio
    // about 1.0): eFixedRatio gives about 1.778 by 1; eFixedWidth gives 1920 by 0.5625;
    // eFixedHeight gives about 1.778 by 1080.
    switch (mode) {
    case eFixedRatio:
        AspectWidth.Set(AspectWidth.Get() / AspectHeight.Get() * PixelAspectRatio.Get());
        AspectHeight.Set(1.0);
        break;
    case eFixedWidth:
        AspectHeight.Set(AspectHeight.Get() / AspectWidth.Get());
        break;
    case eFixedHeight:
        AspectWidth.Set(AspectWidth.Get() / AspectHeight.Get());
        break;
    default:
        break;
    }
    AspectRatioMode.Set(mode);
}

// ---------------------------------------------------------------- derived values

double FbxCamera::ComputeFocalLength(double angleOfView) const
{
    // An angle of 0 returns 0 rather than dividing by tan(0).
    if (angleOfView == 0.0) return 0.0;
    // Half the angle is used against half the aperture; 25.4 turns the film back from inches into
    // millimetres. The horizontal case also multiplies the width by the squeeze ratio.
    const double tangent = std::tan(angleOfView * FbxDegreesToRadians * 0.5);
    if (ApertureMode.Get() == eVertical) return FilmHeight.Get() * 25.4 / tangent * 0.5;
    return FilmWidth.Get() * 25.4 * FilmSqueezeRatio.Get() / tangent * 0.5;
}

double FbxCamera::ComputeFieldOfView(double focalLength) const
{
    // This inverts ComputeFocalLength. Example: 34.9 mm with the vertical mode and a height of
    // 0.612 gives about 25.1 degrees.
    if (focalLength == 0.0) return 0.0;
    const double aperture = ApertureMode.Get() == eVertical ? FilmHeight.Get() * 25.4
                                                            : FilmWidth.Get() * 25.4 * FilmSqueezeRatio.Get();
    return 2.0 * std::atan(aperture / focalLength * 0.5) * FbxRadiansToDegrees;
}

double FbxCamera::ComputePixelRatio(unsigned width, unsigned height, double screenRatio)
{
    // A width or height below 2 counts as 1, which also avoids dividing by zero. Example: 640 by
    // 480 with a screen ratio of 4/3 gives 1.333 / 1.333 = 1.0.
    const double w = width < 2 ? 1.0 : static_cast<double>(width);
    const double h = height < 2 ? 1.0 : static_cast<double>(height);
    return screenRatio / (w / h);
}

// The value the evaluator gives for the time, else the static value.
double FbxCamera::EvaluateNumber(const FbxProperty& property, const FbxTime& time) const
{
    const void* value = property.EvaluateValue(time);
    double number = property.GetDouble();
    // When the evaluator gives a value, it is converted from the property's own data type into a
    // double.
    if (value) FbxTypeCopy(&number, eFbxNumber, value, property.GetPropertyDataType().GetType());
    return number;
}
