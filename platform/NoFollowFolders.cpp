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
