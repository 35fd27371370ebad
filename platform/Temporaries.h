#pragma once
// Temporary files and folders that must not outlive the process. Every one
// is listed in memory taken before it is made (a path, or a name inside a
// folder kept open); a terminating signal (SIGTERM, SIGINT, SIGHUP) removes
// those still listed before the process ends; the handler allocates and
// frees nothing and calls only poll, unlinkat, sigaction, raise and _exit.
// While a run commits its outputs the signals wait for the commit's end;
// once they are all in place the run ends as a finished one (RunFinish).
#include <signal.h>

#include <cstddef>
#include <string>

namespace VELDRUN::Platform {

// Installs the handlers once; a signal the process ignores, or one with a
// handler of its own, is left as it is. SIGXFSZ becomes ignored, so a
// file-size limit shows as a failed write (EFBIG), like a full disk.
void InstallTemporaryCleanup();

// Takes the memory to list `count` more temporaries of up to `bytes` bytes
// each (a path, or a name inside an open folder, with its NUL) now, so that
// making them later takes none. False when the memory is not there.
bool ReserveTemporaries(size_t count, size_t bytes);

// A place in the list for a temporary of up to `bytes` bytes, taken before
// the temporary is made, so that listing it afterwards allocates nothing;
// -1 when there is no memory for one (nothing may then be made).
int ClaimTemporarySlot(size_t bytes);
// Lists a temporary just made in its claimed place: the name inside the
// open folder `folder` (which stays open while the name is listed), or a
// path when folder is -1. A text longer than the place claimed is not
// listed.
void ListClaimedTemporary(int slot, int folder, const char* name, bool isFolder);
// Claims and lists a path in one step (files before folders are removed);
// returns the place for UnlistTemporary, or -1 when it could not be listed.
int ListTemporary(const char* path, bool folder);
// Frees a place, listed or only claimed.
void UnlistTemporary(int slot);

// Removes every listed temporary at once, touching no heap (safe in a
// signal handler, and on the way out when memory ran out).
void RemoveTemporariesNow();

// The same from a handler that ends the process: marks the process as
// ending and first waits (a second at most) for creations under way on
// other threads to list their names (see TemporaryCreation).
void RemoveTemporariesOnExit();

// What a handler that ends the process does with its signal.
enum class EndingSignal {
  kEnd,          // it ends the process now (marked as ending)
  kKeep,         // kept: a commit of outputs is under way, which acts on it
                 // once its renames are done (see OutputCommitWindow), or a
                 // run whose outputs are all in place is saying its last
                 // lines, after which it ends (see RunFinish)
  kEndFinished,  // that run has said them: EndFinishedRun
};
// For a handler that would end the process on `signalNumber`.
EndingSignal TakeEndingSignal(int signalNumber);
// Ends the process of a run whose outputs are all in place at once, with
// exit code 0 and no line: the listed temporaries (if any) removed first.
// Safe in a signal handler.
[[noreturn]] void EndFinishedRun();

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

// Held around the renames that put a run's outputs at their names: a
// terminating signal or the CPU limit's SIGXCPU that comes meanwhile, on
// any thread, waits until the window closes and is acted on then, so that
// the outputs are all old or all new. Only one window at a time; when a
// handler has already begun to end the process, opening one waits for the
// end instead. A window that put every output in place (Completed) while a
// RunFinish is open closes into that run's end instead: the signal stays
// kept for it.
class OutputCommitWindow {
 public:
  OutputCommitWindow();
  ~OutputCommitWindow();
  OutputCommitWindow(const OutputCommitWindow&) = delete;
  OutputCommitWindow& operator=(const OutputCommitWindow&) = delete;

  // Every output of the commit is in place.
  void Completed() { completed_ = true; }

 private:
  sigset_t saved_;
  int previous_ = 0;  // where the process stood when it opened
  bool completed_ = false;
};

// The end of a run once its outputs are all in place: its files are new,
// so whatever ends it from then on ends it as a finished run, exit code 0,
// not as a stopped one. Open for the run, one at a time, on the thread
// that commits. From the close of a commit window that put every output in
// place, a terminating signal or the CPU limit's SIGXCPU (kept through the
// commit, or coming later, on any thread) is kept while the run says its
// last lines; Finish then ends the process with exit code 0 when one was
// kept, and from then on such a signal ends it so, without a line.
class RunFinish {
 public:
  RunFinish();
  // The run is over (an in-process run): signals act as before, a kept
  // one now.
  ~RunFinish();
  RunFinish(const RunFinish&) = delete;
  RunFinish& operator=(const RunFinish&) = delete;

  // A signal was kept since the outputs were put in place: the run should
  // say its last lines and end.
  bool EndAsked() const;
  // The run's last line is out: with a signal kept, the process ends now
  // (EndFinishedRun).
  void Finish();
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
