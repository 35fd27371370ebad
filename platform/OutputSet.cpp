// The run's outputs, held under their temporary names in folders opened
// once, and committed together.
#include "platform/OutputSet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <map>
#include <numeric>
#include <utility>

#include "platform/Folders.h"
#include "platform/Temporaries.h"

namespace VELDRUN::Platform {
namespace {

// The path of `name` in the folder that `path` names its file in, written
// as that path writes its folder.
std::string BesidePath(const std::string& path, const std::string& name) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

}  // namespace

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

void OutputSet::CloseFolders() { folders_.clear(); }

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
  std::shared_ptr<const SharedFolder> open;
  if (error == 0) {
    open.reset(new (std::nothrow) SharedFolder(fd));
    if (!open) error = ENOMEM;
  }
  if (error != 0) {
    if (fd >= 0 && !open) ::close(fd);
    if (cause) *cause = error;
    return false;
  }
  folders_.push_back(Folder{path, std::move(open)});
  if (cause) *cause = 0;
  return true;
}

size_t OutputSet::NameMaxOf(const std::string& targetPath) const {
  const Folder* folder = FolderFor(targetPath);
  if (!folder) return 0;
  const long limit = ::fpathconf(folder->open->Descriptor(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : static_cast<size_t>(NAME_MAX);
}

bool OutputSet::CanStillCreateFor(const std::string& targetPath, int* cause) const {
  const Folder* folder = FolderFor(targetPath);
  int error = 0;
  struct stat st;
  if (!folder) {
    error = ENOENT;
  } else if (::fstat(folder->open->Descriptor(), &st) != 0) {
    error = errno;
  } else if (st.st_nlink == 0) {
    // Removed since it was opened: say what stands at its name now.
    struct stat now;
    error = ::stat(folder->path.c_str(), &now) == 0 && !S_ISDIR(now.st_mode) ? ENOTDIR : ENOENT;
  } else if (::faccessat(folder->open->Descriptor(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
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
  // The file shares the folder's one descriptor.
  if (!file->OpenIn(folder->open, FileNameOfNative(targetPath), 0777)) {
    if (cause) *cause = file->ErrorNumber() != 0 ? file->ErrorNumber() : EIO;
    return nullptr;
  }
  return file;
}

bool OutputSet::IsFolderAt(const std::string& targetPath) const {
  const Folder* folder = FolderFor(targetPath);
  struct stat st;
  return folder &&
         ::fstatat(folder->open->Descriptor(), FileNameOfNative(targetPath).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(st.st_mode);
}

bool OutputSet::ReserveListFor(const std::vector<std::string>& targets) const {
  size_t bytes = 1;
  for (const std::string& target : targets)
    bytes = std::max(bytes, AtomicFile::TemporaryTemplate(FileNameOfNative(target), NameMaxOf(target)).size() + 1);
  // One more: the save's phase that writes under another name of the folder.
  return ReserveTemporaries(targets.size() + 1, bytes);
}

std::vector<std::vector<size_t>> OutputSet::SameFiles(const std::vector<std::string>& targets) {
  // Joined when their resolved paths are equal, or both exist as one file.
  std::vector<size_t> root(targets.size());
  std::iota(root.begin(), root.end(), size_t{0});
  auto find = [&root](size_t i) {
    while (root[i] != i) i = root[i] = root[root[i]];
    return i;
  };
  std::map<std::string, size_t> byPath;
  std::map<std::pair<dev_t, ino_t>, size_t> byFile;
  for (size_t i = 0; i < targets.size(); ++i) {
    const auto path = byPath.emplace(ResolvedPathNative(targets[i]), i);
    if (!path.second) root[find(i)] = find(path.first->second);
    struct stat st;
    if (::stat(targets[i].c_str(), &st) != 0) continue;
    const auto file = byFile.emplace(std::make_pair(st.st_dev, st.st_ino), i);
    if (!file.second) root[find(i)] = find(file.first->second);
  }
  std::map<size_t, std::vector<size_t>> groups;
  for (size_t i = 0; i < targets.size(); ++i) groups[find(i)].push_back(i);
  std::vector<std::vector<size_t>> same;
  for (auto& group : groups)
    if (group.second.size() > 1) same.push_back(std::move(group.second));
  std::sort(same.begin(), same.end());
  return same;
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
  if (IsFolderAt(targetPath)) {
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
  if (FolderPathOf(fromTarget) != FolderPathOf(toTarget) || IsFolderAt(toTarget)) return false;
  for (Held& held : held_) {
    if (held.target != fromTarget) continue;
    if (!held.file->Retarget(FileNameOfNative(toTarget))) return false;
    held.target = toTarget;
    return true;
  }
  return false;
}

std::vector<OutputSet::Failure> OutputSet::CommitAll(std::vector<NotPutBack>* notPutBack) {
  std::vector<Failure> failures;
  auto fail = [&](const Held& held, int cause) { failures.push_back(Failure{held.target, cause != 0 ? cause : EIO}); };
  // Every output is looked at before any is placed: one whose temporary
  // went (its folder removed, say) keeps every old file.
  for (const Held& held : held_) {
    if (held.file->Finish()) continue;
    fail(held, held.file->ErrorNumber());
    break;
  }
  // The renames, in a window that keeps the terminating signals for its
  // end, allocate nothing: what failed is only noted here.
  std::vector<char> putBack(held_.size(), 1);
  size_t placed = 0;
  if (failures.empty()) {
    OutputCommitWindow window;
    while (placed < held_.size() && held_[placed].file->Place()) ++placed;
    if (placed == held_.size()) {
      for (Held& held : held_) held.file->Settle();
      window.Completed();
    } else {
      for (size_t i = placed; i-- > 0;) putBack[i] = held_[i].file->Restore();
      for (Held& held : held_) held.file->Discard();
    }
  } else {
    for (Held& held : held_) held.file->Discard();
  }
  if (failures.empty() && placed < held_.size()) fail(held_[placed], held_[placed].file->ErrorNumber());
  // What could not be given back is named: the new files that stay, at
  // their names or under their temporary ones, and where each old one is.
  for (size_t i = 0; i < held_.size() && notPutBack && !failures.empty(); ++i) {
    const AtomicFile& file = *held_[i].file;
    const bool newInPlace = i < placed && !putBack[i];
    if (!newInPlace && file.OldKeptAs().empty() && file.NewLeftAs().empty()) continue;
    auto beside = [&](const std::string& name) { return name.empty() ? name : BesidePath(held_[i].target, name); };
    const int cause = file.ErrorNumber() != 0 ? file.ErrorNumber() : failures[0].cause;
    notPutBack->push_back(
        NotPutBack{held_[i].target, beside(file.OldKeptAs()), newInPlace, cause, beside(file.NewLeftAs())});
  }
  held_.clear();
  return failures;
}

size_t OutputSet::FirstHeldIn(const std::string& folderPath, const std::vector<std::string>& files,
                              bool followFiles) const {
  const Folder* folder = FolderFor(folderPath);
  struct stat st;
  if (!folder ||
      ::fstatat(folder->open->Descriptor(), FileNameOfNative(folderPath).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISDIR(st.st_mode))
    return files.size();
  for (size_t i = 0; i < files.size(); ++i)
    if (FolderHoldsPath(st.st_dev, st.st_ino, files[i], followFiles)) return i;
  return files.size();
}

bool OutputSet::IdentityAt(const std::string& targetPath, FileIdentity& identity) const {
  const Folder* folder = FolderFor(targetPath);
  struct stat st;
  if (!folder ||
      ::fstatat(folder->open->Descriptor(), FileNameOfNative(targetPath).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return false;
  identity = IdentityOf(st);
  return true;
}

namespace {

// Renames the folder `name` in the open folder `at` to a free name made
// from `templ`, in one step; false with errno.
bool MoveFolderAside(int at, const std::string& name, const std::string& templ, std::string& aside) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    aside = AtomicFile::PickTemporaryName(templ);
    if (::renameat2(at, name.c_str(), at, aside.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    // No rename that keeps a name taken: the free name is taken first by an
    // empty folder, which the rename then replaces.
    if (::mkdirat(at, aside.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (::renameat(at, name.c_str(), at, aside.c_str()) == 0) return true;
    const int cause = errno;
    ::unlinkat(at, aside.c_str(), AT_REMOVEDIR);
    errno = cause;
    return false;
  }
  errno = EEXIST;
  return false;
}

}  // namespace

OutputSet::FolderRemoval OutputSet::RemoveFolderAt(const std::string& path, const TreeRemovalBounds& bounds) const {
  FolderRemoval removal;
  const Folder* folder = FolderFor(path);
  if (!folder) return removal;
  const int at = folder->open->Descriptor();
  const std::string name = FileNameOfNative(path);
  struct stat st;
  if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return removal;
  if (S_ISLNK(st.st_mode)) {
    // A link to a folder goes as a link; whatever it points to stays.
    struct stat target;
    if (::fstatat(at, name.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode) && ::unlinkat(at, name.c_str(), 0) == 0)
      removal.outcome = FolderRemoval::Outcome::kRemoved;
    return removal;
  }
  if (!S_ISDIR(st.st_mode)) return removal;
  const long limit = ::fpathconf(at, _PC_NAME_MAX);
  const std::string templ =
      AtomicFile::TemporaryTemplate(name, limit > 0 ? static_cast<size_t>(limit) : static_cast<size_t>(NAME_MAX));
  std::string aside;
  if (!MoveFolderAside(at, name, templ, aside)) {
    removal.outcome = FolderRemoval::Outcome::kNotMoved;
    removal.cause = errno;
    return removal;
  }
  removal.tree = RemoveFolderTreeIn(at, aside.c_str(), bounds);
  if (removal.tree.whole) {
    removal.outcome = FolderRemoval::Outcome::kRemoved;
    return removal;
  }
  removal.outcome = FolderRemoval::Outcome::kPartly;
  removal.aside = BesidePath(path, aside);
  return removal;
}

void OutputSet::Discard(const std::string& targetPath) {
  for (size_t i = held_.size(); i-- > 0;)
    if (held_[i].target == targetPath) held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(i));
}

void OutputSet::DiscardAll() { held_.clear(); }

}  // namespace VELDRUN::Platform
