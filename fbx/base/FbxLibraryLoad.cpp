/*
 * Forwards to the platform's library calls; a null or empty path is refused before reaching the
 * loader.
 */
#include "fbx/base/FbxLibraryLoad.h"

#include "platform/Library.h"

void* FbxLoadLibrary(const char* path)
{
    if (!path || !*path) return nullptr;
    return VELDRUN::Platform::LoadPluginLibrary(path);
}

void* FbxGetProcAddress(void* module, const char* name) { return VELDRUN::Platform::LibrarySymbol(module, name); }

bool FbxFreeLibrary(void* module) { return VELDRUN::Platform::FreeSharedLibrary(module); }
