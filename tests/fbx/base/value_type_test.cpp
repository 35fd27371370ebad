/*
 * Checks the value-type table that maps an integer code from 0 to 23 to a byte size, a component
 * count, heap creation and destruction, and an equality test. FbxValueCreate and FbxValueDestroy
 * are called in pairs with the same code. Code 0 and codes outside the table give size 0, no
 * object and a false destroy. FbxValuesEqual reads both pointers as the given code and applies
 * that kind's rule: floating codes compare by value, integer and half codes by their own bits, and
 * references are never equal.
 */
#include "fbx/base/FbxBlob.h"
#include "fbx/base/FbxDateTime.h"
#include "fbx/base/FbxDistance.h"
#include "fbx/base/FbxString.h"
#include "fbx/base/FbxValueType.h"
#include "fbx/base/FbxVectorTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

TEST(FbxValueTypeTest, SizesAndComponents)
{
    // The expected size for each code, in order. Pointer-sized and class-sized entries use sizeof,
    // so the table matches the build.
    const size_t sizes[24] = {0, 1, 1, 2, 2, 4, 8, 8, 2, 1, 4, 4, 8, 16, 24, 32, 128, 4, sizeof(void*), 8,
                              sizeof(void*), sizeof(FbxBlob), sizeof(FbxDistance), sizeof(FbxDateTime)};
    // Scalars have one component; codes 13 to 16 hold 2, 3, 4 and 16 doubles (16, 24, 32 and 128
    // bytes); the remaining codes count 0.
    const int comps[24] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 4, 16, 1, 0, 0, 0, 0, 0, 0};
    for (int c = 0; c < 24; ++c) {
        EXPECT_EQ(FbxValueSize(c), sizes[c]) << c;
        EXPECT_EQ(FbxValueComponentCount(c), comps[c]) << c;
    }
    EXPECT_EQ(FbxValueSize(8), 2u);
    EXPECT_EQ(FbxValueSize(20), 8u);  // a Reference holds a 64-bit pointer
    // -1, 24 and 99 lie outside the table.
    for (int c : {-1, 24, 99}) {
        EXPECT_EQ(FbxValueSize(c), 0u);
        EXPECT_EQ(FbxValueComponentCount(c), 0);
        EXPECT_EQ(FbxValueCreate(c), nullptr);
        EXPECT_FALSE(FbxValueDestroy(c, nullptr));
    }
    // Code 0 has size 0, so nothing is created, and destroying with it fails even for a real
    // pointer.
    EXPECT_EQ(FbxValueCreate(0), nullptr);
    int dummy = 0;
    EXPECT_FALSE(FbxValueDestroy(0, &dummy));
}

TEST(FbxValueTypeTest, CreateDefaultsAndDestroy)
{
    // Two fresh values of each code must compare equal, except for references.
    for (int c = 1; c < 24; ++c) {
        void* v = FbxValueCreate(c);
        ASSERT_NE(v, nullptr) << c;
        void* w = FbxValueCreate(c);
        if (c == eFbxReference) {
            EXPECT_EQ(*static_cast<void**>(v), nullptr);
            EXPECT_FALSE(FbxValuesEqual(v, w, c));  // even two null references
        } else {
            EXPECT_TRUE(FbxValuesEqual(v, w, c)) << c;
        }
        EXPECT_TRUE(FbxValueDestroy(c, v));
        EXPECT_TRUE(FbxValueDestroy(c, w));
    }
    // A created matrix is all zeros, not the identity.
    FbxMatrix4x4* m = static_cast<FbxMatrix4x4*>(FbxValueCreate(eFbxMatrix));
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col) EXPECT_EQ((*m)[r][col], 0.0);
    FbxValueDestroy(eFbxMatrix, m);
    FbxDistance* d = static_cast<FbxDistance*>(FbxValueCreate(eFbxDistance));
    EXPECT_EQ(d->GetValue(), 0.0f);
    EXPECT_EQ(d->GetUnit().GetScaleFactor(), 1.0);
    FbxValueDestroy(eFbxDistance, d);
    FbxDateTime* dt = static_cast<FbxDateTime*>(FbxValueCreate(eFbxDateTime));
    EXPECT_FALSE(dt->IsValid());
    FbxValueDestroy(eFbxDateTime, dt);

    // A string and a blob holding storage are released (the leak checker
    // watches this).
    FbxString* s = static_cast<FbxString*>(FbxValueCreate(eFbxKString));
    *s = "some text that needs a buffer";
    EXPECT_TRUE(FbxValueDestroy(eFbxKString, s));
    FbxBlob* b = static_cast<FbxBlob*>(FbxValueCreate(eFbxBlob));
    b->Assign("xyz", 3);
    EXPECT_TRUE(FbxValueDestroy(eFbxBlob, b));
    // Destroying a null pointer with a valid code still succeeds.
    EXPECT_TRUE(FbxValueDestroy(eFbxKString, nullptr));
}

