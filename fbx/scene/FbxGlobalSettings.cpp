/*
 * Keeps a scene's axis system, unit scale, ambient colour, default camera name, time settings and
 * time markers in object properties created by ConstructProperties. The axis system also lives in
 * mAxisSystemCache: SetAxisSystem writes the cache into six integer properties, and GetAxisSystem
 * reads them back first. The time mode and protocol getters resolve their default entries against
 * FbxTime's global settings. Each time marker is a string child of the compound TimeMarker
 * property, named by its index and holding "name|time|loop", while mTimeMarkerCount caches how
 * many there are.
 */
#include "fbx/scene/FbxGlobalSettings.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

FBX_OBJECT_IMPLEMENT(FbxGlobalSettings)

namespace {

// Each text's position is its enum value: 0 "Default" makes GetTimeMode fall back, 6 is
// "Frames30", and 14 "Custom" is kCustomMode.
const char* const kTimeModes[] = {
    "Default", "Frames120", "Frames100", "Frames60", "Frames50", "Frames48", "Frames30",
    "Frames30_DROP", "NTSC_DropFrame", "NTSC_FullFrame", "PAL", "Frames24", "Frames1000", "Film_FullFrame",
    "Custom", "Frames96", "Frames72", "Frames5994", "TimeModeCount"};
// Value 2, "DefaultProtocol", is the one GetTimeProtocol resolves.
const char* const kTimeProtocols[] = {"SMPTE", "FrameCount", "DefaultProtocol"};
const char* const kSnapModes[] = {"NoSnap", "SnapOnFrame", "PlayOnFrame", "SnapAndPlayOnFrame"};

constexpr int kCustomMode = 14;

template <class T>
bool SetValue(FbxProperty& property, const T& value, int valueType)
{
    // The type tag must match T, e.g. int with eFbxInteger, since only the value's address is
    // passed.
    return property.Set(&value, valueType, true);
}

FbxString IndexName(int index)
{
    // 16 chars hold any int in decimal with its sign and terminator; the text names a time-marker
    // child.
    char text[16];
    snprintf(text, sizeof text, "%d", index);
    return FbxString(text);
}

}  // namespace

void FbxGlobalSettings::ConstructProperties(bool forceSet)
{
    // Base properties come first. Each Init here gets forceSet and a default: up axis 1, front
    // axis 2, coord axis 0, all signs 1.
    FbxObject::ConstructProperties(forceSet);
    FbxProperty::InitInt(UpAxis, this, "UpAxis", FbxIntegerDT, 1, forceSet, 0);
    FbxProperty::InitInt(UpAxisSign, this, "UpAxisSign", FbxIntegerDT, 1, forceSet, 0);
    FbxProperty::InitInt(FrontAxis, this, "FrontAxis", FbxIntegerDT, 2, forceSet, 0);
    FbxProperty::InitInt(FrontAxisSign, this, "FrontAxisSign", FbxIntegerDT, 1, forceSet, 0);
    FbxProperty::InitInt(CoordAxis, this, "CoordAxis", FbxIntegerDT, 0, forceSet, 0);
    FbxProperty::InitInt(CoordAxisSign, this, "CoordAxisSign", FbxIntegerDT, 1, forceSet, 0);
    FbxProperty::InitInt(OriginalUpAxis, this, "OriginalUpAxis", FbxIntegerDT, -1, forceSet, 0);
    FbxProperty::InitInt(OriginalUpAxisSign, this, "OriginalUpAxisSign", FbxIntegerDT, 1, forceSet, 0);
    FbxProperty::InitDouble(UnitScaleFactor, this, "UnitScaleFactor", FbxNumberDT, 1.0, forceSet, 0);
    FbxProperty::InitDouble(OriginalUnitScaleFactor, this, "OriginalUnitScaleFactor", FbxNumberDT, 1.0, forceSet, 0);
    FbxProperty::InitDouble3(AmbientColor, this, "AmbientColor", FbxColorDT, FbxDouble3{{0.0, 0.0, 0.0}}, forceSet, 0);
    FbxProperty::DefineString(DefaultCamera, this, "DefaultCamera", FbxKStringDT, "Producer Perspective", forceSet, 0);
    // The enumeration texts go in only once, when the property is new.
    const bool timeModeNew = !FindProperty("TimeMode").IsValid();
    FbxProperty::InitEnum(TimeMode, this, "TimeMode", FbxEnumDT, 0, forceSet, 0);
    if (timeModeNew)
        for (const char* text : kTimeModes) TimeMode.AddEnumValue(text);
    const bool protocolNew = !FindProperty("TimeProtocol").IsValid();
    FbxProperty::InitEnum(TimeProtocol, this, "TimeProtocol", FbxEnumDT, 2, forceSet, 0);
    if (protocolNew)
        for (const char* text : kTimeProtocols) TimeProtocol.AddEnumValue(text);
    const bool snapNew = !FindProperty("SnapOnFrameMode").IsValid();
    FbxProperty::InitEnum(SnapOnFrameMode, this, "SnapOnFrameMode", FbxEnumDT, 0, forceSet, 0);
    if (snapNew)
        for (const char* text : kSnapModes) SnapOnFrameMode.AddEnumValue(text);
    FbxTime zero;
    FbxTime second;
    second.Set(46186158000LL);
    FbxProperty::DefineTime(TimeSpanStart, this, "TimeSpanStart", FbxTimeDT, zero, forceSet, 0);
    FbxProperty::DefineTime(TimeSpanStop, this, "TimeSpanStop", FbxTimeDT, second, forceSet, 0);
    FbxProperty::InitDouble(CustomFrameRate, this, "CustomFrameRate", FbxNumberDT, -1.0, forceSet, 0);
    // Markers are children of this compound property, named 0, 1, 2 and so on.
    mTimeMarker = FbxProperty::Create(this, FbxCompoundDT, "TimeMarker", "", true);
    // -1 is the value for no current marker, and SetCurrentTimeMarker accepts it too.
    FbxProperty::InitInt(mCurrentTimeMarker, this, "CurrentTimeMarker", FbxIntegerDT, -1, forceSet, 0);
}

