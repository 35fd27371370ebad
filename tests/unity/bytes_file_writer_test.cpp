// The chunked container: its exact byte layout, the per-chunk record sizes,
// the string table, and the test reader that every side-file test uses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/fixtures/ConsoleCapture.h"
#include "tests/fixtures/PassedCeiling.h"
#include "tests/unity/side_file_support.h"
#include "unity/BytesFileWriter.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace {

void PutInt(std::vector<uint8_t>& out, int32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}
void PutFloat(std::vector<uint8_t>& out, float f) {
  int32_t v;
  std::memcpy(&v, &f, 4);
  PutInt(out, v);
}
void PutText(std::vector<uint8_t>& out, const char* s) { out.insert(out.end(), s, s + std::strlen(s)); }

std::vector<uint8_t> Bytes(const BytesFileWriter& writer) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(writer.Serialize(out));
  return out;
}

ChunkFile Parse(const std::vector<uint8_t>& bytes) {
  ChunkFile file;
  std::string error;
  EXPECT_TRUE(ParseChunkFile(bytes, file, &error)) << error;
  return file;
}

// Two chunks, fixed and variable parts of every kind, shared strings.
void BuildSample(BytesFileWriter& w) {
  w.Clear();
  w.SetMagic("TST1");
  w.PushHeaderInt(7);
  w.PushHeaderFloat(1.5f);
  w.StorePreRecordSizes();
  w.BeginChunk("AAAA");
  w.BeginRecord();
  w.PushInt(0);
  w.PushInt(w.AddString(NarrowString("ab")));
  w.PushFloat(2.0f);
  w.PushByte(9);
  w.PushVarInt(11);
  w.PushVarFloat(3.0f);
  w.EndRecord();
  w.BeginRecord();
  w.PushInt(1);
  w.PushInt(w.AddString(NarrowString("ab")));
  w.PushFloat(4.0f);
  w.PushByte(8);
  w.PushVarInt(12);
  w.PushVarInt(13);
  w.EndRecord();
  w.BeginChunk("BBBB");
}

TEST(BytesFileWriter, ByteLayoutIsExact) {
  const CpuCeiling ceiling;
  BytesFileWriter w(ceiling);
  BuildSample(w);

  std::vector<uint8_t> e;
  PutText(e, "TST1");
  for (int32_t v : {1, 1, 0, 0, 0, 0, 2, 10, 2, 2, 3, 1, 0, 1, 3}) PutInt(e, v);
  for (int32_t v : {FourCharCode("AAAA"), 0, 2, 5, 1, 1, 0, 0, 0}) PutInt(e, v);
  for (int32_t v : {FourCharCode("BBBB"), 0, 0, 0, 0, 0, 3, 1, 0}) PutInt(e, v);
  PutInt(e, 7);                                                       // header ints
  for (int32_t v : {1, 1, 0, 0, 0, 2, 0, 0, 1, 0}) PutInt(e, v);      // record ints
  for (int32_t v : {11, 12, 13}) PutInt(e, v);                        // variable ints
  PutInt(e, 2);                                                       // string lengths
  PutFloat(e, 1.5f);                                                  // header floats
  PutFloat(e, 2.0f);                                                  // record floats
  PutFloat(e, 4.0f);
  PutFloat(e, 3.0f);                                                  // variable floats
  e.push_back(9);                                                     // record bytes
  e.push_back(8);
  PutText(e, "ab");                                                   // string bytes
  e.push_back(0);

  EXPECT_EQ(Bytes(w), e);
  EXPECT_EQ(e.size(), 64u + 36 * 2 + 4 * (1 + 10 + 3 + 1 + 1 + 2 + 1) + 0 + 2 + 3);
}

