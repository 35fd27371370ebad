/*
 * Tests of the Base64 codec and the deflate array compressor. The Base64 tests fix padding, the
 * capacity the encoder demands, results on null and zero-length input, the alphabet, the decoder's
 * rejections and a round trip over random buffers of 0 to 63 bytes. The compressor tests go
 * through StringSink, a sink with a byte limit, and cover level limits, the size rule for
 * compressing, one open deflate stream per compressor, strided input coming back packed, and
 * negative results for a short sink or a broken stream.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fbx/io/FbxArrayCompressor.h"
#include "fbx/io/FbxBase64.h"

namespace {

// A negative capacity gives an empty buffer; a -1 result becomes the marker "<-1>" so a failed
// expectation prints it as text.
std::string Encode(const std::string& bytes, int capacity)
{
    std::string out(static_cast<size_t>(capacity > 0 ? capacity : 0), '\0');
    int n = FbxBase64Encode(bytes.data(), static_cast<int>(bytes.size()), out.data(), capacity);
    return n < 0 ? "<-1>" : out.substr(0, static_cast<size_t>(n));
}

TEST(Base64, EncodingPadsAndDemandsItsCapacity)
{
    EXPECT_EQ(Encode("a", 4), "YQ==");
    EXPECT_EQ(Encode("ab", 5), "YWI=");
    // Three bytes need a capacity of (4 * 3 + 8) / 3 = 6, even though they
    // give only 4 characters.
    EXPECT_EQ(Encode("abc", 6), "YWJj");
    EXPECT_EQ(Encode("abc", 5), "<-1>");
    EXPECT_EQ(Encode("abc", 4), "<-1>");
    EXPECT_EQ(Encode("abc", 3), "<-1>");
    // Four bytes with a trailing zero make two groups, the second padded with two '='.
    EXPECT_EQ(Encode(std::string("\xFF\xFE\xFD\x00", 4), 8), "//79AA==");
    EXPECT_EQ(FbxBase64Encode(nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(FbxBase64Encode(nullptr, 1, nullptr, 0), -1);
    char out[8];
    EXPECT_EQ(FbxBase64Encode("x", 0, out, 8), 0);

    FbxString text("keep");
    EXPECT_EQ(FbxBase64EncodeToString("abcd", 4, text), 8);
    EXPECT_STREQ(text, "YWJjZA==");
    EXPECT_EQ(FbxBase64EncodeToString(nullptr, 0, text), 0);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(FbxBase64EncodeToString(nullptr, 3, text), -1);
    EXPECT_STREQ(FbxBase64Alphabet(), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    EXPECT_TRUE(FbxIsBase64Char('+'));
    EXPECT_FALSE(FbxIsBase64Char('='));
    EXPECT_FALSE(FbxIsBase64Char('-'));
}

TEST(Base64, DecodingChecksLengthCapacityAndAlphabet)
{
    unsigned char out[16];
    // Five characters aren't a whole number of four-character groups.
    EXPECT_EQ(FbxBase64Decode("QUJDR", 5, out, 16), -1);
    EXPECT_EQ(FbxBase64Decode("QQ==", 4, out, 16), 1);
    EXPECT_EQ(out[0], 'A');
    EXPECT_EQ(FbxBase64Decode("QUI=", 4, out, 16), 2);
    EXPECT_EQ(FbxBase64Decode("-AAA", 4, out, 16), -1);
    // "QUJD" decodes to three bytes, which don't fit a capacity of 2.
    EXPECT_EQ(FbxBase64Decode("QUJD", 4, out, 2), -1);
    EXPECT_EQ(FbxBase64Decode("", 0, out, 16), 0);
    EXPECT_EQ(FbxBase64DecodeString("YWJjZA==", out, 16), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "abcd");

    // A fixed seed keeps the random buffers the same on every run.
    std::mt19937 random(7);
    for (int length = 0; length < 64; ++length) {
        std::string bytes;
        for (int i = 0; i < length; ++i) bytes += static_cast<char>(random());
        FbxString text;
        FbxBase64EncodeToString(bytes.data(), length, text);
        // length + 3 is at least three bytes per four-character group; 4 bytes give 8 characters,
        // that is 6 bytes, within 7.
        std::string back(static_cast<size_t>(length) + 3, '\0');
        int n = FbxBase64Decode(text, static_cast<int>(text.Length()), back.data(), static_cast<int>(back.size()));
        // A -1 is clamped to 0, so a failed decode compares as an empty string instead of the
        // whole buffer.
        EXPECT_EQ(back.substr(0, static_cast<size_t>(n > 0 ? n : 0)), bytes) << length;
    }
}

class StringSink : public FbxByteSink
{
public:
    // Accepts at most mLimit bytes in total and counts calls in mWrites.
    explicit StringSink(size_t limit = static_cast<size_t>(-1)) : mLimit(limit) {}
    size_t Write(const void* data, size_t count) override
    {
        // With a limit of 1000 and 990 stored, a 20-byte write stores 10 and returns 10; once
        // full, every write returns 0.
        size_t n = mBytes.size() + count > mLimit ? mLimit - mBytes.size() : count;
        mBytes.append(static_cast<const char*>(data), n);
        ++mWrites;
        return n;
    }
    std::string mBytes;
    int mWrites = 0;
    size_t mLimit;
};

// consumed receives Inflate's own return value, which the tests compare with the compressed size
// or check for a negative.
std::string InflateAll(const std::string& compressed, long long* consumed = nullptr)
{
    FbxArrayCompressor compressor;
    StringSink sink;
    long long n = compressor.Inflate(sink, compressed.data(), compressed.size());
    if (consumed) *consumed = n;
    return sink.mBytes;
}

TEST(ArrayCompressor, LevelWorthAndOneStreamAtATime)
{
    FbxArrayCompressor compressor;
    EXPECT_EQ(compressor.GetLevel(), 3);
    // Both 10 and -1 are out of range and ignored, so the level stays 3.
    compressor.SetLevel(10);
    compressor.SetLevel(-1);
    EXPECT_EQ(compressor.GetLevel(), 3);
    compressor.SetLevel(9);
    EXPECT_EQ(compressor.GetLevel(), 9);
    // Judged on size alone, with null data: 1023 one-byte elements are refused and 128 eight-byte
    // elements, 1024 bytes, are accepted.
    EXPECT_FALSE(FbxArrayCompressor::IsWorthCompressing(nullptr, 1023, 1, 0, 1));
    EXPECT_TRUE(FbxArrayCompressor::IsWorthCompressing(nullptr, 128, 1, 0, 8));

    FbxArrayCompressor::StreamRecord* first = compressor.DeflateBegin();
    ASSERT_NE(first, nullptr);
    // A second stream is refused while the first is open.
    EXPECT_EQ(compressor.DeflateBegin(), nullptr);
    StringSink sink;
    // Another compressor's stream is refused.
    FbxArrayCompressor other;
    FbxArrayCompressor::StreamRecord* foreign = other.DeflateBegin();
    EXPECT_EQ(compressor.DeflateWrite(foreign, sink, "abc", 3, 1, 0, 1), 0);
    // Null data is refused with 0 even on the compressor's own stream.
    EXPECT_EQ(compressor.DeflateWrite(first, sink, nullptr, 3, 1, 0, 1), 0);
    compressor.DeflateEnd(first);
    // After DeflateEnd a new stream can begin.
    EXPECT_NE(compressor.DeflateBegin(), nullptr);
}

TEST(ArrayCompressor, StridedAndPackedInputInflateToThePackedTuples)
{
    struct Case
    {
        int count;
        int tupleBytes;
        int stride;
    } cases[] = {{5000, 8, 0}, {100, 12, 16}, {400, 12, 16}, {100, 2048, 4096}, {3, 4, 4}};
    for (const Case& c : cases) {
        std::vector<unsigned char> source(static_cast<size_t>(c.count) * static_cast<size_t>(c.stride ? c.stride : c.tupleBytes));
        std::mt19937 random(static_cast<unsigned>(c.count));
        // Values below 11 give the compressor many repeats to work with.
        for (unsigned char& b : source) b = static_cast<unsigned char>(random() % 11);
        std::string packed;
        // The expected output keeps each tuple's first tupleBytes and drops the padding the stride
        // skips.
        for (int i = 0; i < c.count; ++i)
            packed.append(reinterpret_cast<const char*>(source.data()) + static_cast<size_t>(i) * (c.stride ? c.stride : c.tupleBytes),
                          static_cast<size_t>(c.tupleBytes));
        FbxArrayCompressor compressor;
        StringSink sink;
        // Elements of 4 bytes, tupleBytes / 4 per tuple.
        long long n = compressor.Compress(sink, source.data(), c.count, c.tupleBytes / 4, c.stride, 4);
        // Compress returns the number of bytes it put in the sink.
        EXPECT_EQ(n, static_cast<long long>(sink.mBytes.size())) << c.count;
        long long consumed = 0;
        EXPECT_EQ(InflateAll(sink.mBytes, &consumed), packed) << c.count << " tuples of " << c.tupleBytes;
        EXPECT_EQ(consumed, static_cast<long long>(sink.mBytes.size()));
    }
}

TEST(ArrayCompressor, FailuresAreNegative)
{
    // Random bytes hardly compress, so the output overruns the 1000-byte sink.
    std::vector<unsigned char> data(200000);
    std::mt19937 random(3);
    for (unsigned char& b : data) b = static_cast<unsigned char>(random());
    FbxArrayCompressor compressor;
    StringSink shortSink(1000);
    long long n = compressor.Compress(shortSink, data.data(), static_cast<int>(data.size()), 1, 0, 1);
    EXPECT_LT(n, 0);
    // A short write gives the negated count of bytes the sink took: -1000 here.
    EXPECT_EQ(-n, 1000);
    // Null data gives 0, not a negative value.
    EXPECT_EQ(compressor.Compress(shortSink, nullptr, 10, 1, 0, 1), 0);

    StringSink sink;
    ASSERT_GT(compressor.Compress(sink, data.data(), 5000, 1, 0, 1), 0);
    // Half a stream must end in a negative result.
    std::string truncated = sink.mBytes.substr(0, sink.mBytes.size() / 2);
    long long consumed = 0;
    InflateAll(truncated, &consumed);
    EXPECT_LT(consumed, 0);
    std::string corrupt = sink.mBytes;
    // Overwriting the first byte must make Inflate give zero or a negative result.
    corrupt[0] = 0x00;
    InflateAll(corrupt, &consumed);
    EXPECT_LE(consumed, 0);
}

} // namespace
