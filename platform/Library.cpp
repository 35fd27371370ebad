#include "platform/Library.h"

#include <dlfcn.h>

#include <cstring>

namespace VELDRUN::Platform {

LibraryHandle LoadSharedLibrary(const char* name, bool resident) {
  if (!name || !*name) return nullptr;
  // A relative path with a slash would be resolved against the current folder.
  if (name[0] != '/' && std::strchr(name, '/')) return nullptr;
  return ::dlopen(name, RTLD_NOW | RTLD_LOCAL | (resident ? RTLD_NODELETE : 0));
}

void* LibrarySymbol(LibraryHandle library, const char* name) {
  return library ? ::dlsym(library, name) : nullptr;
}

void FreeSharedLibrary(LibraryHandle library) {
  if (library) ::dlclose(library);
}

}  // namespace VELDRUN::Platform
