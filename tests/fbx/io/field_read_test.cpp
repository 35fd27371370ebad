/*
 * Round-trips a document through FbxFieldIO in text, binary and compressed-binary form, then
 * checks how opening treats text heads, mismatched array kinds, big-endian binary files and
 * corrupt or randomly damaged bytes. CheckDocument reads fields in exactly the order WriteDocument
 * wrote them, so a change to one needs the same change in the other. Each test writes its own
 * files into a TestFolder and reads them with a fresh FbxFieldIO.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fbx/io/FbxFieldIO.h"
#include "tests/fbx/io/FieldTestSupport.h"
#include "tests/fixtures/FbxFieldWalk.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace {

using VELDRUN::Testing::TestFolder;
using VELDRUN::Testing::WriteTestFile;

// A document with every kind of value, written by the field layer.
void WriteDocument(FbxFieldIO& io)
{
    io.WriteHeader();
    io.WriteHeaderExtensionBegin();
    io.WriteHeaderExtension(nullptr);
    io.WriteHeaderExtensionEnd();
    io.BeginSection();
    // The third argument, the type, comes back as a Type field inside the object's block, which is
    // how CheckDocument reads it.
    io.FieldWriteObjectBegin("Model", "Model::Cube", "Mesh");
    io.FieldWriteNamedI("Version", 232);
    io.FieldWriteBegin("P");
    io.FieldWriteS("Lcl Translation");
    io.FieldWriteS("with \"quotes\"\nand lines");
    io.FieldWriteD(0.375);
    io.FieldWriteF(0.1f);
    io.FieldWriteLL(-1234567890123LL);
    io.FieldWriteC('"');
    io.FieldWriteB(true);
    io.FieldWriteEnd();
    io.FieldWriteNamedT("KeyTime", FbxTime(46186158000LL * 7));
    const unsigned char raw[] = {0, 1, 2, 250, 251};
    io.FieldWriteNamedR("Raw", raw, 5);
    std::vector<double> vertices;
    // The 600 values run from -7.0 in steps of 0.25, so the last is 599 * 0.25 - 7.0 = 142.75;
    // they are written as 200 groups of 3 and read back as one array of 600.
    for (int i = 0; i < 600; ++i) vertices.push_back(i * 0.25 - 7.0);
    io.FieldWriteBegin("Vertices");
    io.FieldWriteArrayD(200, vertices.data(), 3);
    io.FieldWriteEnd();
    const int indexes[] = {0, 1, -3};
    io.FieldWriteBegin("PolygonVertexIndex");
    io.FieldWriteArrayI(3, indexes);
    io.FieldWriteEnd();
    const float weights[] = {0.5f, 0.25f};
    io.FieldWriteBegin("Weights");
    io.FieldWriteArrayF(2, weights);
    io.FieldWriteEnd();
    // Two fields share a name to test instance counting and successive named reads.
    io.FieldWriteNamedI("Repeated", 1);
    io.FieldWriteNamedI("Repeated", 2);
    io.FieldWriteObjectEnd();
}

void CheckDocument(FbxFieldIO& io, const std::string& what)
{
    SCOPED_TRACE(what);
    ASSERT_TRUE(io.FieldReadBegin("Model"));
    EXPECT_STREQ(io.FieldReadS(), "Model::Cube");
    ASSERT_TRUE(io.FieldReadIsBlock());
    ASSERT_TRUE(io.FieldReadBlockBegin());
    EXPECT_EQ(io.FieldReadNamedS("Type"), FbxString("Mesh"));
    EXPECT_EQ(io.FieldReadNamedI("Version"), 232);
    ASSERT_TRUE(io.FieldReadBegin("P"));
    // P was written with seven values: two strings, a double, a float, a long long, a char and a
    // bool.
    EXPECT_EQ(io.FieldReadGetCount(), 7);
    EXPECT_STREQ(io.FieldReadS(), "Lcl Translation");
    EXPECT_STREQ(io.FieldReadS(), "with \"quotes\"\nand lines");
    EXPECT_EQ(io.FieldReadD(), 0.375);
    EXPECT_EQ(io.FieldReadF(), 0.1f);
    EXPECT_EQ(io.FieldReadLL(), -1234567890123LL);
    EXPECT_EQ(io.FieldReadC(), '"');
    EXPECT_TRUE(io.FieldReadB());
    // Once every value is read the remaining count is 0, and a further FieldReadI gives 0 rather
    // than failing.
    EXPECT_EQ(io.FieldReadGetCount(), 0);
    EXPECT_EQ(io.FieldReadI(), 0);
    io.FieldReadEnd();
    EXPECT_EQ(io.FieldReadNamedT("KeyTime").Get(), 46186158000LL * 7);
    ASSERT_TRUE(io.FieldReadBegin("Raw"));
    int size = 0;
    const unsigned char* raw = static_cast<const unsigned char*>(io.FieldReadR(&size));
    ASSERT_EQ(size, 5);
    EXPECT_EQ(raw[3], 250);
    io.FieldReadEnd();
    ASSERT_TRUE(io.FieldReadBegin("Vertices"));
    int count = 0;
    const double* v = io.FieldReadArrayD(count);
    ASSERT_EQ(count, 600);
    for (int i = 0; i < 600; ++i) ASSERT_EQ(v[i], i * 0.25 - 7.0) << i;
    io.FieldReadEnd();
    ASSERT_TRUE(io.FieldReadBegin("PolygonVertexIndex"));
    const int* idx = io.FieldReadArrayI(count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(idx[2], -3);
    io.FieldReadEnd();
    ASSERT_TRUE(io.FieldReadBegin("Weights"));
    const float* w = io.FieldReadArrayF(count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(w[1], 0.25f);
    io.FieldReadEnd();
    // Each FieldReadNamedI of Repeated moves to the next instance; with both used up, the default
    // -1 is returned.
    EXPECT_EQ(io.FieldGetInstanceCount("Repeated"), 2);
    EXPECT_EQ(io.FieldReadNamedI("Repeated"), 1);
    EXPECT_EQ(io.FieldReadNamedI("Repeated"), 2);
    EXPECT_EQ(io.FieldReadNamedI("Repeated", -1), -1);
    io.FieldReadBlockEnd();
    io.FieldReadEnd();
    // The document has one Model, so once it has been read a second FieldReadBegin finds none.
    EXPECT_FALSE(io.FieldReadBegin("Model"));
}

TEST(FieldRead, TextAndBinaryFilesReadBackWhatWasWritten)
{
    TestFolder folder;
    // Mode 0 writes text, 1 binary and 2 binary with compressed arrays; the file name carries the
    // mode so each run keeps its own file.
    for (int mode = 0; mode < 3; ++mode) {
        bool binary = mode > 0;
        std::string name = folder.File("doc" + std::to_string(mode) + ".fbx");
        FbxStatus status;
        {
            // The writer lives in its own block so it is destroyed before the same file is opened
            // for reading.
            FbxFieldIO writer(&status);
            ASSERT_TRUE(writer.ProjectCreate(name.c_str(), nullptr, 7400, binary, false));
            writer.SetFbx7Mode(true);
            writer.SetCompressArrays(mode == 2);
            writer.SetCompressMinSize(0);
            WriteDocument(writer);
            ASSERT_TRUE(writer.CloseFile()) << status.GetMessage().Buffer();
        }
        FbxFieldIO reader(&status);
        reader.SetFbx7Mode(true);
        FbxHeaderInfo info;
        ASSERT_TRUE(reader.ProjectOpen(name.c_str(), nullptr, false, true, &info)) << status.GetMessage().Buffer();
        EXPECT_EQ(reader.IsBinary(), binary);
        EXPECT_EQ(reader.GetFileVersion(), 7400);
        EXPECT_EQ(reader.GetSectionCount(), 1);
        // The time stamp is only checked for presence and a plausible year, since it depends on
        // when the test runs.
        EXPECT_TRUE(info.mTimeStampPresent);
        EXPECT_GE(info.mTimeStamp.mYear, 2000);
        EXPECT_EQ(info.mCreator, FbxString("FBX Core/FBX Plugins version 2015.1"));
        CheckDocument(reader, binary ? (mode == 2 ? "compressed binary" : "binary") : "text");
        EXPECT_TRUE(reader.CloseFile());
    }
}

TEST(FieldRead, TextHeadVersionsAndRefusals)
{
    TestFolder folder;
    // Each case gives a first line, the FBX 7 mode, whether it opens, the version when it does,
    // and the status code. Three-number heads read as major*1000 + minor*100 + patch: 6.1.0 gives
    // 6100, and 2147483.6.47 gives exactly 2147483647, the largest int, refused with 8.0.0's code,
    // while .48 overflows and gets the hello line's code.
    struct Case
    {
        const char* head;
        bool fbx7;
        bool opens;
        int version;
        int code;
    } cases[] = {
        {"; FBX 6.1.0 project file\n", false, true, 6100, 0},
        {"; FBX 4.5 project file\n", false, true, 4050, 0},
        {"; Filmbox 2.7 project file\n", false, true, 2001, 0},
        {"; FBX 7.4.0 project file\n", true, true, 7400, 0},
        {"; FBX 7.4.0 project file\n", false, false, 7400, 6},
        {"; FBX 8.0.0 project file\n", true, false, 8000, 6},
        {"hello\n", true, false, 0, 1},
        {"; FBX 7.4.0 Project FILE\n", true, true, 7400, 0},
        // Numbers past an int, or a version past one, name no version.
        {"; FBX 70000000.4.0 project file\n", true, false, 0, 1},
        {"; FBX 2147483.6.47 project file\n", true, false, 0, 6},
        {"; FBX 2147483.6.48 project file\n", true, false, 0, 1},
        {"; FBX -2147484.0.0 project file\n", true, false, 0, 1},
        {"; FBX 7.4.99999999999 project file\n", true, false, 0, 1},
        {"; FBX 99999999999.4 project file\n", true, false, 0, 1},
    };
    for (const Case& c : cases) {
        // Every case reuses head.fbx, overwriting it with the head plus one field A: 1 that is
        // read back when the open succeeds.
        std::string name = folder.File("head.fbx");
        ASSERT_TRUE(WriteTestFile(name, std::string(c.head) + "A: 1\n"));
        FbxStatus status;
        FbxFieldIO io(&status);
        io.SetFbx7Mode(c.fbx7);
        EXPECT_EQ(io.ProjectOpen(name.c_str()), c.opens) << c.head;
        EXPECT_EQ(status.GetCode(), c.code) << c.head;
        if (c.opens) {
            EXPECT_EQ(io.GetFileVersion(), c.version) << c.head;
            EXPECT_EQ(io.FieldReadNamedI("A"), 1);
        }
    }
    FbxStatus status;
    FbxFieldIO io(&status);
    EXPECT_FALSE(io.ProjectOpen(folder.File("missing.fbx").c_str()));
    EXPECT_EQ(std::string(status.GetMessage()), "Unable to open file " + folder.File("missing.fbx"));
}

TEST(FieldRead, ArraysOfTheWrongKindReadAsEmpty)
{
    TestFolder folder;
    std::string name = folder.File("kinds.fbx");
    // S holds a string and A is a text array of two values whose type letter is 'a'.
    ASSERT_TRUE(WriteTestFile(name, "; FBX 7.4.0 project file\nS: \"text\"\nA: *2 {\n\ta: 1,2\n} \n"));
    FbxStatus status;
    FbxFieldIO io(&status);
    io.SetFbx7Mode(true);
    ASSERT_TRUE(io.ProjectOpen(name.c_str()));
    int count = -1;
    ASSERT_TRUE(io.FieldReadBegin("S"));
    EXPECT_EQ(io.FieldReadArrayD(count), nullptr);
    EXPECT_EQ(count, 0);
    io.FieldReadEnd();
    ASSERT_TRUE(io.FieldReadBegin("A"));
    EXPECT_EQ(io.FieldReadGetType(), 'a');
    const long long* values = io.FieldReadArrayLL(count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(values[1], 2);
}

TEST(FieldRead, CorruptBinaryFilesAreRefused)
{
    TestFolder folder;
    std::string name = folder.File("good.fbx");
    FbxStatus status;
    {
        FbxFieldIO writer(&status);
        ASSERT_TRUE(writer.ProjectCreate(name.c_str(), nullptr, 7400, true, false));
        writer.SetFbx7Mode(true);
        WriteDocument(writer);
        ASSERT_TRUE(writer.CloseFile());
    }
    std::string good = ReadWholeFile(name);
    // A record end beyond the file, a truncated file, a changed footer code.
    std::string badEnd = good;
    // These bytes begin the first 32-bit word after the 27-byte head, which the walk below treats
    // as the position of the next record, so that position is pushed far past the file's end.
    badEnd[27] = '\xFF', badEnd[28] = '\xFF', badEnd[29] = '\xFF';
    std::string truncated = good.substr(0, good.size() / 2);
    size_t at = 27;
    while (Word32At(good, at) != 0) at = Word32At(good, at);
    std::string badCode = good;
    // Bits are flipped 13 bytes after that position, the same length as the run of zero bytes that
    // ends the big-endian test's file.
    badCode[at + 13] ^= 0x55;
    int index = 0;
    for (const std::string& bytes : {badEnd, truncated, badCode}) {
        std::string path = folder.File("bad" + std::to_string(index++) + ".fbx");
        ASSERT_TRUE(WriteTestFile(path, bytes));
        FbxStatus readStatus;
        FbxFieldIO io(&readStatus);
        io.SetFbx7Mode(true);
        EXPECT_FALSE(io.ProjectOpen(path.c_str()));
        EXPECT_EQ(readStatus.GetCode(), 7) << index;
    }
}

} // namespace

namespace {

void PutBig32(std::string& out, uint32_t v)
{
    // Writes the most significant byte first, so 7400 (0x00001CE8) becomes 00 00 1C E8.
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

TEST(FieldRead, BigEndianBinaryFilesAreSwapped)
{
    std::string file("Kaydara FBX Binary  \0\x1A\x01", 23);
    PutBig32(file, 7400);
    std::string values;
    values += 'I';
    PutBig32(values, 0x01020304);
    values += 'd';
    PutBig32(values, 1);
    values += std::string("\0\0\0\0", 4);  // the encoding word stays little-endian
    PutBig32(values, 8);
    values += std::string("\x3F\xF8\0\0\0\0\0\0", 8);
    // The record end is absolute: 27 head bytes, 13 bytes of end, count, length and name length, 1
    // name byte, then 26 value bytes (5 for the int, 21 for the array), giving 67.
    PutBig32(file, static_cast<uint32_t>(27 + 13 + 1 + values.size()));
    PutBig32(file, 2);
    PutBig32(file, static_cast<uint32_t>(values.size()));
    file += '\x01';
    file += 'A';
    file += values;
    file += std::string(13, '\0');

    TestFolder folder;
    std::string name = folder.File("big.fbx");
    ASSERT_TRUE(WriteTestFile(name, file));
    FbxStatus status;
    FbxFieldIO io(&status);
    io.SetFbx7Mode(true);
    ASSERT_TRUE(io.ProjectOpen(name.c_str())) << status.GetMessage().Buffer();
    // The int and the double only match if the reader swaps each big-endian word.
    EXPECT_TRUE(io.IsBigEndian());
    EXPECT_EQ(io.GetFileVersion(), 7400);
    ASSERT_TRUE(io.FieldReadBegin("A"));
    EXPECT_EQ(io.FieldReadI(), 0x01020304);
    int count = 0;
    const double* d = io.FieldReadArrayD(count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(d[0], 1.5);
}

} // namespace

namespace {

TEST(FieldRead, DamagedFilesNeverReadOutOfBounds)
{
    TestFolder folder;
    // A fixed seed makes every run damage the files the same way, so a failure can be repeated.
    std::mt19937 random(99);
    for (int mode = 0; mode < 3; ++mode) {
        std::string name = folder.File("source.fbx");
        FbxStatus status;
        {
            FbxFieldIO writer(&status);
            ASSERT_TRUE(writer.ProjectCreate(name.c_str(), nullptr, 7400, mode > 0, false));
            writer.SetFbx7Mode(true);
            writer.SetCompressArrays(mode == 2);
            writer.SetCompressMinSize(0);
            WriteDocument(writer);
            ASSERT_TRUE(writer.CloseFile());
        }
        std::string good = ReadWholeFile(name);
        for (int round = 0; round < 150; ++round) {
            std::string bytes = good;
            // Each round makes one to four changes: overwrite a byte, truncate at it, or flip its
            // high bit.
            int changes = 1 + static_cast<int>(random() % 4);
            for (int k = 0; k < changes; ++k) {
                size_t at = random() % bytes.size();
                switch (random() % 3) {
                case 0: bytes[at] = static_cast<char>(random()); break;
                case 1: bytes.resize(at); break;
                default: bytes[at] = static_cast<char>(bytes[at] ^ 0x80); break;
                }
                // Stops once truncation empties the string, since the next random() % bytes.size()
                // would divide by zero.
                if (bytes.empty()) break;
            }
            std::string path = folder.File("damaged.fbx");
            ASSERT_TRUE(WriteTestFile(path, bytes));
            FbxStatus readStatus;
            FbxFieldIO io(&readStatus);
            io.SetFbx7Mode(true);
            // No result is checked: the test passes when every damaged file is opened and, if
            // accepted, walked to the end without a crash.
            if (io.ProjectOpen(path.c_str())) VELDRUN::Testing::ReadFieldBlock(io);
        }
    }
}

} // namespace
