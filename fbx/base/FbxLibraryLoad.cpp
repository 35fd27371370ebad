#include "fbx/base/FbxLibraryLoad.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ResolvedFolder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    char resolved[PATH_MAX];
    if (!realpath(folder.c_str(), resolved)) return std::string();
    return resolved;
}

bool IsTrustedLibraryFile(const char* path)
{
    if (!path || path[0] != '/') return false;
    struct stat info;
    if (lstat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (info.st_uid != 0 && info.st_uid != getuid()) return false;
    if (info.st_mode & (S_IWGRP | S_IWOTH)) return false;
    const std::string folder = ResolvedFolder(path);
    return !folder.empty() && folder == FbxExecutableFolder();
}

}  // namespace

const char* FbxExecutableFolder()
{
    static const std::string folder = [] {
        char exe[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
        if (n <= 0) return std::string();
        exe[n] = '\0';
        return ResolvedFolder(exe);
    }();
    return folder.c_str();
}

void* FbxLoadLibrary(const char* path)
{
    if (!path || !*path || !IsTrustedLibraryFile(path)) return nullptr;
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

void* FbxGetProcAddress(void* module, const char* name)
{
    if (!module || !name || !*name) return nullptr;
    return dlsym(module, name);
}

bool FbxFreeLibrary(void* module)
{
    return module && dlclose(module) == 0;
}
