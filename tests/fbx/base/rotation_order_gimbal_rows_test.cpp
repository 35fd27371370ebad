// Angles of a rotation order at gimbal lock (the middle angle a quarter
// turn): the third angle is 0, the middle one keeps its quarter turn and the
// first takes what the first and third turned together, so the angles
// rebuild the same matrix in every order.
#include <gtest/gtest.h>

#include "fbx/base/FbxAffineMatrix.h"
#include "tests/fixtures/Rows.h"

namespace rotation_order_gimbal_rows_test {

using VELDRUN::Testing::ForEachRow;

struct GimbalRow {
    const char* name;
    int order;
    double middle;  // degrees
};

TEST(RotationOrderGimbal, LockedAnglesRebuildTheMatrix)
{
    const GimbalRow rows[] = {
        {"XYZ, +90", 0, 90.0},  {"XYZ, -90", 0, -90.0}, {"XZY, +90", 1, 90.0},
        {"YZX, -90", 2, -90.0}, {"YXZ, +90", 3, 90.0},  {"ZXY, -90", 4, -90.0},
        {"ZYX, +90", 5, 90.0},  {"ZYX, -90", 5, -90.0}, {"order 6 as XYZ, +90", 6, 90.0},
    };
    ForEachRow(rows, [](const GimbalRow& row) {
        FbxAffineMatrix m;
        m.SetRotationInOrder(FbxVector4(25.0, row.middle, 70.0), row.order);
        const FbxVector4 angles = m.GetRotationInOrder(row.order);
        EXPECT_EQ(angles[2], 0.0);
        EXPECT_NEAR(angles[1], row.middle, 1e-6);
        EXPECT_EQ(angles[3], 0.0);
        FbxAffineMatrix rebuilt;
        rebuilt.SetRotationInOrder(angles, row.order);
        EXPECT_EQ(rebuilt.Compare(m, 1e-12), 0) << angles[0] << " " << angles[1] << " " << angles[2];
    });
}

}  // namespace rotation_order_gimbal_rows_test