void FbxGlobalSettings::Construct(const FbxObject* from)
{
    FbxObject::Construct(from);
    // Cache and count start empty; GetTimeMarkerCount recounts the children whenever the count is
    // 0.
    mAxisSystemCache = FbxAxisSystem();
    mTimeMarkerCount = 0;
    if (!from) {
        RestoreDefaultSettings();
        return;
    }
    const FbxGlobalSettings* model = FbxCast<FbxGlobalSettings>(from);
    // A template of another class leaves only the base construction.
    if (!model) return;
    mAxisSystemCache = model->mAxisSystemCache;
    // The template's markers already show through the page chain; only
    // those beyond them are added, so none is doubled.
    AppendMarkersOf(*const_cast<FbxGlobalSettings*>(model), GetTimeMarkerCount());
}

// The current marker is taken once the markers are in: checked against an
// empty list it could only ever be -1.
void FbxGlobalSettings::AppendMarkersOf(FbxGlobalSettings& other, int first)
{
    const int count = other.GetTimeMarkerCount();
    // Each append creates child mTimeMarkerCount and raises the count. A marker that does not
    // parse is appended as a default marker, since no status is asked for.
    for (int i = first; i < count; ++i) SetTimeMarker(mTimeMarkerCount, other.GetTimeMarker(i), nullptr, true);
    const int current = other.GetCurrentTimeMarker();
    // A current index outside this object's markers leaves its current marker unchanged.
    if (current >= -1 && current < GetTimeMarkerCount()) SetValue(mCurrentTimeMarker, current, eFbxInteger);
}

void FbxGlobalSettings::RestoreDefaultSettings()
{
    ResetPropertyValues();
    // The axis properties are rewritten from the cache, which Construct has just set to a default
    // FbxAxisSystem.
    WriteAxisSystemProperties();
    SetValue(mCurrentTimeMarker, -1, eFbxInteger);
    RemoveAllTimeMarkers();
}

