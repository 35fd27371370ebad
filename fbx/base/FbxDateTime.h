#pragma once

#include "fbx/base/FbxString.h"

// Calendar date and time to the millisecond. The all-zero record is the
// invalid (cleared) value; an invalid set clears the whole record.
class FbxDateTime
{
public:
    FbxDateTime() { Clear(); }
    FbxDateTime(int day, int month, int year, int hour, int minute, int second, int millisecond);

    bool SetDate(int day, int month, int year);
    bool SetTime(int hour, int minute, int second, int millisecond);
    void Clear();
    bool IsValid() const;

    bool operator==(const FbxDateTime& other) const;
    bool operator!=(const FbxDateTime& other) const { return !(*this == other); }

    // "dd/mm/yyyy hh:mm:ss.mmm"; empty for an invalid record.
    FbxString ToString() const;
    // Parses that form; the record is replaced only by a complete, valid text.
    bool FromString(const char* text);

private:
    short mMillisecond;
    short mYear;
    unsigned char mMonth;
    unsigned char mDay;
    unsigned char mHour;
    unsigned char mMinute;
    unsigned char mSecond;
};

// The current system time in UTC.
FbxDateTime FbxDateTimeNowUTC();
