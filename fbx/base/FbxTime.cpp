/*
 * Implements FbxTime's tick arithmetic and its conversions to seconds, frames and fields, the
 * process-wide time mode and protocol, lookups in the FbxTimeModes table, and FbxTimeSpan. A
 * Default mode argument resolves through gCurrentRow, which SetGlobalTimeMode and
 * SelectGlobalTimeMode repoint into the table. Frame lengths then come from kFrameTicks, except
 * the custom mode's, which is computed from the custom row's current rate. SetCustomFrameRate
 * writes that rate and the mCustomShortName text the custom row's short name points at, so rate
 * and name lookups follow it at once. Arithmetic on ticks runs through uint64_t so overflow wraps
 * instead of being undefined.
 */
#include "fbx/base/FbxTime.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Built by the constexpr constructor, so the rows exist before any dynamic initialiser runs;
// gCurrentRow holds a pointer into this one object.
constinit FbxTimeModeTable FbxTimeModes;

namespace {

// Process-wide time state: the current row is chosen on first read.
const FbxTimeModeEntry* gCurrentRow = nullptr;
int gCurrentMode = FbxTime::Frames30;
int gCurrentProtocol = FbxTime::FrameCount;

// Picks the Frames30 row on first use, so reads before any mode is set see 30 fps; afterwards it
// returns whatever row the set or select calls stored.
const FbxTimeModeEntry& CurrentRow()
{
    if (!gCurrentRow)
        gCurrentRow = &FbxTimeModes.mRows[FbxTime::Frames30];
    return *gCurrentRow;
}

int ResolveMode(int mode)
{
    return mode == FbxTime::Default ? CurrentRow().mMode : mode;
}

// Frame lengths in ticks; the custom mode's follows its rate.
constexpr int64_t kFrameTicks[FbxTime::TimeModeCount] = {
    0,          384884650,  461861580,  769769300,  923723160, 962211625,
    1539538600, 0,          1541078138, 1541078138, 1847446320, 1924423250,
    46186158,   1926347673, 0,          481105812,  641474416, 770539069,
};

// Callers do the arithmetic on uint64_t, where overflow wraps modulo 2^64, and this turns the bits
// back into a signed tick count; e.g. FbxTimeInfinite plus one tick comes out as
// FbxTimeMinusInfinite.
int64_t Wrap(uint64_t value) { return static_cast<int64_t>(value); }

} // namespace

// ---------------------------------------------------------------------------
// Tick arithmetic

FbxTime FbxTime::operator+(const FbxTime& other) const
{
    return Wrap(static_cast<uint64_t>(mTime) + static_cast<uint64_t>(other.mTime));
}

FbxTime FbxTime::operator-(const FbxTime& other) const
{
    return Wrap(static_cast<uint64_t>(mTime) - static_cast<uint64_t>(other.mTime));
}

FbxTime FbxTime::operator*(int factor) const
{
    return Wrap(static_cast<uint64_t>(mTime) * static_cast<uint64_t>(static_cast<int64_t>(factor)));
}

FbxTime FbxTime::operator*(const FbxTime& other) const
{
    return Wrap(static_cast<uint64_t>(mTime) * static_cast<uint64_t>(other.mTime));
}

FbxTime FbxTime::operator/(const FbxTime& other) const
{
    if (other.mTime == 0)
        return 0;
    // Dividing INT64_MIN by -1 overflows signed division, so a -1 divisor is done as a wrapping
    // negation, which leaves INT64_MIN as INT64_MIN.
    if (other.mTime == -1)
        return Wrap(0 - static_cast<uint64_t>(mTime));
    return mTime / other.mTime;
}

FbxTime FbxTimeMin(const FbxTime& a, const FbxTime& b)
{
    return a < b ? a : b;
}

FbxTime FbxTimeMax(const FbxTime& a, const FbxTime& b)
{
    return a > b ? a : b;
}

FbxTime FbxTimeAbs(const FbxTime& time)
{
    // Negating INT64_MIN has no int64_t result, hence the special case; INT64_MIN + 1 negates
    // normally to INT64_MAX.
    if (time.Get() == FbxTimeMinusInfinite)
        return FbxTimeInfinite;
    return time.Get() < 0 ? -time.Get() : time.Get();
}

// ---------------------------------------------------------------------------
// Seconds and counts

