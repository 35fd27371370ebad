// One row per stream and writer-base operation that no other test runs:
// the line and word reads, size, truncate and end-of-file answers of the
// file layers, and the bodies every writer inherits from the writer base.
#include <gtest/gtest.h>

#include <string>

#include "fbx/base/FbxProgress.h"
#include "fbx/io/FbxEncryptedStream.h"
#include "fbx/io/FbxFieldStream.h"
#include "fbx/io/FbxIOBase.h"
#include "fbx/io/FbxIOSettings.h"
#include "tests/fbx/io/BareWriter.h"
#include "tests/fbx/io/FieldTestSupport.h"
#include "tests/fbx/io/ManagerTestSupport.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace writer_rows_test {

using VELDRUN::Testing::TestFolder;

// The buffered file: a line, then a word, read back through the buffer.
TEST(WriterStreamRows, BufferedFileRows)
{
    TestFolder folder;
    const std::string path = folder.File("rows.txt");
    {
        // The inner block ends this file object's life before the whole file is read back at 306.
        FbxBufferedFile file;
        ASSERT_TRUE(file.Open(path.c_str(), FbxFile::eCreateWriteOnly));
        EXPECT_TRUE(file.Print("line %d\n%s tail", 1, "word")) << "Print writes the formatted text";
        EXPECT_FALSE(file.Truncate(3)) << "Truncate is refused";
        // The size stays 0 even though 16 bytes have just been written.
        EXPECT_EQ(file.GetSize(), 0) << "GetSize is always 0";
        file.NoOp(5);
        EXPECT_EQ(file.Tell(), 16) << "NoOp leaves the position";
        ASSERT_TRUE(file.Close());
    }
    EXPECT_EQ(ReadWholeFile(path), "line 1\nword tail");
    // A temporary that was never opened refuses to Print.
    EXPECT_FALSE(FbxBufferedFile().Print("x")) << "Print on a closed file";

    FbxBufferedFile file;
    ASSERT_TRUE(file.Open(path.c_str(), FbxFile::eReadOnly));
    char buffer[32];
    char first;
    ASSERT_EQ(file.Read(&first, 1), 1u);  // the buffer now holds the file
    EXPECT_FALSE(file.EndOfFile()) << "EndOfFile while buffered bytes are left";
    ASSERT_NE(file.ReadString(buffer, sizeof buffer), nullptr);
    // The line read includes its newline, and since 'l' was already consumed the position becomes
    // 1 + 6 = 7.
    EXPECT_STREQ(buffer, "ine 1\n") << "ReadString goes on from the logical position";
    EXPECT_EQ(file.Tell(), 7);
    ASSERT_NE(file.ReadString(buffer, sizeof buffer, true), nullptr);
    EXPECT_STREQ(buffer, "word") << "ReadString stops at a blank for a word";
    // After "word" only " tail" is left, five bytes, with the blank that the word read stopped at
    // still in front.
    ASSERT_EQ(file.Read(buffer, sizeof buffer), 5u);  // the blank stays for the next read
    EXPECT_TRUE(file.EndOfFile()) << "EndOfFile once everything was read";
    EXPECT_EQ(file.ReadString(buffer, sizeof buffer), nullptr) << "ReadString at the end";
}

// The plain stream forwards to its file, or to its inner stream.
TEST(WriterStreamRows, FieldStreamForwardingRows)
{
    TestFolder folder;
    const std::string path = folder.File("forward.txt");
    // The same steps are run once with the stream owning the file and once with the file opened
    // through an inner stream.
    for (bool layered : {false, true}) {
        SCOPED_TRACE(layered ? "through an inner stream" : "to the own file");
        FbxFieldStream* inner = layered ? new FbxFieldStream() : nullptr;
        FbxFieldStream stream(0, inner, FbxFieldStream::eClosed, true);
        ASSERT_TRUE(stream.Open(path.c_str(), FbxFile::eCreateReadWrite, true, 0));
        EXPECT_STREQ(stream.GetFileName(), path.c_str()) << "GetFileName is the innermost file's";
        EXPECT_EQ(stream.GetMode(), layered ? 0 : int(FbxFile::eCreateReadWrite)) << "GetMode is the own file's";
        // "alpha beta\ngamma" is 5 + 1 + 4 + 1 + 5 = 16 bytes, and truncating to 10 keeps "alpha
        // beta".
        ASSERT_EQ(stream.Write("alpha beta\ngamma", 16), 16u);
        EXPECT_EQ(stream.GetSize(), 16) << "GetSize";
        EXPECT_TRUE(stream.Truncate(10)) << "Truncate";
        EXPECT_EQ(stream.GetSize(), 10);
        stream.Reserved(1, nullptr);
        // Truncate and Reserved both leave the position at 16, the end of the write.
        EXPECT_EQ(stream.Tell(), 16) << "Reserved does nothing";
        stream.Seek(0, FbxFile::eBegin);
        char buffer[32];
        ASSERT_NE(stream.ReadString(buffer, sizeof buffer, true), nullptr);
        EXPECT_STREQ(buffer, "alpha") << "ReadString of a word";
        EXPECT_FALSE(stream.EndOfFile()) << "EndOfFile before the end";
        ASSERT_NE(stream.ReadString(buffer, sizeof buffer, false), nullptr);
        // The line read starts at the blank that the word read left, and it ends at the truncated
        // end because the newline was cut off.
        EXPECT_STREQ(buffer, " beta") << "ReadString of a line cut by the truncation";
        EXPECT_TRUE(stream.EndOfFile()) << "EndOfFile after a read up to the end";
        stream.Close();
    }
    // A stream that was never opened answers every query with a neutral value: null, false, 0 or
    // an empty name.
    FbxFieldStream closed;
    char buffer[4];
    EXPECT_EQ(closed.ReadString(buffer, sizeof buffer, false), nullptr);
    EXPECT_FALSE(closed.Truncate(0));
    EXPECT_FALSE(closed.EndOfFile());
    EXPECT_EQ(closed.GetSize(), 0);
    EXPECT_STREQ(closed.GetFileName(), "");
    EXPECT_EQ(closed.GetMode(), 0);
    closed.Reserved(0, nullptr);
}

