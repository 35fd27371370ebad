#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include "fbx/base/FbxPathUtils.h"
#include "fbx/io/FbxFieldIO.h"
#include "tests/fbx/io/FieldTestSupport.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace {

using VELDRUN::Testing::TestFolder;
using VELDRUN::Testing::WriteTestFile;

std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A whole small text file: head, header extension, one section, a field.
bool WriteSmallFile(FbxFieldIO& io, const std::string& name, bool binary = false)
{
    if (!io.ProjectCreate(name.c_str(), nullptr, 7400, binary, false)) return false;
    io.SetFbx7Mode(true);
    io.WriteHeader();
    io.WriteHeaderExtensionBlock(nullptr);
    io.BeginSection();
    io.FieldWriteNamedS("Content", "new");
    return io.CloseFile();
}

TEST(FieldFile, TheExtensionRuleNamesTheFile)
{
    TestFolder folder;
    ASSERT_EQ(mkdir(folder.File("dir.v2").c_str(), 0755), 0);
    struct Case
    {
        const char* given;
        const char* written;
        const char* shortName;
    } cases[] = {
        {"scene", "scene.fbx", "scene"},
        {"upper.FBX", "upper.FBX", "upper.FBX"},
        {"temp.Tmp", "temp.Tmp", "temp.Tmp"},
        {"notes.txt", "notes.txt.fbx", "notes.txt"},
        {"dir.v2/inner", "dir.v2/inner.fbx", "inner"},
    };
    for (const Case& c : cases) {
        FbxStatus status;
        FbxFieldIO io(&status);
        ASSERT_TRUE(io.ProjectCreate(folder.File(c.given).c_str(), nullptr, 7400, false, false)) << c.given;
        EXPECT_STREQ(io.GetShortName(), c.shortName);
        EXPECT_EQ(io.GetFullName(), FbxString(folder.File(c.written).c_str()));
        EXPECT_EQ(io.GetAccessMode(), 1);
        ASSERT_TRUE(io.CloseFile());
        EXPECT_TRUE(FbxFileExists(folder.File(c.written).c_str())) << c.written;
    }
    EXPECT_EQ(Entries(folder.path()),
              (std::vector<std::string>{"dir.v2", "notes.txt.fbx", "scene.fbx", "temp.Tmp", "upper.FBX"}));
}

TEST(FieldFile, VersionRule)
{
    TestFolder folder;
    const int cases[][2] = {{7000, 7100}, {7099, 7100}, {5000, 7400}, {0, 7400}, {-1, 7400}, {6100, 6100},
                            {5800, 5800}, {7100, 7100}, {7200, 7200}, {7300, 7300}, {7400, 7400}, {7500, 7400}};
    for (const auto& c : cases) {
        FbxStatus status;
        FbxFieldIO io(&status);
        ASSERT_TRUE(io.ProjectCreate(folder.File("v").c_str(), nullptr, c[0], false, false));
        EXPECT_EQ(io.GetFileVersion(), c[1]) << c[0];
    }
}

