// Reading through a caller's open FbxFile, and the 16-byte look ahead.
#include <gtest/gtest.h>

#include <string>

#include "fbx/base/FbxFile.h"
#include "fbx/io/FbxFieldIO.h"
#include "tests/fbx/io/FieldTestSupport.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace field_open_file_test {

using VELDRUN::Testing::TestFolder;

// Writes a header, a section and a Content field holding "inside", then returns the file's bytes
// for comparison against raw offsets; with no status object, failures show only through the EXPECT
// checks.
std::string WriteSmall(const std::string& path, bool binary, bool encrypted)
{
    FbxFieldIO io(nullptr);
    EXPECT_TRUE(io.ProjectCreate(path.c_str(), nullptr, 7400, binary, encrypted));
    EXPECT_TRUE(io.ProjectWriteHeaderAndSection(nullptr));
    io.FieldWriteNamedS("Content", "inside");
    EXPECT_TRUE(io.CloseFile());
    return ReadWholeFile(path);
}

TEST(OpenOnFile, TheFilesModeGivesTheAccessMode)
{
    TestFolder folder;
    const std::string path = folder.File("scene.fbx");
    WriteSmall(path, true, true);
    struct Case
    {
        int mode;
        bool opens;
        int access;
    } cases[] = {{FbxFile::eReadOnly, true, 0}, {FbxFile::eReadWrite, true, 2}};
    for (const Case& c : cases) {
        FbxFile file;
        ASSERT_TRUE(file.Open(path.c_str(), c.mode));
        FbxStatus status;
        FbxFieldIO io(&status);
        io.SetFbx7Mode(true);
        ASSERT_EQ(io.ProjectOpenOnFile(&file, nullptr, true), c.opens) << status.GetMessage().Buffer();
        EXPECT_EQ(io.GetAccessMode(), c.access);
        EXPECT_TRUE(io.IsEncrypted());
        EXPECT_EQ(io.FieldReadNamedS("Content"), FbxString("inside"));
        // The short name is the file name without its folder.
        EXPECT_EQ(io.GetShortName(), FbxString("scene.fbx"));
    }
    // A file that is not open, or none at all, is refused.
    FbxFile closed;
    FbxStatus status;
    FbxFieldIO io(&status);
    io.SetFbx7Mode(true);
    EXPECT_FALSE(io.ProjectOpenOnFile(&closed));
    EXPECT_EQ(status.GetCode(), 1);
    // Clearing between the two refusals keeps the second code check from passing on the first
    // one's leftover code.
    status.Clear();
    EXPECT_FALSE(io.ProjectOpenOnFile(nullptr));
    EXPECT_EQ(status.GetCode(), 1);
    // After both refusals nothing is open, so there are no fields to count.
    EXPECT_EQ(io.FieldGetCount(), 0);
}

TEST(PeekBytes, ShowsWhatFollowsTheHeadAndKeepsThePosition)
{
    TestFolder folder;
    for (bool binary : {true, false}) {
        const std::string path = folder.File(binary ? "binary.fbx" : "text.fbx");
        const std::string bytes = WriteSmall(path, binary, false);
        FbxFieldIO io(nullptr);
        io.SetFbx7Mode(true);
        ASSERT_TRUE(io.ProjectOpen(path.c_str()));
        // The binary head is taken as 27 bytes; the text head ends after its first newline, so the
        // peeked bytes must start right after it.
        const size_t headEnd = binary ? 27 : bytes.find('\n') + 1;
        unsigned char first[16], again[16];
        ASSERT_EQ(io.PeekBytes(first), 16) << binary;
        // A second peek returning the same 16 bytes shows that peeking does not move the read
        // position.
        ASSERT_EQ(io.PeekBytes(again), 16) << binary;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(first), 16), bytes.substr(headEnd, 16)) << binary;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(again), 16), bytes.substr(headEnd, 16)) << binary;
    }
    FbxFieldIO none(nullptr);
    unsigned char bytes[16];
    // With no file open, nothing can be peeked and the count is 0.
    EXPECT_EQ(none.PeekBytes(bytes), 0);
}

}  // namespace field_open_file_test
