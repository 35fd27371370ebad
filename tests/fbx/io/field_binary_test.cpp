/*
 * Checks the exact bytes FbxFieldIO writes in binary mode. The output has a 27-byte head, then
 * records, then a footer. Each record starts with a 13-byte header: the end offset, the value
 * count and the value byte length as 32-bit words, then one name-length byte, followed by the name
 * and the typed values. A block's children end with a 13-byte all-zero record. Each test writes
 * through the io of a MemoryFieldFile and decodes the bytes at fixed offsets with RecordAt,
 * Word32At, Inflate and BigWord. Arrays carry a second 13-byte header (letter, element count,
 * encoding, byte length) and may be zlib-deflated.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>
#include <zlib.h>

#include "fbx/io/FbxFieldIO.h"
#include "fbx/io/FbxFooterCode.h"
#include "tests/fbx/io/FieldTestSupport.h"
#include "tests/fixtures/Rows.h"

namespace {

// end is the absolute offset just past the record and its children; valuesAt is the absolute
// offset just past the name.
struct Record
{
    uint32_t end;
    uint32_t valueCount;
    uint32_t valueBytes;
    std::string name;
    size_t valuesAt;
};

// Decodes the 13-byte header at offset at. For field A at offset 27, the name length byte is 1 and
// valuesAt is 27 + 13 + 1 = 41. A zero end word marks the null record that ends a block.
Record RecordAt(const std::string& bytes, size_t at)
{
    Record r;
    r.end = Word32At(bytes, at);
    r.valueCount = Word32At(bytes, at + 4);
    r.valueBytes = Word32At(bytes, at + 8);
    size_t nameLength = static_cast<unsigned char>(bytes[at + 12]);
    r.name = bytes.substr(at + 13, nameLength);
    r.valuesAt = at + 13 + nameLength;
    return r;
}

std::string Inflate(const std::string& compressed)
{
    // The output buffer is 1 MiB; a bad stream or a larger result returns the marker string, so
    // the comparison fails with a readable value.
    std::string out(1 << 20, '\0');
    uLongf length = out.size();
    if (uncompress(reinterpret_cast<Bytef*>(&out[0]), &length, reinterpret_cast<const Bytef*>(compressed.data()),
                   compressed.size()) != Z_OK)
        return "<bad zlib stream>";
    out.resize(length);
    return out;
}

// Writes the head and a leaf field named "A" with one value and returns the record.
template <class Write>
std::string OneValue(Write write)
{
    // Field A starts right after the 27-byte head, at offset 27. Writing B afterwards is what
    // fills in A's end offset, so A is only complete once B has begun.
    MemoryFieldFile f(true);
    f.io.WriteHeader();
    f.io.FieldWriteBegin("A");
    write(f.io);
    f.io.FieldWriteEnd();
    f.io.FieldWriteNamedI("B", 0);  // patches A
    EXPECT_EQ(f.status.GetCode(), 0) << f.status.GetMessage().Buffer();
    return f.Bytes();
}

TEST(FieldBinary, HeadBytesAndVersionWord)
{
    MemoryFieldFile f(true);
    ASSERT_TRUE(f.io.WriteHeader());
    // Twenty text characters, then 0x00, 0x1A, 0x00, then the version as a little-endian word at
    // offset 23: 0x1CE8 is 7400.
    const unsigned char expected[27] = {'K', 'a', 'y', 'd', 'a', 'r', 'a', ' ', 'F', 'B', 'X', ' ', 'B', 'i',
                                        'n', 'a', 'r', 'y', ' ', ' ', 0x00, 0x1A, 0x00, 0xE8, 0x1C, 0x00, 0x00};
    EXPECT_EQ(f.Bytes(), std::string(reinterpret_cast<const char*>(expected), 27));

    MemoryFieldFile old(true, 5800);
    // A file made for version 5800 carries 3000 in the head's version word.
    ASSERT_TRUE(old.io.WriteHeader());
    EXPECT_EQ(Word32At(old.Bytes(), 23), 3000u);
}

TEST(FieldBinary, WorkedExampleOffsetsOfTheHeaderExtension)
{
    MemoryFieldFile f(true);
    ASSERT_TRUE(f.io.WriteHeader());
    f.io.WriteHeaderExtensionBegin();
    f.io.WriteHeaderExtension(nullptr);
    f.io.WriteHeaderExtensionEnd();
    ASSERT_TRUE(f.io.BeginSection());
    ASSERT_TRUE(f.io.CloseFile());
    const std::string& b = f.Bytes();

    Record ext = RecordAt(b, 27);
    EXPECT_EQ(ext.name, "FBXHeaderExtension");
    EXPECT_EQ(ext.valueCount, 0u);
    EXPECT_EQ(ext.valueBytes, 0u);
    // The extension record starts at 27 and its name is 18 bytes, so its children begin at 27 + 13
    // + 18 = 58.
    EXPECT_EQ(ext.valuesAt, 58u);

    Record version = RecordAt(b, 58);
    EXPECT_EQ(version.name, "FBXHeaderVersion");
    // FBXHeaderVersion: its header starts at 58, its 16-byte name ends at 87, and 'I' plus a
    // 4-byte 1003 add 5 more bytes, so it ends at 92.
    EXPECT_EQ(version.end, 92u);
    EXPECT_EQ(version.valueCount, 1u);
    EXPECT_EQ(version.valueBytes, 5u);
    EXPECT_EQ(b[version.valuesAt], 'I');
    EXPECT_EQ(Word32At(b, version.valuesAt + 1), 1003u);
    EXPECT_EQ(RecordAt(b, 92).name, "FBXVersion");

    // Walk the children: each ends where the next begins; a null record ends
    // the block and the extension ends right after it.
    size_t at = 58;
    std::vector<std::string> names;
    // Follows each child's end offset until a zero end word, which is the 13-byte null record
    // closing the block; the extension itself ends right after it.
    while (Word32At(b, at) != 0) {
        Record r = RecordAt(b, at);
        names.push_back(r.name);
        at = r.end;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"FBXHeaderVersion", "FBXVersion", "EncryptionType",
                                               "CreationTimeStamp", "Creator"}));
    EXPECT_EQ(b.substr(at, 13), std::string(13, '\0'));
    EXPECT_EQ(ext.end, at + 13);

    // The section's identification fields follow at the top level.
    Record fileId = RecordAt(b, ext.end);
    EXPECT_EQ(fileId.name, "FileId");
    // One 'R' byte, a 4-byte length and the 16-byte id make 21; the id is FbxFooterCode of the
    // creation time with true.
    EXPECT_EQ(fileId.valueBytes, 21u);
    EXPECT_EQ(b[fileId.valuesAt], 'R');
    unsigned char id[16];
    FbxFooterCode(f.io.GetCreationTime(), true, id);
    EXPECT_EQ(b.substr(fileId.valuesAt + 5, 16), std::string(reinterpret_cast<const char*>(id), 16));
    Record creationTime = RecordAt(b, fileId.end);
    EXPECT_EQ(creationTime.name, "CreationTime");
    Record creator = RecordAt(b, creationTime.end);
    EXPECT_EQ(creator.name, "Creator");
    // Plus 5 skips the 'S' letter and its length word.
    EXPECT_EQ(b.substr(creator.valuesAt + 5, creator.valueBytes - 5),
              "FBX Core/FBX Plugins version 2015.1 build=20140408");
    // The top level ends with a null record just before the footer code.
    EXPECT_EQ(b.substr(creator.end, 13), std::string(13, '\0'));
}

TEST(FieldBinary, FooterIsAlignedForEveryEndOffset)
{
    bool sawFullPadding = false;
    // Pad strings of 0 to 15 bytes shift the end of the top level through all 16 residues modulo
    // 16, so every padding length is produced.
    for (int extra = 0; extra < 16; ++extra) {
        MemoryFieldFile f(true);
        ASSERT_TRUE(f.io.WriteHeader());
        ASSERT_TRUE(f.io.BeginSection());
        f.io.FieldWriteNamedS("Pad", std::string(static_cast<size_t>(extra), 'x').c_str());
        FbxLocalTime created = f.io.GetCreationTime();
        ASSERT_TRUE(f.io.CloseFile());
        const std::string& b = f.Bytes();
        ASSERT_EQ(b.size() % 16, 0u);
        // Find the closing null record: the last top-level record's end.
        size_t at = 27;
        while (Word32At(b, at) != 0) at = Word32At(b, at);
        size_t codeAt = at + 13;
        unsigned char code[16];
        // Unlike the FileId, the footer code is made with false.
        FbxFooterCode(created, false, code);
        EXPECT_EQ(b.substr(codeAt, 16), std::string(reinterpret_cast<const char*>(code), 16));
        // This is never zero: codeAt 100 gives 16 - 116 % 16 = 12 and blockAt 128, while an
        // aligned codeAt such as 96 gives a full 16.
        size_t padding = 16 - (codeAt + 16) % 16;
        if (codeAt % 16 == 0) {
            EXPECT_EQ(padding, 16u);
            sawFullPadding = true;
        }
        size_t blockAt = codeAt + 16 + padding;
        EXPECT_EQ(b.substr(codeAt + 16, padding), std::string(padding, '\0'));
        EXPECT_EQ(Word32At(b, blockAt), 0u);
        // After the padding come a zero word, the version equal to the head's word at 23, 120
        // zeros and the 16-byte tail, 144 bytes in all.
        EXPECT_EQ(Word32At(b, blockAt + 4), 7400u);
        EXPECT_EQ(Word32At(b, blockAt + 4), Word32At(b, 23));
        EXPECT_EQ(b.substr(blockAt + 8, 120), std::string(120, '\0'));
        EXPECT_EQ(b.substr(blockAt + 128), std::string(reinterpret_cast<const char*>(FbxFooterTail), 16));
        EXPECT_EQ(b.size(), blockAt + 144);
    }
    EXPECT_TRUE(sawFullPadding);
}

TEST(FieldBinary, FooterIsWrittenOnceAndNotWithoutASection)
{
    MemoryFieldFile f(true);
    ASSERT_TRUE(f.io.WriteHeader());
    ASSERT_TRUE(f.io.BeginSection());
    f.io.ProjectClose();
    size_t closed = f.Bytes().size();
    // A second ProjectClose and a CloseFile add nothing once the footer is out.
    f.io.ProjectClose();
    f.io.CloseFile();
    EXPECT_EQ(f.Bytes().size(), closed);

    MemoryFieldFile noSection(true);
    ASSERT_TRUE(noSection.io.WriteHeader());
    noSection.io.CloseFile();
    // Without BeginSection, closing writes neither footer nor null record: only the 27-byte head
    // remains.
    EXPECT_EQ(noSection.Bytes().size(), 27u);
}

TEST(FieldBinary, SingleValueEncodings)
{
    struct Case
    {
        const char* what;
        // Each case builds its own file and gives the exact value bytes expected for A: the type
        // letter followed by the value, little-endian.
        std::string (*make)();
        std::string values;
    } cases[] = {
        {"C", [] { return OneValue([](FbxFieldIO& io) { io.FieldWriteC('q'); }); }, std::string("Cq")},
        {"B", [] { return OneValue([](FbxFieldIO& io) { io.FieldWriteB(true); }); }, std::string("I\1\0\0\0", 5)},
        {"I", [] { return OneValue([](FbxFieldIO& io) { io.FieldWriteI(7); }); }, std::string("I\7\0\0\0", 5)},
        {"Y", [] { return OneValue([](FbxFieldIO& io) { io.FieldWriteShort(-2); }); }, std::string("Y\xFE\xFF", 3)},
        {"Z", [] { return OneValue([](FbxFieldIO& io) { io.FieldWriteUByte(200); }); }, std::string("Z\xC8", 2)},
        {"L", [] { return OneValue([](FbxFieldIO& io) { io.FieldWriteLL(0x0102030405060708LL); }); },
         std::string("L\x08\x07\x06\x05\x04\x03\x02\x01", 9)},
        {"F", [] { return OneValue([](FbxFieldIO& io) { io.FieldWriteF(1.0f); }); }, std::string("F\0\0\x80\x3F", 5)},
        {"D", [] { return OneValue([](FbxFieldIO& io) { io.FieldWriteD(2.0); }); },
         std::string("D\0\0\0\0\0\0\0\x40", 9)},
        {"T", [] { return OneValue([](FbxFieldIO& io) { io.FieldWriteT(FbxTime(1)); }); },
         [] {
             // No section yet: seconds as a double.
             double seconds = 1.0 / 46186158000.0;
             // One tick is 1 / 46186158000 s, the same tick count the GlobalSettings TimeSpanStop
             // shows for one second.
             return std::string("D") + std::string(reinterpret_cast<const char*>(&seconds), 8);
         }()},
        {"S", [] { return OneValue([](FbxFieldIO& io) { io.FieldWriteS("Model::Cube"); }); },
         std::string("S\x0B\0\0\0Cube\0\1Model", 16)},
        {"S2", [] { return OneValue([](FbxFieldIO& io) { io.FieldWriteS("a::b::c"); }); },
         std::string("S\x07\0\0\0b::c\0\1a", 12)},
        {"S3", [] { return OneValue([](FbxFieldIO& io) { io.FieldWriteS("plain"); }); },
         std::string("S\x05\0\0\0plain", 10)},
        {"R", [] { return OneValue([](FbxFieldIO& io) { io.FieldWriteR("\x01\x02", 2); }); },
         std::string("R\x02\0\0\0\x01\x02", 7)},
    };
    for (const Case& c : cases) {
        std::string b = c.make();
        Record a = RecordAt(b, 27);
        EXPECT_EQ(a.name, "A") << c.what;
        EXPECT_EQ(a.valueCount, 1u) << c.what;
        EXPECT_EQ(a.valueBytes, c.values.size()) << c.what;
        EXPECT_EQ(b.substr(a.valuesAt, a.valueBytes), c.values) << c.what;
        // A has no children, so its end is right after its one value.
        EXPECT_EQ(a.end, a.valuesAt + c.values.size()) << c.what;
    }
}

TEST(FieldBinary, LongStringWithSeparatorIsSwapped)
{
    // 12000 + 2 + 7998 bytes make a 20000-byte string: the length word keeps 20000 and the swap is
    // the same as in the short case.
    std::string text = std::string(12000, 'k') + "::" + std::string(7998, 'n');
    std::string b = OneValue([&](FbxFieldIO& io) { io.FieldWriteS(text.c_str()); });
    Record a = RecordAt(b, 27);
    EXPECT_EQ(Word32At(b, a.valuesAt + 1), 20000u);
    EXPECT_EQ(b.substr(a.valuesAt + 5, 20000), std::string(7998, 'n') + std::string("\0\1", 2) + std::string(12000, 'k'));
}

TEST(FieldBinary, BlocksQuotedNamesAndValuesAfterValues)
{
    MemoryFieldFile f(true);
    f.io.WriteHeader();
    f.io.FieldWriteBegin("\"Quoted Name\"");
    f.io.FieldWriteI(1);
    f.io.FieldWriteI(7);
    f.io.FieldWriteBlockBegin();
    f.io.FieldWriteBegin("Empty");
    f.io.FieldWriteBlockBegin();
    f.io.FieldWriteBlockEnd();
    f.io.FieldWriteEnd();
    f.io.FieldWriteBlockEnd();
    f.io.FieldWriteEnd();
    f.io.FieldWriteNamedI("Next", 0);
    ASSERT_EQ(f.status.GetCode(), 0);
    const std::string& b = f.Bytes();
    Record outer = RecordAt(b, 27);
    // The surrounding quotes are dropped from the stored name.
    EXPECT_EQ(outer.name, "Quoted Name");
    EXPECT_EQ(outer.valueCount, 2u);
    // Two 'I' values of 5 bytes each.
    EXPECT_EQ(outer.valueBytes, 10u);
    EXPECT_EQ(b.substr(outer.valuesAt + 5, 5), std::string("I\7\0\0\0", 5));
    Record empty = RecordAt(b, outer.valuesAt + 10);
    EXPECT_EQ(empty.name, "Empty");
    EXPECT_EQ(empty.valueCount, 0u);
    // Empty has no values; its block holds only the closing null record, so it ends 13 bytes after
    // its name.
    EXPECT_EQ(empty.end, empty.valuesAt + 13);
    EXPECT_EQ(b.substr(empty.valuesAt, 13), std::string(13, '\0'));
    EXPECT_EQ(b.substr(empty.end, 13), std::string(13, '\0'));
    // The outer block's own null record follows Empty's end, so the outer record ends 13 bytes
    // later and Next begins there.
    EXPECT_EQ(outer.end, empty.end + 13);
    EXPECT_EQ(RecordAt(b, outer.end).name, "Next");
}

TEST(FieldBinary, NamesOver255BytesAndDeepNestingFailClearly)
{
    MemoryFieldFile f(true);
    // 255 is the most a one-byte name length can hold; 256 sets code 1 and writes no bytes at all.
    f.io.FieldWriteNamedI(std::string(255, 'n').c_str(), 1);
    EXPECT_EQ(f.status.GetCode(), 0);
    size_t before = f.Bytes().size();
    f.io.FieldWriteBegin(std::string(256, 'n').c_str());
    EXPECT_EQ(f.status.GetCode(), 1);
    EXPECT_NE(std::string(f.status.GetMessage()).find("longer than 255 bytes"), std::string::npos);
    EXPECT_EQ(f.Bytes().size(), before);

    MemoryFieldFile deep(true);
    // 199 open blocks are accepted; opening the 200th sets code 1 with a "nested deeper" message.
    for (int i = 0; i < 199; ++i) {
        deep.io.FieldWriteBegin("L");
        deep.io.FieldWriteBlockBegin();
    }
    EXPECT_EQ(deep.status.GetCode(), 0);
    deep.io.FieldWriteBegin("L");
    deep.io.FieldWriteBlockBegin();
    EXPECT_EQ(deep.status.GetCode(), 1);
    EXPECT_NE(std::string(deep.status.GetMessage()).find("nested deeper"), std::string::npos);
}

TEST(FieldBinary, OffsetsBeyond32BitsFailInsteadOfWrapping)
{
    // Fits and the 300-byte Big record carry the stream past what a 32-bit end word can hold, so
    // beginning Past reports code 1 with a "4 GiB" message instead of writing a wrapped offset.
    MemoryFieldFile f(true, 7400, 0xFFFFFF00LL);
    f.io.FieldWriteNamedI("Fits", 1);
    EXPECT_EQ(f.status.GetCode(), 0);
    std::vector<char> big(300, 'x');
    f.io.FieldWriteBegin("Big");
    f.io.FieldWriteR(big.data(), 300);
    f.io.FieldWriteEnd();
    f.io.FieldWriteBegin("Past");
    EXPECT_EQ(f.status.GetCode(), 1);
    EXPECT_NE(std::string(f.status.GetMessage()).find("4 GiB"), std::string::npos);
}

// Arrays -------------------------------------------------------------------

TEST(FieldBinaryArray, ThreeIntsAre25Bytes)
{
    const int values[] = {1, 2, 3};
    std::string b = OneValue([&](FbxFieldIO& io) { io.FieldWriteArrayI(3, values); });
    Record a = RecordAt(b, 27);
    // Letter 'i', element count 3, encoding 0, byte length 12, then the three ints: 1 + 4 + 4 + 4
    // + 12 = 25 bytes.
    const unsigned char golden[25] = {'i', 3, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
    EXPECT_EQ(a.valueBytes, 25u);
    EXPECT_EQ(a.valueCount, 1u);
    EXPECT_EQ(b.substr(a.valuesAt, 25), std::string(reinterpret_cast<const char*>(golden), 25));

    std::string empty = OneValue([&](FbxFieldIO& io) { io.FieldWriteArrayD(0, nullptr); });
    Record e = RecordAt(empty, 27);
    // An empty array keeps the full 13-byte header, with the count, encoding and length all zero.
    EXPECT_EQ(empty.substr(e.valuesAt, 13), std::string("d\0\0\0\0\0\0\0\0\0\0\0\0", 13));
}

struct ArrayRecord
{
    // Decoded from A's first value: the type letter, then the words at +1, +5 and +9, then length
    // bytes of payload.
    char letter;
    uint32_t elements;
    uint32_t encoding;
    uint32_t length;
    std::string payload;
    uint32_t valueBytes;
};

template <class Write>
ArrayRecord WriteCompressible(bool compressArrays, int minSize, Write write)
{
    // Compression settings are applied before the header and field are written, and B is written
    // afterwards so A's offsets are filled in.
    MemoryFieldFile f(true);
    f.io.SetCompressArrays(compressArrays);
    f.io.SetCompressMinSize(minSize);
    f.io.WriteHeader();
    f.io.FieldWriteBegin("A");
    write(f.io);
    f.io.FieldWriteEnd();
    f.io.FieldWriteNamedI("B", 0);
    EXPECT_EQ(f.status.GetCode(), 0);
    const std::string& b = f.Bytes();
    Record a = RecordAt(b, 27);
    ArrayRecord r;
    r.letter = b[a.valuesAt];
    r.elements = Word32At(b, a.valuesAt + 1);
    r.encoding = Word32At(b, a.valuesAt + 5);
    r.length = Word32At(b, a.valuesAt + 9);
    r.payload = b.substr(a.valuesAt + 13, r.length);
    r.valueBytes = a.valueBytes;
    return r;
}

TEST(FieldBinaryArray, CompressionThresholds)
{
    std::vector<double> doubles(128);
    for (size_t i = 0; i < doubles.size(); ++i) doubles[i] = static_cast<double>(i % 5);
    std::vector<unsigned char> bytes(4096);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i % 7);

    struct Case
    {
        const char* what;
        bool compressArrays;
        int minSize;
        int count;
        bool isDouble;
        uint32_t encoding;
    } cases[] = {
        {"127 doubles, min 0", true, 0, 127, true, 0},
        {"128 doubles, min 1024", true, 1024, 128, true, 1},
        {"4095 bytes, min 4096", true, 4096, 4095, false, 0},
        {"4096 bytes, min 4096", true, 4096, 4096, false, 1},
        {"4096 bytes, compression off", false, 0, 4096, false, 0},
    };
    for (const Case& c : cases) {
        ArrayRecord r = WriteCompressible(c.compressArrays, c.minSize, [&](FbxFieldIO& io) {
            if (c.isDouble)
                io.FieldWriteArrayD(c.count, doubles.data());
            else
                io.FieldWriteArrayUC(c.count, bytes.data());
        });
        size_t raw = static_cast<size_t>(c.count) * (c.isDouble ? 8 : 1);
        std::string expected = c.isDouble ? std::string(reinterpret_cast<const char*>(doubles.data()), raw)
                                          : std::string(reinterpret_cast<const char*>(bytes.data()), raw);
        EXPECT_EQ(r.letter, c.isDouble ? 'd' : 'c') << c.what;
        EXPECT_EQ(r.elements, static_cast<uint32_t>(c.count)) << c.what;
        EXPECT_EQ(r.encoding, c.encoding) << c.what;
        // Whether deflated or not, A's value bytes are the 13-byte array header plus the stored
        // payload.
        EXPECT_EQ(r.valueBytes, 13 + r.length) << c.what;
        if (c.encoding == 0) {
            EXPECT_EQ(r.length, raw) << c.what;
            EXPECT_EQ(r.payload, expected) << c.what;
        } else {
            // A deflated payload must be shorter than the raw bytes and inflate back to them
            // exactly.
            EXPECT_LT(r.length, raw) << c.what;
            EXPECT_EQ(Inflate(r.payload), expected) << c.what;
        }
    }
}

// 300 points in 16-byte records (x, y, z and a fourth float that is not
// written) and the packed floats a strided write must store.
struct StridedPoints
{
    // A Vertex is 16 bytes: three floats written and a w of 99 that the stride skips.
    struct Vertex
    {
        float xyz[3];
        float w;
    };
    StridedPoints() : vertices(300)
    {
        for (size_t i = 0; i < vertices.size(); ++i) {
            vertices[i] = {{float(i), float(i) * 0.5f, -float(i)}, 99.0f};
            packed.insert(packed.end(), vertices[i].xyz, vertices[i].xyz + 3);
        }
    }
    // Passes a tuple size of 3 and a stride of sizeof(Vertex), so 300 vertices give 900 packed
    // floats with no 99 among them.
    void Write(FbxFieldIO& io) const { io.FieldWriteArrayF(300, vertices[0].xyz, 3, sizeof(Vertex)); }
    std::vector<Vertex> vertices;
    std::vector<float> packed;
};

TEST(FieldBinaryArray, StridedInputStoresThePackedTuples)
{
    StridedPoints points;
    const std::vector<float>& packed = points.packed;
    std::string expected(reinterpret_cast<const char*>(packed.data()), packed.size() * 4);
    for (bool compress : {false, true}) {
        ArrayRecord r = WriteCompressible(compress, 0, [&](FbxFieldIO& io) { points.Write(io); });
        EXPECT_EQ(r.elements, 900u);
        EXPECT_EQ(r.encoding, compress ? 1u : 0u);
        EXPECT_EQ(compress ? Inflate(r.payload) : r.payload, expected);
    }
}

TEST(FieldBinaryArray, SecondNumberValueAndArraysAfterValues)
{
    std::string b = OneValue([](FbxFieldIO& io) {
        io.FieldWriteI(5);
        io.FieldWriteI(7);
    });
    Record a = RecordAt(b, 27);
    EXPECT_EQ(a.valueCount, 2u);
    EXPECT_EQ(a.valueBytes, 10u);
    EXPECT_EQ(b.substr(a.valuesAt + 5, 5), std::string("I\7\0\0\0", 5));
}

} // namespace

namespace field_binary_big_endian {

uint32_t BigWord(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    // Reads up to four bytes most significant first, stopping early at the end of the string
    // rather than reading past it.
    for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

template <class T>
std::string Reversed(const std::vector<T>& values)
{
    std::string out;
    for (const T& v : values) {
        const char* b = reinterpret_cast<const char*>(&v);
        // Appends each element's bytes in reverse memory order.
        for (size_t i = sizeof(T); i > 0; --i) out += b[i - 1];
    }
    return out;
}

// With the big-endian flag every record word, element count, payload length
// and element is byte-reversed; the encoding word stays little-endian and
// single bytes are unchanged.
TEST(FieldBinaryArray, BigEndianPayloadsAreByteReversedRawAndDeflated)
{
    StridedPoints points;
    // 3000 doubles span three chunks of 1024 elements.
    std::vector<double> doubles(3000);
    for (size_t i = 0; i < doubles.size(); ++i) doubles[i] = static_cast<double>(i) * 0.25;
    const std::vector<int> ints = {1, 2, 3};
    const std::vector<unsigned char> bytes = {1, 2, 3};

    struct Case
    {
        const char* name;
        bool compress;
        std::function<void(FbxFieldIO&)> write;
        char letter;
        uint32_t elements;
        std::string decoded;  // the payload once inflated
    } cases[] = {
        {"three ints", false, [&](FbxFieldIO& io) { io.FieldWriteArrayI(3, ints.data()); }, 'i', 3, Reversed(ints)},
        {"three bytes", false, [&](FbxFieldIO& io) { io.FieldWriteArrayUC(3, bytes.data()); }, 'c', 3, "\1\2\3"},
        {"doubles raw", false, [&](FbxFieldIO& io) { io.FieldWriteArrayD(3000, doubles.data()); }, 'd', 3000,
         Reversed(doubles)},
        {"doubles deflated", true, [&](FbxFieldIO& io) { io.FieldWriteArrayD(3000, doubles.data()); }, 'd', 3000,
         Reversed(doubles)},
        {"strided raw", false, [&](FbxFieldIO& io) { points.Write(io); }, 'f', 900, Reversed(points.packed)},
        {"strided deflated", true, [&](FbxFieldIO& io) { points.Write(io); }, 'f', 900, Reversed(points.packed)},
    };
    VELDRUN::Testing::ForEachRow(cases, [&](const Case& c) {
        MemoryFieldFile f(true);
        f.io.SetCompressArrays(c.compress);
        f.io.SetCompressMinSize(0);
        f.io.WriteHeader();
        // Set only after the head is written; the checks below look only at records written after
        // this call.
        f.io.SetBigEndian(true);
        f.io.FieldWriteBegin("A");
        c.write(f.io);
        f.io.FieldWriteEnd();
        f.io.FieldWriteNamedI("B", 7);
        ASSERT_EQ(f.status.GetCode(), 0) << f.status.GetMessage().Buffer();
        const std::string& b = f.Bytes();
        // 27 + 13 + 1 = 41: past the head, A's 13-byte header and its one-byte name.
        const size_t at = 27 + 13 + 1;  // the letter after A's header and name
        const uint32_t length = BigWord(b, at + 9);
        // A's end, value count and value bytes are all read most significant byte first.
        EXPECT_EQ(BigWord(b, 27), at + 13 + length);  // A ends where B begins
        EXPECT_EQ(BigWord(b, 31), 1u);
        EXPECT_EQ(BigWord(b, 35), 13 + length);
        EXPECT_EQ(b[at], c.letter);
        EXPECT_EQ(BigWord(b, at + 1), c.elements);
        // The encoding word is read little-endian, since it alone is not reversed.
        EXPECT_EQ(Word32At(b, at + 5), c.compress ? 1u : 0u);
        std::string payload = b.substr(at + 13, length);
        EXPECT_EQ(c.compress ? Inflate(payload) : payload, c.decoded);
        // B's single value: 'I' and 7, most significant byte first.
        EXPECT_EQ(b.substr(at + 13 + length + 14, 5), std::string("I\0\0\0\7", 5));
    });
}

} // namespace field_binary_big_endian