FbxObject& FbxGlobalSettings::Copy(const FbxObject& other)
{
    if (!CanCopyFrom(other)) return *this;
    FbxObject::Copy(other);
    // The static cast relies on CanCopyFrom having passed.
    auto& settings = const_cast<FbxGlobalSettings&>(static_cast<const FbxGlobalSettings&>(other));
    mAxisSystemCache = settings.mAxisSystemCache;
    SetAmbientColor(settings.GetAmbientColor());
    SetDefaultCamera(settings.GetDefaultCamera().Buffer());
    // The resolved mode is written, so a source left at 0 gives this object the global mode or 6,
    // not 0. Likewise, the custom rate copied below is -1 unless the source's resolved mode is
    // Custom.
    SetValue(TimeMode, settings.GetTimeMode(), eFbxInteger);
    FbxTimeSpan span;
    settings.GetTimelineDefaultTimeSpan(span);
    SetTimelineDefaultTimeSpan(span);
    SetValue(CustomFrameRate, settings.GetCustomFrameRate(), eFbxNumber);
    // Markers are cleared first so the copy holds exactly the source's, with its current marker
    // taken by AppendMarkersOf.
    RemoveAllTimeMarkers();
    AppendMarkersOf(settings, 0);
    return *this;
}

// ---------------------------------------------------------------- axes and unit

void FbxGlobalSettings::SetAxisSystem(const FbxAxisSystem& axisSystem)
{
    mAxisSystemCache = axisSystem;
    // After this call, the cache and the six properties agree.
    WriteAxisSystemProperties();
}

FbxAxisSystem FbxGlobalSettings::GetAxisSystem()
{
    // The properties are read back first, so the result follows them even when they were set
    // without SetAxisSystem.
    UpdateAxisSystemCache();
    return mAxisSystemCache;
}

void FbxGlobalSettings::WriteAxisSystemProperties()
{
    SetValue(UpAxis, mAxisSystemCache.UpAxis, eFbxInteger);
    SetValue(UpAxisSign, mAxisSystemCache.UpSign, eFbxInteger);
    SetValue(FrontAxis, mAxisSystemCache.FrontAxis, eFbxInteger);
    SetValue(FrontAxisSign, mAxisSystemCache.FrontSign, eFbxInteger);
    SetValue(CoordAxis, mAxisSystemCache.CoordAxis, eFbxInteger);
    SetValue(CoordAxisSign, mAxisSystemCache.CoordSign, eFbxInteger);
}

void FbxGlobalSettings::UpdateAxisSystemCache()
{
    mAxisSystemCache.UpAxis = UpAxis.GetInt();
    mAxisSystemCache.UpSign = UpAxisSign.GetInt();
    mAxisSystemCache.FrontAxis = FrontAxis.GetInt();
    mAxisSystemCache.FrontSign = FrontAxisSign.GetInt();
    mAxisSystemCache.CoordAxis = CoordAxis.GetInt();
    mAxisSystemCache.CoordSign = CoordAxisSign.GetInt();
}

void FbxGlobalSettings::SetOriginalUpAxis(const FbxAxisSystem& axisSystem)
{
    // Only the up axis and its sign are stored.
    SetValue(OriginalUpAxis, axisSystem.UpAxis, eFbxInteger);
    SetValue(OriginalUpAxisSign, axisSystem.UpSign, eFbxInteger);
}

int FbxGlobalSettings::GetOriginalUpAxis() const
{
    const int axis = OriginalUpAxis.GetInt();
    // Any value outside 0..2, the default -1 included, returns -1.
    return axis >= 0 && axis <= 2 ? axis : -1;
}

bool FbxGlobalSettings::SetSystemUnit(const FbxSystemUnit& unit)
{
    // Only the scale factor is stored; GetSystemUnit pairs it with 1.0 as the second argument.
    return SetValue(UnitScaleFactor, unit.GetScaleFactor(), eFbxNumber);
}

FbxSystemUnit FbxGlobalSettings::GetSystemUnit() const { return FbxSystemUnit(UnitScaleFactor.GetDouble(), 1.0); }

bool FbxGlobalSettings::SetOriginalSystemUnit(const FbxSystemUnit& unit)
{
    return SetValue(OriginalUnitScaleFactor, unit.GetScaleFactor(), eFbxNumber);
}

FbxSystemUnit FbxGlobalSettings::GetOriginalSystemUnit() const
{
    return FbxSystemUnit(OriginalUnitScaleFactor.GetDouble(), 1.0);
}

// ---------------------------------------------------------------- colour and camera

