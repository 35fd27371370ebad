/*
 * Declares the scene's global settings object. Each setting is a public typed property, and
 * get/set method pairs sit over those properties. The axis system also lives in a private
 * FbxAxisSystem member alongside the six axis properties. Time markers are kept in a private
 * property with an integer count and a separate current-marker property. Construction is protected
 * and goes through Construct and ConstructProperties, as with other FbxObject types.
 */
#pragma once

#include "fbx/base/FbxColor.h"
#include "fbx/base/FbxStatus.h"
#include "fbx/base/FbxSystemUnit.h"
#include "fbx/base/FbxTime.h"
#include "fbx/object/FbxAxisSystem.h"
#include "fbx/object/FbxObject.h"

// A scene's document-wide settings: axes, unit, ambient colour, default
// camera, time mode and span, custom frame rate and time markers, all held
// in properties.
class FbxGlobalSettings : public FbxObject
{
    FBX_OBJECT_DECLARE(FbxGlobalSettings, FbxObject);

public:
    // A named point in time; mLoop starts false, so a marker built from only a name and a time
    // does not loop.
    struct TimeMarker
    {
        FbxString mName;
        FbxTime mTime;
        bool mLoop = false;
    };

    // Each axis is paired with a separate sign property, so a direction is stored as an integer
    // axis plus an integer sign.
    FbxPropertyT<int> UpAxis;
    FbxPropertyT<int> UpAxisSign;
    FbxPropertyT<int> FrontAxis;
    FbxPropertyT<int> FrontAxisSign;
    FbxPropertyT<int> CoordAxis;
    FbxPropertyT<int> CoordAxisSign;
    // The Original properties sit beside the current up axis and unit scale and have their own
    // setters, so both values can be held at once.
    FbxPropertyT<int> OriginalUpAxis;
    FbxPropertyT<int> OriginalUpAxisSign;
    FbxPropertyT<double> UnitScaleFactor;
    FbxPropertyT<double> OriginalUnitScaleFactor;
    FbxPropertyT<FbxDouble3> AmbientColor;
    FbxPropertyT<FbxString> DefaultCamera;
    FbxPropertyEnum TimeMode;
    FbxPropertyEnum TimeProtocol;
    FbxPropertyEnum SnapOnFrameMode;
    FbxPropertyT<FbxTime> TimeSpanStart;
    FbxPropertyT<FbxTime> TimeSpanStop;
    FbxPropertyT<double> CustomFrameRate;

    void SetAxisSystem(const FbxAxisSystem& axisSystem);
    FbxAxisSystem GetAxisSystem();
    void WriteAxisSystemProperties();
    void UpdateAxisSystemCache();
    void SetOriginalUpAxis(const FbxAxisSystem& axisSystem);
    int GetOriginalUpAxis() const;
    bool SetSystemUnit(const FbxSystemUnit& unit);
    FbxSystemUnit GetSystemUnit() const;
    bool SetOriginalSystemUnit(const FbxSystemUnit& unit);
    FbxSystemUnit GetOriginalSystemUnit() const;

    void SetAmbientColor(const FbxColor& color);
    FbxColor GetAmbientColor() const;
    bool SetDefaultCamera(const char* name);
    FbxString GetDefaultCamera() const;

    bool SetTimeMode(int mode);
    int GetTimeMode() const;
    void SetTimeProtocol(int protocol);
    int GetTimeProtocol() const;
    void SetSnapOnFrameMode(int mode);
    int GetSnapOnFrameMode() const;
    void SetTimelineDefaultTimeSpan(const FbxTimeSpan& span);
    void GetTimelineDefaultTimeSpan(FbxTimeSpan& span) const;
    void SetCustomFrameRate(double rate);
    double GetCustomFrameRate() const;

    int GetTimeMarkerCount();
    // Status defaults to null, so callers may omit it; the marker is returned by value.
    TimeMarker GetTimeMarker(int index, FbxStatus* status = nullptr);
    void AddTimeMarker(const TimeMarker& marker, FbxStatus* status = nullptr);
    void ReplaceTimeMarker(int index, const TimeMarker& marker, FbxStatus* status = nullptr);
    void RemoveAllTimeMarkers();
    bool SetCurrentTimeMarker(int index, FbxStatus* status = nullptr);
    int GetCurrentTimeMarker() const;

    void RestoreDefaultSettings();
    FbxObject& Copy(const FbxObject& other) override;

protected:
    // Protected, so code outside the class and its subclasses cannot construct the object
    // directly.
    FbxGlobalSettings(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool forceSet) override;

private:
    void SetTimeMarker(int index, const TimeMarker& marker, FbxStatus* status, bool append);
    void AppendMarkersOf(FbxGlobalSettings& other, int first);

    // A separate axis-system value next to the six axis properties; this header does not keep the
    // two in step by itself.
    FbxAxisSystem mAxisSystemCache;
    // Starts at zero and is held apart from the marker property itself.
    int mTimeMarkerCount = 0;
    FbxProperty mTimeMarker;
    FbxPropertyT<int> mCurrentTimeMarker;
};
