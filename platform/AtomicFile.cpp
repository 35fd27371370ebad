#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <new>
#include <random>
#include <vector>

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
  const std::string templ = name;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    name = AtomicFile::PickTemporaryName(templ);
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

SharedFolder::~SharedFolder() {
  if (fd_ >= 0) ::close(fd_);
}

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

std::string AtomicFile::PickTemporaryName(const std::string& templ) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device device;
  std::mt19937_64 pick((static_cast<unsigned long long>(device()) << 32) ^ device());
  std::string name = templ;
  const size_t last = name.find_last_not_of('X');
  for (size_t i = last == std::string::npos ? 0 : last + 1; i < name.size(); ++i)
    name[i] = kLetters[pick() % (sizeof kLetters - 1)];
  return name;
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
  // Its place in the list is taken first: listing it allocates nothing.
  const int slot = ClaimTemporarySlot(templ.size());
  if (slot < 0) {
    Fail(ENOMEM);
    return false;
  }
  int fd = -1;
  {
    TemporaryCreation creating;
    fd = ::mkostemp(templ.data(), O_CLOEXEC);
    if (fd >= 0) ListClaimedTemporary(slot, -1, templ.data(), false);
  }
  if (fd < 0) {
    Fail(errno);
    UnlistTemporary(slot);
    return false;
  }
  slot_ = slot;
  tempPath_ = templ.data();
  return Created(fd, mode);
}

bool AtomicFile::OpenIn(int folder, const std::string& name, unsigned modeMask, const std::string&) {
  Discard();
  CloseFolder();
  error_ = 0;
  const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    Fail(errno);
    return false;
  }
  std::shared_ptr<const SharedFolder> shared(new (std::nothrow) SharedFolder(copy));
  if (!shared) {
    ::close(copy);
    Fail(ENOMEM);
    return false;
  }
  return OpenIn(std::move(shared), name, modeMask);
}

bool AtomicFile::OpenIn(std::shared_ptr<const SharedFolder> folder, const std::string& name, unsigned modeMask) {
  Discard();
  CloseFolder();
  error_ = 0;
  targetPath_ = name;
  if (!folder || folder->Descriptor() < 0) {
    Fail(EBADF);
    return false;
  }
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    Fail(name.empty() ? ENOENT : EINVAL);
    return false;
  }
  folder_ = std::move(folder);
  InstallTemporaryCleanup();
  const long limit = ::fpathconf(FolderAt(), _PC_NAME_MAX);
  std::string temporary =
      TemporaryTemplate(name, limit > 0 ? static_cast<size_t>(limit) : static_cast<size_t>(NAME_MAX));
  const mode_t mode = OutputModeFor(FolderAt(), name) & static_cast<mode_t>(modeMask);
  // Listed by its name in the open folder (any path length), in a place
  // taken before the file is made: nothing is allocated in between.
  const int slot = ClaimTemporarySlot(temporary.size() + 1);
  if (slot < 0) {
    Fail(ENOMEM);
    CloseFolder();
    return false;
  }
  int fd = -1;
  {
    TemporaryCreation creating;
    fd = CreateTemporaryIn(FolderAt(), temporary);
    if (fd >= 0) ListClaimedTemporary(slot, FolderAt(), temporary.c_str(), false);
  }
  if (fd < 0) {
    Fail(errno);
    UnlistTemporary(slot);
    CloseFolder();
    return false;
  }
  slot_ = slot;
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

void AtomicFile::CloseFolder() { folder_.reset(); }

int AtomicFile::FolderAt() const { return folder_ ? folder_->Descriptor() : AT_FDCWD; }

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
  const int gone = error_ == 0 ? TemporaryGoneCause() : 0;
  if (gone != 0) {
    // Removed (with its folder, say), or replaced by someone else's file,
    // which is not ours to move or remove.
    Fail(gone);
    UnlistTemporary(slot_);
    slot_ = -1;
    tempPath_.clear();
  }
  return error_ == 0;
}

