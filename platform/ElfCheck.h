#pragma once
// Whether a file is a whole ELF shared object this machine can load: the
// system loader maps a truncated one and the process dies of SIGBUS when it
// touches the missing pages, so candidates are measured before dlopen.
namespace VELDRUN::Platform {

// True when the file is an ELF shared object of this machine's class, byte
// order and type, and its program headers, section headers and every
// loadable segment's bytes lie within the file.
bool IsCompleteElfObject(const char* path);

}  // namespace VELDRUN::Platform
