#pragma once
// The chunked container shared by .anim.bytes, .model.bytes and
// .extra.bytes: a magic, a block of counts, a chunk table, then every int,
// every float and every byte of the file in consecutive areas and a table of
// de-duplicated UTF-8 strings. The importer on the Unity side reads the file
// by these counts alone, so the layout must be exact.
#include <cerrno>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/AlignedArray.h"
#include "core/CpuCeiling.h"
#include "core/PoseMath.h"
#include "core/WideString.h"
#include "platform/OutputSet.h"

namespace VELDRUN {

// Four ASCII characters in file order as a little-endian int32.
int32_t FourCharCode(const char* tag);

// Values a side file takes between two readings of the run's ceiling: a
// millisecond or so of the cheapest of them.
constexpr uint64_t kSideFileCeilingStride = uint64_t{1} << 14;

class BytesFileWriter {
 public:
  // An empty writer that reads the run's `ceiling` as the values come:
  // once it is passed nothing more is taken and no file is written.
  explicit BytesFileWriter(const CpuCeiling& ceiling) : meter_(ceiling, kSideFileCeilingStride) {}
  BytesFileWriter(const BytesFileWriter&) = delete;
  BytesFileWriter& operator=(const BytesFileWriter&) = delete;

  // Empties the whole state (magic 0); the ceiling stays the one it reads.
  void Clear();
  // The ceiling was found passed.
  bool Stopped() const { return stopped_; }
  // Releases every array and the string table.
  void Free();

  void SetMagic(const char* text) { magic = FourCharCode(text); }
  void PushHeaderInt(int32_t value) { Push(headerInts, value); }
  void PushHeaderFloat(float value) { Push(headerFloats, value); }
  // Stores the sizes of the record pools as they are before the first chunk.
  void StorePreRecordSizes();

  // Opens a chunk; records go to the last chunk opened.
  void BeginChunk(const char* tag);
  // Opens a record: three placeholder ints for its variable counts.
  void BeginRecord();
  // Fills the variable counts; the chunk's first record sets its fixed sizes.
  void EndRecord();

  void PushInt(int32_t value) { Push(recordInts, value); }
  void PushFloat(float value) { Push(recordFloats, value); }
  void PushByte(uint8_t value) { Push(recordBytes, value); }
  void PushVec3(float x, float y, float z);
  void PushVec3(const Vec4& v) { PushVec3(v.x, v.y, v.z); }
  void PushVec4(const Vec4& v);
  void PushVarInt(int32_t value) { Push(varInts, value); }
  void PushVarFloat(float value) { Push(varFloats, value); }
  void PushVarVec3(float x, float y, float z);
  void PushVarVec3(const Vec4& v) { PushVarVec3(v.x, v.y, v.z); }
  void PushVarVec4(const Vec4& v);

  // Index of a UTF-8 text in the string table; the same bytes always give
  // the same index, new texts the next one.
  int32_t AddString(const NarrowString& text);

  // The whole file as bytes; false (and nothing) when the content is
  // incomplete, with *cause (when given) why: ENOMEM when a pool could not
  // grow, EINVAL for a record outside a chunk or left open, EFBIG when a
  // count passes what the file's int32 counts hold.
  bool Serialize(std::vector<uint8_t>& out, int* cause = nullptr) const;
  // Writes the file as the output at path (the system's bytes), held in
  // `outputs` (which opened its folder) until the run commits them. False,
  // after the one line of PrintOutputNotWritten naming the cause, when it
  // could not be written; false without a line when the ceiling was found
  // passed.
  bool WriteFile(const std::string& path, Platform::OutputSet& outputs) const;

  int32_t magic = 0;

  // Chunk table, one entry per chunk in each array.
  AlignedArray<int32_t> chunkTag;
  AlignedArray<int32_t> chunkReserved;
  AlignedArray<int32_t> chunkRecordCount;
  AlignedArray<int32_t> chunkIntsPerRecord;
  AlignedArray<int32_t> chunkFloatsPerRecord;
  AlignedArray<int32_t> chunkBytesPerRecord;
  AlignedArray<int32_t> chunkVarIntStart;
  AlignedArray<int32_t> chunkVarFloatStart;
  AlignedArray<int32_t> chunkVarByteStart;

  AlignedArray<int32_t> headerInts;
  AlignedArray<float> headerFloats;
  AlignedArray<uint8_t> headerBytes;
  AlignedArray<int32_t> recordInts;
  AlignedArray<float> recordFloats;
  AlignedArray<uint8_t> recordBytes;
  AlignedArray<int32_t> varInts;
  AlignedArray<float> varFloats;
  AlignedArray<uint8_t> varBytes;
  AlignedArray<int32_t> stringLengths;
  AlignedArray<uint8_t> stringBytes;
  AlignedArray<NarrowString> strings;

  int32_t preRecordInts = 0;
  int32_t preRecordFloats = 0;
  int32_t preRecordBytes = 0;

 private:
  template <typename T>
  void Push(AlignedArray<T>& pool, const T& value) {
    if (failed_) return;  // such a file is never written
    if (meter_.Passed()) {
      failed_ = stopped_ = true;
      return;
    }
    if (!pool.PushBack(value)) Fail(ENOMEM);
  }

  void Fail(int cause) {
    if (!failed_) failure_ = cause;
    failed_ = true;
  }

  // Open record: pool sizes at BeginRecord and the placeholders' positions.
  uint32_t openInts_ = 0;
  uint32_t openFloats_ = 0;
  uint32_t openBytes_ = 0;
  uint32_t placeholder_ = 0;
  bool recordOpen_ = false;
  // A pool that could not grow lost a value (failure_ ENOMEM), a record
  // was misplaced (EINVAL), or the ceiling was passed; such a file is never
  // written.
  bool failed_ = false;
  int failure_ = 0;
  bool stopped_ = false;
  CeilingMeter meter_;
  // Fast lookup beside the string list; the indices are the same.
  std::unordered_map<std::string, int32_t> stringIndex_;
};

// Writes bytes as the output at path (the system's bytes): under a
// temporary name in its folder (opened in `outputs`), held in `outputs`
// until the run commits them; otherwise false after the one line of
// PrintOutputNotWritten naming the file or its folder and the cause.
bool WriteOutputFile(Platform::OutputSet& outputs, const std::string& path, const void* data, size_t size);

}  // namespace VELDRUN