TEST(BytesFileWriter, ReaderSplitsRecordsAndVariableParts) {
  const CpuCeiling ceiling;
  BytesFileWriter w(ceiling);
  BuildSample(w);
  ChunkFile f = Parse(Bytes(w));
  EXPECT_EQ(f.magic, "TST1");
  ASSERT_EQ(f.chunks.size(), 2u);
  const Chunk& a = f.chunks[0];
  ASSERT_EQ(a.records.size(), 2u);
  EXPECT_EQ(a.records[0].ints, (std::vector<int32_t>{1, 1, 0, 0, 0}));
  EXPECT_EQ(a.records[0].varInts, (std::vector<int32_t>{11}));
  EXPECT_EQ(a.records[1].ints, (std::vector<int32_t>{2, 0, 0, 1, 0}));
  EXPECT_EQ(a.records[1].varInts, (std::vector<int32_t>{12, 13}));
  EXPECT_EQ(a.records[1].bytes, (std::vector<uint8_t>{8}));
  EXPECT_EQ(f.String(a.records[1].ints[4]), "ab");
  // An empty chunk keeps its entry with zero sizes.
  const Chunk& b = f.chunks[1];
  EXPECT_EQ(b.tag, "BBBB");
  EXPECT_EQ(b.recordCount, 0);
  EXPECT_EQ(b.intsPerRecord + b.floatsPerRecord + b.bytesPerRecord, 0);
}

TEST(BytesFileWriter, StringTableDeduplicatesExactBytes) {
  const CpuCeiling ceiling;
  BytesFileWriter w(ceiling);
  w.Clear();
  EXPECT_EQ(w.AddString(NarrowString("右腕")), 0);
  EXPECT_EQ(w.AddString(NarrowString("右")), 1);  // a prefix is another text
  EXPECT_EQ(w.AddString(NarrowString("")), 2);
  EXPECT_EQ(w.AddString(NarrowString("右腕")), 0);
  EXPECT_EQ(w.AddString(NarrowString("")), 2);
  EXPECT_EQ(w.AddString(NarrowString("右腕x")), 3);
  EXPECT_EQ(w.strings.count, 4u);
  EXPECT_EQ(w.stringLengths.count, 4u);
  // "右腕" is six bytes, "右" three, "" none; each with its terminator.
  EXPECT_EQ(w.stringBytes.count, 7u + 4u + 1u + 8u);
  ChunkFile f = Parse(Bytes(w));
  EXPECT_EQ(f.strings, (std::vector<std::string>{"右腕", "右", "", "右腕x"}));
}

TEST(BytesFileWriter, ClearStartsOver) {
  const CpuCeiling ceiling;
  BytesFileWriter w(ceiling);
  BuildSample(w);
  w.Clear();
  std::vector<uint8_t> bytes = Bytes(w);
  EXPECT_EQ(bytes, std::vector<uint8_t>(64, 0));
  EXPECT_EQ(w.AddString(NarrowString("ab")), 0);
}

TEST(BytesFileWriter, RecordOutsideAChunkIsNotWritten) {
  const CpuCeiling ceiling;
  BytesFileWriter w(ceiling);
  w.Clear();
  w.SetMagic("TST1");
  w.BeginRecord();
  w.PushInt(0);
  w.EndRecord();
  std::vector<uint8_t> out;
  EXPECT_FALSE(w.Serialize(out));
  EXPECT_TRUE(out.empty());
}

