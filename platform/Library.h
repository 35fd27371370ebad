#pragma once
// Dynamic libraries, loaded by soname or absolute path through the system
// loader only (never from the current folder or a path built from input).
#include <string>
#include <vector>

#include "platform/Folders.h"

namespace VELDRUN::Platform {

using LibraryHandle = void*;

// Null when the name is neither a bare soname nor an absolute path, or when
// the loader fails. A resident library stays mapped after FreeSharedLibrary
// (for libraries that keep heap buffers in their own globals).
LibraryHandle LoadSharedLibrary(const char* sonameOrAbsolutePath, bool resident = false);
void* LibrarySymbol(LibraryHandle library, const char* name);
// False for a null library or a failed unload.
bool FreeSharedLibrary(LibraryHandle library);

// A symbol of a library this process has loaded already, found by its bare
// soname without ever loading it; null when that library is not loaded or
// lacks the symbol. The address stays valid while its loader keeps it.
void* LoadedLibrarySymbol(const char* soname, const char* symbol);

// Plug-in libraries come by absolute path from the executable's own folder
// only: a regular file (no symbolic link) owned by root or the running user
// and writable by neither group nor others. Anything else is refused (null),
// so no input and no current folder can choose the code that runs.
LibraryHandle LoadPluginLibrary(const char* absolutePath);
bool IsTrustedPluginFile(const char* absolutePath);

// The executable's folder with links resolved, no trailing '/'; empty when
// unknown.
const std::string& ExecutableFolder();

// The files of the code this process runs now: its program (wherever it
// was moved since it started) and every shared library loaded, plug-ins
// included; those that cannot be found are left out.
std::vector<FileIdentity> LoadedCodeFiles();

}  // namespace VELDRUN::Platform
