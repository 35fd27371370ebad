#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <vector>

#include "platform/Files.h"
#include "platform/Temporaries.h"

namespace VELDRUN::Platform {
namespace {

std::atomic<AtomicFile::CreatedHook> gCreatedHook{nullptr};

// The umask, read once: reading it means setting it, which is not safe
// while other threads create files.
mode_t ProcessUmask() {
  static const mode_t mask = [] {
    const mode_t m = ::umask(022);
    ::umask(m);
    return m;
  }();
  return mask;
}

mode_t OutputModeFor(const std::string& target) {
  struct stat st;
  if (::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 0777;
  return 0666 & ~ProcessUmask();
}

size_t FolderNameMax(const std::string& folder) {
  const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : static_cast<size_t>(NAME_MAX);
}

}  // namespace

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::SetCreatedHookForTesting(CreatedHook hook) { gCreatedHook.store(hook); }

void AtomicFile::Fail(int cause) {
  if (error_ == 0) error_ = cause != 0 ? cause : EIO;
}

std::string AtomicFile::TemporaryTemplate(const std::string& fileName, size_t nameMax) {
  static const char kSuffix[] = ".XXXXXX";
  const size_t fixed = 1 + sizeof kSuffix - 1;
  size_t keep = fileName.size();
  if (nameMax > fixed && keep + fixed > nameMax) {
    keep = nameMax - fixed;
    // Never end inside a UTF-8 sequence.
    while (keep > 0 && (static_cast<unsigned char>(fileName[keep]) & 0xC0) == 0x80) --keep;
  }
  return "." + fileName.substr(0, keep) + kSuffix;
}

bool AtomicFile::Open(const std::u16string& targetPath) { return OpenNative(NativePath(targetPath)); }

bool AtomicFile::OpenNative(const std::string& targetPath) {
  Discard();
  error_ = 0;
  targetPath_ = targetPath;
  const std::string::size_type slash = targetPath_.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : targetPath_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? targetPath_ : targetPath_.substr(slash + 1);
  if (name.empty()) {
    Fail(targetPath_.empty() ? ENOENT : EISDIR);
    return false;
  }
  InstallTemporaryCleanup();
  const std::string path = folder + TemporaryTemplate(name, FolderNameMax(folder));
  std::vector<char> templ(path.begin(), path.end());
  templ.push_back('\0');
  const mode_t mode = OutputModeFor(targetPath_);
  const int fd = ::mkostemp(templ.data(), O_CLOEXEC);
  if (fd < 0) {
    Fail(errno);
    return false;
  }
  tempPath_ = templ.data();
  slot_ = ListTemporary(tempPath_.c_str(), false);
  struct stat st;
  if (::fstat(fd, &st) != 0 || ::fchmod(fd, mode) != 0 || !(file_ = ::fdopen(fd, "w+b"))) {
    Fail(errno);
    ::close(fd);
    Discard();
    return false;
  }
  device_ = st.st_dev;
  inode_ = st.st_ino;
  if (CreatedHook hook = gCreatedHook.load()) hook(tempPath_.c_str());
  return true;
}

std::FILE* AtomicFile::ReleaseStream() {
  std::FILE* file = file_;
  file_ = nullptr;
  return file;
}

bool AtomicFile::Write(const void* data, size_t size) {
  if (!file_) return false;
  errno = 0;
  if (error_ == 0 && size && std::fwrite(data, 1, size, file_) != size) Fail(errno);
  return error_ == 0;
}

bool AtomicFile::Commit() {
  if (tempPath_.empty()) return false;
  if (file_) {
    errno = 0;
    if (std::fflush(file_) != 0 || std::ferror(file_)) Fail(errno);
    errno = 0;
    if (std::fclose(file_) != 0) Fail(errno);
    file_ = nullptr;
  }
  struct stat st;
  if (error_ == 0 && (::lstat(tempPath_.c_str(), &st) != 0 || st.st_dev != device_ || st.st_ino != inode_)) {
    // Someone replaced the temporary: it is theirs now, not ours to move or remove.
    Fail(EEXIST);
    UnlistTemporary(slot_);
    slot_ = -1;
    tempPath_.clear();
    return false;
  }
  if (error_ == 0 && std::rename(tempPath_.c_str(), targetPath_.c_str()) != 0) Fail(errno);
  if (error_ == 0) {
    UnlistTemporary(slot_);
    slot_ = -1;
    tempPath_.clear();
    return true;
  }
  Discard();
  return false;
}

void AtomicFile::Discard() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!tempPath_.empty()) {
    const int savedErrno = errno;
    ::unlink(tempPath_.c_str());
    errno = savedErrno;
    tempPath_.clear();
  }
  UnlistTemporary(slot_);
  slot_ = -1;
}

bool WriteFileAtomically(const std::u16string& path, const void* data, size_t size, int* cause) {
  AtomicFile file;
  bool ok = file.Open(path) && file.Write(data, size) && file.Commit();
  if (!ok && cause) *cause = file.ErrorNumber() != 0 ? file.ErrorNumber() : EIO;
  return ok;
}

}  // namespace VELDRUN::Platform