TEST(FbxValueTypeTest, EqualityRules)
{
    float nf = std::nanf(""), zf = 0.0f, mzf = -0.0f;
    // Floating codes compare by value: NaN is never equal to itself, and 0 equals -0.
    EXPECT_FALSE(FbxValuesEqual(&nf, &nf, eFbxFloat));
    EXPECT_TRUE(FbxValuesEqual(&zf, &mzf, eFbxFloat));
    double nd = std::nan(""), zd = 0.0, mzd = -0.0;
    EXPECT_FALSE(FbxValuesEqual(&nd, &nd, eFbxNumber));
    EXPECT_TRUE(FbxValuesEqual(&zd, &mzd, eFbxNumber));
    double v3a[3] = {1, 0.0, 3}, v3b[3] = {1, -0.0, 3};
    EXPECT_TRUE(FbxValuesEqual(v3a, v3b, eFbxVector));
    // A change of 1e-7 in one component makes the vectors unequal.
    v3b[2] = 3.0000001;
    EXPECT_FALSE(FbxValuesEqual(v3a, v3b, eFbxVector));
    // Integer codes compare bit patterns of their own width only.
    uint32_t a = 0x11223344, b = 0x99223344;
    // eFbxShort reads only the first 2 bytes. These match on little-endian and differ on
    // big-endian, so the expected result is worked out with memcmp instead of being fixed.
    EXPECT_TRUE(FbxValuesEqual(&a, &b, eFbxShort) == (std::memcmp(&a, &b, 2) == 0));
    EXPECT_FALSE(FbxValuesEqual(&a, &b, eFbxInteger));
    uint16_t hp = 0x0000, hm = 0x8000;
    // Half floats compare by bits, so +0 and -0 differ, unlike float and double.
    EXPECT_FALSE(FbxValuesEqual(&hp, &hm, eFbxHalfFloat));
    int x = 5;
    void* pa = &x;
    void* pb = &x;
    // Both references hold the same pointer and still compare unequal.
    EXPECT_FALSE(FbxValuesEqual(&pa, &pb, eFbxReference));
    FbxString s1("abc"), s2("abc"), s3("abd");
    EXPECT_TRUE(FbxValuesEqual(&s1, &s2, eFbxKString));
    EXPECT_FALSE(FbxValuesEqual(&s1, &s3, eFbxKString));
    // Distance equality allows a scale difference of 1e-7, so 1 m equals 1 at scale 100.0000001,
    // but 1 m does not equal 1 cm.
    FbxDistance d1(1.0f, "m"), d2(1.0f, FbxSystemUnit(100.0000001)), d3(1.0f, "cm");
    EXPECT_TRUE(FbxValuesEqual(&d1, &d2, eFbxDistance));
    EXPECT_FALSE(FbxValuesEqual(&d1, &d3, eFbxDistance));
    FbxDateTime t1(1, 2, 2003, 4, 5, 6, 7), t2(1, 2, 2003, 4, 5, 6, 8);
    EXPECT_FALSE(FbxValuesEqual(&t1, &t2, eFbxDateTime));
    // Code 0 and the out-of-range code 30 never compare equal.
    EXPECT_FALSE(FbxValuesEqual(&x, &x, 0));
    EXPECT_FALSE(FbxValuesEqual(&x, &x, 30));
}
