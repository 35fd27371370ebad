/*
 * Checks FbxFile against real files in a temporary folder and against an in-memory stream, plus
 * the free functions that act on file names. WriteBytes and ReadBytes use C stdio directly, so
 * each expectation compares what FbxFile did with the bytes actually on disk rather than with
 * FbxFile's own view. MemoryStream keeps one string and one cursor, which Read, Write and Seek
 * share, and records the pointer given to Open and the number of Close calls. This lets the stream
 * test show that FbxFile sends its reads, writes, seeks and error queries to the stream. Each test
 * that touches disk makes its own FbxTestTempDir and stops early if the folder is not valid.
 */
#include "fbx/base/FbxFile.h"
#include "fbx/base/FbxPathUtils.h"

#include "tests/fixtures/FbxTestTempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// A failed ASSERT here returns only from this helper, so the calling test goes on and fails later
// at the byte comparison.
void WriteBytes(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::string ReadBytes(const std::string& path)
{
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    // The "<missing>" text differs from any expected content, including an empty file, so a
    // missing file can never pass for an empty one.
    if (!f) return "<missing>";
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

// An in-memory stream that records the calls the file makes.
class MemoryStream : public FbxStream
{
public:
    // The whole stream content. pos is the single cursor that Read, Write and Seek all move.
    std::string data;
    long long pos = 0;
    bool open = false;
    // Holds the pointer that FbxFile::OpenStream passed through, so the test can check it arrived
    // unchanged.
    void* openedWith = nullptr;
    int closes = 0;

    int GetState() override { return open ? eOpen : eClosed; }
    bool Open(void* streamData) override
    {
        openedWith = streamData;
        open = true;
        return true;
    }
    bool Close() override
    {
        ++closes;
        open = false;
        return true;
    }
    bool Flush() override { return true; }
    size_t Write(const void* d, size_t n) override
    {
        // Overwrites from pos and appends whatever does not fit. With data "word1 word2" (11
        // bytes), pos 11 and n 1, the call is replace(11, 0, "!", 1), which appends "!".
        data.replace(static_cast<size_t>(pos), std::min(n, data.size() - static_cast<size_t>(pos)),
                     static_cast<const char*>(d), n);
        pos += static_cast<long long>(n);
        return n;
    }
    size_t Read(void* b, size_t n) const override
    {
        // The interface declares Read as const, but a read must move the cursor, so const is cast
        // away.
        auto* self = const_cast<MemoryStream*>(this);
        size_t avail = data.size() - static_cast<size_t>(pos);
        // A request past the end gives a short read: at pos 11 of 11 bytes, k is 0.
        size_t k = std::min(n, avail);
        std::memcpy(b, data.data() + pos, k);
        self->pos += static_cast<long long>(k);
        return k;
    }
    int GetReaderID() const override { return -1; }
    int GetWriterID() const override { return -1; }
    int Seek(const long long& offset, int origin) override
    {
        // Origin 0 counts from the start and 1 from the cursor; any other value counts from the
        // end. It always returns 0, so no origin is ever refused.
        long long base = origin == 0 ? 0 : (origin == 1 ? pos : static_cast<long long>(data.size()));
        pos = base + offset;
        return 0;
    }
    long long GetPosition() const override { return pos; }
    void SetPosition(long long p) override { pos = p; }
    // A fixed non-zero error lets the test tell the stream's error apart from FbxFile's own 0.
    int GetError() const override { return 7; }
    void ClearError() override {}
};

}  // namespace

TEST(FbxFileTest, OpenModes)
{
    FbxTestTempDir tmp;
    ASSERT_TRUE(tmp.Valid());
    std::string missing = tmp / "missing.bin";
    FbxFile f;
    EXPECT_FALSE(f.IsOpen());
    EXPECT_FALSE(f.Open(missing.c_str(), FbxFile::eReadOnly));
    EXPECT_FALSE(FbxFileExists(missing.c_str()));  // not created
    // An existing folder is refused for every mode from 1 through 5.
    for (int mode = 1; mode <= 5; ++mode) EXPECT_FALSE(f.Open(tmp.Path().c_str(), mode)) << mode;
    // Mode numbers outside 1..5 are refused before any file is touched.
    EXPECT_FALSE(f.Open((tmp / "x").c_str(), 6));
    EXPECT_FALSE(f.Open((tmp / "x").c_str(), 0));
    EXPECT_FALSE(f.Open(nullptr, 3));

    ASSERT_TRUE(f.Open(missing.c_str(), FbxFile::eCreateWriteOnly));
    EXPECT_TRUE(FbxFileExists(missing.c_str()));
    // eCreateWriteOnly reports itself as mode 3.
    EXPECT_EQ(f.GetMode(), 3);
    EXPECT_STREQ(f.GetFileName(), missing.c_str());
    EXPECT_FALSE(f.IsStream());
    // The second Open fails and leaves the first file open, which is why the later write still
    // reaches "missing.bin".
    EXPECT_FALSE(f.Open((tmp / "other").c_str(), FbxFile::eCreateWriteOnly));  // already open
    EXPECT_EQ(f.Write("hello", 5), 5u);
    // Print appends the formatted "42-x" after "hello", which gives the "hello42-x" checked below.
    EXPECT_TRUE(f.Print("%d-%s", 42, "x"));
    EXPECT_EQ(f.GetError(), 0);
    EXPECT_TRUE(f.Close());
    // Close clears the name to an empty string and the mode to 0.
    EXPECT_STREQ(f.GetFileName(), "");
    EXPECT_EQ(f.GetMode(), 0);
    EXPECT_TRUE(f.Close());  // closing a closed file
    EXPECT_EQ(ReadBytes(missing), "hello42-x");

    // Append mode keeps the existing nine bytes and writes after them.
    ASSERT_TRUE(f.Open(missing.c_str(), FbxFile::eCreateAppend));
    f.Write("!", 1);
    f.Close();
    EXPECT_EQ(ReadBytes(missing), "hello42-x!");
}

// With nothing open, every call returns a neutral value (0, nullptr or false) instead of touching
// a file.
TEST(FbxFileTest, ClosedObjectIsHarmless)
{
    FbxFile f;
    char buf[8];
    f.Seek(3);
    EXPECT_EQ(f.Tell(), 0);
    EXPECT_EQ(f.Read(buf, 8), 0u);
    EXPECT_EQ(f.ReadString(buf, 8), nullptr);
    EXPECT_EQ(f.Write("x", 1), 0u);
    EXPECT_FALSE(f.Print("x"));
    EXPECT_FALSE(f.Truncate(0));
    EXPECT_FALSE(f.EndOfFile());
    EXPECT_EQ(f.GetSize(), 0);
    EXPECT_EQ(f.GetError(), 0);
    f.ClearError();
    f.NoOp(5);
    EXPECT_FALSE(f.OpenStream(nullptr, nullptr));
}

TEST(FbxFileTest, ReadLinesAndWords)
{
    FbxTestTempDir tmp;
    ASSERT_TRUE(tmp.Valid());
    std::string path = tmp / "lines.bin";
    WriteBytes(path, "a\r\nb");
    FbxFile f;
    ASSERT_TRUE(f.Open(path.c_str(), FbxFile::eReadOnly));
    char buf[16];
    ASSERT_NE(f.ReadString(buf, sizeof buf), nullptr);
    // A line keeps its "\r\n" ending, and the final line without an ending is still returned; only
    // a read at the very end returns nullptr.
    EXPECT_STREQ(buf, "a\r\n");
    ASSERT_NE(f.ReadString(buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "b");
    EXPECT_EQ(f.ReadString(buf, sizeof buf), nullptr);
    f.Close();

    WriteBytes(path, "x\ry\rz\n0123456789");
    ASSERT_TRUE(f.Open(path.c_str(), FbxFile::eReadOnly));
    ASSERT_NE(f.ReadString(buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "x\r");  // a lone carriage return ends the line
    // With a size of 3, at most 2 bytes are read, so "y\r" fits exactly.
    ASSERT_NE(f.ReadString(buf, 3), nullptr);
    EXPECT_STREQ(buf, "y\r");
    ASSERT_NE(f.ReadString(buf, 2), nullptr);
    EXPECT_STREQ(buf, "z");  // size - 1 bytes at a time
    ASSERT_NE(f.ReadString(buf, 2), nullptr);
    EXPECT_STREQ(buf, "\n");
    // A size of 5 reads 4 bytes, "0123". A size of 0 leaves no room and returns nullptr.
    ASSERT_NE(f.ReadString(buf, 5), nullptr);
    EXPECT_STREQ(buf, "0123");
    EXPECT_EQ(f.ReadString(buf, 0), nullptr);
    f.Close();

    WriteBytes(path, "  alpha beta\n");
    ASSERT_TRUE(f.Open(path.c_str(), FbxFile::eReadOnly));
    // In word mode, leading spaces are skipped. A size of 4 takes 3 bytes, "alp", and the rest of
    // the word, "ha", comes back on the next call.
    ASSERT_NE(f.ReadString(buf, 4, true), nullptr);
    EXPECT_STREQ(buf, "alp");  // the width keeps the word inside the buffer
    ASSERT_NE(f.ReadString(buf, sizeof buf, true), nullptr);
    EXPECT_STREQ(buf, "ha");
    ASSERT_NE(f.ReadString(buf, sizeof buf, true), nullptr);
    EXPECT_STREQ(buf, "beta");
    EXPECT_EQ(f.ReadString(buf, sizeof buf, true), nullptr);
    // A size of 1 leaves room only for the terminator, so it returns nullptr.
    EXPECT_EQ(f.ReadString(buf, 1, true), nullptr);
    f.Close();
}

TEST(FbxFileTest, SeekSizeTruncate)
{
    FbxTestTempDir tmp;
    ASSERT_TRUE(tmp.Valid());
    std::string path = tmp / "data.bin";
    WriteBytes(path, "0123456789");
    FbxFile f;
    ASSERT_TRUE(f.Open(path.c_str(), FbxFile::eReadWrite));
    f.Seek(4);
    EXPECT_EQ(f.GetSize(), 10);
    EXPECT_EQ(f.Tell(), 4);  // the size query leaves the position alone
    char c;
    EXPECT_EQ(f.Read(&c, 1), 1u);
    EXPECT_EQ(c, '4');
    // From the end of the 10 bytes, -2 lands at 8. Reading '8' moves to 9, and -3 from there gives
    // the 6 checked next.
    f.Seek(-2, FbxFile::eEnd);
    EXPECT_EQ(f.Read(&c, 1), 1u);
    EXPECT_EQ(c, '8');
    f.Seek(-3, FbxFile::eCurrent);
    EXPECT_EQ(f.Tell(), 6);
    // Truncating to 3 leaves "012". The 8-byte read then returns 3 and reaches end of file.
    EXPECT_TRUE(f.Truncate(3));
    EXPECT_EQ(f.GetSize(), 3);
    f.Seek(0);
    char buf[8] = {};
    EXPECT_EQ(f.Read(buf, 8), 3u);
    EXPECT_TRUE(f.EndOfFile());
    f.Close();
    EXPECT_EQ(ReadBytes(path), "012");
}

TEST(FbxFileTest, PrintRefusesOversizedText)
{
    FbxTestTempDir tmp;
    ASSERT_TRUE(tmp.Valid());
    std::string path = tmp / "p.txt";
    FbxFile f;
    ASSERT_TRUE(f.Open(path.c_str(), FbxFile::eCreateWriteOnly, false));
    std::string big(16384, 'a');
    // 16384 characters are refused whole and nothing is written, while 16383 are accepted; the
    // file size of 16383 shows that only the second call wrote.
    EXPECT_FALSE(f.Print("%s", big.c_str()));
    EXPECT_TRUE(f.Print("%s", big.substr(1).c_str()));
    f.Close();
    EXPECT_EQ(ReadBytes(path).size(), 16383u);
}

TEST(FbxFileTest, StreamForwarding)
{
    MemoryStream s;
    s.data = "word1 word2";
    int token = 0;
    FbxFile f;
    ASSERT_TRUE(f.OpenStream(&s, &token));
    EXPECT_EQ(s.openedWith, &token);
    EXPECT_TRUE(f.IsStream());
    // The error comes from MemoryStream::GetError, not from FbxFile.
    EXPECT_EQ(f.GetError(), 7);
    char buf[16];
    ASSERT_NE(f.ReadString(buf, sizeof buf, true), nullptr);
    EXPECT_STREQ(buf, "word1");
    // "word1" is 5 bytes, but the position is 6, so the word read also consumed the space after
    // it.
    EXPECT_EQ(f.Tell(), 6);
    EXPECT_EQ(f.GetSize(), 11);
    // GetSize on a stream puts the cursor back at 6 after measuring.
    EXPECT_EQ(f.Tell(), 6);
    // The seek goes through MemoryStream::Seek to offset 11, so the write appends "!".
    f.Seek(0, FbxFile::eEnd);
    EXPECT_EQ(f.Write("!", 1), 1u);
    EXPECT_EQ(s.data, "word1 word2!");
    // Print and Truncate are refused on a stream even though Write works.
    EXPECT_FALSE(f.Print("x"));
    EXPECT_FALSE(f.Truncate(1));
    EXPECT_TRUE(f.Close());
    // Close reaches the stream exactly once.
    EXPECT_EQ(s.closes, 1);
    EXPECT_FALSE(f.IsOpen());
}

TEST(FbxFileTest, NameFunctions)
{
    FbxTestTempDir tmp;
    ASSERT_TRUE(tmp.Valid());
    std::string a = tmp / "a.bin", b = tmp / "b.bin", c = tmp / "c.bin";
    WriteBytes(a, "abc");
    EXPECT_TRUE(FbxFileExists(a.c_str()));
    // A folder counts as existing. A missing file has size 0 and is not read-only.
    EXPECT_TRUE(FbxFileExists(tmp.Path().c_str()));  // a folder counts
    EXPECT_FALSE(FbxFileExists(nullptr));
    EXPECT_EQ(FbxFileGetSize(a.c_str()), 3);
    EXPECT_EQ(FbxFileGetSize(c.c_str()), 0);
    EXPECT_FALSE(FbxFileIsReadOnly(a.c_str()));
    chmod(a.c_str(), 0444);
    EXPECT_TRUE(FbxFileIsReadOnly(a.c_str()));
    // Write permission is put back before the file is renamed and deleted below.
    chmod(a.c_str(), 0644);
    EXPECT_FALSE(FbxFileIsReadOnly(c.c_str()));

    EXPECT_TRUE(FbxFileSetModificationTime(a.c_str(), 1000000000));
    EXPECT_EQ(FbxFileGetModificationTime(a.c_str()), 1000000000);
    // utimbuf holds the access time first and the modification time second, so 77 is the value
    // read back.
    struct utimbuf t = {5, 77};
    EXPECT_TRUE(FbxFileSetTimes(a.c_str(), &t));
    EXPECT_EQ(FbxFileGetModificationTime(a.c_str()), 77);
    EXPECT_EQ(FbxFileGetModificationTime(c.c_str()), 0);

    EXPECT_TRUE(FbxFileRename(a.c_str(), b.c_str()));
    EXPECT_FALSE(FbxFileExists(a.c_str()));
    EXPECT_EQ(ReadBytes(b), "abc");
    EXPECT_TRUE(FbxFileDelete(b.c_str()));
    // The second delete fails because the file is already gone.
    EXPECT_FALSE(FbxFileDelete(b.c_str()));
    // Deleting a folder fails; this function does not remove folders.
    EXPECT_FALSE(FbxFileDelete(tmp.Path().c_str()));  // not a way to remove folders
    FILE* f = FbxFileOpen(c.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(FbxFileOpen((tmp / "no/such").c_str(), "rb"), nullptr);
}

TEST(FbxFileTest, Copy)
{
    FbxTestTempDir tmp;
    ASSERT_TRUE(tmp.Valid());
    std::string empty = tmp / "empty", dst = tmp / "dst", big = tmp / "big", missing = tmp / "missing";
    WriteBytes(empty, "");
    // The destination comes first and the source second. An empty source still creates an empty
    // destination.
    EXPECT_TRUE(FbxFileCopy(dst.c_str(), empty.c_str()));
    EXPECT_TRUE(FbxFileExists(dst.c_str()));
    EXPECT_EQ(FbxFileGetSize(dst.c_str()), 0);

    // A missing source fails without creating the destination.
    EXPECT_FALSE(FbxFileCopy((tmp / "new").c_str(), missing.c_str()));
    EXPECT_FALSE(FbxFileExists((tmp / "new").c_str()));

    // More than one 1 MiB block.
    std::string content;
    // 1,200,000 bytes are more than 1 MiB (1,048,576 bytes), so the copy needs more than one
    // block.
    for (int i = 0; i < 1200000; ++i) content += static_cast<char>('a' + i % 26);
    WriteBytes(big, content);
    EXPECT_TRUE(FbxFileCopy(dst.c_str(), big.c_str()));
    EXPECT_EQ(ReadBytes(dst), content);

    // A file copied onto itself keeps its bytes.
    EXPECT_FALSE(FbxFileCopy(big.c_str(), big.c_str()));
    EXPECT_EQ(ReadBytes(big), content);
    // A destination inside a folder that does not exist fails.
    EXPECT_FALSE(FbxFileCopy((tmp / "no/such/dir").c_str(), big.c_str()));

    // A copy that cannot complete keeps the old destination and leaves no
    // temporary beside it.
    WriteBytes(dst, "old");
    // The source here is the folder path itself, which cannot be copied as a file.
    EXPECT_FALSE(FbxFileCopy(dst.c_str(), (tmp / "").c_str()));
    EXPECT_EQ(ReadBytes(dst), "old");
    // Only "empty", "dst" and "big" remain. "new" was never created, and no temporary file is left
    // from the failed copies.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.Path()), std::filesystem::directory_iterator()), 3);
}
