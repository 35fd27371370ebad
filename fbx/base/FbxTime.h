#pragma once

#include <cstddef>
#include <cstdint>

#include "fbx/base/FbxString.h"

constexpr int64_t FbxTicksPerSecond = 46186158000LL;
constexpr int64_t FbxTicksPerMinute = 2771169480000LL;
constexpr int64_t FbxTicksPerHour = 166270168800000LL;
constexpr int64_t FbxTimeInfinite = INT64_MAX;
constexpr int64_t FbxTimeMinusInfinite = INT64_MIN;

// A tick count computed in doubles, truncated; values out of range saturate
// to the infinities and NaN gives 0, instead of overflowing.
int64_t FbxSaturatedTicks(double ticks);

// A signed 64-bit tick count at 46,186,158,000 ticks per second. Tick
// arithmetic wraps. Mode arguments of 0 (Default) mean the process-wide
// current mode; protocol DefaultProtocol means the process-wide protocol.
class FbxTime
{
public:
    enum EMode
    {
        Default = 0,
        Frames120 = 1,
        Frames100 = 2,
        Frames60 = 3,
        Frames50 = 4,
        Frames48 = 5,
        Frames30 = 6,
        Frames30_DROP = 7,
        NTSC_DropFrame = 8,
        NTSC_FullFrame = 9,
        PAL = 10,
        Frames24 = 11,
        Frames1000 = 12,
        Film_FullFrame = 13,
        Custom = 14,
        Frames96 = 15,
        Frames72 = 16,
        Frames5994 = 17,
        TimeModeCount = 18
    };

    enum EProtocol
    {
        SMPTE = 0,
        FrameCount = 1,
        DefaultProtocol = 2
    };

    // Elements of the time text.
    enum EElement
    {
        eHours = 0,
        eMinutes = 1,
        eSeconds = 2,
        eFrames = 3,
        eResidualMark = 4,
        eResidual = 5
    };

    constexpr FbxTime(int64_t ticks = 0) : mTime(ticks) {}

    void Set(int64_t ticks) { mTime = ticks; }
    int64_t Get() const { return mTime; }

    // Tick arithmetic and comparison.
    FbxTime operator+(const FbxTime& other) const;
    FbxTime operator-(const FbxTime& other) const;
    FbxTime operator*(int factor) const;
    FbxTime operator*(const FbxTime& other) const;
    // Truncated quotient; 0 for a zero divisor.
    FbxTime operator/(const FbxTime& other) const;
    FbxTime& operator+=(const FbxTime& other) { return *this = *this + other; }
    FbxTime& operator-=(const FbxTime& other) { return *this = *this - other; }
    bool operator==(const FbxTime& other) const { return mTime == other.mTime; }
    bool operator!=(const FbxTime& other) const { return mTime != other.mTime; }
    bool operator>(const FbxTime& other) const { return mTime > other.mTime; }
    bool operator<(const FbxTime& other) const { return mTime < other.mTime; }
    bool operator>=(const FbxTime& other) const { return mTime >= other.mTime; }
    bool operator<=(const FbxTime& other) const { return mTime <= other.mTime; }

    // Seconds and counts.
    int64_t SetSeconds(double seconds);
    double GetSeconds() const;
    int GetHourCount() const;
    int GetMinuteCount() const;
    int GetSecondCount() const;
    static int64_t GetOneFrameValue(int mode = Default);
    int64_t GetFrameCount(int mode = Default) const;
    double GetFrameCountPrecise(int mode = Default) const;
    int64_t GetFieldCount(int mode = Default) const;

    // Process-wide mode and protocol.
    static void InitGlobalTimeMode();
    static int GetGlobalTimeMode();
    static void SetGlobalTimeMode(int mode, double customRate = 0.0);
    static void SelectGlobalTimeMode(int mode, double customRate = 0.0);
    static int GetGlobalTimeProtocol();
    static void SetGlobalTimeProtocol(int protocol);
    static double GetFrameRate(int mode);
    static int ConvertFrameRateToTimeMode(double rate, double precision);

    // Time codes. Modes 7 and numbers outside 1..17 leave the time
    // unchanged; the residual counts hundredths of a frame.
    void SetTime(int hours, int minutes, int seconds, int64_t frames = 0, int fields = 0, int mode = Default);
    void SetTime(int hours, int minutes, int seconds, int64_t frames, int fields, int residual, int mode);
    bool GetTime(int& hours, int& minutes, int& seconds, int& frames, int& fields, int& residual,
                 int mode = Default) const;
    int GetResidual(int mode = Default) const;
    static bool IsDropFrame(int mode = Default);
    static char GetFrameSeparator(int mode = Default);

    // Frame numbers.
    void SetFrame(int64_t frames, int mode = Default);
    void SetFramePrecise(double frames, int mode = Default);
    FbxTime GetFramedTime(bool nearest = true) const;

    // Text form. The buffer form writes at most size - 1 characters and a
    // NUL and returns the buffer.
    char* GetTimeString(char* buffer, size_t size, int element = eResidual, int mode = Default,
                        int protocol = DefaultProtocol) const;
    FbxString GetTimeString(int startElement = eHours, int endElement = eResidual, int mode = Default,
                            int protocol = DefaultProtocol) const;
    bool SetTimeString(const char* text, int mode = Default, int protocol = DefaultProtocol);

private:
    int64_t mTime;
};

