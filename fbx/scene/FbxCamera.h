/*
 * Declares the camera node attribute and a minimal camera switcher attribute. The camera keeps its
 * settings as typed properties that callers read and write directly or through the inline
 * accessors, plus four media name strings and the last computed up vector. The view methods read
 * those properties. EvaluatePosition and EvaluateLookAt give the points that EvaluateUpDirection
 * turns into an up vector, and that up vector is remembered for the next call.
 * ComputeProjectionMatrix feeds ComputeWorldToScreen, and the in-view tests take its result
 * together with a world-to-camera matrix supplied by the caller.
 */
#pragma once

#include "fbx/base/FbxMatrix.h"
#include "fbx/base/FbxString.h"
#include "fbx/base/FbxTime.h"
#include "fbx/base/FbxVector4.h"
#include "fbx/scene/FbxNodeAttribute.h"

// The attribute of a camera: where it is and looks, its film back and
// aperture, clipping planes, plates, safe area and rendering settings, with
// the values derived from them and the view geometry computed from them.
class FbxCamera : public FbxNodeAttribute
{
    FBX_OBJECT_DECLARE(FbxCamera, FbxNodeAttribute);

public:
    // ComputeProjectionMatrix builds an orthographic matrix for eOrthogonal and a perspective one
    // for ePerspective; any other value in ProjectionType leaves the matrix at its default apart
    // from a possible film offset shift.
    enum EProjectionType : int
    {
        ePerspective = 0,
        eOrthogonal = 1,
    };
    // Values for ApertureMode, which is stored as a plain int; SetApertureMode writes whatever int
    // it is given without checking it against these values.
    enum EApertureMode : int
    {
        eHorizAndVert = 0,
        eHorizontal = 1,
        eVertical = 2,
        eFocalLength = 3,
    };
    // Values for AspectRatioMode; SetAspect takes the mode as an int together with a width and a
    // height.
    enum EAspectRatioMode : int
    {
        eWindowSize = 0,
        eFixedRatio = 1,
        eFixedResolution = 2,
        eFixedWidth = 3,
        eFixedHeight = 4,
    };

