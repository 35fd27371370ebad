// Euler angles made continuous with the frame before, when the previous
// angle lies whole turns below the decomposed one: the angle moves down by
// as many turns as bring it within 5 pi / 8 of the previous one, on every
// axis alike, so a bone turning backwards through the seam keeps turning.
#include <gtest/gtest.h>

#include <cmath>

#include "core/PoseMath.h"
#include "mmd/bake/MotionRecorder.h"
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

// A bone turning backwards about Z by 0.05 rad a frame through the seam
// three times: its degrees fall steadily, and the key search finds the
// uniform turn a straight line.
TEST(EulerUnwrap, BackwardTurnStaysContinuous) {
  MotionRecorder::Bone b;
  b.vertexScale = 1;
  b.rotationTolerance1 = 0.02f;
  b.rotationTolerance2 = 0.03f;
  const int frames = 300;
  for (int i = 0; i < frames; ++i) {
    Matrix3 r;
    EulerToMatrix3(r, 0, 0, -2.5f - 0.05f * static_cast<float>(i));
    RecordedMatrix m{};
    for (int row = 0; row < 3; ++row)
      for (int c = 0; c < 3; ++c) m.m[4 * row + c] = r.at(row, c);
    b.SetFrame(static_cast<uint32_t>(i), m.m);
  }
  b.Convert();
  for (int i = 1; i < frames; ++i) ASSERT_NEAR(b.rotations[i].z - b.rotations[i - 1].z, -0.05f * 57.29578f, 0.01f) << i;
  EXPECT_NEAR(b.rotations[frames - 1].z, (-2.5f - 0.05f * (frames - 1)) * 57.29578f, 0.1f);
  uint32_t keys = 0;
  for (uint32_t i = 0; i < b.keepRotation[2].count; ++i) keys += b.keepRotation[2][i];
  EXPECT_EQ(keys, 2u);
}

}  // namespace VELDRUN::recorder_unwrap_rows_test