TEST(ChunkReader, RejectsFilesThatDoNotAddUp) {
  const CpuCeiling ceiling;
  BytesFileWriter w(ceiling);
  BuildSample(w);
  const std::vector<uint8_t> good = Bytes(w);
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>&);
  };
  const Case cases[] = {
      {"truncated", [](std::vector<uint8_t>& b) { b.pop_back(); }},
      {"trailing byte", [](std::vector<uint8_t>& b) { b.push_back(0); }},
      {"head only", [](std::vector<uint8_t>& b) { b.resize(40); }},
      // Second chunk's variable int start moved off the end of the first.
      {"variable start", [](std::vector<uint8_t>& b) { b[64 + 36 + 24] = 2; }},
      // First record claims two variable ints: the pools no longer add up.
      {"variable count", [](std::vector<uint8_t>& b) { b[64 + 72 + 4] = 2; }},
      {"terminator", [](std::vector<uint8_t>& b) { b.back() = 'x'; }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    ChunkFile f;
    std::string error;
    EXPECT_FALSE(ParseChunkFile(bad, f, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }

  // A text stored twice is caught even though the counts add up.
  std::vector<uint8_t> twice;
  PutText(twice, "TST1");
  for (int32_t v : {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 4}) PutInt(twice, v);
  PutInt(twice, 1);
  PutInt(twice, 1);
  PutText(twice, "a");
  twice.push_back(0);
  PutText(twice, "a");
  twice.push_back(0);
  ChunkFile f;
  std::string error;
  EXPECT_FALSE(ParseChunkFile(twice, f, &error));
  EXPECT_NE(error.find("twice"), std::string::npos) << error;
}

TEST(BytesFileWriter, WritesTheFileAndReplacesAnOldOne) {
  TestFolder folder;
  const std::string path = folder.File("out.bytes");
  ASSERT_TRUE(WriteBytesFile(path, std::vector<uint8_t>(500, 0xAA)));
  const CpuCeiling ceiling;
  BytesFileWriter w(ceiling);
  BuildSample(w);
  ConsoleCapture console;
  EXPECT_TRUE(WrittenAlone(path, [&](Platform::OutputSet& outputs, const CpuCeiling&) { return w.WriteFile(path, outputs); }));
  EXPECT_EQ(console.Take(), "");
  EXPECT_EQ(ReadFileBytes(path), Bytes(w));
  // Nothing but the file itself is left in the folder.
  const auto entries = std::distance(std::filesystem::directory_iterator(folder.path()),
                                     std::filesystem::directory_iterator());
  EXPECT_EQ(entries, 1);
}

// The writer reads the run's ceiling as its values come, a reading every
// kSideFileCeilingStride values: passed before the first value or in the
// middle of the file, it takes nothing more from there on, answers that it
// stopped, and writes no file and no line; the old file stays. Emptied,
// it still reads that ceiling.
TEST(BytesFileWriter, StopsTakingValuesOnceTheCeilingIsPassed) {
  constexpr uint32_t kValues = 4 * kSideFileCeilingStride;
  const struct {
    const char* name;
    uint64_t ceilingNs;
    uint32_t spendAfter;  // values taken before the CPU is spent past the ceiling
  } rows[] = {
      {"before the first value", 1000, 0},
      {"in the middle of the file", 200000000, kSideFileCeilingStride},  // 0.2 s
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TestFolder folder;
    const std::string path = folder.File("out.bytes");
    ASSERT_TRUE(WriteBytesFile(path, {1, 2, 3}));
    const CpuCeiling ceiling(row.ceilingNs);
    if (row.spendAfter == 0) Testing::SpendPast(ceiling);
    BytesFileWriter w(ceiling);
    w.SetMagic("TST1");
    w.BeginChunk("AAAA");
    w.BeginRecord();
    for (uint32_t i = 0; i < kValues; ++i) {
      if (i == row.spendAfter && i != 0) {
        EXPECT_FALSE(w.Stopped()) << "stopped before the ceiling was passed";
        Testing::SpendPast(ceiling);
      }
      w.PushVarInt(static_cast<int32_t>(i));
    }
    w.EndRecord();
    EXPECT_TRUE(w.Stopped());
    EXPECT_TRUE(ceiling.Stopped());
    // No value after the reading that found the ceiling passed.
    EXPECT_LE(w.varInts.count, row.spendAfter + kSideFileCeilingStride);
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(w.Serialize(bytes));
    ConsoleCapture console;
    EXPECT_FALSE(WrittenAlone(path, [&](Platform::OutputSet& outputs, const CpuCeiling&) { return w.WriteFile(path, outputs); }));
    EXPECT_EQ(console.Take(), "");
    EXPECT_EQ(ReadFileBytes(path), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(Testing::NamesIn(folder.path()), std::vector<std::string>{"out.bytes"});
    // Emptied, the writer still reads the same ceiling.
    w.Clear();
    w.PushHeaderInt(1);
    EXPECT_TRUE(w.Stopped());
    EXPECT_EQ(w.headerInts.count, 0u);
  }
}

}  // namespace
