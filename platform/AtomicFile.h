#pragma once
// The one way an output file is written: under a temporary name beside its
// target (mkstemp), through the descriptor mkstemp returned and never by
// reopening a name, then renamed over the target only when complete, so a
// failed or killed run never leaves a half-written file where the user's
// good one was, nor a temporary behind (see Temporaries.h).
//
// Mode rule for every output: the permission bits of the regular file it
// replaces, else 0666 less the umask; never a set-id or sticky bit.
#include <cstdio>
#include <memory>
#include <string>

namespace VELDRUN::Platform {

// An open folder that the outputs made in it share: one descriptor for all
// of them, closed when the last lets it go.
class SharedFolder {
 public:
  explicit SharedFolder(int fd) : fd_(fd) {}  // takes the descriptor
  ~SharedFolder();
  SharedFolder(const SharedFolder&) = delete;
  SharedFolder& operator=(const SharedFolder&) = delete;
  int Descriptor() const { return fd_; }

 private:
  int fd_;
};

class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();  // discards an uncommitted file
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file in the target's folder; the target by UTF-16
  // path or by the bytes the operating system takes.
  bool Open(const std::u16string& targetPath);
  bool OpenNative(const std::string& targetPath);
  // The same inside an open folder (the descriptor is duplicated, so the
  // caller may close its own): the temporary and the rename stay in that
  // folder whatever happens to the path that led there. The file gets no
  // permission bit outside modeMask. The temporary is listed for removal on
  // a terminating signal by its name in the folder (shownFolder, the
  // folder's path, is no longer needed for that).
  bool OpenIn(int folder, const std::string& name, unsigned modeMask, const std::string& shownFolder);
  // The same in a folder shared with other outputs, whose descriptor the
  // file keeps open (not a copy of it) until it is committed or discarded.
  bool OpenIn(std::shared_ptr<const SharedFolder> folder, const std::string& name, unsigned modeMask);
  // Hands the open stream to a caller who writes and closes it (fclose)
  // itself; Commit then only renames.
  std::FILE* ReleaseStream();
  bool Write(const void* data, size_t size);
  // Flushes and closes the file, which stays under its temporary name
  // until Commit; false when a write or the close failed, or when the
  // temporary name no longer holds the file that was created (it is then
  // left alone).
  bool Finish();
  // Finishes the file when it is still open and renames it over the
  // target; false when any write, the close or the rename failed, or when
  // the temporary name no longer holds the file that was created (it is
  // then left alone).
  bool Commit();
  // The name inside the folder that Commit renames onto (a file opened
  // with OpenIn only; the temporary stays where it is).
  bool Retarget(const std::string& name);
  // Removes the file not committed (after giving a placed one's target
  // back); a temporary that cannot be removed is left, named by NewLeftAs.
  void Discard();

  // A commit of several files that can be undone until it is settled (a
  // finished file opened with OpenIn): Place puts the file at its target
  // and keeps what stood there under the temporary's name (exchanged in
  // one step where the file system can) or under a name beside it; false,
  // nothing changed, when the target is a folder or the rename failed.
  // Restore puts back what stood there and the file under its temporary
  // name; Settle removes what the file replaced and forgets the temporary.
  bool Place();
  bool Restore();
  void Settle();
  // After a Restore, or a failed Place, that could not give the old file
  // back its name: the name in the folder under which it stays (never
  // removed); empty when there was none, or it was given back.
  const std::string& OldKeptAs() const { return oldKeptAs_; }
  // After a Discard that could not remove the temporary (a file system
  // turned read-only): the name under which the new file stays; empty when
  // it went.
  const std::string& NewLeftAs() const { return newLeftAs_; }

  // errno of the first failure; 0 when none.
  int ErrorNumber() const { return error_; }
  // The temporary's path; its bare name for a file opened with OpenIn.
  const std::string& TemporaryPath() const { return tempPath_; }
  // The target: its path, or its name inside the folder for OpenIn.
  const std::string& TargetPath() const { return targetPath_; }

  // The name a temporary file gets for the target's file name: ".name.XXXXXX",
  // with the name cut (at a character boundary) so that the whole fits in
  // nameMax bytes wherever the final name fits.
  static std::string TemporaryTemplate(const std::string& fileName, size_t nameMax);
  // The template with the X's that end it replaced by letters picked at
  // random, others at each call.
  static std::string PickTemporaryName(const std::string& templ);

 private:
  void Fail(int cause);
  // 0 when the temporary name still holds the file that was created; else
  // why not: ENOENT when it, or its folder, is gone, EEXIST when another
  // file stands there.
  int TemporaryGoneCause() const;
  int FolderAt() const;
  bool MoveTargetAside();
  // Takes the created (and listed) descriptor: its identity, its mode and
  // its stream.
  bool Created(int fd, unsigned mode);
  void CloseFolder();

  std::FILE* file_ = nullptr;
  std::string tempPath_;
  std::string targetPath_;
  int slot_ = -1;
  std::shared_ptr<const SharedFolder> folder_;  // OpenIn's folder; none for paths
  int error_ = 0;
  // What Place did with what stood at the target.
  enum class Placed { kNo, kNew, kExchanged, kMovedAside };
  Placed placed_ = Placed::kNo;
  std::string aside_;  // the old file's name beside it when moved aside
  std::string oldKeptAs_;
  std::string newLeftAs_;
  unsigned long long device_ = 0;
  unsigned long long inode_ = 0;
};

// Writes a whole buffer to the path through an AtomicFile; *cause (when
// given) gets the errno of a failure.
bool WriteFileAtomically(const std::u16string& path, const void* data, size_t size, int* cause = nullptr);

}  // namespace VELDRUN::Platform
