#pragma once

#include "fbx/base/FbxArray.h"
#include "fbx/base/FbxString.h"

// File and folder names are UTF-8. Both '\' and '/' separate parts. Paths
// that reach the operating system follow POSIX rules: a leading '/' makes a
// path absolute, parts are joined with '/', and a cleaned path keeps its
// leading separator.

// Environment and system folders.
FbxString FbxGetEnv(const char* name);
void FbxSetSystemTempPath(const char* path);
// The override when set, else $TMPDIR or /tmp; always ends in '/'.
FbxString FbxGetSystemTempPath();
// The running executable's folder, ending in '/'; empty when unreadable.
FbxString FbxGetApplicationFolder();
FbxString FbxGetCurrentDirectory();
void FbxSetCurrentDirectory(const char* path);
// Creates a new empty file (mkstemp, mode 0600) named folder/prefixXXXXXX and
// returns its name; empty when none can be made. The caller reopens and
// eventually deletes it.
FbxString FbxPathGetTempName(const char* folder, const char* prefix);

// Path texts.
FbxString FbxPathGetFolder(const char* path);
FbxString FbxPathGetFileName(const char* path, bool keepExtension = true);
FbxString FbxPathGetExtension(const char* path);
FbxString FbxPathChangeExtension(const char* path, const char* extension);
FbxString FbxPathGetRoot(const char* path);
FbxString FbxPathGetFolderWithoutRoot(const char* path);
bool FbxPathIsRelative(const char* path);
FbxString FbxPathJoin(const char* folder, const char* name, bool clean = true);
FbxString FbxPathClean(const char* path);
FbxString FbxPathFull(const char* path);
FbxString FbxPathRelative(const char* from, const char* to);
FbxString FbxPathRelativeToFile(const char* from, const char* file);
// Cuts the string's own buffer at every separator and lists the text after
// each one; returns the number of parts between the first and the last
// separator (the separator count less one, -1 without separator).
int FbxPathSplit(FbxString& path, FbxArray<char*>& parts);

// Folders.
bool FbxFolderExists(const char* path);
bool FbxFolderCreate(const char* path);
// Deletes the folder and everything in it without following symbolic links;
// refuses "", "/", "." and "..". True when the folder itself was removed.
bool FbxFolderDelete(const char* path);
bool FbxFolderIsEmpty(const char* path);
