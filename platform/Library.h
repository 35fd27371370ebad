#pragma once
// Dynamic libraries, loaded by soname or absolute path through the system
// loader only (never from the current folder or a path built from input).
namespace VELDRUN::Platform {

using LibraryHandle = void*;

// Null when the name is neither a bare soname nor an absolute path, or when
// the loader fails. A resident library stays mapped after FreeSharedLibrary
// (for libraries that keep heap buffers in their own globals).
LibraryHandle LoadSharedLibrary(const char* sonameOrAbsolutePath, bool resident = false);
void* LibrarySymbol(LibraryHandle library, const char* name);
void FreeSharedLibrary(LibraryHandle library);

}  // namespace VELDRUN::Platform