    // Used as the camera position only when the attribute has no node; otherwise EvaluatePosition
    // takes the node's global translation.
    FbxPropertyT<FbxDouble3> Position;
    // Reference up for EvaluateUpDirection when there is no up-target node and the node's rotation
    // does not face along the viewing direction; two cross products make it perpendicular to that
    // direction.
    FbxPropertyT<FbxDouble3> UpVector;
    // Look-at fallback for EvaluateLookAt when there is no node, or when the node has neither a
    // target nor an animated local rotation on the current stack.
    FbxPropertyT<FbxDouble3> InterestPosition;
    // Evaluated at the requested time; magnitudes up to 1e-6 count as no roll, otherwise the up
    // vector is turned about the viewing direction by this amount.
    FbxPropertyT<double> Roll;
    FbxPropertyT<double> OpticalCenterX;
    FbxPropertyT<double> OpticalCenterY;
    FbxPropertyT<FbxDouble3> BackgroundColor;
    FbxPropertyT<double> TurnTable;
    FbxPropertyT<bool> DisplayTurnTableIcon;
    FbxPropertyT<bool> UseMotionBlur;
    FbxPropertyT<bool> UseRealTimeMotionBlur;
    FbxPropertyT<double> MotionBlurIntensity;
    FbxPropertyEnum AspectRatioMode;
    FbxPropertyT<double> AspectWidth;
    FbxPropertyT<double> AspectHeight;
    FbxPropertyT<double> PixelAspectRatio;
    FbxPropertyEnum ApertureMode;
    FbxPropertyEnum GateFit;
    FbxPropertyT<double> FieldOfView;
    FbxPropertyT<double> FieldOfViewX;
    FbxPropertyT<double> FieldOfViewY;
    // The perspective projection needs this to be positive; zero or a negative value returns the
    // default matrix.
    FbxPropertyT<double> FocalLength;
    FbxPropertyEnum CameraFormat;
    FbxPropertyT<bool> UseFrameColor;
    FbxPropertyT<FbxDouble3> FrameColor;
    FbxPropertyT<bool> ShowName;
    FbxPropertyT<bool> ShowInfoOnMoving;
    FbxPropertyT<bool> ShowGrid;
    FbxPropertyT<bool> ShowOpticalCenter;
    FbxPropertyT<bool> ShowAzimut;
    FbxPropertyT<bool> ShowTimeCode;
    FbxPropertyT<bool> ShowAudio;
    FbxPropertyT<FbxDouble3> AudioColor;
    // ComputeProjectionMatrix needs 0 < NearPlane < FarPlane; the in-view tests compare
    // camera-space X against NearPlane and FarPlane.
    FbxPropertyT<double> NearPlane;
    FbxPropertyT<double> FarPlane;
    FbxPropertyT<bool> AutoComputeClipPanes;
    // Multiplied by 2.54 before use, both in the perspective scale and as the divisor of the film
    // offset shift; it must be positive for any projection.
    FbxPropertyT<double> FilmWidth;
    FbxPropertyT<double> FilmHeight;
    FbxPropertyT<double> FilmAspectRatio;
    FbxPropertyT<double> FilmSqueezeRatio;
    FbxPropertyEnum FilmFormatIndex;
    // Shifts the projection only when FilmOffsetX and FilmOffsetY are both non-zero; each is
    // scaled by 2.54 and, in orthographic mode, also by OrthoZoom.
    FbxPropertyT<double> FilmOffsetX;
    FbxPropertyT<double> FilmOffsetY;
    FbxPropertyT<double> PreScale;
    FbxPropertyT<double> FilmTranslateX;
    FbxPropertyT<double> FilmTranslateY;
    FbxPropertyT<double> FilmRollPivotX;
    FbxPropertyT<double> FilmRollPivotY;
    FbxPropertyT<double> FilmRollValue;
    FbxPropertyEnum FilmRollOrder;
    FbxPropertyT<bool> ViewCameraToLookAt;
    FbxPropertyT<bool> ViewFrustumNearFarPlane;
    FbxPropertyEnum ViewFrustumBackPlaneMode;
    FbxPropertyT<double> BackPlaneDistance;
    FbxPropertyEnum BackPlaneDistanceMode;
    FbxPropertyEnum ViewFrustumFrontPlaneMode;
    FbxPropertyT<double> FrontPlaneDistance;
    FbxPropertyEnum FrontPlaneDistanceMode;
    FbxPropertyT<bool> LockMode;
    FbxPropertyT<bool> LockInterestNavigation;
    FbxPropertyT<bool> BackPlateFitImage;
    FbxPropertyT<bool> BackPlateCrop;
    FbxPropertyT<bool> BackPlateCenter;
    FbxPropertyT<bool> BackPlateKeepRatio;
    FbxPropertyT<double> BackgroundAlphaTreshold;
    FbxPropertyT<double> BackPlaneOffsetX;
    FbxPropertyT<double> BackPlaneOffsetY;
    FbxPropertyT<double> BackPlaneRotation;
    FbxPropertyT<double> BackPlaneScaleX;
    FbxPropertyT<double> BackPlaneScaleY;
    FbxPropertyT<bool> ShowBackplate;
    FbxProperty BackgroundTexture;
    FbxPropertyT<bool> FrontPlateFitImage;
    FbxPropertyT<bool> FrontPlateCrop;
    FbxPropertyT<bool> FrontPlateCenter;
    FbxPropertyT<bool> FrontPlateKeepRatio;
    FbxPropertyT<bool> ShowFrontplate;
    FbxPropertyT<double> FrontPlaneOffsetX;
    FbxPropertyT<double> FrontPlaneOffsetY;
    FbxPropertyT<double> FrontPlaneRotation;
    FbxPropertyT<double> FrontPlaneScaleX;
    FbxPropertyT<double> FrontPlaneScaleY;
    FbxProperty ForegroundTexture;
    FbxPropertyT<double> ForegroundOpacity;
    FbxPropertyT<bool> DisplaySafeArea;
    FbxPropertyT<bool> DisplaySafeAreaOnRender;
    FbxPropertyEnum SafeAreaDisplayStyle;
    FbxPropertyT<double> SafeAreaAspectRatio;
    FbxPropertyT<bool> Use2DMagnifierZoom;
    FbxPropertyT<double> _2DMagnifierZoom;
    FbxPropertyT<double> _2DMagnifierX;
    FbxPropertyT<double> _2DMagnifierY;
    FbxPropertyEnum ProjectionType;
    // Divides the orthographic scale: a zoom of 2 on a 400-pixel-wide view gives 2 / (2 * 400) =
    // 0.0025 in X; a zoom of zero returns the default matrix.
    FbxPropertyT<double> OrthoZoom;
    FbxPropertyT<bool> UseRealTimeDOFAndAA;
    FbxPropertyT<bool> UseDepthOfField;
    FbxPropertyEnum FocusSource;
    FbxPropertyT<double> FocusAngle;
    FbxPropertyT<double> FocusDistance;
    FbxPropertyT<bool> UseAntialiasing;
    FbxPropertyT<double> AntialiasingIntensity;
    FbxPropertyEnum AntialiasingMethod;
    FbxPropertyT<bool> UseAccumulationBuffer;
    FbxPropertyT<int> FrameSamplingCount;
    FbxPropertyEnum FrameSamplingType;