int AtomicFile::TemporaryGoneCause() const {
  struct stat st;
  if (::fstatat(FolderAt(), tempPath_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno != 0 ? errno : ENOENT;
  return st.st_dev == device_ && st.st_ino == inode_ ? 0 : EEXIST;
}

bool AtomicFile::Retarget(const std::string& name) {
  if (!folder_ || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
  targetPath_ = name;
  return true;
}

bool AtomicFile::Commit() {
  // Finished files are checked again: a held one may have waited a while.
  if (!Finish()) {
    Discard();
    return false;
  }
  const int at = FolderAt();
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
  // A file placed and not settled gives the target back first.
  if (placed_ != Placed::kNo) Restore();
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!tempPath_.empty()) {
    const int savedErrno = errno;
    // Left only when the name still holds this file: a read-only file
    // system refuses even where nothing is left.
    if (::unlinkat(FolderAt(), tempPath_.c_str(), 0) != 0 && errno != ENOENT) {
      const int cause = errno;
      if (TemporaryGoneCause() == 0) {
        Fail(cause);
        newLeftAs_ = tempPath_;
      }
    }
    errno = savedErrno;
    tempPath_.clear();
  }
  UnlistTemporary(slot_);
  slot_ = -1;
  placed_ = Placed::kNo;
}

namespace {

// The file system has no exchange of two names in one step.
bool NoExchange(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

bool IsFolderAt(int folder, const char* name) {
  struct stat st;
  return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool AtomicFile::MoveTargetAside() {
  // A free name beside it, made as an empty file and then replaced in one
  // step by the old file.
  const long limit = ::fpathconf(FolderAt(), _PC_NAME_MAX);
  std::string aside =
      TemporaryTemplate(targetPath_, limit > 0 ? static_cast<size_t>(limit) : static_cast<size_t>(NAME_MAX));
  const int fd = CreateTemporaryIn(FolderAt(), aside);
  if (fd < 0) return false;
  ::close(fd);
  if (::renameat(FolderAt(), targetPath_.c_str(), FolderAt(), aside.c_str()) != 0) {
    const int cause = errno;
    ::unlinkat(FolderAt(), aside.c_str(), 0);
    errno = cause;
    return false;
  }
  aside_ = aside;
  return true;
}

bool AtomicFile::Place() {
  if (!folder_ || file_ || tempPath_.empty() || placed_ != Placed::kNo) {
    Fail(EINVAL);
    return false;
  }
  const int at = FolderAt();
  const char* temporary = tempPath_.c_str();
  const char* target = targetPath_.c_str();
  // A name taken or freed by someone else meanwhile is looked at again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    struct stat st;
    if (::fstatat(at, target, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) break;
      // Nothing at the name: it is taken only while it is still free.
      if (::renameat2(at, temporary, at, target, RENAME_NOREPLACE) == 0 ||
          (NoExchange(errno) && ::renameat(at, temporary, at, target) == 0)) {
        placed_ = Placed::kNew;
        return true;
      }
      if (errno == EEXIST) continue;
      break;
    }
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      break;
    }
    if (::renameat2(at, temporary, at, target, RENAME_EXCHANGE) == 0) {
      // A folder that took the name since is given its name back.
      if (IsFolderAt(at, temporary)) {
        ::renameat2(at, temporary, at, target, RENAME_EXCHANGE);
        errno = EISDIR;
        break;
      }
      placed_ = Placed::kExchanged;
      return true;
    }
    if (errno == ENOENT) continue;
    if (!NoExchange(errno)) break;
    // No exchange here: the old file steps aside first, so that it can
    // still be put back.
    if (!MoveTargetAside()) {
      if (errno == ENOENT) continue;
      break;
    }
    if (::renameat(at, temporary, at, target) == 0) {
      placed_ = Placed::kMovedAside;
      return true;
    }
    const int cause = errno;
    if (::renameat(at, aside_.c_str(), at, target) != 0) oldKeptAs_ = aside_;
    aside_.clear();
    errno = cause;
    break;
  }
  Fail(errno != 0 ? errno : EIO);
  return false;
}

bool AtomicFile::Restore() {
  const int at = FolderAt();
  bool restored = true;
  switch (placed_) {
    case Placed::kNo:
      return true;
    case Placed::kNew:
      restored = ::renameat(at, targetPath_.c_str(), at, tempPath_.c_str()) == 0;
      if (!restored) Fail(errno);
      break;
    case Placed::kExchanged:
      restored = ::renameat2(at, tempPath_.c_str(), at, targetPath_.c_str(), RENAME_EXCHANGE) == 0;
      if (!restored) {
        // The old file stays under the temporary's name, never removed.
        Fail(errno);
        oldKeptAs_ = tempPath_;
        UnlistTemporary(slot_);
        slot_ = -1;
        tempPath_.clear();
      }
      break;
    case Placed::kMovedAside:
      // The new file goes with the rename; there is nothing left to remove.
      restored = ::renameat(at, aside_.c_str(), at, targetPath_.c_str()) == 0;
      if (!restored) {
        Fail(errno);
        oldKeptAs_ = aside_;
      }
      aside_.clear();
      break;
  }
  placed_ = Placed::kNo;
  return restored;
}

void AtomicFile::Settle() {
  const int at = FolderAt();
  if (placed_ == Placed::kExchanged) ::unlinkat(at, tempPath_.c_str(), 0);
  if (placed_ == Placed::kMovedAside) ::unlinkat(at, aside_.c_str(), 0);
  if (placed_ == Placed::kNo) return;
  aside_.clear();
  placed_ = Placed::kNo;
  UnlistTemporary(slot_);
  slot_ = -1;
  tempPath_.clear();
}

bool WriteFileAtomically(const std::u16string& path, const void* data, size_t size, int* cause) {
  AtomicFile file;
  bool ok = file.Open(path) && file.Write(data, size) && file.Commit();
  if (!ok && cause) *cause = file.ErrorNumber() != 0 ? file.ErrorNumber() : EIO;
  return ok;
}

}  // namespace VELDRUN::Platform
