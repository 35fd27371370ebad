// A time-mode table made afresh holds the eighteen rows of the time modes:
// rate, short name, mode number, old code, display name and list flags, in
// the order each row's constructor takes them; the custom row names its
// rate through the table's own (empty) buffer, and modes 0 and 7 are empty.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>

#include "fbx/base/FbxTime.h"
#include "tests/fixtures/Rows.h"

namespace time_mode_table_rows_test {

using VELDRUN::Testing::ForEachRow;

struct ModeRow {
    const char* name;
    double rate;
    const char* shortName;  // null: none
    int mode;
    int oldCode;
    const char* displayName;  // null: none
    int flags;
};

// The same text, or null where none is expected.
void ExpectText(const char* actual, const char* expected)
{
    if (expected) {
        EXPECT_STREQ(actual, expected);
    } else {
        EXPECT_EQ(actual, nullptr);
    }
}

TEST(TimeModeTable, FreshTableHoldsEveryMode)
{
    // Made at run time, unlike the process-wide table, whose constant
    // initialisation leaves nothing to run.
    const auto table = std::make_unique<FbxTimeModeTable>();
    const ModeRow rows[] = {
        {"0 Default", 0.0, nullptr, 0, 0, nullptr, 0},
        {"1 Frames120", 120.0, "120", 1, 8, "120 fps", 3},
        {"2 Frames100", 100.0, "100", 2, 7, "100 fps", 3},
        {"3 Frames60", 60.0, "60", 3, 6, "60 fps", 3},
        {"4 Frames50", 50.0, "50", 4, 5, "50 fps", 3},
        {"5 Frames48", 48.0, "48", 5, 0, "48 fps", 3},
        {"6 Frames30", 30.0, "30", 6, 3, "30 fps", 3},
        {"7 Frames30_DROP", 0.0, nullptr, 0, 0, nullptr, 0},
        {"8 NTSC_DropFrame", 29.97002997002997, "29.97 drop", 8, 4, "NTSC Drop", 3},
        {"9 NTSC_FullFrame", 29.97002997002997, "29.97 full", 9, 9, "NTSC Full", 3},
        {"10 PAL", 25.0, "25", 10, 2, "PAL", 3},
        {"11 Frames24", 24.0, "24", 11, 1, "24 fps", 3},
        {"12 Frames1000", 1000.0, "1000", 12, 11, "1000 fps", 0},
        {"13 Film_FullFrame", 23.976023976023978, "23.976", 13, 0, "23.976 fps", 3},
        {"14 Custom", 12.5, "", 14, 0, "Custom", 3},
        {"15 Frames96", 96.0, "96", 15, 0, "96 fps", 3},
        {"16 Frames72", 72.0, "72", 16, 0, "72 fps", 3},
        {"17 Frames5994", 59.94005994005994, "59.94", 17, 0, "59.94 fps", 3},
    };
    ASSERT_EQ(std::size(rows), static_cast<size_t>(FbxTime::TimeModeCount));
    int index = 0;
    ForEachRow(rows, [&](const ModeRow& row) {
        const FbxTimeModeEntry& entry = table->GetRow(index++);
        EXPECT_EQ(entry.mRate, row.rate);
        ExpectText(entry.mShortName, row.shortName);
        EXPECT_EQ(entry.mMode, row.mode);
        EXPECT_EQ(entry.mOldCode, row.oldCode);
        ExpectText(entry.mName, row.displayName);
        EXPECT_EQ(entry.mFlags, row.flags);
    });
    EXPECT_EQ(table->GetRow(FbxTime::Custom).mShortName, table->mCustomShortName);
}

}  // namespace time_mode_table_rows_test