// The cipher layer has no size, no end and cannot be cut.
TEST(WriterStreamRows, EncryptedLayerRows)
{
    // Nothing is written or read through the layer, so these key bytes only satisfy the
    // constructor.
    const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    FbxEncryptedStream layer(key, 0, new FbxFieldStream(), FbxFieldStream::eClosed);
    FbxFieldStream& stream = layer;
    EXPECT_FALSE(stream.Truncate(0));
    EXPECT_FALSE(stream.EndOfFile());
    EXPECT_EQ(stream.GetSize(), 0);
    stream.Reserved(0, nullptr);
}

// The memory stream a caller may hand to a writer.
TEST(WriterStreamRows, MemoryStreamRows)
{
    char block[8] = {};
    FbxMemoryStream stream(block, sizeof block);
    FbxStream& s = stream;
    EXPECT_EQ(s.GetState(), FbxStream::eClosed) << "GetState before Open";
    // Open is given no argument and still succeeds, which moves the state from eClosed to eOpen.
    ASSERT_TRUE(s.Open(nullptr));
    EXPECT_EQ(s.GetState(), FbxStream::eOpen) << "GetState after Open";
    EXPECT_TRUE(s.Flush()) << "Flush has nothing to do";
    EXPECT_EQ(s.GetReaderID(), -1) << "GetReaderID: no reader of its own";
    EXPECT_EQ(s.GetWriterID(), -1) << "GetWriterID: no writer of its own";
    s.Close();
    EXPECT_EQ(s.GetState(), FbxStream::eClosed) << "GetState after Close";
}

using WriterBaseRows = FbxIOManagerTest;

TEST_F(WriterBaseRows, InheritedBodies)
{
    FbxStatus status;
    // The status is shared with the writer, and the last line checks that none of the calls below
    // left an error in it.
    BareWriter bare(*manager, 0, status);
    FbxWriter& writer = bare;
    char block[4];
    FbxMemoryStream stream(block, sizeof block);
    // The base writer's body refuses stream output, and SupportsStreams agrees with that.
    EXPECT_FALSE(writer.FileCreateOnStream(&stream, nullptr)) << "FileCreateOnStream: no stream support";
    EXPECT_FALSE(writer.SupportsStreams()) << "SupportsStreams";
    EXPECT_EQ(writer.GetIOSettings(), nullptr) << "GetIOSettings before any was set";
    FbxIOSettings* settings = FbxIOSettings::Create(manager, "rows");
    writer.SetIOSettings(settings);
    EXPECT_EQ(writer.GetIOSettings(), settings) << "GetIOSettings gives what SetIOSettings stored";
    FbxProgress progress;
    writer.SetProgress(&progress);
    // Rate() reads back the rate stored by the base class, so it shows what SetResamplingRate
    // kept.
    EXPECT_EQ(bare.Rate(), 0.0) << "no rate before SetResamplingRate";
    writer.SetResamplingRate(24.0);
    EXPECT_EQ(bare.Rate(), 24.0) << "SetResamplingRate";
    FbxObject* object = FbxObject::Create(manager, "object");
    const int properties = object->GetPropertyCount();
    writer.WriteObjectProperties(object);
    // The property count stays the same, since the inherited body writes nothing and adds nothing
    // to the object.
    EXPECT_EQ(object->GetPropertyCount(), properties) << "WriteObjectProperties does nothing";
    EXPECT_EQ(status.GetCode(), FbxStatusSuccess);
}

}  // namespace writer_rows_test
