#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/CpuLimit.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Temporaries.h"

namespace VELDRUN::Platform {
namespace {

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

mode_t OutputModeFor(int folder, const std::string& target) {
  struct stat st;
  if (::fstatat(folder, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 0777;
  return 0666 & ~ProcessUmask();
}

// A new file of a free name made from the template (its X's replaced) in the
// folder, as mkstemp does but relative to a descriptor; -1 with errno.
int CreateTemporaryIn(int folder, std::string& name) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const size_t xs = name.size() - name.find_last_not_of('X') - 1;
  std::random_device device;
  std::mt19937_64 pick((static_cast<unsigned long long>(device()) << 32) ^ device());
  for (int attempt = 0; attempt < 1000; ++attempt) {
    for (size_t i = name.size() - xs; i < name.size(); ++i) name[i] = kLetters[pick() % (sizeof kLetters - 1)];
    const int fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

size_t FolderNameMax(const std::string& folder) {
  const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : static_cast<size_t>(NAME_MAX);
}

}  // namespace

AtomicFile::~AtomicFile() {
  Discard();
  CloseFolder();
}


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
  CloseFolder();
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
  const mode_t mode = OutputModeFor(AT_FDCWD, targetPath_);
  int fd = -1;
  {
    TemporaryCreation creating;
    fd = ::mkostemp(templ.data(), O_CLOEXEC);
    if (fd >= 0) slot_ = ListTemporary(templ.data(), false);
  }
  if (fd < 0) {
    Fail(errno);
    return false;
  }
  tempPath_ = templ.data();
  return Created(fd, mode);
}

bool AtomicFile::OpenIn(int folder, const std::string& name, unsigned modeMask, const std::string& shownFolder) {
  Discard();
  CloseFolder();
  error_ = 0;
  targetPath_ = name;
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    Fail(name.empty() ? ENOENT : EINVAL);
    return false;
  }
  folder_ = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (folder_ < 0) {
    Fail(errno);
    return false;
  }
  InstallTemporaryCleanup();
  const long limit = ::fpathconf(folder_, _PC_NAME_MAX);
  std::string temporary =
      TemporaryTemplate(name, limit > 0 ? static_cast<size_t>(limit) : static_cast<size_t>(NAME_MAX));
  const mode_t mode = OutputModeFor(folder_, name) & static_cast<mode_t>(modeMask);
  // The listed path is made before the file, so that nothing is allocated
  // between creating and listing: the name's letters are copied in after.
  std::string listed;
  if (!shownFolder.empty()) listed = JoinNative(shownFolder, temporary);
  int fd = -1;
  {
    TemporaryCreation creating;
    fd = CreateTemporaryIn(folder_, temporary);
    if (fd >= 0 && !listed.empty()) {
      listed.replace(listed.size() - temporary.size(), temporary.size(), temporary);
      slot_ = ListTemporary(listed.c_str(), false);
    }
  }
  if (fd < 0) {
    Fail(errno);
    CloseFolder();
    return false;
  }
  tempPath_ = temporary;
  return Created(fd, mode);
}

bool AtomicFile::Created(int fd, unsigned mode) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || ::fchmod(fd, static_cast<mode_t>(mode)) != 0 || !(file_ = ::fdopen(fd, "w+b"))) {
    Fail(errno);
    ::close(fd);
    Discard();
    return false;
  }
  device_ = st.st_dev;
  inode_ = st.st_ino;
  return true;
}

void AtomicFile::CloseFolder() {
  if (folder_ >= 0) ::close(folder_);
  folder_ = -1;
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

bool AtomicFile::Finish() {
  if (tempPath_.empty()) return false;
  if (file_) {
    errno = 0;
    if (std::fflush(file_) != 0 || std::ferror(file_)) Fail(errno);
    errno = 0;
    if (std::fclose(file_) != 0) Fail(errno);
    file_ = nullptr;
  }
  if (error_ == 0 && !StillOurs()) {
    // Someone replaced the temporary: it is theirs now, not ours to move or remove.
    Fail(EEXIST);
    UnlistTemporary(slot_);
    slot_ = -1;
    tempPath_.clear();
  }
  return error_ == 0;
}

bool AtomicFile::StillOurs() const {
  struct stat st;
  return ::fstatat(folder_ >= 0 ? folder_ : AT_FDCWD, tempPath_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         st.st_dev == device_ && st.st_ino == inode_;
}

bool AtomicFile::Retarget(const std::string& name) {
  if (folder_ < 0 || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
  targetPath_ = name;
  return true;
}

bool AtomicFile::Commit() {
  // Finished files are checked again: a held one may have waited a while.
  if (!Finish()) {
    Discard();
    return false;
  }
  NoteOutputCommitting();
  const int at = folder_ >= 0 ? folder_ : AT_FDCWD;
  if (::renameat(at, tempPath_.c_str(), at, targetPath_.c_str()) != 0) {
    Fail(errno);
    Discard();
    return false;
  }
  UnlistTemporary(slot_);
  slot_ = -1;
  tempPath_.clear();
  return true;
}

void AtomicFile::Discard() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!tempPath_.empty()) {
    const int savedErrno = errno;
    ::unlinkat(folder_ >= 0 ? folder_ : AT_FDCWD, tempPath_.c_str(), 0);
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
