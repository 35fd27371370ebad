// The FBX 7 writer's mode set after its creation, which no export path
// does: the mode it stores must decide the syntax of the next file it
// creates (text, binary, or binary with an encrypted body), whatever format
// the writer was made for.
#include "fbx/io/Fbx7Writer.h"
#include "fbx/io/FbxFieldIO.h"
#include "fbx/io/FbxIOBase.h"
#include "tests/fbx/io/Fbx7WholeWriteSupport.h"
#include "tests/fbx/io/FieldTestSupport.h"
#include "tests/fixtures/Rows.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace writer_mode_rows_test {

struct ModeRow
{
    const char* name;
    int subFormat;  // the format the writer is made for
    int mode;       // the mode set afterwards
    bool binary;
    bool encrypted;
    const char* head;  // the first bytes of the file; null: not looked at
};

using WriterModeRows = Fbx7SceneWriteTest;

TEST_F(WriterModeRows, TheModeSetDecidesTheSyntaxOfTheNextFile)
{
    ASSERT_NE(exporter, nullptr);
    const ModeRow rows[] = {
        {"a text writer set to binary", 1, Fbx7Writer::eBINARY, true, false, "Kaydara FBX Binary"},
        {"a text writer set to encrypted", 1, Fbx7Writer::eENCRYPTED, true, true, nullptr},
        {"a binary writer set to text", 0, Fbx7Writer::eASCII, false, false, "; FBX 7.4.0 project file"},
        {"an encrypted writer set to text", 2, Fbx7Writer::eASCII, false, false, "; FBX 7.4.0 project file"},
        {"a binary writer set to binary", 0, Fbx7Writer::eBINARY, true, false, "Kaydara FBX Binary"},
    };
    VELDRUN::Testing::ForEachRow(rows, [&](const ModeRow& row) {
        // Owned here, so that a row that fails part-way frees it too.
        const std::unique_ptr<Fbx7Writer> writer(
            static_cast<Fbx7Writer*>(Fbx7WriterCreate(*manager, exporter, row.subFormat, 0)));
        ASSERT_NE(writer, nullptr);
        writer->SetWriteMode(row.mode);
        EXPECT_EQ(writer->GetMode(), row.mode);
        MemoryStream stream;
        ASSERT_TRUE(writer->FileCreateOnStream(&stream, nullptr)) << exporter->GetStatus().GetMessage().Buffer();
        FbxFieldIO* io = writer->GetFieldIO();
        ASSERT_NE(io, nullptr);
        EXPECT_EQ(io->IsBinary(), row.binary);
        EXPECT_EQ(io->IsEncrypted(), row.encrypted);
        if (row.head) {
            io->WriteHeader();
            EXPECT_EQ(stream.Bytes().compare(0, std::string(row.head).size(), row.head), 0) << stream.Bytes();
        }
        writer->FileClose();
    });
}

}  // namespace writer_mode_rows_test
