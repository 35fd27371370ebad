/*
 * Tests the create, write, close and open cycle of FbxFieldIO against real files in a scratch
 * folder. The cases cover how a given name becomes the written file name, how a requested version
 * is mapped, and how an existing target and its ".fbd" side folder are replaced only once the
 * close finishes. They also cover how an open by name prefers a project folder, and how failures
 * reach the shared FbxStatus. WriteSmallFile writes a minimal file and ContentOpenedAs reads back
 * its Content field. Entries lists a folder so a test can prove that no temporary or stray file
 * remains.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "fbx/base/FbxPathUtils.h"
#include "fbx/io/FbxFieldIO.h"
#include "tests/fbx/io/FieldTestSupport.h"
#include "tests/fixtures/Rows.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace {

using VELDRUN::Testing::TestFolder;
using VELDRUN::Testing::WriteTestFile;

// Returns the names in folder without "." and "..", sorted so tests can compare them with a fixed
// list whatever order readdir gives; a folder that cannot be opened yields an empty list.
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
bool WriteSmallFile(FbxFieldIO& io, const std::string& name, bool binary = false, const char* content = "new")
{
    // Version 7400, no encryption; a failed create returns false at once, so the caller sees it
    // before any later call writes anything.
    if (!io.ProjectCreate(name.c_str(), nullptr, 7400, binary, false)) return false;
    io.SetFbx7Mode(true);
    io.WriteHeader();
    io.WriteHeaderExtensionBlock(nullptr);
    io.BeginSection();
    io.FieldWriteNamedS("Content", content);
    // None of the write calls above is checked, so the close result is what reports a failure in
    // any of them.
    return io.CloseFile();
}

// The Content field of the file an open by name finds; the open's failure
// text when there is none.
std::string ContentOpenedAs(const std::string& name)
{
    // A fresh reader on each call, so no state from an earlier open carries over; on failure the
    // status message comes back with a "failed: " prefix, letting tests compare both outcomes as
    // one string.
    FbxStatus status;
    FbxFieldIO io(&status);
    io.SetFbx7Mode(true);
    if (!io.ProjectOpen(name.c_str())) return std::string("failed: ") + status.GetMessage().Buffer();
    return io.FieldReadNamedS("Content").Buffer();
}

// A name without an extension, or with one other than .fbx or .tmp in any case, gets ".fbx"
// appended, while the short name is the last path part as given; "notes.txt" is written as
// "notes.txt.fbx" but keeps the short name "notes.txt".
TEST(FieldFile, TheExtensionRuleNamesTheFile)
{
    TestFolder folder;
    // A dotted folder name checks that only the last path part's extension counts: "dir.v2/inner"
    // still becomes "dir.v2/inner.fbx".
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
        // 1 after a create; an open on memory reports 2 in the memory file tests.
        EXPECT_EQ(io.GetAccessMode(), 1);
        ASSERT_TRUE(io.CloseFile());
        EXPECT_TRUE(FbxFileExists(folder.File(c.written).c_str())) << c.written;
    }
    // Only the five written files and the made folder remain, so no create left a temporary behind
    // after its close.
    EXPECT_EQ(Entries(folder.path()),
              (std::vector<std::string>{"dir.v2", "notes.txt.fbx", "scene.fbx", "temp.Tmp", "upper.FBX"}));
}

TEST(FieldFile, VersionRule)
{
    TestFolder folder;
    // Each pair is the requested version and the version used: 5800, 6100, 7100, 7200, 7300 and
    // 7400 stay as asked; 7000 and 7099 become 7100; 5000, 0, -1 and 7500 become 7400.
    const int cases[][2] = {{7000, 7100}, {7099, 7100}, {5000, 7400}, {0, 7400}, {-1, 7400}, {6100, 6100},
                            {5800, 5800}, {7100, 7100}, {7200, 7200}, {7300, 7300}, {7400, 7400}, {7500, 7400}};
    for (const auto& c : cases) {
        FbxStatus status;
        FbxFieldIO io(&status);
        ASSERT_TRUE(io.ProjectCreate(folder.File("v").c_str(), nullptr, c[0], false, false));
        EXPECT_EQ(io.GetFileVersion(), c[1]) << c[0];
    }
}

// The new content goes elsewhere until CloseFile: after WriteHeader the old bytes and the side
// folder are still in place, and only the close replaces the file, removes "out.fbd" with its
// contents and keeps the old mode bits.
TEST(FieldFile, AnExistingFileAndSideFolderGoOnlyOnceTheNewFileIsComplete)
{
    TestFolder folder;
    std::string target = folder.File("out.fbx");
    ASSERT_TRUE(WriteTestFile(target, "old"));
    // A mode the usual umask would not give, so the check at the end can tell a kept mode from a
    // fresh one.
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

    // The first 24 characters of the text head name version 7.4.0 for the 7400 requested.
    EXPECT_EQ(ReadWholeFile(target).substr(0, 24), "; FBX 7.4.0 project file");
    EXPECT_EQ(Entries(folder.path()), (std::vector<std::string>{"out.fbx"}));
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// An open by name reads an old project's folder in place of the file;
// writing the file anew must not leave it to be read instead.
TEST(FieldFile, ANewFileIsReadInPlaceOfAnOldProjectFolder)
{
    TestFolder folder;
    const std::string target = folder.File("out.fbx");
    FbxStatus status;
    FbxFieldIO io(&status);
    // One io writes every file in this test, so each WriteSmallFile also checks that a closed
    // object can create again.
    ASSERT_TRUE(WriteSmallFile(io, folder.File("old.fbx"), false, "old"));
    ASSERT_EQ(mkdir(folder.File("out.fbd").c_str(), 0755), 0);
    // Moving a complete file to out.fbd/Project.txt builds an old project folder, which an open of
    // out.fbx reads first, as the next line confirms.
    ASSERT_EQ(rename(folder.File("old.fbx").c_str(), folder.File("out.fbd/Project.txt").c_str()), 0);
    ASSERT_EQ(ContentOpenedAs(target), "old");

    // Writing out.fbx anew must remove out.fbd; otherwise the open below would still find "old".
    ASSERT_TRUE(WriteSmallFile(io, target, false, "new")) << status.GetMessage().Buffer();
    EXPECT_EQ(ContentOpenedAs(target), "new");
    EXPECT_EQ(Entries(folder.path()), (std::vector<std::string>{"out.fbx"}));

    // A link in the folder's place goes; what it points to stays.
    ASSERT_EQ(mkdir(folder.File("elsewhere").c_str(), 0755), 0);
    ASSERT_TRUE(WriteTestFile(folder.File("elsewhere/Project.txt"), "kept"));
    // The link has the folder's name but points at a real folder; the write removes only the link,
    // so elsewhere/Project.txt still holds "kept".
    ASSERT_EQ(symlink("elsewhere", folder.File("out.fbd").c_str()), 0);
    ASSERT_TRUE(WriteSmallFile(io, target, false, "newer")) << status.GetMessage().Buffer();
    EXPECT_EQ(ContentOpenedAs(target), "newer");
    EXPECT_EQ(Entries(folder.path()), (std::vector<std::string>{"elsewhere", "out.fbx"}));
    EXPECT_EQ(ReadWholeFile(folder.File("elsewhere/Project.txt")), "kept");

    // A plain file of that name is no project folder and is not touched;
    // nor is a folder beside a file created under its exact name.
    ASSERT_TRUE(WriteTestFile(folder.File("out.fbd"), "file"));
    // Default content "new"; the plain out.fbd file must survive this write.
    ASSERT_TRUE(WriteSmallFile(io, target));
    EXPECT_EQ(ReadWholeFile(folder.File("out.fbd")), "file");
    ASSERT_EQ(mkdir(folder.File("exact.fbd").c_str(), 0755), 0);
    // The exact-name create leaves exact.fbd alone, while the name-based creates above clear a
    // side folder that shares the file's stem.
    ASSERT_TRUE(io.ProjectCreateExactName(folder.File("exact.fbx").c_str(), nullptr, false, false, nullptr));
    ASSERT_TRUE(io.CloseFile());
    EXPECT_TRUE(FbxFolderExists(folder.File("exact.fbd").c_str()));
}

// Which file an open by name reads when a project folder of the name exists.
TEST(FieldFile, AnOpenByNameReadsTheProjectFolder)
{
    struct Row
    {
        const char* name;
        bool sideFolder;                 // "scene.fbd" beside "scene.fbx"
        std::vector<const char*> files;  // in it, written with their own name as content
        const char* read;                // the content read, or the failure
    } rows[] = {
        {"no folder: the file itself", false, {}, "scene"},
        {"the text project", true, {"Project.txt"}, "Project.txt"},
        {"the binary project", true, {"Project.bin"}, "Project.bin"},
        {"the text project before the binary one", true, {"Project.bin", "Project.txt"}, "Project.txt"},
        {"an empty folder: the binary project, missing", true, {},
         "failed: Unable to open file <folder>/scene.fbd/Project.bin"},
    };
    // Each row builds its own folder inside the lambda, so files from one row cannot affect the
    // next.
    VELDRUN::Testing::ForEachRow(rows, [](const Row& row) {
        TestFolder folder;
        FbxStatus status;
        FbxFieldIO io(&status);
        // The plain file holds "scene", so the first row's result shows that the file itself was
        // read.
        ASSERT_TRUE(WriteSmallFile(io, folder.File("scene.fbx"), false, "scene"));
        if (row.sideFolder) {
            ASSERT_EQ(mkdir(folder.File("scene.fbd").c_str(), 0755), 0);
        }
        for (const char* file : row.files) {
            // A name containing ".bin" is written as binary, so the folder holds a real binary
            // project next to a real text one.
            const bool binary = std::string(file).find(".bin") != std::string::npos;
            // Written as made.fbx and then renamed, because a create by name would turn
            // "Project.txt" into "Project.txt.fbx".
            ASSERT_TRUE(WriteSmallFile(io, folder.File("made.fbx"), binary, file));
            ASSERT_EQ(rename(folder.File("made.fbx").c_str(), folder.File(std::string("scene.fbd/") + file).c_str()), 0);
        }
        std::string expected = row.read;
        // The folder path is known only at run time, so the 8 characters of "<folder>" in the
        // expected failure text are replaced with it.
        const size_t at = expected.find("<folder>");
        if (at != std::string::npos) expected.replace(at, 8, folder.path());
        EXPECT_EQ(ContentOpenedAs(folder.File("scene.fbx")), expected);
    });
}

TEST(FieldFile, ANewFileGetsTheUsualPermissions)
{
    TestFolder folder;
    FbxStatus status;
    FbxFieldIO io(&status);
    ASSERT_TRUE(WriteSmallFile(io, folder.File("fresh.fbx")));
    // umask can only be read by setting it, so it is set to 0 and restored at once; the file must
    // carry 0666 less the mask, for example 0644 under a mask of 022.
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
    ASSERT_EQ(mkdir(folder.File("big.fbd").c_str(), 0755), 0);
    ASSERT_TRUE(WriteTestFile(folder.File("big.fbd/media.png"), "png"));
    // A file size limit makes the disk refuse the write (EFBIG).
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which would end the test process; ignoring it turns
    // the overrun into a failed write with EFBIG.
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // 64 KiB, far less than 100000 doubles need, so the array write runs past the limit.
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    FbxStatus status;
    bool closed;
    {
        // Scoped so that io is destroyed while the limit still holds, before the limit and handler
        // are restored.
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
    // Restored before the checks, so the reads below and the later tests run without the limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(closed);
    // Code 1 marks the failure, and the message carries the system's text for EFBIG.
    EXPECT_EQ(status.GetCode(), 1);
    EXPECT_NE(std::string(status.GetMessage()).find(std::strerror(EFBIG)), std::string::npos)
        << status.GetMessage().Buffer();
    EXPECT_EQ(ReadWholeFile(target), "old");
    EXPECT_EQ(ReadWholeFile(folder.File("big.fbd/media.png")), "png");
    // Just the old file and folder: the partly written new file has been removed.
    EXPECT_EQ(Entries(folder.path()), (std::vector<std::string>{"big.fbd", "big.fbx"}));
}

TEST(FieldFile, ACreateThatFailsReportsAndWritesNothing)
{
    TestFolder folder;
    FbxStatus status;
    FbxFieldIO io(&status);
    std::string name = folder.File("missing/out");
    // The missing parent folder makes the create fail; the message names the file with ".fbx"
    // already appended, followed by the ENOENT text.
    EXPECT_FALSE(io.ProjectCreate(name.c_str(), nullptr, 7400, false, false));
    EXPECT_EQ(status.GetCode(), 1);
    EXPECT_EQ(std::string(status.GetMessage()), "Unable to create file " + name + ".fbx: " + std::strerror(ENOENT));
    // Cleared so that the error checked next can only come from the calls that follow.
    status.Clear();
    // Calls after a failed create store nothing: WriteHeader returns false with code 1, and the
    // folder stays empty.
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
    // A non-zero cache size is set first; the encrypted create sets it back to 0.
    io.SetCacheSize(64);
    ASSERT_TRUE(io.ProjectCreate(folder.File("secret").c_str(), nullptr, 7400, true, true));
    EXPECT_TRUE(io.IsEncrypted());
    EXPECT_EQ(io.GetCacheSize(), 0);
    // Only binary files are encrypted.
    FbxFieldIO text(&status);
    ASSERT_TRUE(text.ProjectCreate(folder.File("plain").c_str(), nullptr, 7400, false, true));
    EXPECT_FALSE(text.IsEncrypted());
    // Both files are still open at this point, so two objects sharing one status each finish their
    // own file.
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
        // No CloseFile is called: leaving the scope destroys io while a section is open.
        FbxFieldIO io(&status);
        ASSERT_TRUE(io.ProjectCreate(folder.File("left").c_str(), nullptr, 7400, true, false));
        io.WriteHeader();
        io.BeginSection();
    }
    std::string bytes = ReadWholeFile(folder.File("left.fbx"));
    // The file left by the destructor is a finished binary file: its size is a multiple of 16 and
    // exceeds 171 bytes.
    EXPECT_EQ(bytes.size() % 16, 0u);
    EXPECT_GT(bytes.size(), 27u + 144u);
    EXPECT_EQ(Entries(folder.path()), (std::vector<std::string>{"left.fbx"}));
}

TEST(FieldFile, StreamErrorsSetTheStatusAndSilenceTheRest)
{
    MemoryFieldFile f(false);
    f.stream.FailAfter(10);
    f.io.FieldWriteNamedS("Long enough", "to fail");
    // After the stream fails, the status holds code 1 and later writes add no bytes, so one error
    // stops the whole file and CloseFile reports it.
    EXPECT_EQ(f.status.GetCode(), 1);
    size_t after = f.Bytes().size();
    f.io.FieldWriteNamedI("More", 1);
    EXPECT_EQ(f.Bytes().size(), after);
    EXPECT_FALSE(f.io.CloseFile());
}

TEST(FieldFile, SectionQueries)
{
    MemoryFieldFile f(true);
    // Before any header there is no current section (-1) and version 0; out-of-range indexes also
    // give version 0, and ProjectClose resets both the header flag and the section index.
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
    // A path below the file's folder is given relative to that folder and turned back into the
    // same absolute path.
    EXPECT_STREQ(io.GetRelativeFileName(folder.File("tex/skin.png").c_str()), "tex/skin.png");
    EXPECT_STREQ(io.GetFullFileName("tex/skin.png"), folder.File("tex/skin.png").c_str());
    io.CloseFile();
}

} // namespace
