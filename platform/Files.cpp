/*
 * Runs the program's file operations on UTF-16 paths, converting each one through NativePath into
 * the bytes the operating system takes. Opens for reading refuse anything but regular files,
 * without blocking. MoveFileOver renames and, across file systems, falls back to a copy through
 * AtomicFile. The remaining functions report the executable's path, the temporary folder, how many
 * descriptors remain under the limit, and the processor count.
 */
#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/AtomicFile.h"
#include "platform/TextCodec.h"

namespace VELDRUN::Platform {

std::string NativePath(const std::u16string& path) { return Utf16ToPath(path.data(), path.size()); }

std::u16string SeparatorsOfWindowsName(const std::u16string& name) {
  std::u16string slashed = name;
  for (size_t i = 0; i < slashed.size(); ++i) {
    // A backslash right after a kept Shift_JIS lead byte is that character's
    // second byte (as in 表 or ソ), not a separator.
    const char16_t previous = i > 0 ? name[i - 1] : u'\0';
    // A kept raw byte appears as kPathByteBase plus its value. It counts as a Shift_JIS lead byte
    // when it lies in 0x81-0x9F or 0xE0-0xFC. The test reads name, the unchanged input, so an
    // earlier replacement cannot affect it.
    const bool cp932Trail = previous >= kPathByteBase + 0x81 && previous <= kPathByteBase + 0xFC &&
                            (previous <= kPathByteBase + 0x9F || previous >= kPathByteBase + 0xE0);
    if (slashed[i] == u'\\' && !cp932Trail) slashed[i] = u'/';
  }
  return slashed;
}

std::FILE* OpenFile(const std::u16string& path, const char* mode) {
  // An empty path or a null mode gives nullptr.
  if (path.empty() || !mode) return nullptr;
  std::string native = NativePath(path);
  // Any mode with w, a or + goes straight to fopen, so writes and read-write opens skip the
  // regular-file check.
  if (std::strpbrk(mode, "wa+")) return std::fopen(native.c_str(), mode);
  // Reading: only regular files. Opening a FIFO would wait for a writer and
  // a device could be endless, so both are refused without blocking.
  int fd = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  int flags = ::fcntl(fd, F_GETFL);
  // Blocking reads are restored once the file is known to be regular. If F_GETFL fails, the
  // descriptor stays non-blocking.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* file = ::fdopen(fd, "rb");
  // No stream owns the descriptor when fdopen fails, so it is closed here.
  if (!file) ::close(fd);
  return file;
}

bool IsRegularFile(const std::u16string& path) {
  struct stat st;
  if (path.empty() || ::stat(NativePath(path).c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode);
}

PathKind KindOfPath(const std::u16string& path, uint64_t* size, int* cause) {
  struct stat st;
  const std::string native = NativePath(path);
  // stat follows links, so a link to a folder reports kFolder. An empty path sets cause to ENOENT
  // without calling stat.
  if (path.empty() || ::stat(native.c_str(), &st) != 0) {
    if (cause) *cause = path.empty() ? ENOENT : errno;
    return PathKind::kNone;
  }
  if (S_ISDIR(st.st_mode)) return PathKind::kFolder;
  if (!S_ISREG(st.st_mode)) return PathKind::kOther;
  // The size is written only for regular files; other kinds leave *size untouched.
  if (size) *size = static_cast<uint64_t>(st.st_size);
  return PathKind::kRegular;
}

int SeekStream(std::FILE* file, long long offset, int whence) {
  return ::fseeko(file, static_cast<off_t>(offset), whence);
}

long long StreamPosition(std::FILE* file) { return static_cast<long long>(::ftello(file)); }

bool IsRegularFileNative(const std::string& nativePath) {
  struct stat st;
  return !nativePath.empty() && ::stat(nativePath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

// Copies an open file through an AtomicFile onto the target.
bool CopyDescriptorOver(int fd, const std::string& toNative, int* cause) {
  AtomicFile out;
  bool ok = out.OpenNative(toNative);
  char buffer[1 << 16];
  while (ok) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (cause) *cause = errno;
      out.Discard();
      return false;
    }
    if (n == 0) break;
    // A failed write ends the loop. Commit is then skipped, and the AtomicFile destructor discards
    // the uncommitted temporary.
    ok = out.Write(buffer, static_cast<size_t>(n));
  }
  ok = ok && out.Commit();
  // EIO stands in when AtomicFile recorded no errno.
  if (!ok && cause) *cause = out.ErrorNumber() != 0 ? out.ErrorNumber() : EIO;
  return ok;
}

}  // namespace

bool MoveFileOver(const std::string& fromNative, const std::string& toNative, int* cause) {
  if (!IsRegularFileNative(fromNative)) {
    if (cause) *cause = ENOENT;
    return false;
  }
  // rename replaces the target in one step; the old file stays until then.
  if (std::rename(fromNative.c_str(), toNative.c_str()) == 0) return true;
  const int renameError = errno;
  bool copied = false;
  // Only a cross-device rename falls back to copying; any other rename error fails with that
  // errno.
  if (renameError == EXDEV) {
    // The source is read through a descriptor that cannot be a link.
    const int fd = ::open(fromNative.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      copied = CopyDescriptorOver(fd, toNative, cause);
    } else if (cause) {
      *cause = fd < 0 ? errno : EINVAL;
    }
    if (fd >= 0) ::close(fd);
  } else if (cause) {
    *cause = renameError;
  }
  ::unlink(fromNative.c_str());
  return copied;
}

std::u16string ExecutablePath() {
  char buf[4096];
  // readlink does not terminate the buffer, so n is passed as the length. A result of 0 or an
  // error gives an empty path.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::u16string();
  return PathToUtf16(buf, static_cast<size_t>(n));
}

std::u16string TempDirectory() {
  const char* dir = std::getenv("TMPDIR");
  // When TMPDIR is unset or empty, /tmp is used. Trailing slashes are stripped, but a lone "/" is
  // kept.
  std::string d = (dir && *dir) ? dir : "/tmp";
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return PathToUtf16(d.data(), d.size());
}

size_t DescriptorsLeft() {
  struct rlimit limit;
  // An unreadable or unlimited descriptor limit gives SIZE_MAX.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  size_t open = 0;
  if (DIR* listing = ::opendir("/proc/self/fd")) {
    while (const dirent* entry = ::readdir(listing))
      if (entry->d_name[0] != '.') ++open;
    ::closedir(listing);
    // The open listing's own descriptor is counted, so it is subtracted. With a limit of 1024 and
    // 10 other descriptors open, the result is 1014.
    if (open > 0) --open;  // the listing's own
  } else {
    // Without /proc, each descriptor number is probed with F_GETFD, capped at 2^20 probes.
    for (rlim_t fd = 0; fd < limit.rlim_cur && fd < (rlim_t{1} << 20); ++fd)
      if (::fcntl(static_cast<int>(fd), F_GETFD) != -1) ++open;
  }
  const size_t allowed = static_cast<size_t>(limit.rlim_cur);
  return allowed > open ? allowed - open : 0;
}

// std::thread::hardware_concurrency returns 0 when the count is unknown.
unsigned ProcessorCount() { return std::thread::hardware_concurrency(); }

}  // namespace VELDRUN::Platform