void FbxGlobalSettings::SetAmbientColor(const FbxColor& color)
{
    // Alpha is dropped; GetAmbientColor gives it back as 1.0.
    FbxDouble3 rgb{{color.mRed, color.mGreen, color.mBlue}};
    SetValue(AmbientColor, rgb, eFbxVector);
}

FbxColor FbxGlobalSettings::GetAmbientColor() const { return FbxColor(AmbientColor.GetDouble3(), 1.0); }

bool FbxGlobalSettings::SetDefaultCamera(const char* name)
{
    // Only null is refused; an empty name is stored.
    if (!name) return false;
    SetValue(DefaultCamera, FbxString(name), eFbxKString);
    return true;
}

FbxString FbxGlobalSettings::GetDefaultCamera() const { return DefaultCamera.GetString(); }

// ---------------------------------------------------------------- time

bool FbxGlobalSettings::SetTimeMode(int mode) { return SetValue(TimeMode, mode, eFbxInteger); }

int FbxGlobalSettings::GetTimeMode() const
{
    const int mode = TimeMode.GetInt();
    // 0 ("Default") falls back to FbxTime's global mode, and to 6 ("Frames30") when that is 0 too.
    if (mode != 0) return mode;
    const int global = FbxTime::GetGlobalTimeMode();
    return global != 0 ? global : 6;
}

void FbxGlobalSettings::SetTimeProtocol(int protocol) { SetValue(TimeProtocol, protocol, eFbxInteger); }

int FbxGlobalSettings::GetTimeProtocol() const
{
    const int protocol = TimeProtocol.GetInt();
    // 2 ("DefaultProtocol") resolves to the global protocol, and a global of 2 becomes 1
    // ("FrameCount").
    if (protocol != 2) return protocol;
    const int global = FbxTime::GetGlobalTimeProtocol();
    return global == 2 ? 1 : global;
}

void FbxGlobalSettings::SetSnapOnFrameMode(int mode) { SetValue(SnapOnFrameMode, mode, eFbxInteger); }

int FbxGlobalSettings::GetSnapOnFrameMode() const { return SnapOnFrameMode.GetInt(); }

void FbxGlobalSettings::SetTimelineDefaultTimeSpan(const FbxTimeSpan& span)
{
    SetValue(TimeSpanStart, span.GetStart(), eFbxTime);
    SetValue(TimeSpanStop, span.GetStop(), eFbxTime);
}

void FbxGlobalSettings::GetTimelineDefaultTimeSpan(FbxTimeSpan& span) const
{
    span.Set(TimeSpanStart.GetTime(), TimeSpanStop.GetTime());
}

void FbxGlobalSettings::SetCustomFrameRate(double rate) { SetValue(CustomFrameRate, rate, eFbxNumber); }

double FbxGlobalSettings::GetCustomFrameRate() const
{
    int mode = TimeMode.GetInt();
    // Unlike GetTimeMode, there is no fallback to 6: the rate is returned only when the raw or
    // global mode is 14; otherwise the result is -1 whatever is stored.
    if (mode == 0) mode = FbxTime::GetGlobalTimeMode();
    return mode == kCustomMode ? CustomFrameRate.GetDouble() : -1.0;
}

// ---------------------------------------------------------------- time markers

int FbxGlobalSettings::GetTimeMarkerCount()
{
    // A nonzero count is trusted. At 0 the children are counted, which picks up markers that exist
    // as properties but were not added through this class.
    if (mTimeMarkerCount != 0) return mTimeMarkerCount;
    int count = 0;
    for (FbxProperty child = mTimeMarker.GetChild(); child.IsValid(); child = child.GetSibling()) ++count;
    mTimeMarkerCount = count;
    return count;
}

