// Folders opened and made relative to their parent's descriptor, so that a
// link standing anywhere below the root is met as a link, never followed.
#include "platform/NoFollowFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace VELDRUN::Platform {

FolderBelow::~FolderBelow() { Close(); }

void FolderBelow::Close() {
  // Deepest first: a folder made here is removed through its parent, and
  // only while empty (rmdir refuses anything else).
  for (size_t i = fds_.size(); i-- > 1;) {
    ::close(fds_[i]);
    if (made_[i - 1]) ::unlinkat(fds_[i - 1], names_[i - 1].c_str(), AT_REMOVEDIR);
  }
  if (!fds_.empty()) ::close(fds_[0]);
  fds_.clear();
  names_.clear();
  made_.clear();
}

bool FolderBelow::Open(const std::string& root, const std::vector<std::string>& names, bool create, unsigned mode) {
  Close();
  error_ = 0;
  const int rootFd = ::open(root.empty() ? "." : root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) {
    error_ = errno;
    return false;
  }
  fds_.push_back(rootFd);
  for (const std::string& name : names) {
    if (name.empty() || name == ".") continue;
    if (name == ".." || name.find('/') != std::string::npos) {
      error_ = EINVAL;
      Close();
      return false;
    }
    bool made = false;
    if (create) {
      made = ::mkdirat(fds_.back(), name.c_str(), static_cast<mode_t>(mode)) == 0;
      if (!made && errno != EEXIST) {
        error_ = errno;
        Close();
        return false;
      }
    }
    const int fd = ::openat(fds_.back(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      error_ = errno;
      if (made) ::unlinkat(fds_.back(), name.c_str(), AT_REMOVEDIR);
      Close();
      return false;
    }
    fds_.push_back(fd);
    names_.push_back(name);
    made_.push_back(made);
  }
  return true;
}

namespace {

// The folder a path lies in and its last name; the last name is empty when
// the path has none that may be opened apart ("/", ".", "..").
void SplitLastFolderName(const std::string& folder, std::string& parent, std::string& last) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  last = slash == std::string::npos ? path : path.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") {
    parent = folder;
    last.clear();
    return;
  }
  parent = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Makes the folders of a path that are missing, each as named (the caller
// chose the path); false when one could not be made.
bool MakeFoldersOfPath(const std::string& path, unsigned mode) {
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string part = path.substr(0, end);
    if (::mkdir(part.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return false;
    if (end == std::string::npos) return true;
  }
}

}  // namespace

bool FolderBelow::OpenInside(const std::string& folder, const std::vector<std::string>& names, bool create,
                             unsigned mode) {
  std::string parent, last;
  SplitLastFolderName(folder, parent, last);
  if (last.empty()) return Open(folder, names, create, mode);
  if (create && !MakeFoldersOfPath(parent, mode)) {
    const int cause = errno;
    Close();
    error_ = cause;
    return false;
  }
  std::vector<std::string> below{last};
  below.insert(below.end(), names.begin(), names.end());
  return Open(parent, below, create, mode);
}

FolderBelow::Entry FolderBelow::EntryAt(const char* name) const {
  struct stat st;
  if (fds_.empty() || !name || ::fstatat(fds_.back(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Entry::kNone;
  return S_ISREG(st.st_mode) ? Entry::kRegularFile : Entry::kOther;
}

bool PermissionsOf(std::FILE* file, unsigned& mode) {
  struct stat st;
  if (!file || ::fstat(::fileno(file), &st) != 0) return false;
  mode = static_cast<unsigned>(st.st_mode & 07777);
  return true;
}

}  // namespace VELDRUN::Platform
