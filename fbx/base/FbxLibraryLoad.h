#pragma once

// Plug-in libraries are loaded by absolute path from the executable's own
// folder only: a regular file (no symbolic link) owned by root or the
// running user and writable by neither group nor others. Anything else is
// refused (null), so no input and no current folder can choose the code
// that runs.
void* FbxLoadLibrary(const char* path);
// The entry point, null for a null module or a null or empty name.
void* FbxGetProcAddress(void* module, const char* name);
// False for a null module or a failed unload.
bool FbxFreeLibrary(void* module);
