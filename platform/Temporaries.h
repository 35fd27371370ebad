#pragma once
// Temporary files and folders that must not outlive the process. Every one
// is registered in a list of fixed storage; a terminating signal (SIGTERM,
// SIGINT, SIGHUP) removes those still listed before the process ends, and
// the handler touches no heap and calls only poll, unlink, rmdir and raise.
#include <signal.h>

#include <string>

namespace VELDRUN::Platform {

// Installs the handlers once; a signal the process ignores, or one with a
// handler of its own, is left as it is. SIGXFSZ becomes ignored, so a
// file-size limit shows as a failed write (EFBIG), like a full disk.
void InstallTemporaryCleanup();

// Lists a path for removal on a terminating signal (files before folders);
// returns the slot for UnlistTemporary, or -1 when the list is full or the
// path too long (it is then simply not removed by a signal).
int ListTemporary(const char* path, bool folder);
void UnlistTemporary(int slot);

// Removes every listed path at once, touching no heap (safe in a signal
// handler, and on the way out when memory ran out).
void RemoveTemporariesNow();

// The same from a handler that ends the process: marks the process as
// ending and first waits (a second at most) for creations under way on
// other threads to list their names (see TemporaryCreation).
void RemoveTemporariesOnExit();

// Held from just before a temporary is created until its name is listed,
// so that no terminating signal (nor the CPU limit's SIGXCPU, see
// CpuLimit.h) ends the process in between with the file made and not yet
// listed: the signals are held off this thread, and a
// handler that runs on another thread meanwhile waits (a second at most)
// until the name is listed before it removes the list. Once a handler has
// begun, a new holder waits for the process to end instead of creating.
class TemporaryCreation {
 public:
  TemporaryCreation();
  ~TemporaryCreation();
  TemporaryCreation(const TemporaryCreation&) = delete;
  TemporaryCreation& operator=(const TemporaryCreation&) = delete;

 private:
  sigset_t saved_;
};

// A temporary name owned by the process until it is released: removed
// (a file, or an empty folder) on destruction and on a terminating signal.
class TemporaryPath {
 public:
  TemporaryPath() = default;
  ~TemporaryPath() { Remove(); }
  TemporaryPath(const TemporaryPath&) = delete;
  TemporaryPath& operator=(const TemporaryPath&) = delete;

  // A new empty file folder/prefixXXXXXXsuffix (mkstemps).
  bool CreateFile(const std::string& folder, const std::string& prefix, const std::string& suffix);
  // A new private folder parent/prefixXXXXXX (mkdtemp, mode 0700).
  bool CreateFolder(const std::string& parent, const std::string& prefix);
  // Takes over a name that something else will create.
  void Adopt(const std::string& path, bool folder);

  const std::string& Path() const { return path_; }
  bool Empty() const { return path_.empty(); }
  // Forgets the name without removing it (it was moved away or kept).
  void Release();
  void Remove();

 private:
  std::string path_;
  int slot_ = -1;
  bool folder_ = false;
};

}  // namespace VELDRUN::Platform
