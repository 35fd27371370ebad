/*
 * Checks the FbxTime tick type and the time-mode machinery around it: tick arithmetic and limits,
 * second and frame conversions, per-mode frame lengths, the process-wide time mode and protocol,
 * the mode table's lookups and name list, custom frame rates, spans and the local clock. One
 * second is 46186158000 ticks, so a mode's frame length is that over its rate; 30 fps gives
 * 1539538600. The global mode and FbxTimeModes are shared state: mode 0 in a query means the
 * current global mode, and setters change what later checks see. Within ModeTableQueries the
 * lookup of "40" must come before the check that finds it by short name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "FbxTimeTest.h"
#include "fbx/base/FbxTime.h"

namespace time_test {

TEST_F(FbxTimeTest, TickArithmetic)
{
    FbxTime a(10);
    FbxTime b(3);
    EXPECT_EQ((a + b).Get(), 13);
    EXPECT_EQ((a - b).Get(), 7);
    // Scaling by an integer multiplies the ticks; multiplying two times multiplies their raw tick
    // values, 10 × 3 = 30.
    EXPECT_EQ((a * -2).Get(), -20);
    EXPECT_EQ((a * b).Get(), 30);
    // Division of two times is integer division of the ticks, truncated toward zero: 10 / 3 = 3
    // and -10 / 3 = -3, not -4.
    EXPECT_EQ((a / b).Get(), 3);
    EXPECT_EQ((FbxTime(-10) / b).Get(), -3);
    // A zero divisor gives 0; dividing minus infinity by -1 keeps minus infinity.
    EXPECT_EQ((a / FbxTime(0)).Get(), 0);
    EXPECT_EQ((FbxTime(FbxTimeMinusInfinite) / FbxTime(-1)).Get(), FbxTimeMinusInfinite);
    EXPECT_EQ((FbxTime(FbxTimeInfinite) + FbxTime(1)).Get(), FbxTimeMinusInfinite); // wraps
    EXPECT_TRUE(a > b);
    EXPECT_FALSE(b > a);
    EXPECT_TRUE(FbxTime(5) == FbxTime(5));
    EXPECT_EQ(FbxTimeMin(a, b).Get(), 3);
    EXPECT_EQ(FbxTimeMax(a, b).Get(), 10);
    EXPECT_EQ(FbxTimeAbs(FbxTime(-7)).Get(), 7);
    // The absolute value of minus infinity is plus infinity.
    EXPECT_EQ(FbxTimeAbs(FbxTime(FbxTimeMinusInfinite)).Get(), FbxTimeInfinite);
    FbxTime c = a;
    c += b;
    c -= FbxTime(1);
    EXPECT_EQ(c.Get(), 12);
}

TEST_F(FbxTimeTest, SecondsAndCounts)
{
    struct Row
    {
        double seconds;
        int64_t ticks;
    };
    // Each tick value is seconds × 46186158000; ±1e300 lies beyond the 64-bit range and saturates
    // to the infinities.
    const Row rows[] = {
        {1.0, 46186158000LL},
        {-0.5, -23093079000LL},
        {1.0 / 30, 1539538600LL}, // the bias absorbs the division's error
        {0.0, 0},
        {1e300, FbxTimeInfinite},
        {-1e300, FbxTimeMinusInfinite},
    };
    for (const Row& row : rows)
    {
        FbxTime t;
        // SetSeconds both stores the ticks and returns them, so both are checked.
        EXPECT_EQ(t.SetSeconds(row.seconds), row.ticks) << row.seconds;
        EXPECT_EQ(t.Get(), row.ticks) << row.seconds;
    }
    // 2 h 3 min 4 s: the counts are totals, not clock fields, so minutes are 2 × 60 + 3 = 123 and
    // seconds 123 × 60 + 4 = 7384.
    FbxTime t(FbxTicksPerHour * 2 + FbxTicksPerMinute * 3 + FbxTicksPerSecond * 4);
    EXPECT_EQ(t.GetHourCount(), 2);
    EXPECT_EQ(t.GetMinuteCount(), 123);
    EXPECT_EQ(t.GetSecondCount(), 7384);
    EXPECT_DOUBLE_EQ(t.GetSeconds(), 7384.0);
    EXPECT_EQ(FbxTime(-FbxTicksPerSecond - 1).GetSecondCount(), -1); // truncated toward zero
}

TEST_F(FbxTimeTest, FrameLengthsAndCounts)
{
    // Indexed by mode: 46186158000 over the rate, truncated, e.g. PAL 46186158000 / 25 =
    // 1847446320 and NTSC 46186158000 × 1001 / 30000 = 1541078138.6 → 1541078138; mode 0 takes the
    // global mode (30 fps here) and mode 7's empty row gives 0.
    const int64_t frames[] = {1539538600, 384884650, 461861580, 769769300, 923723160,  962211625,
                              1539538600, 0,         1541078138, 1541078138, 1847446320, 1924423250,
                              46186158,   1926347673, 3694892640, 481105812,  641474416,  770539069};
    for (int mode = 0; mode < FbxTime::TimeModeCount; ++mode)
        EXPECT_EQ(FbxTime::GetOneFrameValue(mode), frames[mode]) << mode;
    // Modes outside 0..17 give 0 on either side.
    EXPECT_EQ(FbxTime::GetOneFrameValue(18), 0);
    EXPECT_EQ(FbxTime::GetOneFrameValue(-3), 0);

    // Seven 30 fps frames plus 5 ticks: the remainder is dropped, and fields count two per frame,
    // 14.
    FbxTime t(1539538600LL * 7 + 5);
    EXPECT_EQ(t.GetFrameCount(), 7);
    // Mode 7 and an unknown mode have no frame length, so each count on them is 0.
    EXPECT_EQ(t.GetFrameCount(FbxTime::Frames30_DROP), 0);
    EXPECT_EQ(t.GetFrameCount(42), 0);
    EXPECT_EQ(t.GetFieldCount(), 14);
    EXPECT_EQ(t.GetFieldCount(FbxTime::Frames30_DROP), 0);
    EXPECT_NEAR(t.GetFrameCountPrecise(), 7.0, 1e-8);
    EXPECT_EQ(t.GetFrameCountPrecise(FbxTime::Frames30_DROP), 0.0);
    // Negative times truncate toward zero too: three frames and one tick back counts -3, not -4.
    EXPECT_EQ(FbxTime(-1539538600LL * 3 - 1).GetFrameCount(), -3);
}

TEST_F(FbxTimeTest, GlobalModeAndProtocol)
{
    // Initialisation selects mode 6 (30 fps) and the frame-count protocol.
    FbxTime::InitGlobalTimeMode();
    EXPECT_EQ(FbxTime::GetGlobalTimeMode(), 6);
    EXPECT_EQ(FbxTime::GetGlobalTimeProtocol(), FbxTime::FrameCount);
    EXPECT_DOUBLE_EQ(FbxTime::GetFrameRate(FbxTime::Default), 30.0);

    FbxTime::SetGlobalTimeMode(FbxTime::PAL);
    EXPECT_EQ(FbxTime::GetGlobalTimeMode(), 10);
    EXPECT_EQ(FbxTime::GetOneFrameValue(), 1847446320);
    // SetGlobalTimeMode refuses mode 0 and out-of-range modes, keeping PAL; SelectGlobalTimeMode
    // below does accept mode 0.
    FbxTime::SetGlobalTimeMode(FbxTime::Default); // ignored
    EXPECT_EQ(FbxTime::GetGlobalTimeMode(), 10);
    FbxTime::SetGlobalTimeMode(99); // ignored
    EXPECT_EQ(FbxTime::GetGlobalTimeMode(), 10);

    // The custom mode with a rate stores it in the custom row, renames the row's short name to
    // "50" and gives 46186158000 / 50 = 923723160 ticks per frame.
    FbxTime::SetGlobalTimeMode(FbxTime::Custom, 50.0);
    EXPECT_EQ(FbxTime::GetGlobalTimeMode(), 14);
    EXPECT_DOUBLE_EQ(FbxTime::GetFrameRate(0), 50.0);
    EXPECT_STREQ(FbxGetTimeModeShortName(FbxTime::Custom), "50");
    EXPECT_EQ(FbxTime::GetOneFrameValue(), 923723160);
    FbxTime::SetGlobalTimeMode(FbxTime::Custom, 7.0); // invalid rate: mode kept, rate unchanged
    EXPECT_DOUBLE_EQ(FbxGetTimeModeRate(FbxTime::Custom), 50.0);

    // Selecting mode 0 points at the empty row: no frame length at all.
    FbxTime::SelectGlobalTimeMode(FbxTime::Default);
    EXPECT_EQ(FbxTime::GetGlobalTimeMode(), 0);
    EXPECT_EQ(FbxTime::GetOneFrameValue(), 0);
    EXPECT_EQ(FbxTime::GetFrameRate(0), 0.0);
    FbxTime::SelectGlobalTimeMode(FbxTime::Frames24);
    EXPECT_EQ(FbxTime::GetGlobalTimeMode(), 11);

    // SMPTE is protocol 0.
    FbxTime::SetGlobalTimeProtocol(FbxTime::SMPTE);
    EXPECT_EQ(FbxTime::GetGlobalTimeProtocol(), 0);
}

TEST_F(FbxTimeTest, ModeTableQueries)
{
    // 29.97 within 0.01 matches both NTSC rows, 8 and 9, and the first in table order wins.
    EXPECT_EQ(FbxTime::ConvertFrameRateToTimeMode(29.97, 0.01), 8); // the first matching row
    // Rate 0 returns mode 7's empty row, not row 0; 0 is what an unmatched rate returns, as 33 fps
    // shows.
    EXPECT_EQ(FbxTime::ConvertFrameRateToTimeMode(0.0, 0.0), 7);
    EXPECT_EQ(FbxTime::ConvertFrameRateToTimeMode(25.0, 0.0), 10);
    EXPECT_EQ(FbxTime::ConvertFrameRateToTimeMode(12.5, 0.0), 14);
    EXPECT_EQ(FbxTime::ConvertFrameRateToTimeMode(33.0, 0.1), 0);

    // A name matches either a row's display name or its short name.
    EXPECT_EQ(FbxGetTimeModeFromName("PAL"), 10);
    EXPECT_EQ(FbxGetTimeModeFromName("25"), 10);
    EXPECT_EQ(FbxGetTimeModeFromName("NTSC Drop"), 8);
    EXPECT_EQ(FbxGetTimeModeFromName("29.97 full"), 9);
    // Unknown text and null both fall back to the custom mode.
    EXPECT_EQ(FbxGetTimeModeFromName("nothing"), 14);
    EXPECT_EQ(FbxGetTimeModeFromName(nullptr), 14);
    // The custom row still holds 12.5 here; the next lookup replaces it, so these checks must stay
    // in this order.
    EXPECT_DOUBLE_EQ(FbxGetTimeModeRate(14), 12.5);
    EXPECT_EQ(FbxGetTimeModeFromName("40"), 14); // a valid rate becomes the custom one
    EXPECT_DOUBLE_EQ(FbxGetTimeModeRate(14), 40.0);
    EXPECT_STREQ(FbxGetTimeModeShortName(14), "40");
    EXPECT_EQ(FbxGetTimeModeFromName("40"), 14); // now found by its short name

    // An unknown old code falls back to mode 6, and code 0 finds mode 0, the first row whose old
    // code is 0.
    EXPECT_EQ(FbxGetTimeModeFromOldCode(3), 6);
    EXPECT_EQ(FbxGetTimeModeFromOldCode(11), 12);
    EXPECT_EQ(FbxGetTimeModeFromOldCode(99), 6);
    EXPECT_EQ(FbxGetTimeModeFromOldCode(0), 0);
    EXPECT_EQ(FbxGetTimeModeOldCode(8), 4);
    EXPECT_EQ(FbxGetTimeModeOldCode(99), 0);
    EXPECT_STREQ(FbxGetTimeModeName(13), "23.976 fps");
    EXPECT_EQ(FbxGetTimeModeName(7), nullptr);
    EXPECT_EQ(FbxGetTimeModeName(-1), nullptr);
    EXPECT_DOUBLE_EQ(FbxGetTimeModeRate(17), 59.94005994005994);
    EXPECT_DOUBLE_EQ(FbxGetTimeModeRate(13), 23.976023976023978);

    char names[512];
    // Names are joined with '~'; modes 0, 7 and 12 are absent, the rows whose list flags are 0.
    FbxTimeModes.GetNameList(names, sizeof names, 0);
    EXPECT_STREQ(names, "120 fps~100 fps~60 fps~50 fps~48 fps~30 fps~NTSC Drop~NTSC Full~PAL~24 fps~"
                        "23.976 fps~Custom~96 fps~72 fps~59.94 fps");
    FbxTimeModes.GetNameList(names, sizeof names, 2);
    EXPECT_STREQ(names, "");
    // An 8-byte buffer holds only "120 fps" and its terminator, so the list stops after the first
    // name.
    FbxTimeModes.GetNameList(names, 8, 1);
    EXPECT_STREQ(names, "120 fps");

    // A mode's position among the listed names: mode 10 follows modes 1-6, 8 and 9, so index 8;
    // unlisted modes give 0, the same as the first name.
    EXPECT_EQ(FbxTimeModes.GetListIndex(1), 0);
    EXPECT_EQ(FbxTimeModes.GetListIndex(10), 8);
    EXPECT_EQ(FbxTimeModes.GetListIndex(13), 10); // 12 is never listed
    EXPECT_EQ(FbxTimeModes.GetListIndex(12), 0);
    EXPECT_EQ(FbxTimeModes.GetListIndex(7), 0);

    struct Fraction
    {
        int mode;
        unsigned numerator;
        unsigned denominator;
    };
    // Fractions stay over a power of ten, unreduced: 29.97002997... is 2997002997 / 100000000, and
    // whole rates are n / 1.
    const Fraction fractions[] = {{8, 2997002997u, 100000000u}, {9, 2997002997u, 100000000u},
                                  {13, 2397602397u, 100000000u}, {17, 2997002997u, 50000000u},
                                  {6, 30, 1},                    {14, 40, 1}};
    for (const Fraction& row : fractions)
    {
        unsigned n = 0;
        unsigned d = 0;
        FbxTimeModes.GetRow(row.mode).GetRateFraction(n, d);
        EXPECT_EQ(n, row.numerator) << row.mode;
        EXPECT_EQ(d, row.denominator) << row.mode;
    }
    struct Custom
    {
        double rate;
        unsigned numerator;
        unsigned denominator;
    };
    // Each SetCustomFrameRate here changes the shared custom row, leaving it at 62.5.
    const Custom customs[] = {{12.5, 1250000000u, 100000000u}, {62.5, 625000000u, 10000000u}};
    for (const Custom& row : customs)
    {
        ASSERT_TRUE(FbxTimeModes.SetCustomFrameRate(FbxTime::Custom, row.rate));
        unsigned n = 0;
        unsigned d = 0;
        FbxTimeModes.GetRow(FbxTime::Custom).GetRateFraction(n, d);
        EXPECT_EQ(n, row.numerator) << row.rate;
        EXPECT_EQ(d, row.denominator) << row.rate;
    }
}

TEST_F(FbxTimeTest, CustomFrameRates)
{
    EXPECT_TRUE(FbxIsValidCustomFrameRate(12.5));
    EXPECT_TRUE(FbxIsValidCustomFrameRate(1.0));
    EXPECT_FALSE(FbxIsValidCustomFrameRate(0.5));
    EXPECT_FALSE(FbxIsValidCustomFrameRate(7.0));
    EXPECT_FALSE(FbxIsValidCustomFrameRate(std::nan("")));

    double out = -1.0;
    // On success the nearest valid rate is written to out: 7 becomes 8, and far below the range
    // gives 1; for 7000 none is found and out keeps -1.
    EXPECT_TRUE(FbxGetNearestCustomFrameRate(7.0, out));
    EXPECT_DOUBLE_EQ(out, 8.0);
    EXPECT_TRUE(FbxGetNearestCustomFrameRate(12.5, out));
    EXPECT_DOUBLE_EQ(out, 12.5);
    EXPECT_TRUE(FbxGetNearestCustomFrameRate(-1e18, out)); // no crawl from far below
    EXPECT_DOUBLE_EQ(out, 1.0);
    out = -1.0;
    EXPECT_FALSE(FbxGetNearestCustomFrameRate(7000.0, out));
    EXPECT_EQ(out, -1.0);

    // Only the custom row, mode 14, with a valid rate is accepted.
    EXPECT_FALSE(FbxTimeModes.SetCustomFrameRate(6, 25.0)); // not the custom row
    EXPECT_FALSE(FbxTimeModes.SetCustomFrameRate(14, 7.0));
    EXPECT_FALSE(FbxTimeModes.SetCustomFrameRate(99, 25.0));
    // 62.5 fps: short name "62.5" and 46186158000 / 62.5 = 738978528 ticks per frame.
    EXPECT_TRUE(FbxTimeModes.SetCustomFrameRate(14, 62.5));
    EXPECT_STREQ(FbxGetTimeModeShortName(14), "62.5");
    EXPECT_EQ(FbxTime::GetOneFrameValue(14), 738978528);
}

TEST_F(FbxTimeTest, Spans)
{
    // Either direction holds its lower bound but not its upper: forward (10, 20) holds 10,
    // backward (20, 10) holds 10, neither holds 20.
    FbxTimeSpan forward(FbxTime(10), FbxTime(20));
    EXPECT_EQ(forward.GetDirection(), 1);
    EXPECT_TRUE(forward.IsInside(FbxTime(10)));
    EXPECT_TRUE(forward.IsInside(FbxTime(19)));
    EXPECT_FALSE(forward.IsInside(FbxTime(20)));
    FbxTimeSpan backward(FbxTime(20), FbxTime(10));
    EXPECT_EQ(backward.GetDirection(), -1);
    EXPECT_TRUE(backward.IsInside(FbxTime(10)));
    EXPECT_FALSE(backward.IsInside(FbxTime(20)));
    // A zero-length span counts as forward.
    EXPECT_EQ(FbxTimeSpan(FbxTime(5), FbxTime(5)).GetDirection(), 1);
    FbxTimeSpan everything = forward;
    everything.SetInfinite();
    EXPECT_EQ(everything.GetStart().Get(), -9223372036854775807LL);
    EXPECT_EQ(everything.GetStop().Get(), 9223372036854775807LL);

    struct Row
    {
        FbxTimeSpan a;
        FbxTimeSpan b;
        FbxTimeSpan expected;
    };
    // No overlap, opposite directions or an empty span outside give (0, 0); spans touching at 20
    // or an empty span inside keep a zero-length result, and two backward spans meet in a backward
    // span.
    const Row rows[] = {
        {forward, FbxTimeSpan(15, 30), FbxTimeSpan(15, 20)},
        {forward, FbxTimeSpan(25, 30), FbxTimeSpan(0, 0)},
        {forward, FbxTimeSpan(20, 30), FbxTimeSpan(20, 20)}, // touching: zero length kept
        {forward, backward, FbxTimeSpan(0, 0)},
        {backward, FbxTimeSpan(15, 5), FbxTimeSpan(15, 10)},
        {backward, FbxTimeSpan(40, 30), FbxTimeSpan(0, 0)},
        {FbxTimeSpan(7, 7), forward, FbxTimeSpan(0, 0)},
        {FbxTimeSpan(12, 12), forward, FbxTimeSpan(12, 12)},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i)
        EXPECT_EQ(rows[i].a.Intersect(rows[i].b), rows[i].expected) << i;

    FbxTimeSpan u = forward;
    // With direction 1 the union widens to (5, 20); with -1 the test expects the given span's
    // bounds, (8, 12).
    u.UnionAssign(FbxTimeSpan(5, 15), 1);
    EXPECT_EQ(u, FbxTimeSpan(5, 20));
    u.UnionAssign(FbxTimeSpan(8, 12), -1);
    EXPECT_EQ(u, FbxTimeSpan(8, 12));
    EXPECT_NE(u, forward);
}

TEST_F(FbxTimeTest, LocalTime)
{
    // A default local time has year and millisecond zero; the filled one comes from the clock, so
    // only ranges are checked, with second 60 allowed.
    FbxLocalTime empty;
    EXPECT_EQ(empty.mYear, 0);
    EXPECT_EQ(empty.mMillisecond, 0);
    FbxLocalTime now;
    FbxGetLocalTime(now);
    EXPECT_GE(now.mYear, 2020);
    EXPECT_GE(now.mMonth, 1);
    EXPECT_LE(now.mMonth, 12);
    EXPECT_GE(now.mDay, 1);
    EXPECT_LE(now.mDay, 31);
    EXPECT_LE(now.mHour, 23);
    EXPECT_LE(now.mMinute, 59);
    EXPECT_LE(now.mSecond, 60);
    EXPECT_LE(now.mMillisecond, 999);
}

}  // namespace time_test