    FbxNodeAttribute::EType GetAttributeType() const override { return FbxNodeAttribute::eCamera; }
    FbxStringList GetTypeFlags() const override;
    FbxObject& Copy(const FbxObject& other) override;

    // Every property back to the class defaults.
    void Reset();

    // Media names; the getters answer null for an empty name.
    void SetBackgroundMediaName(const char* name) { mBackgroundMediaName = name; }
    const char* GetBackgroundMediaName() const { return TextOrNull(mBackgroundMediaName); }
    void SetBackgroundFileName(const char* name) { mBackgroundFileName = name; }
    const char* GetBackgroundFileName() const { return TextOrNull(mBackgroundFileName); }
    void SetForegroundMediaName(const char* name) { mForegroundMediaName = name; }
    const char* GetForegroundMediaName() const { return TextOrNull(mForegroundMediaName); }
    void SetForegroundFileName(const char* name) { mForegroundFileName = name; }
    const char* GetForegroundFileName() const { return TextOrNull(mForegroundFileName); }

    // The texture shown in front of the view (an object of the texture class).
    void SetForegroundTexture(FbxObject* texture);
    FbxObject* GetForegroundTexture() const;

    // Setters that keep related values consistent.
    void SetNearPlane(double distance);
    void SetFarPlane(double distance);
    void SetFilmWidth(double width);
    void SetFilmHeight(double height);
    void SetFilmSqueezeRatio(double ratio);
    void SetFilmFormatIndex(int format);
    void SetAspect(int mode, double width, double height);
    void SetCameraFormat(int format);
    void SetPixelAspectRatio(double ratio);

