// The name-pair registry's clear, which the process runs at exit: it frees
// every pair and keeps counting, so no identifier is handed out twice. Run
// in a child process, since clearing would change the identifiers of this
// one.
#include "fbx/base/FbxGlobals.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace name_pair_clear_test {

[[noreturn]] void FillClearAndAskAgain()
{
    const int ab = FbxNamePairRegistry::GetId("clear a", "clear b");
    const int cd = FbxNamePairRegistry::GetId("clear c", "clear d");
    if (FbxNamePairRegistry::GetCount() < 2) std::exit(3);
    FbxNamePairRegistry::Clear();
    if (FbxNamePairRegistry::GetCount() != 0) std::exit(4);
    // The same pair again is a new pair, with the next identifier.
    if (FbxNamePairRegistry::GetId("clear a", "clear b") != cd + 1 || cd != ab + 1) std::exit(5);
    if (FbxNamePairRegistry::GetCount() != 1) std::exit(6);
    FbxNamePairRegistry::Clear();
    FbxNamePairRegistry::Clear();  // an empty registry clears again
    std::exit(FbxNamePairRegistry::GetCount() == 0 ? 0 : 7);
}

TEST(FbxNamePairClearDeathTest, FreesEveryPairAndKeepsCounting)
{
    EXPECT_EXIT(FillClearAndAskAgain(), ::testing::ExitedWithCode(0), "");
}

}  // namespace name_pair_clear_test
