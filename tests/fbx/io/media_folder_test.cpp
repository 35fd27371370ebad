/*
 * Tests how embedded media in a file are extracted when it is read. The media folder comes from
 * the caller, else from a ".fbm" folder beside the file, else from a per-file temporary folder.
 * Names taken from the file are cut to their last part so they stay inside that folder, repeated
 * names go into numbered subfolders, and links are not followed. WriteEmbeddingFile builds a file
 * that embeds the given sources in order, and each test opens it with an OpenedEmbedding and reads
 * the Content fields in that same order. Template folders and the fallback open of an unknown head
 * are also checked.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <zlib.h>

#include "fbx/base/FbxPathUtils.h"
#include "fbx/io/FbxFieldIO.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace media_folder_test {

namespace fs = std::filesystem;
using VELDRUN::Testing::TestFolder;
using VELDRUN::Testing::WriteTestFile;

std::string ReadWhole(const std::string& path)
{
    // Binary mode, so embedded zero bytes compare exactly.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every file below root, as paths relative to it.
std::string ListTree(const std::string& root)
{
    // Each entry ends with ';': a tree holding only "x" gives "x;" and an empty tree gives "".
    // Folders are left out, and the order is the iterator's.
    std::string list;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (!e.is_directory()) list += fs::relative(e.path(), root).string() + ";";
    return list;
}

// An FBX file whose "Content" fields embed the given sources, in order.
void WriteEmbeddingFile(const std::string& name, bool binary, const std::vector<std::string>& sources)
{
    FbxStatus status;
    FbxFieldIO writer(&status);
    ASSERT_TRUE(writer.ProjectCreate(name.c_str(), nullptr, 7400, binary, false));
    writer.SetFbx7Mode(true);
    writer.WriteHeader();
    // The header extension is written as separate begin, body and end calls here.
    writer.WriteHeaderExtensionBegin();
    writer.WriteHeaderExtension(nullptr);
    writer.WriteHeaderExtensionEnd();
    writer.BeginSection();
    for (const std::string& source : sources) {
        writer.FieldWriteBegin("Content");
        // An ASSERT in a void helper returns only from the helper; the calling test goes on, and
        // its later checks fail instead.
        ASSERT_TRUE(writer.FieldWriteEmbeddedFile(source.c_str()));
        writer.FieldWriteEnd();
    }
    ASSERT_TRUE(writer.CloseFile()) << status.GetMessage().Buffer();
}

// status is declared before io, so it is constructed first and io can take its address; the
// constructor sets Fbx7 mode before any open.
struct OpenedEmbedding
{
    OpenedEmbedding() { io.SetFbx7Mode(true); }
    FbxStatus status;
    FbxFieldIO io{&status};
};

// The temporary folder's name for a file: Adler-32 of its lower-case full name.
std::string ChecksumFolderName(const std::string& file)
{
    std::string lower = FbxPathFull(file.c_str()).Buffer();
    // Each character is passed to tolower as unsigned char, since a negative char value is not a
    // valid argument.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    char hex[32];
    // Starts from adler32's initial value and prints upper-case hex without leading zeros, the
    // form the temporary folder's name is expected to take.
    std::snprintf(hex, sizeof hex, "%lX",
                  adler32(adler32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(lower.data()),
                          static_cast<uInt>(lower.size())));
    return hex;
}

// Points the FBX side's temporary folder somewhere for one test.
struct ScopedMediaTempPath
{
    // Sets a process-wide temporary path for one scope; the destructor sets it to an empty path
    // again, even when a test fails midway.
    explicit ScopedMediaTempPath(const std::string& path) { FbxSetSystemTempPath(path.c_str()); }
    ~ScopedMediaTempPath() { FbxSetSystemTempPath(""); }
};

}  // namespace media_folder_test

using namespace media_folder_test;

TEST(MediaFolder, RepeatedNamesGoIntoNumberedSubfoldersAndExistingFilesStay)
{
    // Runs once for a text file and once for a binary one. Three sources share the name "pic.png":
    // the first goes straight into media, the second into "1/" and the third into "2/". "keep.png"
    // already exists in media, so its old bytes stay and its existing path is returned.
    for (bool binary : {false, true}) {
        TestFolder folder;
        std::string a = folder.Write("a/pic.png", {'A', 'A'});
        // A zero byte in the middle checks that the data is copied by length, not as a C string.
        std::string b = folder.Write("b/pic.png", {'B', 0, 'B'});
        std::string c = folder.Write("c/pic.png", {'C'});
        std::string d = folder.Write("d/keep.png", {'D'});
        std::string name = folder.File("scene.fbx");
        WriteEmbeddingFile(name, binary, {a, b, c, d});
        // A file of the media folder that was there before.
        folder.Write("media/keep.png", {'o', 'l', 'd'});

        OpenedEmbedding r;
        ASSERT_TRUE(r.io.ProjectOpen(name.c_str())) << r.status.GetMessage().Buffer();
        // Set after the open; each extraction below goes into this folder.
        r.io.SetMediaFolder(folder.File("media").c_str());
        struct Expect
        {
            const char* given;
            const char* relative;
            std::string bytes;
        } expects[] = {
            {"textures\\pic.png", "pic.png", "AA"},
            {"pic.png", "1/pic.png", std::string("B\0B", 3)},
            {"/x/pic.png", "2/pic.png", "C"},
            {"keep.png", "keep.png", "old"},
        };
        for (const Expect& e : expects) {
            ASSERT_TRUE(r.io.FieldReadBegin("Content"));
            FbxString absolute, relative;
            ASSERT_TRUE(r.io.FieldReadEmbeddedFile(e.given, absolute, relative)) << e.given;
            std::string want = folder.File("media/") + e.relative;
            EXPECT_EQ(std::string(absolute.Buffer()), want) << e.given;
            EXPECT_EQ(std::string(relative.Buffer()), std::string("media/") + e.relative) << e.given;
            EXPECT_EQ(ReadWhole(want), e.bytes) << e.given << (binary ? " binary" : " text");
            r.io.FieldReadEnd();
        }
        EXPECT_EQ(r.status.GetCode(), 0);
    }
}

TEST(MediaFolder, NamesFromTheFileNeverLeaveTheMediaFolder)
{
    TestFolder folder;
    std::string source = folder.Write("src/data.bin", {'x', 'y'});
    std::string name = folder.File("scene.fbx");
    WriteEmbeddingFile(name, true, {source});
    struct Case
    {
        const char* given;
        const char* written;  // relative to the media folder; null: refused
    } cases[] = {
        {"../x", "x"}, {"/etc/x", "x"}, {"a/b", "b"}, {"x\\y", "y"},
        {"..", nullptr}, {"", nullptr}, {".", nullptr}, {"a/..", nullptr}, {"a\\.", nullptr}, {"a/", nullptr},
    };
    for (const Case& c : cases) {
        OpenedEmbedding r;
        ASSERT_TRUE(r.io.ProjectOpen(name.c_str()));
        std::string media = folder.File("m");
        // Removing the folder first lets ListTree show only what this case wrote.
        fs::remove_all(media);
        r.io.SetMediaFolder(media.c_str());
        ASSERT_TRUE(r.io.FieldReadBegin("Content"));
        FbxString absolute, relative;
        EXPECT_EQ(r.io.FieldReadEmbeddedFile(c.given, absolute, relative), c.written != nullptr) << c.given;
        if (c.written) {
            EXPECT_EQ(ListTree(media), std::string(c.written) + ";") << c.given;
            EXPECT_EQ(ReadWhole(media + "/" + c.written), "xy");
        } else {
            EXPECT_TRUE(absolute.IsEmpty());
        }
        // Nothing beside the FBX file other than what the test made.
        EXPECT_FALSE(fs::exists(folder.File("x")));
        EXPECT_FALSE(fs::exists(folder.File("y")));
        EXPECT_FALSE(fs::exists(folder.File("b")));
    }
}

TEST(MediaFolder, ALinkInTheMediaFolderIsNotFollowed)
{
    TestFolder folder;
    std::string source = folder.Write("src/data.bin", {'n', 'e', 'w'});
    std::string name = folder.File("scene.fbx");
    WriteEmbeddingFile(name, true, {source});
    ASSERT_TRUE(WriteTestFile(folder.File("outside.txt"), "mine"));
    fs::create_directories(folder.File("media"));
    // A link with the embedded file's name points outside the media folder; extraction fails, and
    // the target keeps "mine".
    fs::create_symlink(folder.File("outside.txt"), folder.File("media/data.bin"));
    OpenedEmbedding r;
    ASSERT_TRUE(r.io.ProjectOpen(name.c_str()));
    r.io.SetMediaFolder(folder.File("media").c_str());
    ASSERT_TRUE(r.io.FieldReadBegin("Content"));
    FbxString absolute, relative;
    EXPECT_FALSE(r.io.FieldReadEmbeddedFile("data.bin", absolute, relative));
    EXPECT_EQ(ReadWhole(folder.File("outside.txt")), "mine");
}

TEST(MediaFolder, FolderChoiceCallerThenBesideTheFileThenTemporary)
{
    TestFolder folder;
    std::string name = folder.File("Scene.fbx");
    WriteEmbeddingFile(name, false, {});
    {
        OpenedEmbedding r;
        ASSERT_TRUE(r.io.ProjectOpen(name.c_str()));
        r.io.SetMediaFolder(folder.File("mine/deeper").c_str());
        EXPECT_EQ(std::string(r.io.GetMediaFolderPath(false).Buffer()), "");
        EXPECT_EQ(std::string(r.io.GetMediaFolderPath(true).Buffer()), folder.File("mine/deeper/"));
        EXPECT_TRUE(fs::is_directory(folder.File("mine/deeper")));
        EXPECT_FALSE(fs::exists(folder.File("Scene.fbm")));
    }
    {
        OpenedEmbedding r;
        ASSERT_TRUE(r.io.ProjectOpen(name.c_str()));
        EXPECT_EQ(std::string(r.io.GetMediaFolderPath(true).Buffer()), folder.File("Scene.fbm/"));
        EXPECT_TRUE(fs::is_directory(folder.File("Scene.fbm")));
    }
    // A file in the way of the ".fbm" folder: the temporary folder.
    TestFolder temp;
    std::string ro = folder.File("ro");
    std::string roName = ro + "/Scene.fbx";
    fs::create_directories(ro);
    fs::copy_file(name, roName);
    // A plain file with the ".fbm" name blocks the side folder, so the temporary folder is chosen.
    ASSERT_TRUE(WriteTestFile(ro + "/Scene.fbm", "not a folder"));
    ScopedMediaTempPath tempPath(temp.path() + "/");
    {
        OpenedEmbedding r;
        ASSERT_TRUE(r.io.ProjectOpen(roName.c_str()));
        FbxString got = r.io.GetMediaFolderPath(true);
        std::string hex = ChecksumFolderName(roName);
        EXPECT_EQ(std::string(got.Buffer()), temp.path() + "/" + hex + "/Scene.fbm/");
        struct stat st;
        ASSERT_EQ(lstat((temp.path() + "/" + hex).c_str(), &st), 0);
        // The checksum folder is created with mode 0700, for its owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    {
        // Someone else's (or a reachable) checksum folder is refused.
        OpenedEmbedding r;
        ASSERT_TRUE(r.io.ProjectOpen(roName.c_str()));
        std::string hex = ChecksumFolderName(roName);
        fs::remove_all(temp.path() + "/" + hex);
        fs::create_directories(temp.path() + "/elsewhere");
        // A link in place of the checksum folder is refused, and nothing is created where it
        // points.
        fs::create_directory_symlink(temp.path() + "/elsewhere", temp.path() + "/" + hex);
        EXPECT_TRUE(r.io.GetMediaFolderPath(true).IsEmpty());
        EXPECT_FALSE(fs::exists(temp.path() + "/elsewhere/Scene.fbm"));
        fs::remove(temp.path() + "/" + hex);
        fs::create_directory(temp.path() + "/" + hex);
        // A real folder open to everyone, mode 0777, is refused as well.
        chmod((temp.path() + "/" + hex).c_str(), 0777);
        EXPECT_TRUE(r.io.GetMediaFolderPath(true).IsEmpty());
    }
}

TEST(MediaFolder, Adler32NamesTheTemporaryFolder)
{
    // The checksum of a known text, as the folder name is printed.
    const char* text = "Wikipedia";
    char hex[32];
    // Checks only the printing: adler32, started from its initial value and printed with %lX, must
    // match a known value of this text in upper-case hex.
    std::snprintf(hex, sizeof hex, "%lX",
                  adler32(adler32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(text), 9));
    EXPECT_STREQ(hex, "11E60398");
}

TEST(MediaFolder, TemplatesFolderHasOneSubfolderPerNamePart)
{
    TestFolder folder;
    std::string name = folder.File("scene.fbx");
    WriteEmbeddingFile(name, false, {});
    struct Case
    {
        const char* given;
        const char* folder;  // below the media folder; null: refused
    } cases[] = {
        {"Mesh", "templates/"},
        {"Fbx.Mesh.Default", "templates/Fbx/Mesh/"},
        {"a.b.c.d", "templates/a/b/c/"},
        {"a..b", nullptr},
        {".a", nullptr},
        {"a/b.c", nullptr},
        {"..\\x.y", nullptr},
    };
    for (const Case& c : cases) {
        OpenedEmbedding r;
        ASSERT_TRUE(r.io.ProjectOpen(name.c_str()));
        // Without resolving there is no media folder yet.
        EXPECT_TRUE(r.io.GetTemplatesFolder(c.given, false).IsEmpty());
        // Resolving creates both the .fbm folder and the template folders inside it.
        FbxString got = r.io.GetTemplatesFolder(c.given, true);
        if (c.folder) {
            EXPECT_EQ(std::string(got.Buffer()), folder.File("scene.fbm/") + c.folder) << c.given;
            EXPECT_TRUE(fs::is_directory(std::string(got.Buffer()))) << c.given;
        } else {
            EXPECT_TRUE(got.IsEmpty()) << c.given;
        }
    }
    EXPECT_FALSE(fs::exists(folder.File("x")));
    EXPECT_FALSE(fs::exists(folder.File("scene.fbm/templates/b")));
}

TEST(MediaFolder, DirectOpenTakesAnUnknownHeadAsOldText)
{
    TestFolder folder;
    std::string name = folder.File("plain.fbx");
    ASSERT_TRUE(WriteTestFile(name, "A: 5\n"));
    OpenedEmbedding strict;
    EXPECT_FALSE(strict.io.ProjectOpen(name.c_str()));
    EXPECT_EQ(strict.status.GetCode(), 1);
    OpenedEmbedding direct;
    ASSERT_TRUE(direct.io.ProjectOpenDirect(name.c_str())) << direct.status.GetMessage().Buffer();
    EXPECT_FALSE(direct.io.IsBinary());
    EXPECT_EQ(direct.io.GetFileVersion(), 1000);
    EXPECT_EQ(direct.io.FieldReadNamedI("A"), 5);
}
