/*
 * Checks the process-wide symbol table, the name-pair identifier registry, the wide-character
 * token helpers and the temporary file stream. The symbol test depends on the order of calls:
 * before Create, symbols are null; Create makes the table once; after Destroy, symbols are null
 * again. Name-pair identifiers are compared relative to the count at the start, because other code
 * in the process may already have registered pairs. The stream test runs in a fixture that points
 * the temporary folder at a private folder, so the stream's file name and permissions can be
 * checked there.
 */
#include "fbx/base/FbxGlobals.h"
#include "fbx/base/FbxPathUtils.h"
#include "fbx/base/FbxTempFileStream.h"

#include "tests/fixtures/FbxTestTempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>

namespace globals_test {

// Points the temporary folder at a private mkdtemp folder.
class PrivateTemp : public ::testing::Test
{
protected:
    FbxTestPrivateTempDir dir;
    void SetUp() override { ASSERT_TRUE(dir.Valid()); }
};

TEST(FbxSymbolTest, InterningFollowsTheTable)
{
    // This check holds only if nothing earlier in the process has created the table.
    ASSERT_EQ(FbxSymbolTable::Get(), nullptr);
    EXPECT_TRUE(FbxSymbol("Lcl Translation").IsNull());  // no table yet
    ASSERT_NE(FbxSymbolTable::Create(), nullptr);
    EXPECT_EQ(FbxSymbolTable::Create(), FbxSymbolTable::Get());  // made once

    FbxSymbol a("Lcl Translation"), b(std::string("Lcl Translation").c_str()), c("Lcl Rotation");
    EXPECT_FALSE(a.IsNull());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // A null name and "" intern to the same non-null symbol. Only FromNullableString turns null
    // into a null symbol.
    EXPECT_EQ(FbxSymbol(nullptr), FbxSymbol(""));
    EXPECT_FALSE(FbxSymbol(nullptr).IsNull());
    EXPECT_TRUE(FbxSymbol::FromNullableString(nullptr).IsNull());
    EXPECT_EQ(FbxSymbol::FromNullableString("Lcl Rotation"), c);
    // The three entries are "Lcl Translation" (shared by a and b), "Lcl Rotation" and "".
    EXPECT_EQ(FbxSymbolTable::Get()->GetSize(), 3);

    FbxSymbolTable::Destroy();
    EXPECT_EQ(FbxSymbolTable::Get(), nullptr);
    EXPECT_TRUE(FbxSymbol("x").IsNull());
    FbxSymbolTable::Destroy();  // twice is harmless
}

TEST(FbxNamePairTest, IdentifiersInOrderOfFirstUse)
{
    int before = FbxNamePairRegistry::GetCount();
    int ab = FbxNamePairRegistry::GetId("pair test a", "pair test b");
    int cd = FbxNamePairRegistry::GetId("pair test c", "pair test d");
    EXPECT_EQ(cd, ab + 1);
    EXPECT_EQ(FbxNamePairRegistry::GetId("pair test a", "pair test b"), ab);
    // Swapping the two names makes a new pair, so the three distinct pairs add 3 to the count.
    EXPECT_NE(FbxNamePairRegistry::GetId("pair test b", "pair test a"), ab);  // order matters
    EXPECT_EQ(FbxNamePairId("pair test c", "pair test d").GetId(), cd);
    EXPECT_EQ(FbxNamePairRegistry::GetCount(), before + 3);
}

TEST(FbxWideTextTest, CharInSetAndTokens)
{
    EXPECT_TRUE(FbxWideCharInSet(u';', u",;"));
    EXPECT_FALSE(FbxWideCharInSet(u'a', u",;"));
    EXPECT_FALSE(FbxWideCharInSet(u'a', nullptr));
    EXPECT_FALSE(FbxWideCharInSet(u'\0', u",;"));
    // Empty runs between delimiters are not tokens, so ";;one;;two;" counts 2.
    EXPECT_EQ(FbxCountTokensW(u";;one;;two;", u";"), 2);
    EXPECT_EQ(FbxCountTokensW(u"", u";"), 0);
    EXPECT_EQ(FbxCountTokensW(nullptr, u";"), 0);
    // With no delimiter set, the whole string is one token.
    EXPECT_EQ(FbxCountTokensW(u"a;b", nullptr), 1);
    EXPECT_EQ(FbxCountTokensW(u";;;", u";"), 0);
    EXPECT_EQ(FbxCountTokensW(u"a b\tc", u" \t"), 3);
}

TEST_F(PrivateTemp, TempFileStreamLifecycle)
{
    FbxTempFileStream s;
    EXPECT_EQ(s.GetState(), FbxStream::eClosed);
    EXPECT_EQ(s.Write("x", 1), 0u);
    ASSERT_TRUE(s.Open());
    EXPECT_EQ(s.GetState(), FbxStream::eOpen);
    std::string name = s.GetFileName();
    // The file name is the private folder plus "/tolp" and a suffix. Its permissions are 0600,
    // owner only.
    EXPECT_EQ(name.rfind(dir.Path() + "/tolp", 0), 0u);
    struct stat st;
    ASSERT_EQ(lstat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_EQ(s.Write("hello world", 11), 11u);
    EXPECT_EQ(s.GetPosition(), 11);
    // Origin 3 is refused, and the position stays at 11.
    EXPECT_NE(s.Seek(0, 3), 0);  // unknown origin refused
    EXPECT_EQ(s.GetPosition(), 11);
    s.SetPosition(6);
    char buf[16];
    ASSERT_NE(s.ReadString(buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(s.GetReaderID(), -1);
    EXPECT_EQ(s.GetWriterID(), -1);
    EXPECT_EQ(s.GetError(), 0);

    EXPECT_TRUE(s.Flush());
    // Flush on this stream deletes the file, clears the name and returns the stream to eEmpty.
    EXPECT_EQ(s.GetState(), FbxStream::eEmpty);
    EXPECT_NE(lstat(name.c_str(), &st), 0);  // deleted
    EXPECT_STREQ(s.GetFileName(), "");
}

}  // namespace globals_test