// The earlier and the later of two times (the second when equal).
FbxTime FbxTimeMin(const FbxTime& a, const FbxTime& b);
FbxTime FbxTimeMax(const FbxTime& a, const FbxTime& b);
// Absolute value; minus infinite gives infinite.
FbxTime FbxTimeAbs(const FbxTime& time);

// One row of the time-mode table.
struct FbxTimeModeEntry
{
    constexpr FbxTimeModeEntry(double rate, const char* shortName, int mode, int oldCode, const char* name, int flags)
        : mRate(rate), mShortName(shortName), mMode(mode), mOldCode(oldCode), mName(name), mFlags(flags)
    {
    }

    void GetRateFraction(unsigned& numerator, unsigned& denominator) const;

    double mRate;
    const char* mShortName;
    int mMode;
    int mOldCode;
    const char* mName;
    int mFlags; // bit 0: shown in list 0, bit 1: shown in list 1
};

// The 18 time modes, row i describing mode i, and the custom rate's name.
class FbxTimeModeTable
{
public:
    constexpr FbxTimeModeTable();

    // Outside 0..17 the all-zero row of mode 7.
    const FbxTimeModeEntry& GetRow(int mode) const
    {
        return mode >= 0 && mode < FbxTime::TimeModeCount ? mRows[mode] : mRows[FbxTime::Frames30_DROP];
    }
    // False unless the row is the custom mode's and the rate is valid.
    bool SetCustomFrameRate(int row, double rate);
    // The display names of the rows shown in a list (0 or 1), joined with
    // "~"; cut to the buffer's size.
    void GetNameList(char* buffer, size_t size, int list) const;
    // Position of a mode among the rows shown in the current protocol's list.
    int GetListIndex(int mode) const;

    FbxTimeModeEntry mRows[FbxTime::TimeModeCount];
    char mCustomShortName[20];
};

extern FbxTimeModeTable FbxTimeModes;

double FbxGetTimeModeRate(int mode);
const char* FbxGetTimeModeShortName(int mode);
const char* FbxGetTimeModeName(int mode);
int FbxGetTimeModeOldCode(int mode);
int FbxGetTimeModeFromOldCode(int code);
int FbxGetTimeModeFromName(const char* text);
bool FbxIsValidCustomFrameRate(double rate);
bool FbxGetNearestCustomFrameRate(double rate, double& out);

// A span from start to stop; it may run backwards.
class FbxTimeSpan
{
public:
    constexpr FbxTimeSpan() = default;
    constexpr FbxTimeSpan(const FbxTime& start, const FbxTime& stop) : mStart(start), mStop(stop) {}

    void Set(const FbxTime& start, const FbxTime& stop)
    {
        mStart = start;
        mStop = stop;
    }
    FbxTime GetStart() const { return mStart; }
    FbxTime GetStop() const { return mStop; }
    // From the earliest to the latest time a span can hold.
    void SetInfinite()
    {
        mStart.Set(-9223372036854775807LL);
        mStop.Set(9223372036854775807LL);
    }
    // +1 when stop is not before start, else -1.
    int GetDirection() const { return mStop >= mStart ? 1 : -1; }

    bool IsInside(const FbxTime& time) const;
    FbxTimeSpan Intersect(const FbxTimeSpan& other) const;
    void UnionAssign(const FbxTimeSpan& other, int direction = 1);
    bool operator==(const FbxTimeSpan& other) const { return mStart == other.mStart && mStop == other.mStop; }
    bool operator!=(const FbxTimeSpan& other) const { return !(*this == other); }

private:
    FbxTime mStart;
    FbxTime mStop;
};

struct FbxLocalTime
{
    int mYear = 0;
    int mMonth = 0;
    int mDay = 0;
    int mHour = 0;
    int mMinute = 0;
    int mSecond = 0;
    int mMillisecond = 0;
};

void FbxGetLocalTime(FbxLocalTime& time);

// Inline definitions the table's constant initialisation needs.
constexpr FbxTimeModeTable::FbxTimeModeTable()
    : mRows{
          {0.0, nullptr, 0, 0, nullptr, 0},
          {120.0, "120", 1, 8, "120 fps", 3},
          {100.0, "100", 2, 7, "100 fps", 3},
          {60.0, "60", 3, 6, "60 fps", 3},
          {50.0, "50", 4, 5, "50 fps", 3},
          {48.0, "48", 5, 0, "48 fps", 3},
          {30.0, "30", 6, 3, "30 fps", 3},
          {0.0, nullptr, 0, 0, nullptr, 0},
          {30000.0 / 1001.0, "29.97 drop", 8, 4, "NTSC Drop", 3},
          {30000.0 / 1001.0, "29.97 full", 9, 9, "NTSC Full", 3},
          {25.0, "25", 10, 2, "PAL", 3},
          {24.0, "24", 11, 1, "24 fps", 3},
          {1000.0, "1000", 12, 11, "1000 fps", 0},
          {24000.0 / 1001.0, "23.976", 13, 0, "23.976 fps", 3},
          {12.5, mCustomShortName, 14, 0, "Custom", 3},
          {96.0, "96", 15, 0, "96 fps", 3},
          {72.0, "72", 16, 0, "72 fps", 3},
          {60000.0 / 1001.0, "59.94", 17, 0, "59.94 fps", 3},
      },
      mCustomShortName{}
{
}