    // Plain accessors.
    int GetCameraFormat() const { return CameraFormat.Get(); }
    int GetAspectRatioMode() const { return AspectRatioMode.Get(); }
    double GetPixelAspectRatio() const { return PixelAspectRatio.Get(); }
    double GetNearPlane() const { return NearPlane.Get(); }
    double GetFarPlane() const { return FarPlane.Get(); }
    int GetFilmFormatIndex() const { return FilmFormatIndex.Get(); }
    int GetApertureMode() const { return ApertureMode.Get(); }
    // No range check: any int lands in ApertureMode.
    void SetApertureMode(int mode) { ApertureMode.Set(mode); }
    double GetFilmWidth() const { return FilmWidth.Get(); }
    double GetFilmHeight() const { return FilmHeight.Get(); }
    double GetFilmSqueezeRatio() const { return FilmSqueezeRatio.Get(); }
    bool GetShowFrontplate() const { return ShowFrontplate.Get(); }
    void SetShowFrontplate(bool value) { ShowFrontplate.Set(value); }
    bool GetViewCameraToLookAt() const { return ViewCameraToLookAt.Get(); }
    void SetViewCameraToLookAt(bool value) { ViewCameraToLookAt.Set(value); }
    bool GetViewFrustumNearFarPlane() const { return ViewFrustumNearFarPlane.Get(); }
    void SetViewFrustumNearFarPlane(bool value) { ViewFrustumNearFarPlane.Set(value); }
    bool GetBackPlateFitImage() const { return BackPlateFitImage.Get(); }
    void SetBackPlateFitImage(bool value) { BackPlateFitImage.Set(value); }
    bool GetBackPlateCrop() const { return BackPlateCrop.Get(); }
    void SetBackPlateCrop(bool value) { BackPlateCrop.Set(value); }
    bool GetBackPlateCenter() const { return BackPlateCenter.Get(); }
    void SetBackPlateCenter(bool value) { BackPlateCenter.Set(value); }
    bool GetBackPlateKeepRatio() const { return BackPlateKeepRatio.Get(); }
    void SetBackPlateKeepRatio(bool value) { BackPlateKeepRatio.Set(value); }
    bool GetFrontPlateFitImage() const { return FrontPlateFitImage.Get(); }
    void SetFrontPlateFitImage(bool value) { FrontPlateFitImage.Set(value); }
    bool GetFrontPlateCrop() const { return FrontPlateCrop.Get(); }
    void SetFrontPlateCrop(bool value) { FrontPlateCrop.Set(value); }
    bool GetFrontPlateCenter() const { return FrontPlateCenter.Get(); }
    void SetFrontPlateCenter(bool value) { FrontPlateCenter.Set(value); }
    bool GetFrontPlateKeepRatio() const { return FrontPlateKeepRatio.Get(); }
    void SetFrontPlateKeepRatio(bool value) { FrontPlateKeepRatio.Set(value); }
    int GetViewFrustumFrontPlaneMode() const { return ViewFrustumFrontPlaneMode.Get(); }
    void SetViewFrustumFrontPlaneMode(int mode) { ViewFrustumFrontPlaneMode.Set(mode); }
    int GetViewFrustumBackPlaneMode() const { return ViewFrustumBackPlaneMode.Get(); }
    void SetViewFrustumBackPlaneMode(int mode) { ViewFrustumBackPlaneMode.Set(mode); }
    int GetFrontPlaneDistanceMode() const { return FrontPlaneDistanceMode.Get(); }
    void SetFrontPlaneDistanceMode(int mode) { FrontPlaneDistanceMode.Set(mode); }
    int GetBackPlaneDistanceMode() const { return BackPlaneDistanceMode.Get(); }
    void SetBackPlaneDistanceMode(int mode) { BackPlaneDistanceMode.Set(mode); }
    double GetFrontPlaneDistance() const { return FrontPlaneDistance.Get(); }
    void SetFrontPlaneDistance(double distance) { FrontPlaneDistance.Set(distance); }
    double GetForegroundOpacity() const { return ForegroundOpacity.Get(); }
    void SetForegroundOpacity(double opacity) { ForegroundOpacity.Set(opacity); }
    double GetBackgroundAlphaTreshold() const { return BackgroundAlphaTreshold.Get(); }
    void SetBackgroundAlphaTreshold(double threshold) { BackgroundAlphaTreshold.Set(threshold); }

