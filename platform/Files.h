#pragma once
// File-system access by UTF-16 path. Paths follow POSIX rules: a backslash
// is an ordinary character of a file name.
#include <cstdint>
#include <cstdio>
#include <string>

namespace VELDRUN::Platform {

// The UTF-8 path handed to the operating system for a UTF-16 path.
std::string NativePath(const std::u16string& path);

// A relative name written on Windows (a texture name inside a model) with
// its backslashes turned into separators; a backslash right after a kept
// Shift_JIS lead byte is that character's second byte and stays.
std::u16string SeparatorsOfWindowsName(const std::u16string& name);

// fopen by UTF-16 path; null on failure. A read-only open accepts regular
// files only (never blocks on a FIFO or reads a device).
std::FILE* OpenFile(const std::u16string& path, const char* mode);

// True for an existing regular file (never a FIFO, device or folder).
bool IsRegularFile(const std::u16string& path);

// What is at a path, as found without opening it (a FIFO is never waited
// on); *size (when given) gets a regular file's size. For kNone, *cause
// (when given) gets why: the errno (ENOENT, ENOTDIR, ELOOP, EACCES ...),
// ENOENT for an empty path.
enum class PathKind { kNone, kRegular, kFolder, kOther };
PathKind KindOfPath(const std::u16string& path, uint64_t* size = nullptr, int* cause = nullptr);
bool IsRegularFileNative(const std::string& nativePath);

// Moves a file onto the target in one step (rename); across file systems
// the bytes are copied through an AtomicFile beside the target. The source
// is gone afterwards either way. False, with *cause (when given) set to the
// errno, when the target was not replaced.
bool MoveFileOver(const std::string& fromNative, const std::string& toNative, int* cause = nullptr);

// Moves an open stream's position (fseeko): whence SEEK_SET, SEEK_CUR or
// SEEK_END. 0 on success, else -1 with errno set.
int SeekStream(std::FILE* file, long long offset, int whence);
// An open stream's position (ftello); -1 with errno set on failure.
long long StreamPosition(std::FILE* file);

// Full path of the running executable; empty when it cannot be read.
std::u16string ExecutablePath();

// The temporary folder ($TMPDIR, else /tmp), without a trailing slash.
std::u16string TempDirectory();

// How many more files this process may open at once: its descriptor limit
// (RLIMIT_NOFILE) less the descriptors open now; SIZE_MAX without a limit.
size_t DescriptorsLeft();

// Number of processors online; 0 when unknown.
unsigned ProcessorCount();

}  // namespace VELDRUN::Platform
