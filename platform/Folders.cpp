#include "platform/Folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace VELDRUN::Platform {
namespace {

// A file system as a removal tells it apart: its device and, where the
// kernel tells it, its mount (a bind mount of a folder of the same device
// is another mount).
struct FileSystemOf {
  dev_t device = 0;
  uint64_t mount = 0;
  bool mountKnown = false;
};

FileSystemOf FileSystemAt(int fd) {
  FileSystemOf found;
  struct statx record;
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &record) == 0) {
    found.device = makedev(record.stx_dev_major, record.stx_dev_minor);
    found.mountKnown = (record.stx_mask & STATX_MNT_ID) != 0;
    found.mount = found.mountKnown ? record.stx_mnt_id : 0;
    return found;
  }
  struct stat st;
  if (::fstat(fd, &st) == 0) found.device = st.st_dev;
  return found;
}

bool OnAnotherFileSystem(int root, int folder) {
  const FileSystemOf a = FileSystemAt(root);
  const FileSystemOf b = FileSystemAt(folder);
  return a.device != b.device || (a.mountKnown && b.mountKnown && a.mount != b.mount);
}

// Removes everything below an open folder, never crossing a symbolic link
// nor into another file system; the *at calls keep every step relative to
// the folder actually opened. What cannot be removed is left, the first of
// it noted.
class TreeRemover {
 public:
  // root: the folder removed, open (not taken).
  TreeRemover(const TreeRemovalBounds& bounds, int root) : bounds_(bounds), root_(root) {}

  // Empties the open folder (taken), `depth` levels below the root.
  void Empty(int folder, unsigned depth) {
    DIR* dir = ::fdopendir(folder);
    if (!dir) {
      Leave(errno, nullptr);
      ::close(folder);
      return;
    }
    const int at = ::dirfd(dir);
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (!entry) {
        if (errno != 0) Leave(errno, nullptr);
        break;
      }
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      if (Stopping()) break;
      // An entry gone meanwhile is what the removal wants. An entry to keep
      // is told by what it is as it is met, whatever it was met as before.
      struct stat st;
      if (::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) Leave(errno, name);
      } else if (Keeps(st)) {
        Keep(name);
      } else if (!S_ISDIR(st.st_mode)) {
        if (::unlinkat(at, name, 0) != 0 && errno != ENOENT) Leave(errno, name);
      } else if (depth >= TreeRemovalBounds::kDepth) {
        Leave(ELOOP, name);
      } else {
        EmptyAndRemove(at, name, depth);
        if (result_.stopped) break;
      }
    }
    ::closedir(dir);
  }

  // Notes the first entry left (the folder being emptied when name is
  // null) and why.
  void Leave(int cause, const char* name) {
    if (result_.cause != 0) return;
    result_.cause = cause != 0 ? cause : EIO;
    result_.left = !name ? where_ : where_.empty() ? std::string(name) : where_ + "/" + name;
  }

  TreeRemoval& Result() { return result_; }
  // How many entries were kept so far.
  size_t KeptCount() const { return kept_; }

 private:
  bool Keeps(const struct stat& st) const { return bounds_.keep && bounds_.keep->count(IdentityOf(st)) != 0; }

  // Notes an entry kept; the first is named.
  void Keep(const char* name) {
    if (kept_++ == 0) result_.kept = where_.empty() ? std::string(name) : where_ + "/" + name;
  }

  // The subfolder `name` of the open folder `at`, entered when it is on
  // the root's file system, emptied and removed.
  void EmptyAndRemove(int at, const char* name, unsigned depth) {
    const int child = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) {
      Leave(errno, name);
      return;
    }
    const bool elsewhere = bounds_.elsewhere ? bounds_.elsewhere(root_, child) : OnAnotherFileSystem(root_, child);
    if (elsewhere) {
      ::close(child);
      Leave(EXDEV, name);
      return;
    }
    const size_t length = where_.size();
    if (!where_.empty()) where_ += '/';
    where_ += name;
    const size_t keptBefore = kept_;
    Empty(child, depth + 1);
    where_.resize(length);
    // A folder that holds an entry kept stays, and that is no failure.
    if (result_.stopped || kept_ != keptBefore) return;
    if (::unlinkat(at, name, AT_REMOVEDIR) != 0) Leave(errno, name);
  }

  bool Stopping() {
    if (result_.stopped) return true;
    if (entries_++ % TreeRemovalBounds::kEntriesBetweenStops != 0 || !bounds_.stop) return false;
    result_.stopped = bounds_.stop();
    return result_.stopped;
  }

  const TreeRemovalBounds& bounds_;
  int root_;
  TreeRemoval result_;
  std::string where_;  // the folder being emptied, below the root
  unsigned entries_ = 0;
  size_t kept_ = 0;
};