FbxGlobalSettings::TimeMarker FbxGlobalSettings::GetTimeMarker(int index, FbxStatus* status)
{
    if (status) status->Clear();
    TimeMarker marker;
    if (!mTimeMarker.IsValid()) {
        if (status) status->SetCode(1);
        return marker;
    }
    // This checks the cached count, so GetTimeMarkerCount must have run once the markers exist;
    // with the cache at 0, every index is refused.
    if (index < 0 || index >= mTimeMarkerCount) {
        if (status) status->SetCode(4);
        return marker;
    }
    FbxProperty child = mTimeMarker.Find(IndexName(index).Buffer(), true);
    // A missing child returns the default marker without a status code.
    if (!child.IsValid()) return marker;
    FbxString text = child.GetString();
    // The text is split from the end: the last '|' gives the loop flag, the one before it the
    // time, and the rest is the name, which may itself hold '|'. "Intro|1000|1" gives name Intro,
    // time 1000 and loop true; "|0|0", at four chars, is the shortest text that passes this length
    // check.
    if (text.Length() <= 3) {
        if (status) status->SetCode(1);
        return marker;
    }
    int bar = text.FindLast('|');
    if (bar < 0) {
        if (status) status->SetCode(1);
        return marker;
    }
    // Only the exact value 1 counts as looping.
    const bool loop = atoi(text.Buffer() + bar + 1) == 1;
    text = text.Left(bar);
    bar = text.FindLast('|');
    if (bar < 0) {
        if (status) status->SetCode(1);
        return marker;
    }
    // The time is read as a double and truncated to an integer.
    marker.mTime.Set(static_cast<int64_t>(atof(text.Buffer() + bar + 1)));
    marker.mName = text.Left(bar);
    marker.mLoop = loop;
    return marker;
}

void FbxGlobalSettings::SetTimeMarker(int index, const TimeMarker& marker, FbxStatus* status, bool append)
{
    if (!mTimeMarker.IsValid()) {
        if (status) status->SetCode(1);
        return;
    }
    // An append ignores the given index apart from refusing negatives; a replace needs an existing
    // index.
    if (index < 0 || (!append && index >= mTimeMarkerCount)) {
        if (status) status->SetCode(4);
        return;
    }
    // 48 chars are plenty: '|', at most 20 characters for the time, '|', one digit and the
    // terminator make 24.
    char suffix[48];
    snprintf(suffix, sizeof suffix, "|%" PRId64 "|%d", static_cast<int64_t>(marker.mTime.Get()), marker.mLoop ? 1 : 0);
    FbxString text = marker.mName + suffix;
    // Appending always writes child mTimeMarkerCount, so markers stay numbered without gaps.
    if (append) index = mTimeMarkerCount;
    FbxProperty child = mTimeMarker.Find(IndexName(index).Buffer(), true);
    if (!child.IsValid() && append) {
        // A child is created only when appending, and the count grows only after the child exists.
        child = FbxProperty::CreateChild(mTimeMarker, FbxKStringDT, IndexName(index).Buffer(), "", true);
        if (!child.IsValid()) {
            if (status) status->SetCode(1);
            return;
        }
        ++mTimeMarkerCount;
    }
    if (child.IsValid())
        child.Set(&text, eFbxKString, true);
    else if (status)
        status->SetCode(1);
}

void FbxGlobalSettings::AddTimeMarker(const TimeMarker& marker, FbxStatus* status)
{
    // SetTimeMarker replaces this index with the count anyway.
    SetTimeMarker(mTimeMarkerCount, marker, status, true);
}

void FbxGlobalSettings::ReplaceTimeMarker(int index, const TimeMarker& marker, FbxStatus* status)
{
    SetTimeMarker(index, marker, status, false);
}

void FbxGlobalSettings::RemoveAllTimeMarkers()
{
    // After the children are destroyed, the count and the current marker are reset so that neither
    // points past the empty list.
    mTimeMarker.DestroyChildren();
    mTimeMarkerCount = 0;
    SetValue(mCurrentTimeMarker, -1, eFbxInteger);
}

bool FbxGlobalSettings::SetCurrentTimeMarker(int index, FbxStatus* status)
{
    if (status) status->Clear();
    // -1 selects no marker: with three markers, -1 to 2 are accepted and 3 sets code 4.
    // GetTimeMarkerCount recounts if the cache is 0.
    if (index >= -1 && index < GetTimeMarkerCount()) {
        SetValue(mCurrentTimeMarker, index, eFbxInteger);
        return true;
    }
    if (status) status->SetCode(4);
    return false;
}

int FbxGlobalSettings::GetCurrentTimeMarker() const { return mCurrentTimeMarker.GetInt(); }
