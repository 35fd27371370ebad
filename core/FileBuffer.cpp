/*
 * Reads a whole file into memory: FileHandle opens it through the platform layer and measures it,
 * then FileBuffer sizes its bytes to that figure and reads them with one fread, resetting its read
 * position and failure flag only on success.
 */
#include "core/FileBuffer.h"

#include "platform/Files.h"

namespace VELDRUN {

bool FileHandle::Open(const WideString& path, const char* mode) {
  // Closing first means reopening a handle does not leak the file it held.
  Close();
  file = Platform::OpenFile(path.str(), mode);
  return file != nullptr;
}

uint32_t FileHandle::Size() const {
  if (!file) return 0;
  std::fpos_t saved;
  // The saved position is restored on every path, so measuring leaves the next read where it was.
  if (std::fgetpos(file, &saved) != 0) return 0;
  if (std::fseek(file, 0, SEEK_END) != 0) {
    std::fsetpos(file, &saved);
    return 0;
  }
  long end = std::ftell(file);
  std::fsetpos(file, &saved);
  // Covers both an ftell failure (-1) and an empty file; ReadAll refuses the resulting 0.
  if (end <= 0) return 0;
  if (static_cast<unsigned long>(end) > 0xFFFFFFFFul) return 0;  // 4 GiB and more: refused, not truncated
  return static_cast<uint32_t>(end);
}

int FileHandle::Close() {
  if (!file) return 0;
  int r = std::fclose(file);
  file = nullptr;
  return r;
}

uint8_t* FileBuffer::Resize(uint32_t n) { return bytes.Resize(n); }

bool FileBuffer::ReadAll(const FileHandle& file) {
  if (!file.IsOpen()) return false;
  uint32_t size = file.Size();
  if (size == 0 || size > 0x7FFFFFFFu) return false;  // read positions are signed 32-bit
  if (!Resize(size)) return false;
  if (std::fread(bytes.data, 1, size, file.file) != size) {
    // A short read frees the buffer, so no partial contents stay behind.
    Free();
    return false;
  }
  readPosition = 0;
  failed = false;
  return true;
}

bool FileBuffer::ReadFile(const WideString& path) {
  FileHandle file;
  if (!file.Open(path, "rb")) return false;
  return ReadAll(file);
}

void FileBuffer::Free() { bytes.Release(); }

}  // namespace VELDRUN