// Empties and removes the folder open at fd (taken), `name` in the open
// folder `parent`.
TreeRemoval RemoveOpenFolder(int fd, int parent, const char* name, const TreeRemovalBounds& bounds) {
  // The root stays open beside the descriptor the walk takes over.
  const int root = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (root < 0) {
    TreeRemoval result;
    result.cause = errno;
    ::close(fd);
    return result;
  }
  TreeRemover remover(bounds, root);
  remover.Empty(fd, 0);
  ::close(root);
  TreeRemoval& result = remover.Result();
  if (result.stopped || remover.KeptCount() != 0) return result;
  if (::unlinkat(parent, name, AT_REMOVEDIR) == 0) {
    result = TreeRemoval{};
    result.whole = true;
  } else {
    remover.Leave(errno, nullptr);
  }
  return result;
}

}  // namespace

bool IdentityOfPath(const std::string& path, FileIdentity& identity) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  identity = IdentityOf(st);
  return true;
}

bool StatNative(const std::string& path, struct stat& record) {
  return !path.empty() && ::stat(path.c_str(), &record) == 0;
}

bool StatNoFollow(const std::string& path, struct stat& record) {
  return !path.empty() && ::lstat(path.c_str(), &record) == 0;
}

bool IsFolderNative(const std::string& path) {
  struct stat st;
  return StatNative(path, st) && S_ISDIR(st.st_mode);
}

bool CanCreateFilesIn(const std::string& path, int* cause) {
  struct stat st;
  int error = 0;
  if (path.empty()) {
    error = ENOENT;
  } else if (::stat(path.c_str(), &st) != 0) {
    error = errno;
  } else if (!S_ISDIR(st.st_mode)) {
    error = ENOTDIR;
  } else if (::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    error = errno;
  }
  if (cause) *cause = error;
  return error == 0;
}

bool IsFolderNoFollow(const std::string& path) {
  struct stat st;
  return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ListFolder(const std::string& path, std::vector<std::string>& names) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return false;
  while (dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return true;
}

bool MakeFolder(const std::string& path, unsigned mode) {
  return !path.empty() && ::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

bool RemoveFolderTree(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;  // missing, not a folder, or a symbolic link
  // The folder removed by its path, as named.
  return RemoveOpenFolder(fd, AT_FDCWD, path.c_str(), TreeRemovalBounds{}).whole;
}

TreeRemoval RemoveFolderTreeIn(int folder, const char* name, const TreeRemovalBounds& bounds) {
  TreeRemoval result;
  if (!name || !*name || std::strchr(name, '/')) {
    result.cause = EINVAL;
    return result;
  }
  const int fd = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    result.cause = errno;  // missing, not a folder, or a symbolic link
    return result;
  }
  return RemoveOpenFolder(fd, folder, name, bounds);
}

bool RemoveFileNative(const std::string& path) { return !path.empty() && ::unlink(path.c_str()) == 0; }

bool RenameNative(const std::string& from, const std::string& to) {
  return !from.empty() && !to.empty() && std::rename(from.c_str(), to.c_str()) == 0;
}

bool SetFileTimesNative(const std::string& path, long long accessSeconds, long long modifySeconds) {
  struct utimbuf times;
  times.actime = static_cast<time_t>(accessSeconds);
  times.modtime = static_cast<time_t>(modifySeconds);
  return !path.empty() && ::utime(path.c_str(), &times) == 0;
}

bool TruncateStream(std::FILE* file, long long size) {
  if (!file || size < 0) return false;
  std::fflush(file);
  return ::ftruncate(::fileno(file), static_cast<off_t>(size)) == 0;
}

bool IsReadableNonEmptyFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
  ::close(fd);
  return ok;
}

