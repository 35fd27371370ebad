#pragma once
// File-system access by UTF-16 path. Paths follow POSIX rules; a backslash
// in a path (models are authored on Windows) is read as a separator.
#include <cstdio>
#include <string>

namespace VELDRUN::Platform {

// The UTF-8 path handed to the operating system for a UTF-16 path.
std::string NativePath(const std::u16string& path);

// fopen by UTF-16 path; null on failure. A read-only open accepts regular
// files only (never blocks on a FIFO or reads a device).
std::FILE* OpenFile(const std::u16string& path, const char* mode);

// True for an existing regular file (never a FIFO, device or folder).
bool IsRegularFile(const std::u16string& path);

// Full path of the running executable; empty when it cannot be read.
std::u16string ExecutablePath();

// The temporary folder ($TMPDIR, else /tmp), without a trailing slash.
std::u16string TempDirectory();

// Number of processors online; 0 when unknown.
unsigned ProcessorCount();

}  // namespace VELDRUN::Platform