int64_t FbxSaturatedTicks(double ticks)
{
    // The negated test also catches NaN, which fails every comparison and then falls to 0 because
    // it is not below zero.
    if (!(ticks > -9.2233720368547758e18)) return ticks < 0.0 ? FbxTimeMinusInfinite : 0;
    if (ticks >= 9.2233720368547758e18) return FbxTimeInfinite;
    return static_cast<int64_t>(ticks);
}

int64_t FbxTime::SetSeconds(double seconds)
{
    double ticks = seconds * static_cast<double>(FbxTicksPerSecond);
    // Adds a two-hundredth of a tick toward the sign before truncation, so a product that floating
    // point leaves just under a whole tick, such as 1999.997, still truncates to 2000; halves are
    // not rounded.
    ticks += seconds >= 0.0 ? 0.005 : -0.005;
    mTime = FbxSaturatedTicks(ticks);
    return mTime;
}

double FbxTime::GetSeconds() const
{
    return static_cast<double>(mTime) / 46186158000.0;
}

int FbxTime::GetHourCount() const
{
    return static_cast<int>(mTime / FbxTicksPerHour);
}

int FbxTime::GetMinuteCount() const
{
    return static_cast<int>(mTime / FbxTicksPerMinute);
}

int FbxTime::GetSecondCount() const
{
    return static_cast<int>(mTime / FbxTicksPerSecond);
}

int64_t FbxTime::GetOneFrameValue(int mode)
{
    mode = ResolveMode(mode);
    if (mode < 1 || mode >= TimeModeCount)
        return 0;
    if (mode == Custom)
        return static_cast<int64_t>(46186158000.0 / FbxTimeModes.mRows[Custom].mRate);
    // Fixed lengths are ticks per second over the rate, e.g. Frames30 is 46186158000 / 30 =
    // 1539538600.
    return kFrameTicks[mode];
}

int64_t FbxTime::GetFrameCount(int mode) const
{
    int64_t frame = GetOneFrameValue(mode);
    return frame ? mTime / frame : 0;
}

double FbxTime::GetFrameCountPrecise(int mode) const
{
    int64_t frame = GetOneFrameValue(mode);
    return frame ? static_cast<double>(mTime) / static_cast<double>(frame) : 0.0;
}

int64_t FbxTime::GetFieldCount(int mode) const
{
    int64_t field = GetOneFrameValue(mode) / 2;
    return field ? mTime / field : 0;
}

// ---------------------------------------------------------------------------
// Process-wide mode and protocol

void FbxTime::InitGlobalTimeMode()
{
    CurrentRow();
}

int FbxTime::GetGlobalTimeMode()
{
    return CurrentRow().mMode;
}

void FbxTime::SetGlobalTimeMode(int mode, double customRate)
{
    if (mode <= Default || mode >= TimeModeCount)
        return;
    // Re-setting the same mode does nothing, except for Custom, so a new custom rate still reaches
    // the table.
    if (mode != Custom && mode == gCurrentMode)
        return;
    gCurrentMode = mode;
    gCurrentRow = &FbxTimeModes.mRows[mode];
    if (mode == Custom)
        FbxTimeModes.SetCustomFrameRate(Custom, customRate);
}

void FbxTime::SelectGlobalTimeMode(int mode, double customRate)
{
    // Unlike SetGlobalTimeMode this accepts Default, compares against the row's stored mode rather
    // than gCurrentMode, and also ignores a repeat of Custom, so its custom rate applies only when
    // switching into Custom.
    if (mode < Default || mode >= TimeModeCount || mode == CurrentRow().mMode)
        return;
    gCurrentMode = mode;
    gCurrentRow = &FbxTimeModes.mRows[mode];
    if (mode == Custom)
        FbxTimeModes.SetCustomFrameRate(Custom, customRate);
}

int FbxTime::GetGlobalTimeProtocol()
{
    return gCurrentProtocol;
}

void FbxTime::SetGlobalTimeProtocol(int protocol)
{
    gCurrentProtocol = protocol;
}

double FbxTime::GetFrameRate(int mode)
{
    return FbxTimeModes.GetRow(ResolveMode(mode)).mRate;
}

