#include "platform/Library.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Console.h"
#include "platform/ElfCheck.h"

namespace VELDRUN::Platform {
namespace {

std::string ResolvedFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
  char resolved[PATH_MAX];
  if (!::realpath(folder.c_str(), resolved)) return std::string();
  return resolved;
}

}  // namespace

LibraryHandle LoadSharedLibrary(const char* name, bool resident) {
  if (!name || !*name) return nullptr;
  // A relative path with a slash would be resolved against the current folder.
  if (name[0] != '/' && std::strchr(name, '/')) return nullptr;
  return ::dlopen(name, RTLD_NOW | RTLD_LOCAL | (resident ? RTLD_NODELETE : 0));
}

void* LibrarySymbol(LibraryHandle library, const char* name) {
  return library && name && *name ? ::dlsym(library, name) : nullptr;
}

bool FreeSharedLibrary(LibraryHandle library) { return library && ::dlclose(library) == 0; }

void* LoadedLibrarySymbol(const char* soname, const char* symbol) {
  if (!soname || !*soname || std::strchr(soname, '/') || !symbol || !*symbol) return nullptr;
  // RTLD_NOLOAD only adds a reference to a library already mapped.
  void* library = ::dlopen(soname, RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
  if (!library) return nullptr;
  void* address = ::dlsym(library, symbol);
  ::dlclose(library);
  return address;
}

const std::string& ExecutableFolder() {
  static const std::string folder = [] {
    char exe[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n <= 0) return std::string();
    exe[n] = '\0';
    return ResolvedFolderOf(exe);
  }();
  return folder;
}

bool IsTrustedPluginFile(const char* path) {
  if (!path || path[0] != '/') return false;
  struct stat info;
  if (::lstat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (info.st_uid != 0 && info.st_uid != ::getuid()) return false;
  if (info.st_mode & (S_IWGRP | S_IWOTH)) return false;
  const std::string folder = ResolvedFolderOf(path);
  return !folder.empty() && folder == ExecutableFolder();
}

LibraryHandle LoadPluginLibrary(const char* path) {
  if (!IsTrustedPluginFile(path)) return nullptr;
  // An interrupted copy maps fine and kills the process with SIGBUS later.
  if (!IsCompleteElfObject(path)) {
    ConsoleWriteVisibleLine(std::string("Skipping plug-in ") + path + ": not a complete ELF object of this machine.");
    return nullptr;
  }
  return ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

std::vector<FileIdentity> LoadedCodeFiles() {
  std::vector<FileIdentity> files;
  // The kernel's link to the program leads to its file even after a rename.
  FileIdentity program;
  if (IdentityOfPath("/proc/self/exe", program)) files.push_back(program);
  // The loader names each library by the path it mapped; the program has
  // no name there, nor a relative one a file (the kernel's vDSO).
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        FileIdentity library;
        if (!info->dlpi_name || info->dlpi_name[0] != '/' || !IdentityOfPath(info->dlpi_name, library)) return 0;
        // Nothing may be thrown through the loader: out of memory ends the list.
        try {
          static_cast<std::vector<FileIdentity>*>(data)->push_back(library);
        } catch (...) {
          return 1;
        }
        return 0;
      },
      &files);
  return files;
}

}  // namespace VELDRUN::Platform
