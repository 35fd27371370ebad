#pragma once
// Whole-file input: a file is read into memory before it is parsed.
#include <cstdint>
#include <cstdio>

#include "core/AlignedArray.h"
#include "core/WideString.h"

namespace VELDRUN {

struct FileHandle {
  std::FILE* file = nullptr;

  FileHandle() = default;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { Close(); }

  // Opens by UTF-16 path (POSIX rules; '\\' is an ordinary character); false on failure.
  bool Open(const WideString& path, const char* mode);
  bool IsOpen() const { return file != nullptr; }
  // Size in bytes, 0 when unknown; files of 4 GiB or more are not supported.
  uint32_t Size() const;
  int Close();
};

struct FileBuffer {
  int32_t readPosition = 0;
  bool failed = false;
  AlignedArray<uint8_t> bytes;

  // Sets the byte count; new bytes are zero. Null when n is 0 or on failure.
  uint8_t* Resize(uint32_t n);
  // Reads the whole open file; false when empty, unreadable or short.
  bool ReadAll(const FileHandle& file);
  // Convenience: opens the path for reading and reads it whole.
  bool ReadFile(const WideString& path);
  void Free();

  uint32_t Size() const { return bytes.count; }
  const uint8_t* Data() const { return bytes.data; }
};

}  // namespace VELDRUN
