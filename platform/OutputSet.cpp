// The run's outputs, held under their temporary names in folders opened
// once, and committed together.
#include "platform/OutputSet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/CpuLimit.h"
#include "platform/Folders.h"

namespace VELDRUN::Platform {

OutputSet::~OutputSet() {
  DiscardAll();
  CloseFolders();
}

OutputSet::OutputSet(OutputSet&& other) noexcept
    : folders_(std::move(other.folders_)), held_(std::move(other.held_)) {
  other.folders_.clear();
  other.held_.clear();
}

OutputSet& OutputSet::operator=(OutputSet&& other) noexcept {
  if (this != &other) {
    DiscardAll();
    CloseFolders();
    folders_ = std::move(other.folders_);
    held_ = std::move(other.held_);
    other.folders_.clear();
    other.held_.clear();
  }
  return *this;
}

void OutputSet::CloseFolders() {
  for (const Folder& folder : folders_) ::close(folder.fd);
  folders_.clear();
}

std::string OutputSet::FolderPathOf(const std::string& targetPath) { return FolderOfNative(targetPath); }

const OutputSet::Folder* OutputSet::FolderFor(const std::string& targetPath) const {
  const std::string path = FolderPathOf(targetPath);
  for (const Folder& folder : folders_)
    if (folder.path == path) return &folder;
  return nullptr;
}

bool OutputSet::OpenFolderOf(const std::string& targetPath, int* cause) {
  if (FolderFor(targetPath)) return CanStillCreateFor(targetPath, cause);
  const std::string path = FolderPathOf(targetPath);
  // The folder is followed as named (the user chose it), this once.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int error = fd < 0 ? errno : 0;
  if (fd >= 0 && ::faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0) error = errno;
  if (error != 0) {
    if (fd >= 0) ::close(fd);
    if (cause) *cause = error;
    return false;
  }
  folders_.push_back(Folder{path, fd});
  if (cause) *cause = 0;
  return true;
}

size_t OutputSet::NameMaxOf(const std::string& targetPath) const {
  const Folder* folder = FolderFor(targetPath);
  if (!folder) return 0;
  const long limit = ::fpathconf(folder->fd, _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : static_cast<size_t>(NAME_MAX);
}

bool OutputSet::CanStillCreateFor(const std::string& targetPath, int* cause) const {
  const Folder* folder = FolderFor(targetPath);
  int error = 0;
  struct stat st;
  if (!folder) {
    error = ENOENT;
  } else if (::fstat(folder->fd, &st) != 0) {
    error = errno;
  } else if (st.st_nlink == 0) {
    // Removed since it was opened: say what stands at its name now.
    struct stat now;
    error = ::stat(folder->path.c_str(), &now) == 0 && !S_ISDIR(now.st_mode) ? ENOTDIR : ENOENT;
  } else if (::faccessat(folder->fd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
    error = errno;
  }
  if (cause) *cause = error;
  return error == 0;
}

std::unique_ptr<AtomicFile> OutputSet::Create(const std::string& targetPath, int* cause) {
  const Folder* folder = FolderFor(targetPath);
  if (!folder) {
    if (cause) *cause = ENOENT;
    return nullptr;
  }
  std::unique_ptr<AtomicFile> file(new (std::nothrow) AtomicFile());
  if (!file) {
    if (cause) *cause = ENOMEM;
    return nullptr;
  }
  if (!file->OpenIn(folder->fd, FileNameOfNative(targetPath), 0777, folder->path)) {
    if (cause) *cause = file->ErrorNumber() != 0 ? file->ErrorNumber() : EIO;
    return nullptr;
  }
  return file;
}

bool OutputSet::FolderStandsAt(const std::string& targetPath) const {
  const Folder* folder = FolderFor(targetPath);
  struct stat st;
  return folder && ::fstatat(folder->fd, FileNameOfNative(targetPath).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(st.st_mode);
}

bool OutputSet::Hold(const std::string& targetPath, std::unique_ptr<AtomicFile> file, int* cause) {
  if (!file) {
    if (cause) *cause = EINVAL;
    return false;
  }
  if (!file->Finish()) {
    if (cause) *cause = file->ErrorNumber() != 0 ? file->ErrorNumber() : EIO;
    return false;  // the file's destructor removes the temporary
  }
  // A folder at the name is never replaced by a file: said now, with the
  // output, not at the commit.
  if (FolderStandsAt(targetPath)) {
    if (cause) *cause = EISDIR;
    return false;
  }
  held_.push_back(Held{targetPath, std::move(file)});
  return true;
}

bool OutputSet::Adopt(const std::string& sourcePath, const std::string& targetPath, int* cause) {
  int error = 0;
  std::unique_ptr<AtomicFile> file = Create(targetPath, &error);
  // The source is read through a descriptor that cannot be a link.
  const int fd = ::open(sourcePath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (file && (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) error = fd < 0 ? errno : EINVAL;
  char buffer[1 << 16];
  bool ok = file && error == 0;
  while (ok) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    ok = file->Write(buffer, static_cast<size_t>(n));
    if (!ok) error = file->ErrorNumber();
  }
  if (fd >= 0) ::close(fd);
  ::unlink(sourcePath.c_str());
  ok = ok && error == 0 && Hold(targetPath, std::move(file), &error);
  if (cause) *cause = ok ? 0 : error != 0 ? error : EIO;
  return ok;
}

bool OutputSet::Holds(const std::string& targetPath) const {
  for (const Held& held : held_)
    if (held.target == targetPath) return true;
  return false;
}

bool OutputSet::Rename(const std::string& fromTarget, const std::string& toTarget) {
  if (FolderPathOf(fromTarget) != FolderPathOf(toTarget) || FolderStandsAt(toTarget)) return false;
  for (Held& held : held_) {
    if (held.target != fromTarget) continue;
    if (!held.file->Retarget(FileNameOfNative(toTarget))) return false;
    held.target = toTarget;
    return true;
  }
  return false;
}

std::vector<OutputSet::Failure> OutputSet::CommitAll() {
  std::vector<Failure> failures;
  if (!held_.empty()) NoteOutputCommitting();
  for (Held& held : held_) {
    if (held.file->Commit()) continue;
    const int cause = held.file->ErrorNumber();
    failures.push_back(Failure{held.target, cause != 0 ? cause : EIO});
  }
  held_.clear();
  return failures;
}

void OutputSet::Discard(const std::string& targetPath) {
  for (size_t i = held_.size(); i-- > 0;)
    if (held_[i].target == targetPath) held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(i));
}

void OutputSet::DiscardAll() { held_.clear(); }

}  // namespace VELDRUN::Platform
