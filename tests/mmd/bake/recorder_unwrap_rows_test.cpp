// Euler angles made continuous with the frame before, when the previous
// angle lies whole turns below the decomposed one: the angle moves down by
// as many turns as bring it within 5 pi / 8 of the previous one, on every
// axis alike, so a bone turning backwards through the seam keeps turning;
// a steady turn either way through the seam stays continuous.
#include <gtest/gtest.h>

#include <cmath>

#include "core/PoseMath.h"
#include "mmd/bake/MotionRecorder.h"
#include "tests/fixtures/RecorderSupport.h"
#include "tests/fixtures/Rows.h"

namespace VELDRUN::recorder_unwrap_rows_test {

using Testing::ForEachRow;

constexpr float kTurn = 6.2831855f;

struct UnwrapRow {
  const char* name;
  Vec4 angles;    // the matrix's X, Y, Z, radians
  Vec4 previous;  // the frame before
  Vec4 expect;
};

TEST(EulerUnwrap, AngleMovesDownByWholeTurns) {
  const UnwrapRow rows[] = {
      {"X, back across the seam", MakeVec4(3.1f, 0, 0), MakeVec4(-3.0f, 0, 0), MakeVec4(3.1f - kTurn, 0, 0)},
      {"Y, a turn below", MakeVec4(0, 1.2f, 0), MakeVec4(0, -5.5f, 0), MakeVec4(0, 1.2f - kTurn, 0)},
      {"Z, two turns below", MakeVec4(0, 0, -0.1f), MakeVec4(0, 0, -2 * kTurn), MakeVec4(0, 0, -0.1f - 2 * kTurn)},
      {"every axis at once", MakeVec4(3.1f, 1.2f, -0.1f), MakeVec4(-3.0f, -5.5f, -2 * kTurn),
       MakeVec4(3.1f - kTurn, 1.2f - kTurn, -0.1f - 2 * kTurn)},
  };
  ForEachRow(rows, [](const UnwrapRow& row) {
    Matrix3 m;
    EulerToMatrix3(m, row.angles.x, row.angles.y, row.angles.z);
    const Vec4 e = UnwrapEuler(m, row.previous);
    EXPECT_NEAR(e.x, row.expect.x, 1e-4f);
    EXPECT_NEAR(e.y, row.expect.y, 1e-4f);
    EXPECT_NEAR(e.z, row.expect.z, 1e-4f);
    EXPECT_EQ(e.w, 0.0f);
  });
}

struct TurnRow {
  const char* name;
  int axis;     // 0 X, 1 Y, 2 Z
  float start;  // the first frame's angle, radians
  float step;   // the turn from one frame to the next
  int frames;
};

// A bone turning steadily through the seam, either way: its degrees change
// by the same step every frame, end past 180 degrees the way it turns, and
// the key search finds the uniform turn a straight line (the first and the
// last key).
TEST(EulerUnwrap, SteadyTurnStaysContinuous) {
  const TurnRow rows[] = {
      {"forwards about X, once through the seam", 0, 2.5f, 0.05f, 40},
      {"backwards about Z, three times through the seam", 2, -2.5f, -0.05f, 300},
  };
  ForEachRow(rows, [](const TurnRow& row) {
    MotionRecorder::Bone b;
    b.vertexScale = 1;
    b.rotationTolerance1 = 0.02f;
    b.rotationTolerance2 = 0.03f;
    for (int i = 0; i < row.frames; ++i) {
      float turn[3] = {0, 0, 0};
      turn[row.axis] = row.start + row.step * static_cast<float>(i);
      b.SetFrame(static_cast<uint32_t>(i), Testing::RecordedFrame(0, 0, 0, turn[0], turn[1], turn[2]).m);
    }
    EXPECT_TRUE(Testing::ConvertRecord(b));
    auto degrees = [&](int i) {
      const Vec4& r = b.rotations[i];
      return row.axis == 0 ? r.x : row.axis == 1 ? r.y : r.z;
    };
    for (int i = 1; i < row.frames; ++i) ASSERT_NEAR(degrees(i) - degrees(i - 1), row.step * 57.29578f, 0.01f) << i;
    const int last = row.frames - 1;
    EXPECT_NEAR(degrees(last), (row.start + row.step * static_cast<float>(last)) * 57.29578f, 0.1f);
    EXPECT_GT(row.step > 0 ? degrees(last) : -degrees(last), 180.0f);
    EXPECT_EQ(b.rotations[last].w, 0.0f);
    uint32_t keys = 0;
    for (uint32_t i = 0; i < b.keepRotation[row.axis].count; ++i) keys += b.keepRotation[row.axis][i];
    EXPECT_EQ(keys, 2u);
  });
}

}  // namespace VELDRUN::recorder_unwrap_rows_test