int FbxTime::ConvertFrameRateToTimeMode(double rate, double precision)
{
    // Returns the first mode in number order whose rate lies within plus or minus precision: 29.97
    // with precision 0.01 matches NTSC_DropFrame (8) before NTSC_FullFrame (9). Custom is tested
    // at its current rate.
    for (int mode = 1; mode < TimeModeCount; ++mode)
    {
        double modeRate = FbxTimeModes.mRows[mode].mRate;
        if (modeRate - precision <= rate && rate <= modeRate + precision)
            return mode;
    }
    return Default;
}

// ---------------------------------------------------------------------------
// Time-mode table

double FbxGetTimeModeRate(int mode)
{
    return FbxTimeModes.GetRow(mode).mRate;
}

const char* FbxGetTimeModeShortName(int mode)
{
    return FbxTimeModes.GetRow(mode).mShortName;
}

const char* FbxGetTimeModeName(int mode)
{
    return FbxTimeModes.GetRow(mode).mName;
}

int FbxGetTimeModeOldCode(int mode)
{
    return FbxTimeModes.GetRow(mode).mOldCode;
}

int FbxGetTimeModeFromOldCode(int code)
{
    // Rows are scanned in order, so code 0 matches row 0 first and gives Default; unknown codes
    // fall back to Frames30.
    for (const FbxTimeModeEntry& row : FbxTimeModes.mRows)
        if (row.mOldCode == code)
            return row.mMode;
    return FbxTime::Frames30;
}

bool FbxIsValidCustomFrameRate(double rate)
{
    if (!(rate >= 1.0))
        return false;
    // Valid when one frame is a whole number of ticks, 46186158000 / rate computed as (1000 /
    // rate) * 46186158: 2000 fps gives 0.5 * 46186158 = 23093079, accepted. Rates under 1 and NaN
    // fail the first test.
    double ticks = (1000.0 / rate) * 46186158.0;
    return ticks == std::floor(ticks);
}

bool FbxGetNearestCustomFrameRate(double rate, double& out)
{
    double x = rate;
    // Tries the rate itself, then each next whole number until the floor reaches 6000; 0.5 jumps
    // to 1.0, which gives 46186158000 whole ticks and is returned.
    while (std::floor(x) < 6000.0)
    {
        if (FbxIsValidCustomFrameRate(x))
        {
            out = x;
            return true;
        }
        // Nothing below 1 is valid: jump there rather than crawl up.
        x = x < 1.0 ? 1.0 : std::floor(x) + 1.0;
    }
    return false;
}

bool FbxTimeModeTable::SetCustomFrameRate(int row, double rate)
{
    if (row < 0 || row >= FbxTime::TimeModeCount || mRows[row].mMode != FbxTime::Custom ||
        !FbxIsValidCustomFrameRate(rate))
        return false;
    mRows[row].mRate = rate > 0.0 ? rate : 30.0;
    // Refreshes the text the custom row's short name points at, so short-name and name lookups see
    // the new rate; 12.5 is written as "12.5", cut to 19 characters.
    snprintf(mCustomShortName, sizeof mCustomShortName, "%g", mRows[row].mRate);
    return true;
}

int FbxGetTimeModeFromName(const char* text)
{
    if (!text)
        text = "";
    for (const FbxTimeModeEntry& row : FbxTimeModes.mRows)
    {
        if (row.mMode == FbxTime::Default)
            continue;
        if ((row.mShortName && strcmp(text, row.mShortName) == 0) || (row.mName && strcmp(text, row.mName) == 0))
            return row.mMode;
    }
    // Any other text is read as a number and tried as the custom rate; Custom is returned even
    // when that rate is refused, in which case the custom row keeps its earlier rate.
    FbxTimeModes.SetCustomFrameRate(FbxTime::Custom, atof(text));
    return FbxTime::Custom;
}

void FbxTimeModeTable::GetNameList(char* buffer, size_t size, int list) const
{
    if (!buffer || size == 0)
        return;
    buffer[0] = 0;
    if (list != 0 && list != 1)
        return;
    size_t used = 0;
    auto append = [&](const char* text) {
        size_t length = strlen(text);
        // used never passes size - 1, so room is never negative and one byte always remains for
        // the terminator; text that does not fit is cut.
        size_t room = size - 1 - used;
        if (length > room)
            length = room;
        memcpy(buffer + used, text, length);
        used += length;
        buffer[used] = 0;
    };
    for (int mode = 0; mode < FbxTime::TimeModeCount; ++mode)
    {
        if (!(mRows[mode].mFlags & (1 << list)))
            continue;
        append(mRows[mode].mName);
        // Frames5994 is the last row, so skipping its separator leaves no trailing "~" when that
        // row is listed: "120 fps~100 fps~...~59.94 fps".
        if (mode != FbxTime::Frames5994)
            append("~");
    }
}

