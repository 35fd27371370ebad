/*
 * Tests the file and stream layer under FBX field I/O. It covers the buffered file's in-memory
 * write window, seeks and read mode, and how the field stream picks a plain or buffered file from
 * its cache size. It also checks error reporting on a full device, the CRC stream's appended
 * checksum, and a memory stream's line and word reader. Each test works in its own TestFolder and
 * reads the bytes on disk with ReadWholeFile, so bytes that reached the file are told apart from
 * bytes still held in memory.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "fbx/io/FbxFieldStream.h"
#include "tests/fbx/io/FieldTestSupport.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace {

using VELDRUN::Testing::TestFolder;

// With the default 8192-byte buffer, all ten bytes stay pending in memory. Seeking back to 4 and
// writing "ab" overwrites them in place, so the file stays empty until Close flushes "0123ab6789".
TEST(BufferedFile, SeekBackPatchesInMemoryUntilTheFlush)
{
    TestFolder folder;
    std::string path = folder.File("patch.bin");
    FbxBufferedFile file;
    ASSERT_TRUE(file.Open(path.c_str(), FbxFile::eCreateReadWrite));
    file.Write("0123456789", 10);
    file.Seek(4);
    EXPECT_EQ(file.Tell(), 4);
    file.Write("ab", 2);
    file.Seek(10);
    EXPECT_EQ(file.Tell(), 10);
    EXPECT_EQ(ReadWholeFile(path), "");  // nothing reached the file yet
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ReadWholeFile(path), "0123ab6789");
}

// Two edge cases of the buffer length: a write of exactly 8192 bytes goes past the buffer, and
// 8191 pending bytes show which seek targets stay inside the pending window.
TEST(BufferedFile, WritesOfTheBufferLengthBypassTheBuffer)
{
    TestFolder folder;
    std::vector<char> block(8192, 'x');
    {
        std::string path = folder.File("bypass.bin");
        FbxBufferedFile file;
        ASSERT_TRUE(file.Open(path.c_str(), FbxFile::eCreateWriteOnly));
        EXPECT_EQ(file.GetBufferLength(), 8192u);
        // The write reports the full 8192 bytes even though it does not go through the buffer.
        EXPECT_EQ(file.Write(block.data(), 8192), 8192u);
        // The C runtime may still hold it; its own flush happens at close.
        EXPECT_EQ(file.Tell(), 8192);
        file.Write("y", 1);
        file.Seek(0);  // outside the pending window: the 'y' is written
        EXPECT_EQ(file.Tell(), 0);
        ASSERT_TRUE(file.Close());
        std::string bytes = ReadWholeFile(path);
        // 8192 bytes from the direct write plus the single buffered 'y', which the seek to 0
        // flushed at the end.
        EXPECT_EQ(bytes.size(), 8193u);
        EXPECT_EQ(bytes.back(), 'y');
    }
    {
        std::string path = folder.File("kept.bin");
        FbxBufferedFile file;
        ASSERT_TRUE(file.Open(path.c_str(), FbxFile::eCreateWriteOnly));
        // 8191 bytes stay pending, one short of the buffer length, so nothing has reached the file
        // yet.
        file.Write(block.data(), 8191);
        // A seek to exactly the end of the pending bytes stays in memory ...
        file.Seek(8191);
        // Offset 0 is still inside the pending window, so the 'A' written next patches the first
        // pending byte in memory.
        file.Seek(0);
        file.Write("A", 1);
        // ... one byte further flushes them.
        file.Seek(8192);
        // The flush wrote exactly the 8191 pending bytes with the patch at the front; the seek to
        // 8192 did not extend the file.
        EXPECT_EQ(ReadWholeFile(path).size(), 8191u);
        EXPECT_EQ(ReadWholeFile(path)[0], 'A');
        ASSERT_TRUE(file.Close());
    }
}

// Reads through an 8-byte buffer while seeking back and forth, then checks which open modes fail
// and what length a large requested buffer ends up with.
TEST(BufferedFile, ReadModeTellSeekAndModes)
{
    TestFolder folder;
    std::string path = folder.File("read.bin");
    ASSERT_TRUE(VELDRUN::Testing::WriteTestFile(path, "abcdefghijklmnopqrstuvwxyz"));
    FbxBufferedFile file;
    file.SetBufferLength(8);
    ASSERT_TRUE(file.Open(path.c_str(), FbxFile::eReadWrite));  // "r+" reads only
    char text[16] = {};
    // After three bytes are read, the seek back to 1 must drop the buffered data, so the next two
    // bytes are "bc" and not "de".
    EXPECT_EQ(file.Read(text, 3), 3u);
    EXPECT_STREQ(text, "abc");
    file.Seek(1);
    EXPECT_EQ(file.Tell(), 1);
    EXPECT_EQ(file.Read(text, 2), 2u);
    EXPECT_EQ(std::string(text, 2), "bc");
    file.Seek(20);
    EXPECT_EQ(file.Tell(), 20);
    // Offset 20 of the 26-letter file leaves 6 bytes, so asking for 10 returns 6.
    EXPECT_EQ(file.Read(text, 10), 6u);
    EXPECT_EQ(std::string(text, 6), "uvwxyz");
    // Write on this handle returns 0, and the whole-file check after Close shows the content
    // unchanged.
    EXPECT_EQ(file.Write("zz", 2), 0u);
    file.Close();
    EXPECT_EQ(ReadWholeFile(path), "abcdefghijklmnopqrstuvwxyz");

    FbxBufferedFile append;
    // Opening the existing file in create-append mode is expected to fail.
    EXPECT_FALSE(append.Open(path.c_str(), FbxFile::eCreateAppend));
    FbxBufferedFile missing;
    EXPECT_FALSE(missing.Open(folder.File("none.bin").c_str(), FbxFile::eReadOnly));
    FbxBufferedFile large;
    large.SetBufferLength(65536);
    ASSERT_TRUE(large.Open(path.c_str(), FbxFile::eReadOnly));
    // The length after Open is expected to be 33554432 rather than the 65536 set before it, the
    // same value the buffered field stream reports below.
    EXPECT_EQ(large.GetBufferLength(), 33554432u);
}

// A cache size of 0 gives a file that is not an FbxBufferedFile, and a nonzero size gives a
// buffered one. Print formats like printf and writes exactly the formatted text.
TEST(FieldStream, CacheSizeChoosesThePlainOrBufferedFile)
{
    TestFolder folder;
    FbxFieldStream plain;
    ASSERT_TRUE(plain.Open(folder.File("a.bin").c_str(), FbxFile::eCreateReadWrite, true, 0));
    EXPECT_EQ(dynamic_cast<FbxBufferedFile*>(plain.GetFile()), nullptr);
    EXPECT_TRUE(plain.IsOpen());
    FbxFieldStream buffered;
    ASSERT_TRUE(buffered.Open(folder.File("b.bin").c_str(), FbxFile::eCreateReadWrite, true, 64));
    FbxBufferedFile* file = dynamic_cast<FbxBufferedFile*>(buffered.GetFile());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetBufferLength(), 33554432u);
    EXPECT_TRUE(buffered.Print("%s=%d", "n", 5));
    EXPECT_TRUE(buffered.Close());
    EXPECT_FALSE(buffered.IsOpen());
    // The file holds only "n=5": Print adds no terminator or newline.
    EXPECT_EQ(ReadWholeFile(folder.File("b.bin")), "n=5");

    // A 40000-character argument checks that Print writes formatted text of any length intact,
    // with no cut at a fixed size.
    std::string longText(40000, 'p');
    FbxFieldStream printer;
    ASSERT_TRUE(printer.Open(folder.File("c.bin").c_str(), FbxFile::eCreateReadWrite, true, 8));
    EXPECT_TRUE(printer.Print("<%s>", longText.c_str()));
    EXPECT_TRUE(printer.Close());
    EXPECT_EQ(ReadWholeFile(folder.File("c.bin")), "<" + longText + ">");
}

// Writes more than the device accepts, once without and once with a cache. The failure must show
// up by Close at the latest, with ENOSPC recorded as its cause.
TEST(FieldStream, AFullDeviceEndsInAnErrorWithItsCause)
{
    for (int cacheKB : {0, 8}) {
        FbxFieldStream stream;
        if (!stream.Open("/dev/full", FbxFile::eCreateReadWrite, true, cacheKB)) GTEST_SKIP() << "no /dev/full";
        std::vector<char> bytes(100000, 'z');
        stream.Write(bytes.data(), bytes.size());
        stream.Write("tail", 4);
        bool closed = stream.Close();
        // Passes if any of the three shows the failure: Close returning false, a nonzero error
        // code, or a nonzero error number.
        EXPECT_FALSE(closed && stream.GetError() == 0 && stream.GetErrorNumber() == 0) << cacheKB;
        // Whether the plain or the buffered file hit the error, the recorded errno is ENOSPC.
        EXPECT_EQ(stream.GetErrorNumber(), ENOSPC) << cacheKB;
    }
}

} // namespace

namespace {

// FbxCrcStream appends four checksum bytes on Close, and Check verifies them on read. Flipping bit
// 0x10 of any byte, in the data or the checksum, must make Check fail.
TEST(CrcStream, AppendedCrcChecksAndAnyChangedByteFails)
{
    TestFolder folder;
    std::string path = folder.File("crc.bin");
    {
        FbxFieldStream* file = new FbxFieldStream();
        ASSERT_TRUE(file->Open(path.c_str(), FbxFile::eCreateReadWrite, true, 0));
        FbxCrcStream crc(0, file, FbxFieldStream::eOpenWrite, true);
        crc.Write("123456789", 9);
        EXPECT_TRUE(crc.Close());
    }
    std::string bytes = ReadWholeFile(path);
    // The catalogue's check value of CRC-32/BZIP2 for "123456789".
    EXPECT_EQ(bytes, std::string("123456789\xFC\x89\x19\x18"));
    {
        FbxFieldStream* file = new FbxFieldStream();
        // The read-back uses a cache of 8, so the check also runs through a buffered file.
        ASSERT_TRUE(file->Open(path.c_str(), FbxFile::eReadOnly, true, 8));
        FbxCrcStream crc(0, file, FbxFieldStream::eOpenRead, true);
        EXPECT_TRUE(crc.Check());
    }
    // Each of the 13 bytes (9 data, 4 checksum) is changed in turn and the file rewritten before a
    // fresh check.
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::string changed = bytes;
        changed[i] ^= 0x10;
        ASSERT_TRUE(VELDRUN::Testing::WriteTestFile(path, changed));
        FbxFieldStream* file = new FbxFieldStream();
        ASSERT_TRUE(file->Open(path.c_str(), FbxFile::eReadOnly, true, 0));
        FbxCrcStream crc(0, file, FbxFieldStream::eOpenRead, true);
        EXPECT_FALSE(crc.Check()) << i;
    }
}

} // namespace

namespace stream_read_string_test {

// The default line and word reader of a caller's stream, over memory.
TEST(CallerStream, ReadStringReadsALineOrAWord)
{
    // size is the buffer length passed to ReadString, word selects word mode, and first and second
    // are the expected results of two calls in a row.
    struct Case
    {
        const char* bytes;
        int size;
        bool word;
        const char* first;  // null: no text
        const char* second;
    } cases[] = {
        {"ab\r\ncd", 16, false, "ab\r", "\n"},
        {"ab\ncd", 16, false, "ab\n", "cd"},
        {"abcdef", 3, false, "ab", "cd"},
        {" x", 16, true, "", "x"},
        {"one\ttwo", 16, true, "one", "two"},
        {"word\r\nnext", 16, true, "word", ""},
        {"", 16, false, nullptr, nullptr},
        {"", 16, true, nullptr, nullptr},
    };
    // Each case reads twice from a fresh memory stream. In line mode a line ends after '\r' or
    // '\n', so "ab\r\ncd" gives "ab\r" and then "\n", and a size of 3 keeps two characters plus
    // the terminator ("ab", then "cd"). In word mode blanks, tabs and line ends separate words: "
    // x" gives "" then "x", and "word\r\n" gives "word" then "". Empty input gives null.
    for (const Case& c : cases) {
        std::string bytes = c.bytes;
        FbxMemoryStream memory(bytes.data(), bytes.size());
        ASSERT_TRUE(memory.Open(nullptr));
        char text[16];
        for (const char* expected : {c.first, c.second}) {
            // Returns the buffer pointer on success and null when no text is left.
            char* got = memory.ReadString(text, c.size, c.word);
            if (!expected) {
                EXPECT_EQ(got, nullptr) << c.bytes;
            } else {
                ASSERT_EQ(got, text) << c.bytes;
                EXPECT_STREQ(text, expected) << c.bytes;
            }
        }
    }
}

} // namespace stream_read_string_test
