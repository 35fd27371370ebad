// The Y and X angles of a matrix whose usual axis has collapsed: Y is read
// from the third column once the first column's x and z vanish, X from the
// second column once the third column's y and z vanish, so a turn about Y
// without its X axis, or a turn about X without its Z axis, still reads as
// the turn.
#include <gtest/gtest.h>

#include "core/PoseMath.h"
#include "tests/fixtures/Rows.h"

namespace VELDRUN::euler_degenerate_rows_test {

using Testing::ForEachRow;

// A turn about Y (or X) with column `column` replaced by `replacement`.
Matrix3 TurnWithColumn(bool aboutY, float angle, int column, const Vec4& replacement) {
  Matrix3 m;
  EulerToMatrix3(m, aboutY ? 0.0f : angle, aboutY ? angle : 0.0f, 0.0f);
  for (int r = 0; r < 3; ++r) m.at(r, column) = replacement[r];
  return m;
}

struct AngleRow {
  const char* name;
  bool aboutY;
  float angle;       // the turn the matrix was made from, radians
  Vec4 replacement;  // Y: the first column; X: the third
  float expect;      // the angle read back
};

TEST(EulerDegenerate, CollapsedAxisStillGivesTheTurn) {
  const AngleRow rows[] = {
      {"Y, X axis gone", true, 0.3f, {}, 0.3f},
      {"Y, X axis gone, backwards", true, -1.2f, {}, -1.2f},
      {"Y, X axis gone, past a quarter turn", true, 2.5f, {}, 2.5f},
      // Only the column's x and z count, each up to 1.1920929e-7.
      {"Y, X axis within the zero threshold", true, 2.5f, MakeVec4(1e-7f, 0.5f, -1e-7f), 2.5f},
      {"Y, X axis just above it: read from that axis", true, 2.5f, MakeVec4(2e-7f, 0, 0), 0.0f},
      {"X, Z axis gone", false, 0.3f, {}, 0.3f},
      {"X, Z axis gone, backwards", false, -1.2f, {}, -1.2f},
      {"X, Z axis gone, past a quarter turn", false, 2.5f, {}, 2.5f},
      // Only the column's y and z count.
      {"X, Z axis within the zero threshold", false, -2.5f, MakeVec4(0.5f, 1e-7f, -1e-7f), -2.5f},
      {"X, Z axis just above it: read from that axis", false, -2.5f, MakeVec4(0, 0, 2e-7f), 0.0f},
  };
  ForEachRow(rows, [](const AngleRow& row) {
    const Matrix3 m = TurnWithColumn(row.aboutY, row.angle, row.aboutY ? 0 : 2, row.replacement);
    EXPECT_NEAR(row.aboutY ? Matrix3EulerY(m) : Matrix3EulerX(m), row.expect, 2e-6f);
  });
}

// A zero matrix (what a matrix of non-finite values sanitises to) takes the
// collapsed reading at each of the three angles: Z from the second column,
// then Y and X as above, each offset by its fixed quarter turns.
TEST(EulerDegenerate, ZeroMatrixGivesFixedAngles) {
  const Matrix3 zero{};
  const Vec4 e = MatrixToEulerXYZ(zero);
  EXPECT_NEAR(e.x, 1.5707964f, 1e-6f);
  EXPECT_NEAR(e.y, 1.5707964f, 1e-6f);
  EXPECT_NEAR(e.z, -1.5707964f, 1e-6f);
  EXPECT_EQ(e.w, 0.0f);
}

}  // namespace VELDRUN::euler_degenerate_rows_test
