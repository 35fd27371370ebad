#pragma once
// Folders reached below a folder one name at a time, never through a
// symbolic link: for writing where names taken from a file must not lead
// out of the folder a caller chose, whatever links already stand inside it.
#include <cstdio>
#include <string>
#include <vector>

namespace VELDRUN::Platform {

// The named folders below a root folder, each opened relative to the one
// before (a link, anything but a folder and ".." are refused), made when
// missing. The folders it made are removed again on destruction, when they
// are still empty, unless Keep was called.
class FolderBelow {
 public:
  FolderBelow() = default;
  ~FolderBelow();
  FolderBelow(const FolderBelow&) = delete;
  FolderBelow& operator=(const FolderBelow&) = delete;

  // The root is followed as named (the caller chose it); the names are not.
  // Empty names and "." are skipped. False with the errno in ErrorNumber.
  bool Open(const std::string& root, const std::vector<std::string>& names, bool create, unsigned mode = 0777);
  // As Open, with the folder itself met as a link, never followed: only
  // the folder it lies in is followed as named (a path ending in "/", "."
  // or ".." names no folder apart from that one and is followed whole).
  // With create, the folders above it are made when missing (and kept),
  // the folder itself like the names below.
  bool OpenInside(const std::string& folder, const std::vector<std::string>& names, bool create,
                  unsigned mode = 0777);
  // The deepest folder; -1 before a successful Open.
  int Descriptor() const { return fds_.empty() ? -1 : fds_.back(); }
  int ErrorNumber() const { return error_; }
  // What stands at a name in the deepest folder, a link not followed.
  enum class Entry { kNone, kRegularFile, kOther };
  Entry EntryAt(const char* name) const;
  void Keep() { made_.assign(made_.size(), false); }
  // Closes the folders, removing those made (when empty) unless kept.
  void Close();

 private:
  std::vector<int> fds_;            // the root first
  std::vector<std::string> names_;  // names_[i] is fds_[i + 1] inside fds_[i]
  std::vector<bool> made_;          // made_[i]: fds_[i + 1] was made here
  int error_ = 0;
};

// The permission bits of an open stream's file; false when they cannot be read.
bool PermissionsOf(std::FILE* file, unsigned& mode);

}  // namespace VELDRUN::Platform
