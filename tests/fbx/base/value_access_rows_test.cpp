// The value classes' component access: every form (index, GetAt, the
// array) reads the component in its place (x, y, z, then w) and a write
// changes that one alone; two date-times differ when any one of their seven
// fields does.
#include <gtest/gtest.h>

#include <cmath>

#include "fbx/base/FbxDateTime.h"
#include "fbx/base/FbxQuaternion.h"
#include "fbx/base/FbxVector2.h"
#include "fbx/base/FbxVector4.h"
#include "tests/fixtures/Rows.h"

namespace value_access_rows_test {

using VELDRUN::Testing::ForEachRow;
using VELDRUN::Testing::RunRows;

TEST(ValueAccess, EveryFormReadsAndWritesTheSameComponent)
{
    RunRows({
        {"quaternion", [] {
             // A quarter turn about Y: its scalar part, cos 45 degrees, is w.
             FbxQuaternion q(FbxVector4(0, 1, 0), 90.0);
             const double half = std::sqrt(0.5);
             const double expect[4] = {0, half, 0, half};
             const FbxQuaternion& read = q;
             for (int i = 0; i < 4; ++i) {
                 EXPECT_NEAR(q.GetAt(i), expect[i], 1e-15) << i;
                 EXPECT_EQ(read.Buffer()[i], q.GetAt(i)) << i;
                 EXPECT_EQ(&q.Buffer()[i], &q[i]) << i;
             }
             q.SetAt(3, 0.25);
             EXPECT_EQ(q[3], 0.25);
             EXPECT_NEAR(q[1], half, 1e-15);
             EXPECT_EQ(q[0], 0.0);
             EXPECT_EQ(q[2], 0.0);
         }},
        {"two-component vector", [] {
             FbxVector2 v(7, 8);
             v.Set(-1.5, 2.5);
             const FbxVector2& read = v;
             EXPECT_EQ(read.Buffer()[0], -1.5);
             EXPECT_EQ(read.Buffer()[1], 2.5);
             v.Buffer()[1] = 4.0;
             EXPECT_EQ(v[1], 4.0);
             EXPECT_EQ(v[0], -1.5);
         }},
        {"four-component vector", [] {
             const FbxVector4 v(1, 2, 3, 4);
             for (int i = 0; i < 4; ++i) EXPECT_EQ(&v.Buffer()[i], &v[i]) << i;
             EXPECT_EQ(v.Buffer()[3], 4.0);
         }},
    });
}

struct DateRow {
    const char* name;
    int day, month, year, hour, minute, second, millisecond;
    bool same;
};

TEST(ValueAccess, DateTimesDifferWhenAnyFieldDoes)
{
    const FbxDateTime base(31, 12, 2014, 23, 59, 58, 999);
    const DateRow rows[] = {
        {"same", 31, 12, 2014, 23, 59, 58, 999, true},    {"day", 30, 12, 2014, 23, 59, 58, 999, false},
        {"month", 31, 11, 2014, 23, 59, 58, 999, false},  {"year", 31, 12, 2015, 23, 59, 58, 999, false},
        {"hour", 31, 12, 2014, 22, 59, 58, 999, false},   {"minute", 31, 12, 2014, 23, 58, 58, 999, false},
        {"second", 31, 12, 2014, 23, 59, 57, 999, false}, {"millisecond", 31, 12, 2014, 23, 59, 58, 998, false},
    };
    ForEachRow(rows, [&](const DateRow& row) {
        const FbxDateTime other(row.day, row.month, row.year, row.hour, row.minute, row.second, row.millisecond);
        EXPECT_EQ(other == base, row.same);
        EXPECT_EQ(other != base, !row.same);
        EXPECT_EQ(base != other, !row.same);
    });
}

}  // namespace value_access_rows_test