int FbxTimeModeTable::GetListIndex(int mode) const
{
    int protocol = FbxTime::GetGlobalTimeProtocol();
    if (protocol != 0 && protocol != 1)
        return 0;
    int position = 0;
    for (const FbxTimeModeEntry& row : mRows)
    {
        if (!(row.mFlags & (1 << protocol)))
            continue;
        // Only flagged rows are counted: under FrameCount, Frames30 (mode 6) follows five listed
        // modes and gets position 5; an unlisted mode also gives 0.
        if (row.mMode == mode)
            return position;
        ++position;
    }
    return 0;
}

void FbxTimeModeEntry::GetRateFraction(unsigned& numerator, unsigned& denominator) const
{
    switch (mMode)
    {
    case FbxTime::NTSC_DropFrame:
    case FbxTime::NTSC_FullFrame:
        numerator = 2997002997u;
        denominator = 100000000u;
        return;
    case FbxTime::Film_FullFrame:
        numerator = 2397602397u;
        denominator = 100000000u;
        return;
    case FbxTime::Frames5994:
        numerator = 2997002997u;
        denominator = 50000000u;
        return;
    default:
        break;
    }
    if (mRate == std::floor(mRate))
    {
        numerator = static_cast<unsigned>(mRate);
        denominator = 1;
    }
    else
    {
        // Hundred-millionths, with fewer decimals where the numerator would
        // not fit in 32 bits (fractional rates from about 43 up).
        double scale = 100000000.0;
        // Starts at hundred-millionths and drops a decimal while the numerator would pass
        // 4294967295: 12.5 gives 1250000000/100000000, 50.5 gives 505000000/10000000.
        while (scale > 1.0 && mRate * scale > 4294967295.0)
            scale /= 10.0;
        numerator = mRate * scale > 4294967295.0 ? 4294967295u : static_cast<unsigned>(mRate * scale);
        denominator = static_cast<unsigned>(scale);
    }
}

// ---------------------------------------------------------------------------
// Spans

bool FbxTimeSpan::IsInside(const FbxTime& time) const
{
    // Half-open: the start is inside and the stop is not; a backward span covers stop up to but
    // not including start, and a zero-length span contains nothing.
    if (GetDirection() > 0)
        return mStart <= time && time < mStop;
    return mStop <= time && time < mStart;
}

FbxTimeSpan FbxTimeSpan::Intersect(const FbxTimeSpan& other) const
{
    if (GetDirection() != other.GetDirection())
        return FbxTimeSpan();
    if (GetDirection() > 0)
    {
        FbxTimeSpan result(FbxTimeMax(mStart, other.mStart), FbxTimeMin(mStop, other.mStop));
        return result.mStart > result.mStop ? FbxTimeSpan() : result;
    }
    FbxTimeSpan result(FbxTimeMin(mStart, other.mStart), FbxTimeMax(mStop, other.mStop));
    return result.mStop > result.mStart ? FbxTimeSpan() : result;
}

void FbxTimeSpan::UnionAssign(const FbxTimeSpan& other, int direction)
{
    // Direction 1 widens a forward span to cover both; any other value takes the later start and
    // the earlier stop, which widens a backward span such as 10 to 0.
    if (direction == 1)
    {
        mStart = FbxTimeMin(mStart, other.mStart);
        mStop = FbxTimeMax(mStop, other.mStop);
    }
    else
    {
        mStart = FbxTimeMax(mStart, other.mStart);
        mStop = FbxTimeMin(mStop, other.mStop);
    }
}

// ---------------------------------------------------------------------------
// Local time

void FbxGetLocalTime(FbxLocalTime& time)
{
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local = {};
    localtime_r(&now.tv_sec, &local);
    time.mYear = local.tm_year + 1900;
    time.mMonth = local.tm_mon + 1;
    time.mDay = local.tm_mday;
    time.mHour = local.tm_hour;
    time.mMinute = local.tm_min;
    time.mSecond = local.tm_sec;
    time.mMillisecond = static_cast<int>(now.tv_nsec / 1000000);
}
