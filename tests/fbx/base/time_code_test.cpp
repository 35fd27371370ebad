/*
 * Tests FbxTime's time-code arithmetic in each numbered time mode. Times are composed from hours,
 * minutes, seconds, frames, fields and residual hundredths, decomposed back, rounded to frames,
 * and printed and parsed under the SMPTE and frame-count protocols. Expected values are built from
 * per-mode frame lengths in ticks, such as kFrame30 for mode 6, thirty of which make the
 * 46186158000-tick second. Some tests change the process-wide mode or protocol, so the fixture's
 * TearDown resets both and no test depends on the order they run in. Mode 7 has no time code.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "fbx/base/FbxTime.h"

namespace time_code_test {

class FbxTimeCodeTest : public ::testing::Test
{
protected:
    // Restores the globals changed by SelectGlobalTimeMode and SetGlobalTimeProtocol, so each test
    // starts from Frames30 and FrameCount.
    void TearDown() override
    {
        FbxTime::SetGlobalTimeMode(FbxTime::Frames30);
        FbxTime::SetGlobalTimeProtocol(FbxTime::FrameCount);
    }
};

// Composes a time in the given mode and returns its raw tick count.
int64_t Ticks(int hours, int minutes, int seconds, int64_t frames, int fields, int mode)
{
    FbxTime t;
    t.SetTime(hours, minutes, seconds, frames, fields, mode);
    return t.Get();
}

// 30 × 1539538600 = 46186158000, the tick count the tests use as one second.
constexpr int64_t kFrame30 = 1539538600;

TEST_F(FbxTimeCodeTest, Composition)
{
    EXPECT_EQ(Ticks(0, 0, 1, 0, 0, FbxTime::Default), 46186158000LL);
    EXPECT_EQ(Ticks(0, 0, 1, 0, 0, FbxTime::NTSC_FullFrame), 46232344140LL);

    struct Row
    {
        int mode;
        int hours, minutes, seconds;
        int64_t frames;
        int fields;
        int64_t ticks;
    };
    // A field adds half a frame. Mode 6, frame 1, field 1 is three half-frames: 3 × 769769300.
    // Mode 10 at 1 s with field 1 is 51 half-frames at 25 per second. For modes whose frame
    // lengths are not whole, the exact product is truncated: 72 frames per second gives
    // 641474416.67 ticks a frame, so 5 frames is 3207372083.
    const Row rows[] = {
        {1, 0, 0, 0, 3, 0, 3 * 384884650LL},
        {6, 0, 0, 0, 1, 1, 3 * 769769300LL},
        {10, 0, 0, 1, 0, 1, 51 * 923723160LL},
        {11, 0, 0, 1, 2, 1, 26 * 1924423250LL}, // fields ignored
        {15, 0, 0, 0, 5, 0, 5 * 481105812LL + 2}, // half a tick a frame
        {16, 0, 0, 0, 5, 0, 5 * 641474416LL + 3},
        {9, 0, 0, 0, 5, 0, 10 * 770539069LL + 3},
        {17, 0, 0, 0, 5, 1, 770539069LL / 2 + 5 * 770539069LL + 1},
        {13, 0, 0, 0, 5, 1, 5 * 1926347673LL + 963173836LL + 1},
        {12, 1, 0, 0, 1, 0, 3600 * 46186158000LL + 46186158LL},
        {14, 0, 0, 0, 2, 0, 2 * 3694892640LL},
        // Drop frame: frames 0 and 1 of minute 1 do not exist.
        {8, 0, 1, 0, 0, 0, 1800 * 1541078138LL},
        {8, 0, 1, 0, 2, 0, 1800 * 1541078138LL},
        {8, 0, 1, 1, 0, 0, 1828 * 1541078138LL + 16},
        {8, 0, 10, 0, 0, 0, 35964 * 770539069LL}, // every tenth minute keeps them
        {8, 0, 10, 0, 1, 0, 35964 * 770539069LL + 1541078138LL},
        {8, -1, 0, 0, 0, 0, -6 * 35964 * 770539069LL},
    };
    // In drop-frame rows, minute 1 starts at frame 1800, and frame 2 sits at the tick frame 0
    // would have. 00:01:01;00 is frame 1800 + 30 - 2 = 1828. Ten minutes is 35964 half-frames =
    // 17982 frames = 18000 - 9 × 2. Minus one hour is six of those.
    for (const Row& row : rows)
        EXPECT_EQ(Ticks(row.hours, row.minutes, row.seconds, row.frames, row.fields, row.mode), row.ticks)
            << "mode " << row.mode << " frames " << row.frames;

    // Mode 7 and unknown numbers leave the time unchanged.
    for (int mode : {7, 18, -1, 1000})
    {
        FbxTime t(123);
        t.SetTime(1, 2, 3, 4, 0, mode);
        // An unusable mode leaves the stored 123 ticks as they were.
        EXPECT_EQ(t.Get(), 123) << mode;
    }

    // The residual adds hundredths of a frame, rounded up.
    FbxTime r;
    r.SetTime(0, 0, 1, 2, 0, 25, FbxTime::Frames30);
    // Worked: 25 × 1539538600 / 100 = 384884650 exactly. The +99 of ceiling division matters only
    // when the product does not divide evenly.
    EXPECT_EQ(r.Get(), 46186158000LL + 2 * kFrame30 + (25 * kFrame30 + 99) / 100);
    r.SetTime(0, 0, 1, 2, 0, 0, FbxTime::Frames30);
    EXPECT_EQ(r.Get(), 46186158000LL + 2 * kFrame30);
    FbxTime f;
    f.SetFrame(7, FbxTime::PAL);
    EXPECT_EQ(f.Get(), 7 * 1847446320LL);
    // Without a mode, SetFramePrecise uses the global Frames30: 2.5 frames is 2 frames plus half
    // of one.
    f.SetFramePrecise(2.5);
    EXPECT_EQ(f.Get(), 2 * kFrame30 + kFrame30 / 2);
    // Huge frame numbers wrap instead of overflowing.
    f.SetFrame(INT64_MAX / 2);
    f.SetFramePrecise(1e300);
    // SetFrame with a huge count has no pinned result; only the saturation of 1e300 frames to
    // FbxTimeInfinite is checked.
    EXPECT_EQ(f.Get(), FbxTimeInfinite);
}

TEST_F(FbxTimeCodeTest, DecompositionRoundTripsInEveryMode)
{
    // GetTime(SetTime(h, m, s, f, field)) gives the inputs back, with no
    // hundredths beyond the field's 50, for negative hours too.
    const int framesPerSecond[FbxTime::TimeModeCount] = {0, 120, 100, 60, 50, 48, 30, 0, 30,
                                                        30, 25,  24,  1000, 24, 13, 96, 72, 60};
    // Only the modes marked true draw field 1 at random; all others use field 0.
    const bool fieldModes[FbxTime::TimeModeCount] = {false, false, false, false, false, false,
                                                    true,  false, true,  true,  true,  false,
                                                    false, true,  false, false, false, true};
    // A fixed seed makes the 3000 draws per mode repeat from run to run, so a failure can be
    // reproduced.
    std::mt19937 random(2024);
    for (int mode = 1; mode < FbxTime::TimeModeCount; ++mode)
    {
        if (mode == FbxTime::Frames30_DROP)
            continue;
        for (int i = 0; i < 3000; ++i)
        {
            int hours = static_cast<int>(random() % 7) - 3;
            int minutes = static_cast<int>(random() % 60);
            int seconds = static_cast<int>(random() % 60);
            int frames = static_cast<int>(random() % framesPerSecond[mode]);
            int field = fieldModes[mode] ? static_cast<int>(random() % 2) : 0;
            if (i < 4) // the ends of the ranges
            {
                minutes = i % 2 ? 59 : 0;
                seconds = i % 2 ? 59 : 0;
                frames = i % 2 ? framesPerSecond[mode] - 1 : 0;
            }
            // Drop-frame numbering has no frames 0 and 1 at second 0 of minutes not divisible by
            // 10, so such draws move to 2 or 3, which exist.
            if (mode == FbxTime::NTSC_DropFrame && seconds == 0 && minutes % 10 != 0 && frames < 2)
                frames = 2 + frames; // dropped numbers
            FbxTime t;
            t.SetTime(hours, minutes, seconds, frames, field, mode);
            int h, m, s, f, fd, residual;
            ASSERT_TRUE(t.GetTime(h, m, s, f, fd, residual, mode));
            ASSERT_EQ(h, hours) << "mode " << mode << " " << minutes << ":" << seconds << ":" << frames;
            ASSERT_EQ(m, minutes) << "mode " << mode << " " << hours << ":" << seconds << ":" << frames;
            ASSERT_EQ(s, seconds) << "mode " << mode << " " << hours << ":" << minutes << ":" << frames;
            ASSERT_EQ(f, frames) << "mode " << mode << " " << hours << ":" << minutes << ":" << seconds;
            ASSERT_EQ(fd, field) << "mode " << mode;
            ASSERT_EQ(residual, 50 * field) << "mode " << mode << " " << hours << ":" << minutes << ":" << seconds
                                            << ":" << frames;
        }
    }
}

TEST_F(FbxTimeCodeTest, DecompositionEdges)
{
    int h, m, s, f, fd, residual;
    // Minus one frame decomposes as hour -1 plus 59:59:29: the hour carries the sign and the rest
    // counts forward.
    FbxTime minusOneFrame(-kFrame30);
    ASSERT_TRUE(minusOneFrame.GetTime(h, m, s, f, fd, residual));
    EXPECT_EQ(h, -1);
    EXPECT_EQ(m, 59);
    EXPECT_EQ(s, 59);
    EXPECT_EQ(f, 29);
    EXPECT_EQ(fd, 0);
    EXPECT_EQ(residual, 0);

    // h and m start at 7 so the failing call is seen to zero them. Frames30_DROP and the unknown
    // mode 40 both fail.
    h = m = 7;
    EXPECT_FALSE(FbxTime(kFrame30).GetTime(h, m, s, f, fd, residual, FbxTime::Frames30_DROP));
    EXPECT_EQ(h, 0);
    EXPECT_EQ(m, 0);
    EXPECT_FALSE(FbxTime(kFrame30).GetTime(h, m, s, f, fd, residual, 40));

    // Residuals: hundredths of a frame, plus 50 on the second field.
    struct Row
    {
        int mode;
        int64_t ticks;
        int frames;
        int fields;
        int residual;
    };
    // The residual is hundredths of the frame reached: a quarter frame gives 25. With field 1 it
    // adds 50, so half a frame plus a quarter gives 75. Mode 13's field is 963173836 ticks, and
    // its last tick reads as field 1 with residual 99.
    const Row rows[] = {
        {6, kFrame30 / 4, 0, 0, 25},
        {6, kFrame30 / 2 + kFrame30 / 4, 0, 1, 75},
        {1, 384884650LL * 3 + 384884650LL / 10, 3, 0, 10},
        {13, 1926347672LL, 0, 1, 99}, // the odd frame length's last tick
        {17, 770539068LL, 0, 1, 99},
        {8, 1541078138LL * 2 + 770539069LL, 2, 1, 50},
    };
    for (const Row& row : rows)
    {
        ASSERT_TRUE(FbxTime(row.ticks).GetTime(h, m, s, f, fd, residual, row.mode)) << row.mode;
        EXPECT_EQ(f, row.frames) << row.mode;
        EXPECT_EQ(fd, row.fields) << row.mode;
        EXPECT_EQ(residual, row.residual) << row.mode;
        EXPECT_EQ(FbxTime(row.ticks).GetResidual(row.mode), row.residual) << row.mode;
    }

    // Drop frame: the frame after 00:00:59;29 is 00:01:00;02.
    FbxTime drop;
    drop.SetTime(0, 0, 59, 29, 0, FbxTime::NTSC_DropFrame);
    // One frame later the readout jumps to frame 2 of minute 1, because frames 0 and 1 are not
    // numbered there.
    FbxTime next = drop + FbxTime(1541078138LL + 1);
    ASSERT_TRUE(next.GetTime(h, m, s, f, fd, residual, FbxTime::NTSC_DropFrame));
    EXPECT_EQ(m, 1);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(f, 2);

    EXPECT_TRUE(FbxTime::IsDropFrame(FbxTime::NTSC_DropFrame));
    EXPECT_FALSE(FbxTime::IsDropFrame(FbxTime::NTSC_FullFrame));
    // The argument-less forms read the process-wide mode, which is not drop-frame here.
    EXPECT_FALSE(FbxTime::IsDropFrame());
    EXPECT_EQ(FbxTime::GetFrameSeparator(FbxTime::NTSC_DropFrame), ';');
    EXPECT_EQ(FbxTime::GetFrameSeparator(), ':');
}

TEST_F(FbxTimeCodeTest, FramedTime)
{
    FbxTime t(5 * kFrame30 + kFrame30 / 2);
    EXPECT_EQ(t.GetFramedTime(false).Get(), 5 * kFrame30);
    EXPECT_EQ(t.GetFramedTime(true).Get(), 6 * kFrame30); // half-way goes to the later frame
    // Ten ticks past frame 5 is below half a frame, so rounding stays on frame 5.
    EXPECT_EQ(FbxTime(5 * kFrame30 + 10).GetFramedTime(true).Get(), 5 * kFrame30);
    FbxTime::SelectGlobalTimeMode(FbxTime::Default); // no frame length
    // In Default mode there is no frame length, and framing yields 0.
    EXPECT_EQ(t.GetFramedTime(true).Get(), 0);
}

TEST_F(FbxTimeCodeTest, BufferText)
{
    struct Row
    {
        int64_t ticks;
        int element;
        int mode;
        int protocol;
        const char* text;
    };
    const int64_t oneFive = 46186158000LL + 5 * kFrame30;
    // Elements 1 to 4 print through hours, minutes, seconds and frames. Element 5 adds '*' when a
    // residual exists, and 6 adds the residual in parentheses; 0 and 7 print nothing. Negative
    // time codes carry the sign on the hours. Infinite times print dashes. Protocol 1 prints frame
    // counts with "- " for negatives, and protocol 2 uses the process-wide protocol.
    const Row rows[] = {
        {0, 5, 6, 0, "000:00:00:00"},
        {oneFive, 1, 6, 0, "000"},
        {oneFive, 2, 6, 0, "000:00"},
        {oneFive, 3, 6, 0, "000:00:01"},
        {oneFive, 4, 6, 0, "000:00:01:05"},
        {oneFive, 5, 6, 0, "000:00:01:05"},
        {oneFive, 6, 6, 0, "000:00:01:05 (00)"},
        {oneFive + kFrame30 / 2, 5, 6, 0, "000:00:01:05*"},
        {oneFive + kFrame30 / 2, 6, 6, 0, "000:00:01:05 (50)"},
        {oneFive, 7, 6, 0, ""},
        {oneFive, 0, 6, 0, ""},
        {-kFrame30, 5, 6, 0, "-01:59:59:29"},
        {-3600 * 46186158000LL * 12, 1, 6, 0, "-12"},
        {1800 * 1541078138LL, 4, 8, 0, "000:01:00;02"},
        {FbxTimeInfinite, 5, 6, 0, "---:--:--:--"},
        {FbxTimeInfinite, 6, 8, 0, "---:--:--;-- (--)"},
        {FbxTimeMinusInfinite, 5, 6, 0, "- ---:--:--:--"},
        {FbxTimeMinusInfinite + 1, 6, 6, 0, "- ---:--:--:-- (--)"},
        {oneFive, 5, 7, 0, ""}, // no time code in mode 7
        {35 * kFrame30, 5, 6, 1, "35"},
        {35 * kFrame30 + kFrame30 / 4, 5, 6, 1, "35*"},
        {35 * kFrame30 + 7, 5, 6, 1, "35"}, // below a hundredth of a frame
        {35 * kFrame30 + kFrame30 / 2, 6, 6, 1, "35 (50)"},
        {-35 * kFrame30, 5, 6, 1, "- 35"},
        {-35 * kFrame30, 6, 6, 1, "- 35 (00)"},
        {-35 * kFrame30, 3, 6, 1, "- 35"},
        {35 * kFrame30, 1, 6, 1, "35"},
        {35 * kFrame30, 9, 6, 1, ""},
        {FbxTimeInfinite, 5, 6, 1, "  ---"},
        {FbxTimeMinusInfinite, 5, 6, 1, "- ---"},
        {FbxTimeMinusInfinite + 1, 6, 6, 1, "- --- (--)"},
        {FbxTimeInfinite, 6, 6, 1, "  --- (--)"},
        {FbxTimeInfinite, 2, 6, 1, "---"},
        {35 * kFrame30, 5, 6, 2, "35"}, // the process-wide protocol: frame count
    };
    for (const Row& row : rows)
    {
        char buffer[128];
        EXPECT_STREQ(FbxTime(row.ticks).GetTimeString(buffer, sizeof buffer, row.element, row.mode, row.protocol),
                     row.text)
            << row.ticks << " element " << row.element << " mode " << row.mode << " protocol " << row.protocol;
    }
    char small[5];
    // A 5-byte buffer keeps the first 4 characters and a terminator.
    EXPECT_STREQ(FbxTime(oneFive).GetTimeString(small, sizeof small, 5, 6, 0), "000:");
    FbxTime::SetGlobalTimeProtocol(FbxTime::SMPTE);
    char buffer[128];
    // Default arguments use the process-wide protocol, set to SMPTE just above; TearDown restores
    // it.
    EXPECT_STREQ(FbxTime(oneFive).GetTimeString(buffer, sizeof buffer), "000:00:01:05");
}

TEST_F(FbxTimeCodeTest, StringText)
{
    const int64_t oneFive = 46186158000LL + 5 * kFrame30;
    struct Row
    {
        int64_t ticks;
        int start;
        int end;
        int mode;
        int protocol;
        const char* text;
    };
    // Start and end pick the first and last elements printed: 1 to 3 gives minutes through frames,
    // and 5 gives only the residual. When end is below start, only the start element prints. An
    // unknown protocol prints "", and mode 7 under frame count prints "0".
    const Row rows[] = {
        {oneFive, 0, 5, 6, 0, "000:00:01:05 (00)"},
        {oneFive + kFrame30 / 2, 0, 5, 6, 0, "000:00:01:05* (50)"},
        {oneFive, 1, 3, 6, 0, "00:01:05"},
        {oneFive, 3, 1, 6, 0, "05"},
        {oneFive, 5, 5, 6, 0, "(00)"},
        {oneFive, 9, 2, 6, 0, "000:00:01:05 (00)"}, // end raised to 9, start reset to the hours
        {1800 * 1541078138LL, 2, 3, 8, 0, "00;02"},
        {oneFive, 0, 5, 7, 0, ""},
        {-kFrame30, 1, 3, 6, 0, "-59:59:29"},
        {35 * kFrame30, 0, 5, 6, 1, "35"},
        {35 * kFrame30 + 7, 0, 5, 6, 1, "35*"},
        {-35 * kFrame30, 0, 5, 6, 1, "-35"},
        {35 * kFrame30, 0, 5, 7, 1, "0"},
        {35 * kFrame30, 0, 5, 6, 3, ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(FbxTime(row.ticks).GetTimeString(row.start, row.end, row.mode, row.protocol), row.text)
            << row.ticks << " " << row.start << "-" << row.end << " mode " << row.mode;
}

TEST_F(FbxTimeCodeTest, Parsing)
{
    // Ticks of a signed residual alone, used to build the expected negative fractional parts.
    auto residualTicks = [](int residual, int mode) {
        FbxTime t;
        t.SetTime(0, 0, 0, 0, 0, residual, mode);
        return t.Get();
    };
    struct Row
    {
        const char* text;
        int mode;
        int protocol;
        bool ok;
        int64_t ticks;
    };
    const int64_t second = 46186158000LL;
    // A lone number is hours, ';' is accepted as a frame separator, and spaces around ':' are
    // skipped. A failed parse must leave t at its starting 77 ticks.
    const Row rows[] = {
        // Time codes.
        {"1", 6, 0, true, 3600 * second},
        {"0:0:1:5", 6, 0, true, second + 5 * kFrame30},
        {"000:00:01:05", 6, 0, true, second + 5 * kFrame30},
        {"0:0:1;5", 6, 0, true, second + 5 * kFrame30},
        {"0:0:1:5.5", 6, 0, true, second + 5 * kFrame30 + kFrame30 / 2}, // ".5" is 50 hundredths
        {"0:0:1:5.25", 6, 0, true, second + 5 * kFrame30 + (25 * kFrame30 + 99) / 100},
        {"000:00:01:05 (50)", 6, 0, true, second + 5 * kFrame30 + kFrame30 / 2},
        {"0 : 1", 6, 0, true, 60 * second},
        {"-1:59:59:29", 6, 0, true, -kFrame30},
        {"1a", 6, 0, false, 77},
        {"x", 6, 0, false, 77},
        {":", 6, 0, false, 77},
        {"", 6, 0, false, 77},
        {"0000000000000000000", 6, 0, false, 77}, // 19 characters
        {"99999999999999999", 6, 0, true, 0},      // saturated hours: wraps, no crash
        {"1", 7, 0, false, 77},
        // Frame counts.
        {"10", 6, 1, true, 10 * kFrame30},
        {"10.5", 6, 1, true, 10 * kFrame30 + kFrame30 / 2},
        {"10 (25)", 6, 1, true, 10 * kFrame30 + (25 * kFrame30 + 99) / 100},
        {"-2", 6, 1, true, -2 * kFrame30},
        {"-2.5", 6, 1, true, -2 * kFrame30 + residualTicks(-50, 6)},
        {"-2.3", 6, 1, true, -2 * kFrame30 + residualTicks(-70, 6)},
        {"(50)", 6, 1, true, kFrame30 / 2},
        {"-(30)", 6, 1, true, residualTicks(-70, 6)},
        {"-(-30)", 6, 1, true, residualTicks(70, 6)},
        {"abc", 6, 1, false, 77},
        {"nan", 6, 1, false, 77},
        {"inf", 6, 1, false, 77},
        {"1e300", 6, 1, false, 77},
        {"12", 10, 2, true, 12 * 1847446320LL}, // the process-wide protocol
    };
    for (const Row& row : rows)
    {
        FbxTime t(77);
        bool ok = t.SetTimeString(row.text, row.mode, row.protocol);
        EXPECT_EQ(ok, row.ok) << row.text;
        if (row.ok && std::string(row.text) == "99999999999999999")
            continue; // only checks that nothing overflows
        EXPECT_EQ(t.Get(), row.ticks) << row.text << " mode " << row.mode << " protocol " << row.protocol;
    }
    FbxTime t;
    // A null text fails.
    EXPECT_FALSE(t.SetTimeString(nullptr));

    // The text forms read back what they print.
    for (int64_t frames : {0LL, 1LL, 29LL, 1799LL, 107891LL})
    {
        FbxTime original;
        // These frame counts cross minute and hour edges; 107891 is one below the 107892 frames of
        // a drop-frame hour.
        original.SetTime(0, 0, 0, frames, 0, FbxTime::NTSC_DropFrame);
        char buffer[64];
        original.GetTimeString(buffer, sizeof buffer, 4, FbxTime::NTSC_DropFrame, FbxTime::SMPTE);
        FbxTime parsed;
        ASSERT_TRUE(parsed.SetTimeString(buffer, FbxTime::NTSC_DropFrame, FbxTime::SMPTE)) << buffer;
        int h1, m1, s1, f1, d1, r1, h2, m2, s2, f2, d2, r2;
        original.GetTime(h1, m1, s1, f1, d1, r1, FbxTime::NTSC_DropFrame);
        parsed.GetTime(h2, m2, s2, f2, d2, r2, FbxTime::NTSC_DropFrame);
        // The decomposed fields are compared instead of ticks, because element 4 prints no
        // residual and the parsed ticks can differ below a frame.
        EXPECT_EQ(std::to_string(h1) + ":" + std::to_string(m1) + ":" + std::to_string(s1) + ":" + std::to_string(f1),
                  std::to_string(h2) + ":" + std::to_string(m2) + ":" + std::to_string(s2) + ":" + std::to_string(f2))
            << buffer;
    }
}

}  // namespace time_code_test