TEST(FieldFile, AnExistingFileAndSideFolderAreLeftUntilTheNewFileIsComplete)
{
    TestFolder folder;
    std::string target = folder.File("out.fbx");
    ASSERT_TRUE(WriteTestFile(target, "old"));
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(mkdir(folder.File("out.fbd").c_str(), 0755), 0);
    ASSERT_TRUE(WriteTestFile(folder.File("out.fbd/media.png"), "png"));

    FbxStatus status;
    FbxFieldIO io(&status);
    ASSERT_TRUE(io.ProjectCreate(target.c_str(), nullptr, 7400, false, false));
    io.WriteHeader();
    EXPECT_EQ(ReadWholeFile(target), "old");
    EXPECT_TRUE(FbxFolderExists(folder.File("out.fbd").c_str()));
    ASSERT_TRUE(io.CloseFile()) << status.GetMessage().Buffer();

    EXPECT_EQ(ReadWholeFile(target).substr(0, 24), "; FBX 7.4.0 project file");
    EXPECT_EQ(ReadWholeFile(folder.File("out.fbd/media.png")), "png");
    EXPECT_EQ(Entries(folder.path()), (std::vector<std::string>{"out.fbd", "out.fbx"}));
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(FieldFile, ANewFileGetsTheUsualPermissions)
{
    TestFolder folder;
    FbxStatus status;
    FbxFieldIO io(&status);
    ASSERT_TRUE(WriteSmallFile(io, folder.File("fresh.fbx")));
    mode_t mask = umask(0);
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat(folder.File("fresh.fbx").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

TEST(FieldFile, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary)
{
    TestFolder folder;
    std::string target = folder.File("big.fbx");
    ASSERT_TRUE(WriteTestFile(target, "old"));
    // A file size limit makes the disk refuse the write (EFBIG).
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    FbxStatus status;
    bool closed;
    {
        FbxFieldIO io(&status);
        ASSERT_TRUE(io.ProjectCreate(target.c_str(), nullptr, 7400, false, false));
        io.SetFbx7Mode(true);
        io.WriteHeader();
        std::vector<double> values(100000, 0.123456789);
        io.FieldWriteBegin("Values");
        io.FieldWriteArrayD(static_cast<int>(values.size()), values.data());
        io.FieldWriteEnd();
        closed = io.CloseFile();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(closed);
    EXPECT_EQ(status.GetCode(), 1);
    EXPECT_NE(std::string(status.GetMessage()).find(std::strerror(EFBIG)), std::string::npos)
        << status.GetMessage().Buffer();
    EXPECT_EQ(ReadWholeFile(target), "old");
    EXPECT_EQ(Entries(folder.path()), (std::vector<std::string>{"big.fbx"}));
}

TEST(FieldFile, ACreateThatFailsReportsAndWritesNothing)
{
    TestFolder folder;
    FbxStatus status;
    FbxFieldIO io(&status);
    std::string name = folder.File("missing/out");
    EXPECT_FALSE(io.ProjectCreate(name.c_str(), nullptr, 7400, false, false));
    EXPECT_EQ(status.GetCode(), 1);
    EXPECT_EQ(std::string(status.GetMessage()), "Unable to create file " + name + ".fbx: " + std::strerror(ENOENT));
    status.Clear();
    io.FieldWriteNamedI("Nothing", 1);
    EXPECT_FALSE(io.WriteHeader());
    EXPECT_EQ(status.GetCode(), 1);
    EXPECT_TRUE(Entries(folder.path()).empty());

    // The object stays usable.
    status.Clear();
    EXPECT_TRUE(WriteSmallFile(io, folder.File("second")));
    EXPECT_EQ(Entries(folder.path()), (std::vector<std::string>{"second.fbx"}));
}

TEST(FieldFile, EncryptedFilesAreWrittenWithoutABuffer)
{
    TestFolder folder;
    FbxStatus status;
    FbxFieldIO io(&status);
    io.SetCacheSize(64);
    ASSERT_TRUE(io.ProjectCreate(folder.File("secret").c_str(), nullptr, 7400, true, true));
    EXPECT_TRUE(io.IsEncrypted());
    EXPECT_EQ(io.GetCacheSize(), 0);
    // Only binary files are encrypted.
    FbxFieldIO text(&status);
    ASSERT_TRUE(text.ProjectCreate(folder.File("plain").c_str(), nullptr, 7400, false, true));
    EXPECT_FALSE(text.IsEncrypted());
    EXPECT_TRUE(io.CloseFile());
    EXPECT_TRUE(text.CloseFile());
    EXPECT_EQ(status.GetCode(), 0);
    EXPECT_EQ(Entries(folder.path()), (std::vector<std::string>{"plain.fbx", "secret.fbx"}));
}

TEST(FieldFile, DestructionFinishesTheFile)
{
    TestFolder folder;
    FbxStatus status;
    {
        FbxFieldIO io(&status);
        ASSERT_TRUE(io.ProjectCreate(folder.File("left").c_str(), nullptr, 7400, true, false));
        io.WriteHeader();
        io.BeginSection();
    }
    std::string bytes = ReadWholeFile(folder.File("left.fbx"));
    EXPECT_EQ(bytes.size() % 16, 0u);
    EXPECT_GT(bytes.size(), 27u + 144u);
    EXPECT_EQ(Entries(folder.path()), (std::vector<std::string>{"left.fbx"}));
}

TEST(FieldFile, StreamErrorsSetTheStatusAndSilenceTheRest)
{
    MemoryFieldFile f(false);
    f.stream.FailAfter(10);
    f.io.FieldWriteNamedS("Long enough", "to fail");
    EXPECT_EQ(f.status.GetCode(), 1);
    size_t after = f.Bytes().size();
    f.io.FieldWriteNamedI("More", 1);
    EXPECT_EQ(f.Bytes().size(), after);
    EXPECT_FALSE(f.io.CloseFile());
}

TEST(FieldFile, SectionQueries)
{
    MemoryFieldFile f(true);
    EXPECT_EQ(f.io.GetCurrentSectionIndex(), -1);
    EXPECT_EQ(f.io.GetCurrentSectionVersion(), 0);
    ASSERT_TRUE(f.io.WriteHeader());
    ASSERT_TRUE(f.io.BeginSection());
    EXPECT_EQ(f.io.GetCurrentSectionIndex(), 0);
    EXPECT_EQ(f.io.GetSectionVersion(0), 7400);
    EXPECT_EQ(f.io.GetSectionVersion(-1), 0);
    EXPECT_EQ(f.io.GetSectionVersion(1), 0);
    EXPECT_EQ(f.io.GetLastSectionIndex(), 0);
    EXPECT_TRUE(f.io.IsHeaderWritten());
    f.io.ProjectClose();
    EXPECT_FALSE(f.io.IsHeaderWritten());
    EXPECT_EQ(f.io.GetCurrentSectionIndex(), -1);
}

} // namespace

namespace {

TEST(FieldFile, MediaNamesAreRelativeToTheFileFolder)
{
    TestFolder folder;
    FbxStatus status;
    FbxFieldIO io(&status);
    ASSERT_TRUE(io.ProjectCreate(folder.File("scene").c_str(), nullptr, 7400, false, false));
    EXPECT_STREQ(io.GetRelativeFileName(folder.File("tex/skin.png").c_str()), "tex/skin.png");
    EXPECT_STREQ(io.GetFullFileName("tex/skin.png"), folder.File("tex/skin.png").c_str());
    io.CloseFile();
}

} // namespace
