#pragma once
// The outputs of one run as one set. Each folder the run writes into is
// resolved and opened once, when the run checks it; every output is then
// created, written and renamed relative to that open folder, so a link put
// in the folder's place later is never followed. Each output is written
// whole under a temporary name (see AtomicFile) and held there; CommitAll
// renames them all onto their names in one short phase at the end, so a run
// stopped, or killed, anywhere before that phase leaves every old output as
// it was, and the terminating signals remove what is held. The phase puts
// every output in place or none: a rename that fails puts back what the
// others replaced, and a signal waits for its end. One descriptor is open a
// folder, whatever the number of outputs in it.
#include <memory>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Folders.h"

namespace VELDRUN::Platform {

class OutputSet {
 public:
  OutputSet() = default;
  ~OutputSet();  // removes every output not committed
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;
  OutputSet(OutputSet&& other) noexcept;
  OutputSet& operator=(OutputSet&& other) noexcept;

  // Opens the folder that a file of targetPath (the system's bytes) lies
  // in, once for every target named in it, and checks that this process may
  // create files there. False with *cause (when given) the errno: ENOENT,
  // ENOTDIR, EACCES, EROFS and so on.
  bool OpenFolderOf(const std::string& targetPath, int* cause = nullptr);
  // The folder of a target as the path names it ("." for a bare name).
  static std::string FolderPathOf(const std::string& targetPath);
  // The longest file name that the target's open folder takes; 0 when it
  // is not open.
  size_t NameMaxOf(const std::string& targetPath) const;
  // Whether the target's open folder can still take files: it was not
  // removed or made read-only since it was opened. False with *cause.
  bool CanStillCreateFor(const std::string& targetPath, int* cause = nullptr) const;
  // Whether a folder (not a link to one) stands at the target's name in its
  // open folder.
  bool IsFolderAt(const std::string& targetPath) const;
  // Takes now the memory in which the temporaries of `targets` (in folders
  // this set opened) are listed for removal on a signal while they are
  // held, sized for their names, with room for one more; false when the
  // memory is not there.
  bool ReserveListFor(const std::vector<std::string>& targets) const;
  // The targets that name one file, as SameFileNative tells, each resolved
  // once: groups of two or more indices into `targets`, in order.
  static std::vector<std::vector<size_t>> SameFiles(const std::vector<std::string>& targets);

  // A new output's temporary in the target's open folder, open for
  // writing; null with *cause when the folder was not opened, or the
  // temporary could not be made.
  std::unique_ptr<AtomicFile> Create(const std::string& targetPath, int* cause = nullptr);
  // Takes the complete output that Create made for targetPath: flushed,
  // closed and held under its temporary name for CommitAll. False, the file
  // removed, when a write or the close failed, or a folder stands at the
  // target's name (*cause).
  bool Hold(const std::string& targetPath, std::unique_ptr<AtomicFile> file, int* cause = nullptr);
  // Takes the complete file at sourcePath (anywhere, by path) as the output
  // at targetPath: its bytes copied into a temporary in the target's open
  // folder and held. The source is removed either way. False with *cause.
  bool Adopt(const std::string& sourcePath, const std::string& targetPath, int* cause = nullptr);
  // Whether an output for the target is held.
  bool Holds(const std::string& targetPath) const;
  // The output held for fromTarget is to be committed as toTarget, in the
  // same folder; false when none is held, the folders differ or a folder
  // stands at toTarget.
  bool Rename(const std::string& fromTarget, const std::string& toTarget);

  // An output that CommitAll could not rename onto its name.
  struct Failure {
    std::string target;
    int cause = 0;
  };
  // An output whose old state a failed commit could not give back: the new
  // file stays at target (newInPlace), or under its temporary name
  // (newLeftAs, in the target's folder) when that could not be removed, or
  // is gone; the old one, when there was one and it could not be given its
  // name back, lies at oldKeptAs in the target's folder; cause, the errno.
  struct NotPutBack {
    std::string target;
    std::string oldKeptAs;
    bool newInPlace = true;
    int cause = 0;
    std::string newLeftAs;
  };
  // Renames every held output onto its name, in the order they were held,
  // all or none: each is checked first, and a rename that fails puts back
  // what the ones before it replaced. A terminating signal or the CPU
  // limit's SIGXCPU meanwhile waits for the end (see OutputCommitWindow).
  // Empty when every output is in place; else the one that could not be
  // put in place, every old file kept and every temporary removed. When
  // putting back or removing fails too (a file system that turned
  // read-only), every output that left a file other than its old one at its
  // name is added to *notPutBack, in the order held.
  std::vector<Failure> CommitAll(std::vector<NotPutBack>* notPutBack = nullptr);
  // Of `files` (the system's bytes), the first that the folder at
  // folderPath (in a folder this set opened; a real folder, a link at the
  // name holds nothing) holds at any depth, by device and inode (see
  // FolderHoldsPath, followFiles for each file): its index; files.size()
  // when none.
  size_t FirstHeldIn(const std::string& folderPath, const std::vector<std::string>& files, bool followFiles) const;
  // The identity of the file at the target's name in its open folder (a
  // link there is not followed); false when there is none.
  bool IdentityAt(const std::string& targetPath, FileIdentity& identity) const;

  // What RemoveFolderAt did.
  struct FolderRemoval {
    enum class Outcome {
      kNothing,     // no folder, nor a link to one, at the name
      kRemoved,     // the folder with everything in it, or the link
      kNotMoved,    // the folder could not be moved aside (cause): it stays
      kPartly,      // moved aside; what could not be removed is left there
    };
    Outcome outcome = Outcome::kNothing;
    int cause = 0;       // kNotMoved: the errno of the rename
    std::string aside;   // kPartly: the path of what is left
    TreeRemoval tree;    // kPartly: how far the removal got
  };
  // Removes the folder at path (in a folder this set opened) with
  // everything in it: first moved aside, in one rename, under a free
  // temporary name beside it, so that no reader of the name finds it half
  // emptied; then removed there, each step relative to the open folder,
  // never through a link nor into another file system, within `bounds`,
  // what they keep left there (see RemoveFolderTreeIn). A link at the name
  // to a folder is removed as a link; anything else there is left.
  FolderRemoval RemoveFolderAt(const std::string& path, const TreeRemovalBounds& bounds = {}) const;
  // Removes the outputs held for the target; every held output.
  void Discard(const std::string& targetPath);
  void DiscardAll();

 private:
  struct Folder {
    std::string path;  // as the targets name it
    std::shared_ptr<const SharedFolder> open;
  };
  struct Held {
    std::string target;
    std::unique_ptr<AtomicFile> file;
  };
  const Folder* FolderFor(const std::string& targetPath) const;
  void CloseFolders();

  std::vector<Folder> folders_;
  std::vector<Held> held_;
};

}  // namespace VELDRUN::Platform