    // Focal length (millimetres) from an angle of view (degrees) and back,
    // through the film back of the aperture mode.
    double ComputeFocalLength(double angleOfView) const;
    double ComputeFieldOfView(double focalLength) const;
    static double ComputePixelRatio(unsigned width, unsigned height, double screenRatio);

    // View geometry. In camera space the camera looks along X; screen space
    // is -1..1 in x and y.
    FbxVector4 EvaluatePosition(const FbxTime& time = FbxTime());
    // Tries, in order, the node's target translation, then the point one unit along the node's
    // local X when its rotation is animated, then InterestPosition.
    FbxVector4 EvaluateLookAt(const FbxTime& time = FbxTime());
    // Not const, because it stores its result in mLastUpVector; the answer can depend on the
    // previous call, which flips a new up vector that points against the stored one.
    FbxVector4 EvaluateUpDirection(const FbxVector4& position, const FbxVector4& lookAt,
                                   const FbxTime& time = FbxTime());
    // Returns the default matrix when the size, film, planes, focal length or zoom are unusable;
    // useHeight measures the height of the view against the film instead of the width.
    FbxMatrix ComputeProjectionMatrix(int width, int height, bool useHeight = false) const;
    FbxMatrix ComputeWorldToScreen(int width, int height, const FbxMatrix& worldToCamera) const;
    // Each of the six conditions only needs one corner to meet it, and not necessarily the same
    // corner, so a box that straddles the view counts as visible.
    bool IsBoundingBoxInView(const FbxMatrix& worldToScreen, const FbxMatrix& worldToCamera,
                             const FbxVector4 corners[8]) const;
    // Unlike the box test, a single point must lie within both planes and inside -1..1 on both
    // screen axes, bounds included.
    bool IsPointInView(const FbxMatrix& worldToScreen, const FbxMatrix& worldToCamera,
                       const FbxVector4& point) const;
    // Returns a unit direction through the screen point, not a position; width and height are in
    // pixels and are also truncated to ints for the projection.
    FbxVector4 ComputeScreenToWorld(float x, float y, float width, float height, const FbxTime& time);
    // Returns a with its component along b removed; a zero b returns a unchanged.
    static FbxVector4 RejectVector(const FbxVector4& a, const FbxVector4& b);

protected:
    // Protected, so outside code cannot construct a camera directly.
    FbxCamera(FbxManager* manager, const char* name) : FbxNodeAttribute(manager, name) {}
    void ConstructProperties(bool forceSet) override;

private:
    // Lets callers test for null instead of checking for empty text.
    static const char* TextOrNull(const FbxString& text) { return text.IsEmpty() ? nullptr : text.Buffer(); }
    void SetFilmBackValue(FbxPropertyT<double>& property, double value);
    // Reads a property's value at a given time; EvaluateUpDirection uses it for Roll.
    double EvaluateNumber(const FbxProperty& property, const FbxTime& time) const;

    FbxString mBackgroundMediaName;
    FbxString mBackgroundFileName;
    FbxString mForegroundMediaName;
    FbxString mForegroundFileName;
    // Up vector from the last EvaluateUpDirection call; when a freshly derived up has a negative
    // dot product with it, the new one is turned half a revolution about the viewing direction.
    FbxVector4 mLastUpVector;
};

// The minimal switcher attribute: the camera settings hold one, and nodes
// answer it by attribute type 9.
class FbxCameraSwitcher : public FbxNodeAttribute
{
    FBX_OBJECT_DECLARE(FbxCameraSwitcher, FbxNodeAttribute);

public:
    // Nodes tell this attribute apart from a camera by this type value.
    FbxNodeAttribute::EType GetAttributeType() const override { return FbxNodeAttribute::eCameraSwitcher; }

protected:
    FbxCameraSwitcher(FbxManager* manager, const char* name) : FbxNodeAttribute(manager, name) {}
};
