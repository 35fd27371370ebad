/*
 * Checks how an axis system is built: from a numbered preset, by default, and from signed up,
 * front and coordinate vectors. Each system is flattened into a plain record of its six fields, so
 * one comparison covers the whole layout. The preset test also pins the out-of-range fallback and
 * the sign that the vector getters write back. The vector test checks that odd or out-of-range
 * magnitudes still land on one of the three axes.
 */
#include <gtest/gtest.h>

#include <climits>

#include "fbx/object/FbxAxisSystem.h"

namespace {

// Holds the six public fields, so two systems compare in one expression and a row can list its
// expected layout inline.
struct Axes { int up, upSign, front, frontSign, coord, coordSign; };

Axes Of(const FbxAxisSystem& a)
{
    return {a.UpAxis, a.UpSign, a.FrontAxis, a.FrontSign, a.CoordAxis, a.CoordSign};
}

// Field by field: two layouts are equal only if every axis and every sign agree.
bool operator==(const Axes& x, const Axes& y)
{
    return x.up == y.up && x.upSign == y.upSign && x.front == y.front && x.frontSign == y.frontSign &&
           x.coord == y.coord && x.coordSign == y.coordSign;
}

TEST(AxisSystem, PresetsAndDefault)
{
    // Presets 0 and 2 share the z-up layout, and 1, 3 and 4 the y-up one. Presets 5 and 6 are y-up
    // with the coordinate sign flipped to -1.
    const Axes zUp = {2, 1, 1, -1, 0, 1}, yUp = {1, 1, 2, 1, 0, 1}, yUpLeft = {1, 1, 2, 1, 0, -1};
    const Axes expected[7] = {zUp, yUp, zUp, yUp, yUp, yUpLeft, yUpLeft};
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(Of(FbxAxisSystem(i)) == expected[i]) << i;
    // The default equals presets 1 and 4. The indexes 9 and -1 fall back to it, and preset 5
    // differs only in CoordSign.
    EXPECT_TRUE(FbxAxisSystem() == FbxAxisSystem(1));
    EXPECT_TRUE(FbxAxisSystem() == FbxAxisSystem(4));
    EXPECT_TRUE(FbxAxisSystem(9) == FbxAxisSystem());
    EXPECT_TRUE(FbxAxisSystem(-1) == FbxAxisSystem());
    EXPECT_TRUE(FbxAxisSystem(5) != FbxAxisSystem());

    // GetUpVector and GetFrontVector return an enum value and write the sign through the
    // reference, so `sign` is reused for each call.
    int sign = 0;
    EXPECT_EQ(FbxAxisSystem(0).GetUpVector(sign), FbxAxisSystem::eZAxis);
    EXPECT_EQ(sign, 1);
    EXPECT_EQ(FbxAxisSystem(0).GetFrontVector(sign), FbxAxisSystem::eParityOdd);
    EXPECT_EQ(sign, -1);
    EXPECT_EQ(FbxAxisSystem().GetFrontVector(sign), FbxAxisSystem::eParityOdd);
}

TEST(AxisSystem, FromVectors)
{
    struct Row { int up, front, coord; Axes expected; };
    // Each row gives signed vectors. The first three reproduce presets 1, 0 and 5; for example,
    // {3, -2, 0} gives up axis 2 with sign 1 and front axis 1 with sign -1, which is preset 0.
    const Row rows[] = {
        {2, 2, 0, {1, 1, 2, 1, 0, 1}},      // preset 1
        {3, -2, 0, {2, 1, 1, -1, 0, 1}},    // preset 0
        {2, 2, 1, {1, 1, 2, 1, 0, -1}},     // preset 5
        {-2, 1, 0, {1, -1, 0, 1, 2, 1}},
        {1, 1, 0, {0, 1, 1, 1, 2, 1}},
        // Out-of-range magnitudes stay inside the three axes.
        {7, 5, 0, {2, 1, 1, 1, 0, -1}},
        {0, 0, 0, {0, 1, 2, 1, 1, -1}},
    };
    // Besides the layout, each row checks that the up getter answers between 1 and 3 and that its
    // sign equals the stored UpSign.
    for (const Row& r : rows) {
        const FbxAxisSystem a(r.up, r.front, r.coord);
        EXPECT_TRUE(Of(a) == r.expected) << r.up << " " << r.front << " " << r.coord;
        int sign;
        const int up = a.GetUpVector(sign);
        EXPECT_EQ(sign, a.UpSign);
        EXPECT_GE(up, 1);
        EXPECT_LE(up, 3);
    }
    // AxisIndexOf maps the signed vector 3 to index 2 and -1 to index 0.
    EXPECT_EQ(FbxAxisSystem::AxisIndexOf(3), 2);
    EXPECT_EQ(FbxAxisSystem::AxisIndexOf(-1), 0);
    EXPECT_EQ(FbxAxisSystem::AxisIndexOf(INT_MIN), 2147483646);
}

}  // namespace