std::string FolderOfNative(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FileNameOfNative(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinNative(const std::string& folder, const std::string& name) {
  std::string path = folder.empty() ? std::string(".") : folder;
  if (path.back() != '/') path += '/';
  return path + name;
}

size_t PathBytesMax() { return PATH_MAX - 1; }

namespace {

// The path with its folder resolved (links, "." and ".." gone); as it is
// when the folder cannot be resolved.
std::string ResolvedNative(const std::string& path) {
  char* folder = ::realpath(FolderOfNative(path).c_str(), nullptr);
  if (!folder) return path;
  const std::string resolved = JoinNative(folder, FileNameOfNative(path));
  std::free(folder);
  return resolved;
}

}  // namespace

std::string ResolvedPathNative(const std::string& path) { return ResolvedNative(path); }

bool SameFileNative(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return ResolvedNative(a) == ResolvedNative(b);
}

bool FolderHoldsPath(dev_t device, ino_t inode, const std::string& path, bool followFile) {
  std::string resolved;
  if (followFile) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      resolved = real;
      std::free(real);
    }
  }
  if (resolved.empty()) resolved = ResolvedNative(path);
  // Each folder from the file's up to the root, by its resolved path.
  for (std::string folder = FolderOfNative(resolved);; folder = FolderOfNative(folder)) {
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode) return true;
    if (folder == "/" || folder == ".") return false;
  }
}

std::string EnvironmentValue(const char* name, bool* present) {
  const char* value = name ? std::getenv(name) : nullptr;
  if (present) *present = value != nullptr;
  return value ? std::string(value) : std::string();
}

std::string CurrentFolder() {
  char* cwd = ::getcwd(nullptr, 0);
  if (!cwd) return std::string();
  std::string result(cwd);
  std::free(cwd);
  return result;
}

bool ChangeCurrentFolder(const std::string& path) { return !path.empty() && ::chdir(path.c_str()) == 0; }

std::string MakeTemporaryFileNative(const std::string& pathPrefix) {
  std::vector<char> name(pathPrefix.begin(), pathPrefix.end());
  for (int i = 0; i < 6; ++i) name.push_back('X');
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return std::string();
  ::close(fd);
  return name.data();
}

std::FILE* OpenTemporaryStream(const std::string& pathPrefix, std::string& name) {
  std::vector<char> buffer(pathPrefix.begin(), pathPrefix.end());
  for (int i = 0; i < 6; ++i) buffer.push_back('X');
  buffer.push_back('\0');
  // Made and opened in one step: no other process can slip a file or a
  // link in between.
  const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "wb+");
  if (!file) {
    ::close(fd);
    ::unlink(buffer.data());
    return nullptr;
  }
  name = buffer.data();
  return file;
}

int OpenFolderDescriptor(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int OpenPrivateFolder(const std::string& path, bool create) {
  if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int OpenSubfolder(int folder, const char* name, bool create, unsigned mode) {
  if (create && ::mkdirat(folder, name, static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return -1;
  return ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int CreateFileIn(int folder, const char* name) {
  return ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

bool IsRegularFileIn(int folder, const char* name) {
  struct stat st;
  return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

void RemoveFileIn(int folder, const char* name) { ::unlinkat(folder, name, 0); }

bool WriteAllTo(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool CloseDescriptor(int fd) { return fd >= 0 && ::close(fd) == 0; }

}  // namespace VELDRUN::Platform
