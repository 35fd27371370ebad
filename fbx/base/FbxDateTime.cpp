/*
 * Holds a calendar date and a time of day with millisecond precision, and keeps the record either
 * valid or fully cleared. The constructor and setters check ranges on full ints before narrowing
 * them into the fields, and any failure clears the whole record. A cleared record is all zeros,
 * which IsValid rejects because month and day are 0, so ToString then gives an empty text. SetTime
 * succeeds only once the date is valid, so SetDate must come first, as FbxDateTimeNowUTC does.
 * ToString and FromString share the form "DD/MM/YYYY hh:mm:ss.mmm".
 */
#include "fbx/base/FbxDateTime.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <ctime>

namespace {

// Ranges are checked on the full integers, before the fields narrow them,
// so that a day of 257 cannot wrap to a valid 1.
bool ValidDate(int day, int month, int year)
{
    // The year is bounded by SHRT_MAX because it is stored in a short.
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= 0 && year <= SHRT_MAX;
}

bool ValidTime(int hour, int minute, int second, int millisecond)
{
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59 &&
           millisecond >= 0 && millisecond <= 999;
}

// One decimal integer as sscanf's %d reads it (leading white space and a
// sign allowed); overflow saturates instead of being undefined.
bool ReadInt(const char*& p, int& out)
{
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    long long v = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        // Digits past 10^10 are dropped. That already exceeds INT_MAX, so the clamp below gives
        // INT_MAX or INT_MIN, and the date checks then reject it.
        if (v < 10000000000LL) v = v * 10 + (*p - '0');
        ++p;
    }
    if (negative) v = -v;
    out = v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v));
    return true;
}

bool Expect(const char*& p, char c)
{
    // A space separator matches any run of white space, including none.
    if (c == ' ') {
        while (std::isspace(static_cast<unsigned char>(*p))) ++p;
        return true;
    }
    if (*p != c) return false;
    ++p;
    return true;
}

}  // namespace

FbxDateTime::FbxDateTime(int day, int month, int year, int hour, int minute, int second, int millisecond)
{
    // Cleared first, so an out-of-range argument leaves the all-zero, invalid record.
    Clear();
    if (!ValidDate(day, month, year) || !ValidTime(hour, minute, second, millisecond)) return;
    mDay = static_cast<unsigned char>(day);
    mMonth = static_cast<unsigned char>(month);
    mYear = static_cast<short>(year);
    mHour = static_cast<unsigned char>(hour);
    mMinute = static_cast<unsigned char>(minute);
    mSecond = static_cast<unsigned char>(second);
    mMillisecond = static_cast<short>(millisecond);
}

bool FbxDateTime::SetDate(int day, int month, int year)
{
    if (!ValidDate(day, month, year)) {
        Clear();
        return false;
    }
    mDay = static_cast<unsigned char>(day);
    mMonth = static_cast<unsigned char>(month);
    mYear = static_cast<short>(year);
    if (!IsValid()) {
        Clear();
        return false;
    }
    return true;
}

bool FbxDateTime::SetTime(int hour, int minute, int second, int millisecond)
{
    if (!ValidTime(hour, minute, second, millisecond)) {
        Clear();
        return false;
    }
    mHour = static_cast<unsigned char>(hour);
    mMinute = static_cast<unsigned char>(minute);
    mSecond = static_cast<unsigned char>(second);
    mMillisecond = static_cast<short>(millisecond);
    // This fails while the date is still cleared, so the date must be set first.
    if (!IsValid()) {
        Clear();
        return false;
    }
    return true;
}

void FbxDateTime::Clear()
{
    mMillisecond = 0;
    mYear = 0;
    mMonth = mDay = mHour = mMinute = mSecond = 0;
}

bool FbxDateTime::IsValid() const
{
    return ValidDate(mDay, mMonth, mYear) && ValidTime(mHour, mMinute, mSecond, mMillisecond);
}

bool FbxDateTime::operator==(const FbxDateTime& o) const
{
    return mMillisecond == o.mMillisecond && mYear == o.mYear && mMonth == o.mMonth && mDay == o.mDay &&
           mHour == o.mHour && mMinute == o.mMinute && mSecond == o.mSecond;
}

FbxString FbxDateTime::ToString() const
{
    // Fields are zero-padded: day 5, month 3, year 812, 14:07:09 and 45 ms give "05/03/0812
    // 14:07:09.045".
    if (!IsValid()) return FbxString();
    char buffer[48];  // a valid record needs at most 25
    std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d %02d:%02d:%02d.%03d", mDay, mMonth, mYear, mHour, mMinute,
                  mSecond, mMillisecond);
    return FbxString(buffer);
}

bool FbxDateTime::FromString(const char* text)
{
    if (!text) return false;
    const char* p = text;
    int v[7];
    const char seps[7] = {0, '/', '/', ' ', ':', ':', '.'};
    for (int i = 0; i < 7; ++i) {
        // Fields are read in order: day, month, year, hour, minute, second, millisecond. The first
        // has no separator before it, and text after the milliseconds is not examined.
        if (i > 0 && !Expect(p, seps[i])) return false;
        if (!ReadInt(p, v[i])) return false;
    }
    // Ranges are checked before assignment, so a failed parse leaves the record unchanged.
    if (!ValidDate(v[0], v[1], v[2]) || !ValidTime(v[3], v[4], v[5], v[6])) return false;
    *this = FbxDateTime(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
    return true;
}

FbxDateTime FbxDateTimeNowUTC()
{
    FbxDateTime result;
    timespec now{};
    std::tm utc{};
    // On a clock or conversion failure, the default-constructed record is returned.
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || !gmtime_r(&now.tv_sec, &utc)) return result;
    // tm_mon counts from 0 and tm_year from 1900.
    result.SetDate(utc.tm_mday, utc.tm_mon + 1, utc.tm_year + 1900);
    // Nanoseconds divided by 10^6 give 0..999 milliseconds; this runs after SetDate, so the date
    // is already valid.
    result.SetTime(utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(now.tv_nsec / 1000000));
    return result;
}
