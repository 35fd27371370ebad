// The field layer's state queries that only the readers and other writers
// use: the arrays-compressed query, the modern-version flag of the file
// read, the nested flag and attached object a writer keeps there, the media
// folder and the extracting flag. Each row follows the value through a file
// created or opened and closed: the full reset clears what belongs to a
// file and keeps what the caller set.
#include "fbx/base/FbxStatus.h"
#include "fbx/io/FbxFieldIO.h"
#include "tests/fbx/io/FieldTestSupport.h"
#include "tests/fixtures/Rows.h"
#include "tests/fixtures/XmlConfigWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace field_state_rows_test {

using VELDRUN::Testing::ForEachRow;
using VELDRUN::Testing::TestFolder;
using VELDRUN::Testing::WriteTestFile;

// Creates and closes a text file on a memory stream through io.
void CreateAndClose(FbxFieldIO& io)
{
    MemoryStream stream;
    EXPECT_TRUE(io.ProjectCreateOnStream(&stream, nullptr, nullptr, 7400, false, false));
    EXPECT_TRUE(io.CloseFile());
}

struct CompressRow
{
    const char* name;
    bool fbx7;
    bool compressArrays;
    bool compressed;
};

TEST(FieldStateRows, ArraysAreCompressedOnlyInFbx7ModeWithCompressionOn)
{
    const CompressRow rows[] = {
        {"both on", true, true, true},
        {"FBX 7 mode off", false, true, false},
        {"compression off", true, false, false},
        {"both off", false, false, false},
    };
    ForEachRow(rows, [](const CompressRow& row) {
        FbxStatus status;
        FbxFieldIO io(&status);
        io.SetFbx7Mode(row.fbx7);
        io.SetCompressArrays(row.compressArrays);
        EXPECT_EQ(io.CompressArrays(), row.compressed);
        CreateAndClose(io);
        EXPECT_EQ(io.CompressArrays(), row.compressed) << "settings outlive a file";
    });
}

struct HeadRow
{
    const char* name;
    const char* head;
    bool fbx7;
    bool modern;
};

TEST(FieldStateRows, ModernVersionIsAReadFileOfVersion2000OrMore)
{
    const HeadRow rows[] = {
        {"7.4", "; FBX 7.4.0 project file\n", true, true},
        {"6.1", "; FBX 6.1.0 project file\n", false, true},
        {"2.7 is version 2001", "; Filmbox 2.7 project file\n", false, true},
        {"1.5 is version 1000", "; FBX 1.5 project file\n", false, false},
    };
    TestFolder folder;
    ForEachRow(rows, [&](const HeadRow& row) {
        const std::string name = folder.File("head.fbx");
        ASSERT_TRUE(WriteTestFile(name, std::string(row.head) + "A: 1\n"));
        FbxStatus status;
        FbxFieldIO io(&status);
        io.SetFbx7Mode(row.fbx7);
        EXPECT_FALSE(io.IsModernVersion());
        ASSERT_TRUE(io.ProjectOpen(name.c_str())) << status.GetMessage().Buffer();
        EXPECT_EQ(io.IsModernVersion(), row.modern);
        EXPECT_TRUE(io.CloseFile());
        EXPECT_FALSE(io.IsModernVersion()) << "the full reset clears it";
    });

    // A created file is no file read, whatever its version.
    MemoryFieldFile created(true);
    ASSERT_TRUE(created.created);
    EXPECT_FALSE(created.io.IsModernVersion());
}

TEST(FieldStateRows, NestedFlagAndAttachedObjectAreTheCallersAcrossFiles)
{
    FbxStatus status;
    FbxFieldIO io(&status);
    EXPECT_FALSE(io.IsNested());
    EXPECT_EQ(io.GetAttachedObject(), nullptr);
    int reader = 0;
    io.SetNested(true);
    io.SetAttachedObject(&reader);
    CreateAndClose(io);
    EXPECT_TRUE(io.IsNested()) << "the field layer only stores it";
    EXPECT_EQ(io.GetAttachedObject(), &reader);
    io.SetNested(false);
    io.SetAttachedObject(nullptr);
    EXPECT_FALSE(io.IsNested());
    EXPECT_EQ(io.GetAttachedObject(), nullptr);
}

TEST(FieldStateRows, MediaFolderAndExtractingFlagOfAReadFile)
{
    TestFolder folder;
    const std::string name = folder.File("scene.fbx");
    {
        // Two contents: raw bytes, and a number where bytes belong.
        FbxStatus status;
        FbxFieldIO writer(&status);
        ASSERT_TRUE(writer.ProjectCreate(name.c_str(), nullptr, 7400, true, false));
        writer.SetFbx7Mode(true);
        writer.WriteHeader();
        writer.BeginSection();
        writer.FieldWriteNamedR("Content", "bytes", 5);
        writer.FieldWriteNamedI("Content", 5);
        ASSERT_TRUE(writer.CloseFile()) << status.GetMessage().Buffer();
    }
    FbxStatus status;
    FbxFieldIO io(&status);
    io.SetFbx7Mode(true);
    ASSERT_TRUE(io.ProjectOpen(name.c_str())) << status.GetMessage().Buffer();
    const std::string media = folder.File("media");
    io.SetMediaFolder(media.c_str());
    EXPECT_EQ(std::string(io.GetMediaFolder().Buffer()), media) << "as stored";
    EXPECT_FALSE(io.IsExtracting());

    FbxString absolute, relative;
    ASSERT_TRUE(io.FieldReadBegin("Content"));
    EXPECT_TRUE(io.FieldReadEmbeddedFile("good.bin", absolute, relative));
    io.FieldReadEnd();
    EXPECT_FALSE(io.IsExtracting()) << "down once the file is written";
    EXPECT_EQ(ReadWholeFile(media + "/good.bin"), "bytes");
    EXPECT_EQ(std::string(io.GetMediaFolder().Buffer()), media + "/") << "the folder as resolved";

    ASSERT_TRUE(io.FieldReadBegin("Content"));
    EXPECT_FALSE(io.FieldReadEmbeddedFile("bad.bin", absolute, relative));
    io.FieldReadEnd();
    EXPECT_FALSE(io.IsExtracting()) << "down after a failed extraction too";
    EXPECT_FALSE(std::ifstream(media + "/bad.bin").good()) << "the half file is gone";

    EXPECT_TRUE(io.CloseFile());
    EXPECT_TRUE(io.GetMediaFolder().IsEmpty()) << "the full reset clears it";
}

}  // namespace field_state_rows_test
