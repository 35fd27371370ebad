#include "fbx/base/FbxGlobals.h"
#include "fbx/base/FbxPathUtils.h"
#include "fbx/base/FbxPeripheral.h"

#include "FbxTestTempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>

// The object model's objects are not linked here; a small object with a
// content text stands in behind the three functions the peripherals call.
class FbxObject
{
public:
    std::string content;
    bool loaded = true;
    bool failWrite = false;
};

bool FbxObjectIsContentLoaded(const FbxObject* object) { return object->loaded; }

bool FbxObjectWriteContentToStream(FbxObject* object, FbxStream& stream)
{
    if (object->failWrite) {
        stream.Write("partial", 7);
        return false;
    }
    unsigned int n = static_cast<unsigned int>(object->content.size());
    return stream.Write(&n, sizeof n) == sizeof n && stream.Write(object->content.data(), n) == n;
}

bool FbxObjectReadContentFromStream(FbxObject* object, FbxStream& stream)
{
    unsigned int n = 0;
    if (stream.Read(&n, sizeof n) != sizeof n || n > 1000) return false;
    std::string text(n, '\0');
    if (stream.Read(text.data(), n) != n) return false;
    object->content = text;
    return true;
}

namespace {

std::string FileBytes(const char* path)
{
    std::string out;
    FILE* f = std::fopen(path, "rb");
    if (!f) return out;
    int c;
    while ((c = std::fgetc(f)) != EOF) out += static_cast<char>(c);
    std::fclose(f);
    return out;
}

// Points the temporary folder at a private mkdtemp folder.
class PrivateTemp : public ::testing::Test
{
protected:
    FbxTestTempDir dir;
    void SetUp() override
    {
        ASSERT_TRUE(dir.Valid());
        FbxSetSystemTempPath((dir.Path() + "/").c_str());
    }
    void TearDown() override { FbxSetSystemTempPath(nullptr); }
};

}  // namespace

TEST(FbxSymbolTest, InterningFollowsTheTable)
{
    ASSERT_EQ(FbxSymbolTable::Get(), nullptr);
    EXPECT_TRUE(FbxSymbol("Lcl Translation").IsNull());  // no table yet
    ASSERT_NE(FbxSymbolTable::Create(), nullptr);
    EXPECT_EQ(FbxSymbolTable::Create(), FbxSymbolTable::Get());  // made once

    FbxSymbol a("Lcl Translation"), b(std::string("Lcl Translation").c_str()), c("Lcl Rotation");
    EXPECT_FALSE(a.IsNull());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(FbxSymbol(nullptr), FbxSymbol(""));
    EXPECT_FALSE(FbxSymbol(nullptr).IsNull());
    EXPECT_TRUE(FbxSymbol::FromNullableString(nullptr).IsNull());
    EXPECT_EQ(FbxSymbol::FromNullableString("Lcl Rotation"), c);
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
    EXPECT_EQ(FbxCountTokensW(u";;one;;two;", u";"), 2);
    EXPECT_EQ(FbxCountTokensW(u"", u";"), 0);
    EXPECT_EQ(FbxCountTokensW(nullptr, u";"), 0);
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
    EXPECT_EQ(name.rfind(dir.Path() + "/tolp", 0), 0u);
    struct stat st;
    ASSERT_EQ(lstat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_EQ(s.Write("hello world", 11), 11u);
    EXPECT_EQ(s.GetPosition(), 11);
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
    EXPECT_EQ(s.GetState(), FbxStream::eEmpty);
    EXPECT_NE(lstat(name.c_str(), &st), 0);  // deleted
    EXPECT_STREQ(s.GetFileName(), "");
}

TEST_F(PrivateTemp, OffloadAndReload)
{
    FbxTempFilePeripheral p;
    FbxObject obj, other, unloaded, neverOffloaded;
    obj.content = "first";
    other.content = "other";
    unloaded.loaded = false;

    EXPECT_FALSE(p.Offload(nullptr));
    EXPECT_FALSE(p.Offload(&unloaded));
    EXPECT_TRUE(p.CanOffload(&obj));
    EXPECT_FALSE(p.CanOffload(nullptr));
    EXPECT_TRUE(p.CanReload(&obj));

    ASSERT_TRUE(p.Offload(&obj));
    ASSERT_TRUE(p.Offload(&other));
    obj.content = "second";
    ASSERT_TRUE(p.Offload(&obj));  // a new entry; the first one is marked replaced

    std::string file = FileBytes(p.GetStream().GetFileName());
    ASSERT_GE(file.size(), 3 * 5u);
    EXPECT_EQ(static_cast<unsigned char>(file[0]), 254);
    size_t second = 1 + 4 + 5;
    EXPECT_EQ(static_cast<unsigned char>(file[second]), 255);
    size_t third = second + 1 + 4 + 5;
    EXPECT_EQ(static_cast<unsigned char>(file[third]), 255);

    obj.content = "changed";
    EXPECT_TRUE(p.Reload(&obj));
    EXPECT_EQ(obj.content, "second");
    other.content.clear();
    EXPECT_TRUE(p.Reload(&other));
    EXPECT_EQ(other.content, "other");
    EXPECT_FALSE(p.Reload(&neverOffloaded));
    EXPECT_FALSE(p.Reload(nullptr));

    // A failed write leaves no entry that a reload could read.
    obj.failWrite = true;
    EXPECT_FALSE(p.Offload(&obj));
    obj.failWrite = false;
    EXPECT_FALSE(p.Reload(&obj));
    FbxObject fresh;
    fresh.failWrite = true;
    EXPECT_FALSE(p.Offload(&fresh));
    EXPECT_FALSE(p.Reload(&fresh));

    std::string name = p.GetStream().GetFileName();
    EXPECT_TRUE(p.Clear());  // a new, empty file
    EXPECT_FALSE(FbxFileExists(name.c_str()));
    EXPECT_FALSE(p.Reload(&other));
}

TEST_F(PrivateTemp, MissingTempFolderKeepsStreamClosed)
{
    FbxSetSystemTempPath((dir.Path() + "/missing/").c_str());
    FbxTempFilePeripheral p;
    FbxObject obj;
    EXPECT_FALSE(p.Offload(&obj));
    EXPECT_FALSE(p.Reload(&obj));
    EXPECT_FALSE(p.Clear());
}

TEST_F(PrivateTemp, DefaultPeripherals)
{
    EXPECT_EQ(FbxTempFilePeripheralInstance, nullptr);
    FbxCreateDefaultPeripherals();
    FbxPeripheral* temp = FbxTempFilePeripheralInstance;
    ASSERT_NE(temp, nullptr);
    ASSERT_NE(FbxNullPeripheralInstance, nullptr);
    FbxCreateDefaultPeripherals();
    EXPECT_EQ(FbxTempFilePeripheralInstance, temp);  // made once

    FbxObject obj;
    FbxPeripheral* none = FbxNullPeripheralInstance;
    EXPECT_TRUE(none->Clear());
    EXPECT_TRUE(none->Offload(&obj));
    EXPECT_FALSE(none->Reload(&obj));
    EXPECT_TRUE(none->CanOffload(&obj));
    EXPECT_FALSE(none->CanOffload(nullptr));
    EXPECT_FALSE(none->CanReload(&obj));

    EXPECT_TRUE(temp->Offload(&obj));
    FbxDestroyDefaultPeripherals();
    EXPECT_EQ(FbxTempFilePeripheralInstance, nullptr);
    EXPECT_EQ(FbxNullPeripheralInstance, nullptr);
    EXPECT_TRUE(FbxFolderIsEmpty(dir.Path().c_str()));  // the temporary file is gone
}
