#pragma once
// Output files are written beside their target under a temporary name and
// renamed over it only when complete, so a failed run never leaves a
// half-written file where the user's good one was.
#include <cstdio>
#include <string>

namespace VELDRUN::Platform {

class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();  // discards an uncommitted file
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file (mkstemp) in the target's folder.
  bool Open(const std::u16string& targetPath);
  std::FILE* Stream() const { return file_; }
  bool Write(const void* data, size_t size);
  // Flushes, closes and renames over the target; false when any write failed.
  bool Commit();
  void Discard();

 private:
  std::FILE* file_ = nullptr;
  std::string tempPath_;
  std::string targetPath_;
  bool failed_ = false;
};

// Writes a whole buffer to the path through an AtomicFile.
bool WriteFileAtomically(const std::u16string& path, const void* data, size_t size);

}  // namespace VELDRUN::Platform
