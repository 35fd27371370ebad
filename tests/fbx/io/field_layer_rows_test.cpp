// One row per field-layer operation that no other test runs: the path
// variant relative to the file's folder, the stream pass-through, the heap
// strings of the string option type and the int read of the curve reader.
#include <gtest/gtest.h>

#include <string>

#include "fbx/io/FbxCurveFieldReader.h"
#include "fbx/io/FbxFieldIO.h"
#include "fbx/io/FbxIOSettings.h"
#include "tests/fbx/io/FieldTestSupport.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace field_layer_rows_test {

using VELDRUN::Testing::TestFolder;

TEST(FieldLayerRows, PathAndStreamRows)
{
    TestFolder folder;
    FbxStatus status;
    FbxFieldIO io(&status);
    io.StreamReserved(1, nullptr);  // no stream yet: nothing to hand it to
    ASSERT_TRUE(io.ProjectCreate(folder.File("scene").c_str(), nullptr, 7400, false, false));
    // The variant takes the file's folder as the path to start from, so the
    // result is seen from the folder holding that folder.
    const std::string file = folder.File("x");
    const std::string folderPath = file.substr(0, file.size() - 2);
    const std::string folderName = folderPath.substr(folderPath.rfind('/') + 1);
    EXPECT_EQ(std::string(io.GetRelativePath(folder.File("tex/skin.png").c_str())), folderName + "/tex/skin.png")
        << "GetRelativePath of a name below the file's folder";
    EXPECT_EQ(std::string(io.GetRelativePath(folder.File("tex").c_str())), folderName + "/tex")
        << "GetRelativePath of a folder inside it";
    io.FieldWriteBegin("A");
    io.FieldWriteI(1);
    io.FieldWriteEnd();
    io.StreamReserved(7, nullptr);  // the file's reserved slot does nothing
    io.FieldWriteBegin("B");
    io.FieldWriteI(2);
    io.FieldWriteEnd();
    EXPECT_TRUE(io.CloseFile());
    EXPECT_EQ(ReadWholeFile(folder.File("scene.fbx")), "A: 1\nB: 2\n") << "StreamReserved leaves the written bytes";
}

TEST(FieldLayerRows, HeapStringRows)
{
    const struct
    {
        const char* text;
        const char* holds;
    } rows[] = {{"Skin", "Skin"}, {"", ""}, {nullptr, ""}};
    for (const auto& row : rows) {
        FbxString* text = FbxNewString(row.text);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text->Buffer(), row.holds) << "FbxNewString of " << (row.text ? row.text : "null");
        FbxDeleteString(text);
    }
    FbxDeleteString(nullptr);  // ignored
}

TEST(FieldLayerRows, CurveReaderIntRow)
{
    TestFolder folder;
    const std::string path = folder.File("ints.fbx");
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        {
            FbxStatus status;
            FbxFieldIO io(&status);
            ASSERT_TRUE(io.ProjectCreate(path.c_str(), nullptr, 7400, binary, false));
            io.SetFbx7Mode(true);
            io.WriteHeader();
            io.WriteHeaderExtensionBegin();
            io.WriteHeaderExtension(nullptr);
            io.WriteHeaderExtensionEnd();
            io.BeginSection();
            io.FieldWriteBegin("N");
            io.FieldWriteI(-42);
            io.FieldWriteI(7);
            io.FieldWriteEnd();
            ASSERT_TRUE(io.CloseFile());
        }
        FbxStatus status;
        FbxFieldIO io(&status);
        io.SetFbx7Mode(true);
        ASSERT_TRUE(io.ProjectOpen(path.c_str()));
        ASSERT_TRUE(io.FieldReadBegin("N"));
        FbxCurveFieldReader in(io);
        KFCurveFieldReader& reader = in;
        EXPECT_EQ(reader.FieldReadI(), -42) << "FieldReadI reads the next value";
        EXPECT_EQ(reader.FieldReadI(), 7);
        io.FieldReadEnd();
    }
}

}  // namespace field_layer_rows_test
