/*
 * Builds a chunked side file in memory and turns it into bytes. Every push goes through `Push`,
 * which reads the CPU ceiling and ignores all values after the first failure. The calls must come
 * in this order: `SetMagic` and the header pushes, then `StorePreRecordSizes`, then for each chunk
 * one `BeginChunk` followed by `BeginRecord`/`EndRecord` pairs, and finally `WriteFile`.
 * `Serialize` lays out the magic, a block of counts, the chunk table and then every pool in a
 * fixed order. The reader depends on that order alone.
 */
#include "unity/BytesFileWriter.h"

#include <bit>
#include <cerrno>
#include <cstring>

#include "core/OutputMessages.h"
#include "platform/AtomicFile.h"

namespace VELDRUN {
namespace {

// The pools are copied as raw memory; the file is little-endian.
static_assert(std::endian::native == std::endian::little, "side files are written from little-endian memory");
static_assert(sizeof(float) == 4 && sizeof(int32_t) == 4, "ints and floats are four bytes in the file");

// An empty pool returns before `memcpy`, so its data pointer is never read.
template <typename T>
void AppendPool(std::vector<uint8_t>& out, const AlignedArray<T>& pool) {
  if (!pool.count) return;
  const size_t at = out.size();
  out.resize(at + pool.count * sizeof(T));
  std::memcpy(out.data() + at, pool.data, pool.count * sizeof(T));
}

// The int goes through a byte buffer, so the bytes come out in little-endian order without any
// cast of the vector's storage.
void AppendInt(std::vector<uint8_t>& out, int32_t value) {
  uint8_t bytes[4];
  std::memcpy(bytes, &value, 4);
  out.insert(out.end(), bytes, bytes + 4);
}

}  // namespace

// Each character fills the next byte from the lowest one up. "ANM1" puts 'A' in bits 0-7 and '1'
// in bits 24-31, so the little-endian write puts A, N, M, 1 in the file in that order. A shorter
// tag or a null pointer leaves the remaining bytes 0.
int32_t FourCharCode(const char* tag) {
  uint32_t code = 0;
  for (int i = 0; i < 4 && tag && tag[i]; ++i) code |= static_cast<uint32_t>(static_cast<uint8_t>(tag[i])) << (8 * i);
  return static_cast<int32_t>(code);
}

// `Free` keeps `magic`, so this is the only reset that returns it to 0.
void BytesFileWriter::Clear() {
  Free();
  magic = 0;
}

// Besides releasing memory, this clears the failure and stop flags, so the writer can be filled
// again. `meter_` is not touched.
void BytesFileWriter::Free() {
  for (AlignedArray<int32_t>* a : {&chunkTag, &chunkReserved, &chunkRecordCount, &chunkIntsPerRecord,
                                   &chunkFloatsPerRecord, &chunkBytesPerRecord, &chunkVarIntStart,
                                   &chunkVarFloatStart, &chunkVarByteStart, &headerInts, &recordInts, &varInts,
                                   &stringLengths}) {
    a->Release();
  }
  for (AlignedArray<float>* a : {&headerFloats, &recordFloats, &varFloats}) a->Release();
  for (AlignedArray<uint8_t>* a : {&headerBytes, &recordBytes, &varBytes, &stringBytes}) a->Release();
  strings.Release();
  stringIndex_.clear();
  preRecordInts = preRecordFloats = preRecordBytes = 0;
  openInts_ = openFloats_ = openBytes_ = placeholder_ = 0;
  recordOpen_ = false;
  failed_ = false;
  failure_ = 0;
  stopped_ = false;
}

// The counts are written into the counts block of the file. In the callers shown, the record pools
// are still empty here, so all three are 0.
void BytesFileWriter::StorePreRecordSizes() {
  preRecordInts = static_cast<int32_t>(recordInts.count);
  preRecordFloats = static_cast<int32_t>(recordFloats.count);
  preRecordBytes = static_cast<int32_t>(recordBytes.count);
}

// Each of the nine table arrays gains one entry. The per-record sizes start at 0 and are set by
// this chunk's first `EndRecord`. The three start values mark where the chunk's variable data
// begins in each variable pool.
void BytesFileWriter::BeginChunk(const char* tag) {
  Push(chunkTag, FourCharCode(tag));
  Push(chunkReserved, 0);
  Push(chunkRecordCount, 0);
  Push(chunkIntsPerRecord, 0);
  Push(chunkFloatsPerRecord, 0);
  Push(chunkBytesPerRecord, 0);
  Push(chunkVarIntStart, static_cast<int32_t>(varInts.count));
  Push(chunkVarFloatStart, static_cast<int32_t>(varFloats.count));
  Push(chunkVarByteStart, static_cast<int32_t>(varBytes.count));
}

// The three ints pushed here hold the variable pool sizes as the record opens. `EndRecord` turns
// each into a difference: if `varInts` holds 10 here and 14 at `EndRecord`, the first placeholder
// becomes 4.
void BytesFileWriter::BeginRecord() {
  openInts_ = recordInts.count;
  openFloats_ = recordFloats.count;
  openBytes_ = recordBytes.count;
  placeholder_ = recordInts.count;
  PushInt(static_cast<int32_t>(varInts.count));
  PushInt(static_cast<int32_t>(varFloats.count));
  PushInt(static_cast<int32_t>(varBytes.count));
  recordOpen_ = true;
}

void BytesFileWriter::EndRecord() {
  // A record outside a chunk, or one whose placeholders were lost, cannot
  // be described in the file.
  if (!recordOpen_ || !chunkRecordCount.count || recordInts.count < placeholder_ + 3) {
    // Placeholders lost to a pool that could not grow keep that cause.
    Fail(EINVAL);
    recordOpen_ = false;
    return;
  }
  recordOpen_ = false;
  // The pointer is taken only after every push of the record, so no later pool growth can move the
  // data under it.
  int32_t* counts = recordInts.data + placeholder_;
  counts[0] = static_cast<int32_t>(varInts.count) - counts[0];
  counts[1] = static_cast<int32_t>(varFloats.count) - counts[1];
  counts[2] = static_cast<int32_t>(varBytes.count) - counts[2];
  // A record count of 0 marks the chunk's first record, whose sizes become the stride for the
  // whole chunk. The sizes include the three placeholders: the anim "MRPH" record gives 6 ints, 0
  // floats and 0 bytes.
  const uint32_t last = chunkRecordCount.count - 1;
  if (chunkRecordCount[last] == 0) {
    chunkIntsPerRecord[last] = static_cast<int32_t>(recordInts.count - openInts_);
    chunkFloatsPerRecord[last] = static_cast<int32_t>(recordFloats.count - openFloats_);
    chunkBytesPerRecord[last] = static_cast<int32_t>(recordBytes.count - openBytes_);
  }
  ++chunkRecordCount[last];
}

void BytesFileWriter::PushVec3(float x, float y, float z) {
  PushFloat(x);
  PushFloat(y);
  PushFloat(z);
}

void BytesFileWriter::PushVec4(const Vec4& v) {
  PushVec3(v.x, v.y, v.z);
  PushFloat(v.w);
}

void BytesFileWriter::PushVarVec3(float x, float y, float z) {
  PushVarFloat(x);
  PushVarFloat(y);
  PushVarFloat(z);
}

void BytesFileWriter::PushVarVec4(const Vec4& v) {
  PushVarVec3(v.x, v.y, v.z);
  PushVarFloat(v.w);
}

// A text already in the table returns its earlier index and adds no bytes. A new text adds its
// length without a terminator, then its bytes and a trailing 0: "abc" adds a length of 3 and 4
// bytes.
int32_t BytesFileWriter::AddString(const NarrowString& text) {
  if (failed_) return 0;  // such a file is never written
  std::string key(text.c_str(), text.size());
  auto found = stringIndex_.find(key);
  if (found != stringIndex_.end()) return found->second;
  // The new index is the table size before the push. If the push fails, this index is returned but
  // never stored, and the writer is marked failed.
  const int32_t index = static_cast<int32_t>(strings.count);
  if (!strings.PushBack(text)) {
    Fail(ENOMEM);
    return index;
  }
  Push(stringLengths, static_cast<int32_t>(text.size()));
  for (uint32_t i = 0; i < text.size(); ++i) Push(stringBytes, static_cast<uint8_t>(text[i]));
  Push(stringBytes, uint8_t{0});
  // The map entry is added only after the text is stored in all three pools.
  stringIndex_.emplace(std::move(key), index);
  return index;
}

bool BytesFileWriter::Serialize(std::vector<uint8_t>& out, int* cause) const {
  out.clear();
  auto incomplete = [cause](int why) {
    if (cause) *cause = why;
    return false;
  };
  const uint32_t chunks = chunkTag.count;
  const bool tableComplete = chunkReserved.count == chunks && chunkRecordCount.count == chunks &&
                             chunkIntsPerRecord.count == chunks && chunkFloatsPerRecord.count == chunks &&
                             chunkBytesPerRecord.count == chunks && chunkVarIntStart.count == chunks &&
                             chunkVarFloatStart.count == chunks && chunkVarByteStart.count == chunks;
  // An incomplete table or string list follows only a pool that could not
  // grow.
  if (failed_) return incomplete(failure_);
  if (recordOpen_) return incomplete(EINVAL);
  // The checks run in order of cause. The first recorded failure wins, then a record left open
  // gives EINVAL, then a table or string list out of step gives ENOMEM.
  if (!tableComplete || stringLengths.count != strings.count) return incomplete(ENOMEM);

  // 64 bytes cover the 4-byte magic and the 15 four-byte counts. 36 bytes cover each chunk's nine
  // ints: two chunks give 64 + 72 bytes before the pools.
  const uint64_t total = 64 + 36ull * chunks +
                         4ull * (headerInts.count + recordInts.count + varInts.count + stringLengths.count +
                                 headerFloats.count + recordFloats.count + varFloats.count) +
                         headerBytes.count + recordBytes.count + varBytes.count + stringBytes.count;
  out.reserve(static_cast<size_t>(total));

  out.resize(4);
  std::memcpy(out.data(), &magic, 4);
  // The order of these 15 values is the file's counts block, and the reader takes them in exactly
  // this order.
  const uint32_t counts[15] = {headerInts.count,   headerFloats.count, headerBytes.count,
                               static_cast<uint32_t>(preRecordInts), static_cast<uint32_t>(preRecordFloats),
                               static_cast<uint32_t>(preRecordBytes), chunks,
                               recordInts.count,   recordFloats.count, recordBytes.count,
                               varInts.count,      varFloats.count,    varBytes.count,
                               strings.count,      stringBytes.count};
  for (uint32_t count : counts) {
    // A count above INT32_MAX cannot be stored as a file int32. The partly built output is cleared
    // and EFBIG is reported.
    if (count > 0x7FFFFFFFu) {
      out.clear();
      return incomplete(EFBIG);
    }
    AppendInt(out, static_cast<int32_t>(count));
  }
  for (uint32_t c = 0; c < chunks; ++c) {
    AppendInt(out, chunkTag[c]);
    AppendInt(out, chunkReserved[c]);
    AppendInt(out, chunkRecordCount[c]);
    AppendInt(out, chunkIntsPerRecord[c]);
    AppendInt(out, chunkFloatsPerRecord[c]);
    AppendInt(out, chunkBytesPerRecord[c]);
    AppendInt(out, chunkVarIntStart[c]);
    AppendInt(out, chunkVarFloatStart[c]);
    AppendInt(out, chunkVarByteStart[c]);
  }
  // All int pools come first, then all float pools, then all byte pools. The string lengths sit
  // with the ints, and the string bytes come last.
  AppendPool(out, headerInts);
  AppendPool(out, recordInts);
  AppendPool(out, varInts);
  AppendPool(out, stringLengths);
  AppendPool(out, headerFloats);
  AppendPool(out, recordFloats);
  AppendPool(out, varFloats);
  AppendPool(out, headerBytes);
  AppendPool(out, recordBytes);
  AppendPool(out, varBytes);
  AppendPool(out, stringBytes);
  return true;
}

bool BytesFileWriter::WriteFile(const std::string& path, Platform::OutputSet& outputs) const {
  std::vector<uint8_t> bytes;
  // The stop check comes before serializing, so a ceiling stop returns false and prints nothing.
  if (stopped_) return false;
  int cause = 0;
  // A serialize failure prints `PrintCantWrite` with the cause that `Serialize` set.
  if (!Serialize(bytes, &cause)) {
    PrintCantWrite(path, cause);
    return false;
  }
  return WriteOutputFile(outputs, path, bytes.data(), bytes.size());
}

// An empty path gives ENOENT without calling `Create`. Otherwise a failed create or write leaves
// its cause in `cause`. Any failure prints one `PrintOutputNotWritten` line.
bool WriteOutputFile(Platform::OutputSet& outputs, const std::string& path, const void* data, size_t size) {
  int cause = path.empty() ? ENOENT : 0;
  std::unique_ptr<Platform::AtomicFile> file;
  if (!path.empty()) file = outputs.Create(path, &cause);
  if (file && !file->Write(data, size)) cause = file->ErrorNumber();
  // The file is moved into `outputs` only when no cause was recorded. On any other path, the
  // `unique_ptr` drops it here.
  if (file && cause == 0 && outputs.Hold(path, std::move(file), &cause)) return true;
  PrintOutputNotWritten(outputs, path, cause);
  return false;
}

}  // namespace VELDRUN
