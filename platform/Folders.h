#pragma once
// Folders and names on the file system by native path (the bytes the
// operating system takes): listing, making and removing folders, renaming
// and removing files, the current folder and the environment, and folder
// descriptors for writing below a folder without following links.
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace VELDRUN::Platform {

// stat follows a symbolic link; the NoFollow form does not.
bool StatNative(const std::string& path, struct stat& record);
bool StatNoFollow(const std::string& path, struct stat& record);
bool IsFolderNative(const std::string& path);
bool IsFolderNoFollow(const std::string& path);
// True when path is a folder in which this process may create files (its
// effective ids; a read-only file system refuses). Otherwise false with
// *cause (when given) the errno: ENOENT, ENOTDIR, EACCES, EROFS and so on.
bool CanCreateFilesIn(const std::string& path, int* cause = nullptr);
// The names in a folder without "." and ".."; false when it cannot be read.
bool ListFolder(const std::string& path, std::vector<std::string>& names);
bool MakeFolder(const std::string& path, unsigned mode = 0777);
// The folder and everything below it; a symbolic link (the folder itself or
// anything inside) is removed as a link, never followed, and a folder on
// another file system (a mount point) is never entered. False when it is
// not all gone.
bool RemoveFolderTree(const std::string& path);

// A file as the system tells it apart whatever name leads to it (a link,
// a hard link, a bind mount, a rename): its device and inode.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator<(const FileIdentity& other) const {
    return device != other.device ? device < other.device : inode < other.inode;
  }
};
using FileIdentities = std::set<FileIdentity>;

// The identity a file's record gives.
inline FileIdentity IdentityOf(const struct stat& record) { return FileIdentity{record.st_dev, record.st_ino}; }

// The identity of the file at path, a link followed; false when nothing is
// there.
bool IdentityOfPath(const std::string& path, FileIdentity& identity);

// The bound, the stop, the file-system test and the files to keep of a
// folder tree's removal.
struct TreeRemovalBounds {
  // Folders deeper than this below the one removed are left.
  static constexpr unsigned kDepth = 512;
  // Entries removed between two questions to stop.
  static constexpr unsigned kEntriesBetweenStops = 64;
  // Asked before the first entry and then every kEntriesBetweenStops
  // entries: true stops the removal where it stands. None: it never stops.
  std::function<bool()> stop;
  // Whether the open folder `folder` lies on another file system than the
  // open folder `root` that is removed (its device, or its mount, differs:
  // a mount point, a bind mount of the same device too). None: that test.
  std::function<bool(int root, int folder)> elsewhere;
  // Entries the removal leaves wherever it meets them, told by identity as
  // it meets them (another name of one, a hard link, is the same entry),
  // with the folders that hold them. None: nothing is kept.
  const FileIdentities* keep = nullptr;
};

// What a removal of a folder tree did.
struct TreeRemoval {
  bool whole = false;    // the folder and everything in it are gone
  bool stopped = false;  // the bounds' stop said so
  // Else why not, for the first entry left: ENOENT, ENOTDIR or ELOOP when
  // no folder (a link is none) stands at the name; ELOOP for a folder
  // deeper than the bound; EXDEV for a folder on another file system; the
  // errno of the step that failed (EACCES, EMFILE, EBUSY ...).
  int cause = 0;
  std::string left;  // that entry, as a path below the folder removed
  // The first entry kept (bounds.keep), as a path below the folder
  // removed; empty when none was.
  std::string kept;
};

// Removes the folder `name` inside an open folder with everything in it,
// every step relative to it, links removed as links and never followed,
// never entering a folder on another file system, keeping what the bounds
// keep: as much as can be, the rest left.
TreeRemoval RemoveFolderTreeIn(int folder, const char* name, const TreeRemovalBounds& bounds = {});
bool RemoveFileNative(const std::string& path);
bool RenameNative(const std::string& from, const std::string& to);
bool SetFileTimesNative(const std::string& path, long long accessSeconds, long long modifySeconds);
// Cuts or extends an open stream's file to size bytes (pending writes first).
bool TruncateStream(std::FILE* file, long long size);
// An existing regular file of at least one byte that can be opened for
// reading (a FIFO or device is refused without blocking).
bool IsReadableNonEmptyFile(const std::string& path);

// The folder a file of this path lies in: the path up to its last '/',
// "/" for a file in the root, "." for a bare name.
std::string FolderOfNative(const std::string& path);
// The file name of a path: what follows its last '/' (all of a bare name,
// nothing after a trailing '/').
std::string FileNameOfNative(const std::string& path);
// The name inside the folder: one '/' between them; an empty folder is ".".
std::string JoinNative(const std::string& folder, const std::string& name);
// The longest path, in bytes, that the system takes in one call.
size_t PathBytesMax();
// True when two paths name the same file: the same device and inode where
// both exist (a link followed), else the same resolved folder and name.
bool SameFileNative(const std::string& a, const std::string& b);
// The path with its folder resolved (links, "." and ".." gone), as
// SameFileNative compares it; as it is when the folder cannot be resolved.
std::string ResolvedPathNative(const std::string& path);

// Whether the folder of device and inode (a real folder) holds the file at
// path at any depth: the file's folder, resolved (links, ".", ".."), or a
// folder above it, is that folder. With followFile, a link at the path is
// followed first: the file read through it lies where it leads.
bool FolderHoldsPath(dev_t device, ino_t inode, const std::string& path, bool followFile);

// The variable's value; *present tells whether it is set at all.
std::string EnvironmentValue(const char* name, bool* present = nullptr);
std::string CurrentFolder();
bool ChangeCurrentFolder(const std::string& path);

// A new empty file pathPrefixXXXXXX (mkstemp), closed; its name, or empty.
std::string MakeTemporaryFileNative(const std::string& pathPrefix);
// A new file pathPrefixXXXXXX open for reading and writing; null on failure.
std::FILE* OpenTemporaryStream(const std::string& pathPrefix, std::string& name);

// Folder descriptors (-1 on failure).
int OpenFolderDescriptor(const std::string& path);
// A folder of a shared place whose name anyone can predict: made 0700, and
// an existing one used only when it is a real folder of this user that
// nobody else can reach.
int OpenPrivateFolder(const std::string& path, bool create);
// The subfolder of a folder, made when missing; a link is never followed.
int OpenSubfolder(int folder, const char* name, bool create, unsigned mode);
// A new file in the folder (never an existing name or a link); -1 with
// errno EEXIST when the name is taken.
int CreateFileIn(int folder, const char* name);
bool IsRegularFileIn(int folder, const char* name);
void RemoveFileIn(int folder, const char* name);
bool WriteAllTo(int fd, const void* data, size_t size);
// False when the close reported an error.
bool CloseDescriptor(int fd);

}  // namespace VELDRUN::Platform
