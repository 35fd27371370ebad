#include "ObjectTestClasses.h"

#include "fbx/base/FbxFile.h"
#include "fbx/base/FbxPathUtils.h"
#include "fbx/object/FbxPeripheral.h"
#include "tests/fixtures/FbxTestTempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace peripheral_test {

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

// Off-load peripherals over real objects, with the temporary folder pointed
// at a private mkdtemp folder.
class PrivateTemp : public ManagerTest
{
protected:
    // Made before the manager and gone after it.
    FbxTestPrivateTempDir dir;
    void SetUp() override
    {
        ASSERT_TRUE(dir.Valid());
        ManagerTest::SetUp();
    }
    ContentThing* Make(const char* name) { return ContentThing::Create(manager, name); }
};

TEST_F(PrivateTemp, OffloadAndReload)
{
    FbxTempFilePeripheral p;
    ContentThing& obj = *Make("obj");
    ContentThing& other = *Make("other");
    ContentThing& unloaded = *Make("unloaded");
    ContentThing& neverOffloaded = *Make("never");
    obj.content = "first";
    other.content = "other";
    unloaded.SetObjectFlags(FbxObject::eFlagContentLoaded, false);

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
    ContentThing& fresh = *Make("fresh");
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
    ContentThing& obj = *Make("obj");
    EXPECT_FALSE(p.Offload(&obj));
    EXPECT_FALSE(p.Reload(&obj));
    EXPECT_FALSE(p.Clear());
}

TEST_F(PrivateTemp, DefaultPeripheralsLiveWithTheManagers)
{
    // The manager made them; made once.
    FbxPeripheral* temp = FbxTempFilePeripheralInstance;
    ASSERT_NE(temp, nullptr);
    ASSERT_NE(FbxNullPeripheralInstance, nullptr);
    FbxCreateDefaultPeripherals();
    EXPECT_EQ(FbxTempFilePeripheralInstance, temp);

    ContentThing& obj = *Make("obj");
    FbxPeripheral* none = FbxNullPeripheralInstance;
    EXPECT_TRUE(none->Clear());
    EXPECT_TRUE(none->Offload(&obj));
    EXPECT_FALSE(none->Reload(&obj));
    EXPECT_TRUE(none->CanOffload(&obj));
    EXPECT_FALSE(none->CanOffload(nullptr));
    EXPECT_FALSE(none->CanReload(&obj));

    EXPECT_TRUE(temp->Offload(&obj));
    manager->Destroy();  // the last manager takes the peripherals and their file with it
    manager = nullptr;
    EXPECT_EQ(FbxTempFilePeripheralInstance, nullptr);
    EXPECT_EQ(FbxNullPeripheralInstance, nullptr);
    EXPECT_TRUE(FbxFolderIsEmpty(dir.Path().c_str()));
}

// The defaults made and torn down without a manager, then a normal exit:
// nothing leaks and the file the temporary-file peripheral opened is gone.
[[noreturn]] void RunDefaultPeripheralsAndExit(const char* tempFolder)
{
    FbxSetSystemTempPath(tempFolder);
    FbxCreateDefaultPeripherals();
    if (!FbxTempFilePeripheralInstance || !FbxTempFilePeripheralInstance->Clear()) std::exit(3);
    FbxDestroyDefaultPeripherals();
    std::exit(0);
}

TEST(FbxPeripheralDeathTest, DefaultsExitCleanWithoutAManager)
{
    FbxTestTempDir tmp;
    ASSERT_TRUE(tmp.Valid());
    std::string folder = tmp.Path() + "/";
    // Under the leak checker a leaked block turns the exit code non-zero.
    EXPECT_EXIT(RunDefaultPeripheralsAndExit(folder.c_str()), ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(FbxFolderIsEmpty(tmp.Path().c_str()));  // no temporary file left behind
}

}  // namespace peripheral_test
