#include "fbx/base/FbxGlobals.h"
#include "fbx/base/FbxStatics.h"
#include "fbx/base/FbxSystemUnit.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(FbxStaticsTest, ConstantsAndUnitTable)
{
    EXPECT_EQ(FbxVector4One.Compare(FbxVector4(1, 1, 1, 1), 0.0), 0);
    EXPECT_EQ(FbxVector4One[3], 1.0);
    EXPECT_EQ(FbxVector4Origin[3], 1.0);
    EXPECT_EQ(FbxVector4Origin[0], 0.0);
    EXPECT_TRUE(FbxVector4Zero.IsZero(4));
    EXPECT_EQ(FbxIdentityMatrix.Compare(FbxAffineMatrix(), 0.0), 0);
    EXPECT_TRUE(FbxIdentityMatrix.IsIdentity(0.0));

    const double scales[9] = {0.1, 1, 10, 100, 100000, 2.54, 30.48, 91.44, 160934.4};
    const char* names[9] = {"mm", "cm", "dm", "m", "km", "in", "ft", "yd", "mi"};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(FbxUnitTable[i].GetScaleFactor(), scales[i]);
        EXPECT_EQ(FbxUnitTable[i].GetMultiplier(), 1.0);
        EXPECT_STREQ(FbxUnitTable[i].GetScaleFactorAsString(), names[i]);
    }
    EXPECT_LT(FbxUnitTable[7].GetScaleFactor(), FbxUnitTable[8].GetScaleFactor());  // yard before mile
}

TEST(FbxStaticsTest, EmptyBeforeAnyManager)
{
    EXPECT_EQ(FbxSymbolTable::Get(), nullptr);
}

namespace {

// What the first manager sets up and the last one tears down, then a normal
// exit that runs the static teardowns over whatever is left filled.
[[noreturn]] void RunGlobalsLifecycleAndExit()
{
    if (!FbxSymbolTable::Create()) std::exit(3);
    FbxSymbol a("Lcl Translation"), b("Lcl Translation");
    if (a != b) std::exit(4);
    FbxNamePairRegistry::GetId("first", "second");
    FbxNamePairRegistry::GetId("third", "fourth");
    FbxSymbolTable::Destroy();
    // The pair registry stays filled on purpose: its exit teardown frees it.
    std::exit(0);
}

}  // namespace

TEST(FbxStaticsDeathTest, ProcessExitsWithCleanTeardown)
{
    // Under the leak checker a leaked block turns the exit code non-zero.
    EXPECT_EXIT(RunGlobalsLifecycleAndExit(), ::testing::ExitedWithCode(0), "");
}
