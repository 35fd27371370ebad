// The release of the libxml2 and HDF5 process state when the FBX side ends:
// neither is linked, so each is released only when something else in the
// process has loaded it.
#include "fbx/object/FbxManager.h"

#include "platform/Library.h"

#include <cstddef>

namespace fbx_manager_libraries {

const char* const kXmlSonames[] = {"libxml2.so.2"};
// Debian's serial and MPI builds, then the name of an upstream build.
const char* const kHdf5Sonames[] = {"libhdf5_serial.so.103", "libhdf5_openmpi.so.103", "libhdf5_mpich.so.103",
                                    "libhdf5.so.103"};

template <std::size_t N>
void* FindFirst(FbxLoadedFunctionFinder find, const char* const (&sonames)[N], const char* function)
{
    for (const char* soname : sonames)
        if (void* address = find(soname, function)) return address;
    return nullptr;
}

}  // namespace fbx_manager_libraries

void FbxReleaseLoadedLibraries(FbxLoadedFunctionFinder find)
{
    if (!find) return;
    using namespace fbx_manager_libraries;
    if (void* cleanup = FindFirst(find, kXmlSonames, "xmlCleanupParser"))
        reinterpret_cast<void (*)()>(cleanup)();
    if (void* close = FindFirst(find, kHdf5Sonames, "H5close"))
        reinterpret_cast<int (*)()>(close)();
}

void FbxManager::ReleaseGlobalLibraries() { FbxReleaseLoadedLibraries(&VELDRUN::Platform::LoadedLibrarySymbol); }
