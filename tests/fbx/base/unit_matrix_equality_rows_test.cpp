// Two comparisons no product code path asks: a unit's inequality, which must
// be the exact negation of its tolerant equality on both fields, and the
// exact equality of the matrix value type, which must look at all sixteen
// doubles.
#include "fbx/base/FbxSystemUnit.h"
#include "fbx/base/FbxVectorTypes.h"
#include "tests/fixtures/Rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace unit_matrix_equality_rows_test {

using VELDRUN::Testing::ForEachRow;

// A pair of units and whether != must call them different.
struct UnitPairRow
{
    const char* name;
    FbxSystemUnit a;
    FbxSystemUnit b;
    bool differ;
};

// The tolerance lies between 5e-7 and 2e-6 and holds for scale factor and multiplier alike; a
// not-a-number pair is unequal.
TEST(UnitMatrixEqualityRows, UnitInequalityIsTheNegationOfTheToleratedEquality)
{
    const UnitPairRow rows[] = {
        {"the same unit", FbxSystemUnit(2.54), FbxSystemUnit(2.54), false},
        {"scale factors 5e-7 apart", FbxSystemUnit(2.54), FbxSystemUnit(2.54 + 5e-7), false},
        {"scale factors 2e-6 apart", FbxSystemUnit(2.54), FbxSystemUnit(2.54 + 2e-6), true},
        {"multipliers 5e-7 apart", FbxSystemUnit(1.0, 1.0), FbxSystemUnit(1.0, 1.0 + 5e-7), false},
        {"multipliers apart, scale factors equal", FbxSystemUnit(1.0, 1.0), FbxSystemUnit(1.0, 2.0), true},
        {"the metre against the centimetre", FbxSystemUnit(100.0), FbxSystemUnit(), true},
        {"a not-a-number scale factor", FbxSystemUnit(std::nan("")), FbxSystemUnit(std::nan("")), true},
    };
    // Both orders of != are checked, and == must give the opposite.
    ForEachRow(rows, [](const UnitPairRow& row) {
        EXPECT_EQ(row.a != row.b, row.differ);
        EXPECT_EQ(row.b != row.a, row.differ) << "symmetric";
        EXPECT_EQ(row.a == row.b, !row.differ);
    });
}

struct MatrixCellRow
{
    std::string name;
    int row;
    int column;
};

TEST(UnitMatrixEqualityRows, MatrixEqualityComparesEverySixteenthDoubleExactly)
{
    FbxMatrix4x4 base;
    // Cells hold 0.5 to 15.5, each distinct, so a change to any single one is visible.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) base[r][c] = r * 4 + c + 0.5;
    const FbxMatrix4x4 same = base;
    EXPECT_TRUE(base == same);
    EXPECT_FALSE(base != same);

    // One row per cell, named by row and column, so a failure points at the cell.
    MatrixCellRow cells[16];
    for (int i = 0; i < 16; ++i)
        cells[i] = {"row " + std::to_string(i / 4) + ", column " + std::to_string(i % 4), i / 4, i % 4};
    ForEachRow(cells, [&](const MatrixCellRow& cell) {
        FbxMatrix4x4 other = base;
        // Every cell is below 100, so nextafter toward 100 raises it by one unit in the last
        // place.
        other[cell.row][cell.column] = std::nextafter(base[cell.row][cell.column], 100.0);
        EXPECT_FALSE(base == other) << "one ulp apart";
        EXPECT_TRUE(base != other);
        // A not-a-number in any single cell makes a matrix unequal to itself.
        other[cell.row][cell.column] = std::numeric_limits<double>::quiet_NaN();
        EXPECT_FALSE(other == other) << "a not-a-number is equal to nothing";
        EXPECT_TRUE(other != other);
    });

    // Signed zeros are equal numbers.
    FbxMatrix4x4 zero, negative;
    negative[3][3] = -0.0;
    EXPECT_TRUE(zero == negative);
    EXPECT_FALSE(zero != negative);
}

}  // namespace unit_matrix_equality_rows_test
