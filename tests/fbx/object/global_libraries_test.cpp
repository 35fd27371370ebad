// The release of libxml2's and HDF5's process state: through a finder that
// records what is asked and called, and with the real libraries loaded.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "fbx/object/FbxManager.h"
#include "platform/Library.h"

namespace global_libraries_test {

// The sonames the recording finder treats as loaded, what it was asked
// ("soname:function") and what ran.
std::set<std::string> gLoaded;
// Every lookup is appended as "soname:function " in call order, so a row can check which libraries
// were tried and where the search stopped.
std::string gAsked;
// Every clean-up actually called is appended here, "xml " or "hdf5 ".
std::string gRan;

void XmlCleanup() { gRan += "xml "; }
int Hdf5Close()
{
    // Hdf5Close returns 0, the success value H5close would give.
    gRan += "hdf5 ";
    return 0;
}

// Each request is logged before anything else. A soname missing from gLoaded answers null, as an
// unmapped library would; otherwise only the two known symbol names are resolved.
void* RecordingFinder(const char* soname, const char* function)
{
    gAsked += std::string(soname) + ":" + function + " ";
    if (!gLoaded.count(soname)) return nullptr;
    if (std::strcmp(function, "xmlCleanupParser") == 0) return reinterpret_cast<void*>(&XmlCleanup);
    if (std::strcmp(function, "H5close") == 0) return reinterpret_cast<void*>(&Hdf5Close);
    return nullptr;
}

TEST(GlobalLibraries, EachLoadedLibraryIsReleasedOnceAndAbsentOnesAreLeftAlone)
{
    // The four HDF5 sonames, in the order the release tries them; when none of them answers, each
    // one is asked exactly once.
    const std::string allHdf5 =
        "libhdf5_serial.so.103:H5close libhdf5_openmpi.so.103:H5close libhdf5_mpich.so.103:H5close "
        "libhdf5.so.103:H5close ";
    // Each row traces the search. With only the MPI build loaded, the search stops at the second
    // soname, so mpich and the plain name are never asked. With serial and the plain name both
    // loaded, serial answers first, so HDF5 is closed once and the plain name is never asked.
    const struct
    {
        const char* what;
        std::set<std::string> loaded;
        std::string asked;
        const char* ran;
    } rows[] = {
        {"neither loaded", {}, "libxml2.so.2:xmlCleanupParser " + allHdf5, ""},
        {"libxml2 only", {"libxml2.so.2"}, "libxml2.so.2:xmlCleanupParser " + allHdf5, "xml "},
        {"an MPI build of HDF5 only",
         {"libhdf5_openmpi.so.103"},
         "libxml2.so.2:xmlCleanupParser libhdf5_serial.so.103:H5close libhdf5_openmpi.so.103:H5close ",
         "hdf5 "},
        {"both, HDF5 under two names",
         {"libxml2.so.2", "libhdf5_serial.so.103", "libhdf5.so.103"},
         "libxml2.so.2:xmlCleanupParser libhdf5_serial.so.103:H5close ",
         "xml hdf5 "},
    };
    // The libxml2 lookup comes first in every row and is made whether or not any HDF5 soname
    // answers.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        gLoaded = row.loaded;
        gAsked.clear();
        gRan.clear();
        FbxReleaseLoadedLibraries(&RecordingFinder);
        EXPECT_EQ(gAsked, row.asked);
        EXPECT_EQ(gRan, row.ran);
    }
    // With a null finder the call must return without calling anything.
    FbxReleaseLoadedLibraries(nullptr);  // no finder: nothing
}

TEST(GlobalLibraries, ReleasingLoadsNeitherLibrary)
{
    using VELDRUN::Platform::LoadedLibrarySymbol;
    // The before-and-after comparison lets the test pass whether or not another part of the
    // process had already mapped either library.
    const bool xmlBefore = LoadedLibrarySymbol("libxml2.so.2", "xmlCleanupParser") != nullptr;
    const bool hdf5Before = LoadedLibrarySymbol("libhdf5_serial.so.103", "H5close") != nullptr;
    FbxManager::ReleaseGlobalLibraries();
    // Creating and destroying a manager covers the manager's own release path as well as the
    // explicit call above.
    FbxManager::Create()->Destroy();
    EXPECT_EQ(LoadedLibrarySymbol("libxml2.so.2", "xmlCleanupParser") != nullptr, xmlBefore);
    EXPECT_EQ(LoadedLibrarySymbol("libhdf5_serial.so.103", "H5close") != nullptr, hdf5Before);
}

// libxml2 and HDF5 as another part of the process would use them: a parse
// error that the parser clean-up forgets, an HDF5 property list that the
// HDF5 close invalidates.
class LoadedLibraries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        using VELDRUN::Platform::LoadSharedLibrary;
        // Kept mapped: both leave handlers of their own behind.
        xml = LoadSharedLibrary("libxml2.so.2", true);
        hdf5 = LoadSharedLibrary("libhdf5_serial.so.103", true);
        // The test is skipped rather than failed when either library is missing, because every
        // symbol lookup below needs both handles.
        if (!xml || !hdf5) GTEST_SKIP() << "libxml2 or HDF5 is not installed (scripts/install-deps.sh)";
        readMemory = reinterpret_cast<void* (*)(const char*, int, const char*, const char*, int)>(
            Symbol(xml, "xmlReadMemory"));
        lastError = reinterpret_cast<void* (*)()>(Symbol(xml, "xmlGetLastError"));
        h5open = reinterpret_cast<int (*)()>(Symbol(hdf5, "H5open"));
        createList = reinterpret_cast<int64_t (*)(int64_t)>(Symbol(hdf5, "H5Pcreate"));
        isValid = reinterpret_cast<int (*)(int64_t)>(Symbol(hdf5, "H5Iis_valid"));
        // This is a data symbol, not a function; Use dereferences it only after H5open, which is
        // what sets the class id it holds.
        fileAccessClass = static_cast<const int64_t*>(Symbol(hdf5, "H5P_CLS_FILE_ACCESS_ID_g"));
    }
    void TearDown() override
    {
        VELDRUN::Platform::FreeSharedLibrary(xml);
        VELDRUN::Platform::FreeSharedLibrary(hdf5);
    }

    // A missing name is reported as a non-fatal failure naming the symbol, and the address is
    // returned as found.
    void* Symbol(void* library, const char* name)
    {
        void* address = VELDRUN::Platform::LibrarySymbol(library, name);
        EXPECT_NE(address, nullptr) << name;
        return address;
    }

    // Gives both libraries state to release; answers the property list.
    int64_t Use()
    {
        // These are libxml2's flags for no error and no warning output, so the deliberate parse
        // error prints nothing.
        const int noErrorNoWarning = 0x20 | 0x40;
        // The input "<unclosed" is 9 bytes and not well-formed, so the parse returns null and
        // leaves a last error behind for XmlReleased to check.
        EXPECT_EQ(readMemory("<unclosed", 9, "broken.xml", nullptr, noErrorNoWarning), nullptr);
        EXPECT_NE(lastError(), nullptr);
        EXPECT_GE(h5open(), 0);
        const int64_t list = createList(*fileAccessClass);
        // The new property list must be a valid id now, so that Hdf5Released can later detect its
        // invalidation by HDF5's close.
        EXPECT_GT(isValid(list), 0);
        return list;
    }
    // libxml2's clean-up clears its last error, so a null error means the release reached libxml2.
    bool XmlReleased() { return lastError() == nullptr; }
    // The result is compared with 0 exactly: H5Iis_valid answers positive for a live id, and 0
    // once the close has invalidated it.
    bool Hdf5Released(int64_t list) { return isValid(list) == 0; }

    void* xml = nullptr;
    void* hdf5 = nullptr;
    void* (*readMemory)(const char*, int, const char*, const char*, int) = nullptr;
    void* (*lastError)() = nullptr;
    int (*h5open)() = nullptr;
    int64_t (*createList)(int64_t) = nullptr;
    int (*isValid)(int64_t) = nullptr;
    const int64_t* fileAccessClass = nullptr;
};

TEST_F(LoadedLibraries, TheLastManagerToEndReleasesBoth)
{
    // Use runs before any manager exists, so library state created outside every manager's life is
    // still released at the end.
    const int64_t list = Use();
    FbxManager* first = FbxManager::Create();
    FbxManager* second = FbxManager::Create();
    first->Destroy();
    // Destroying the first of two managers must release nothing while the second is alive.
    EXPECT_FALSE(XmlReleased()) << "another manager is alive";
    EXPECT_FALSE(Hdf5Released(list));
    second->Destroy();
    EXPECT_TRUE(XmlReleased());
    EXPECT_TRUE(Hdf5Released(list));
}

TEST_F(LoadedLibraries, ReleaseGlobalLibrariesReleasesBothAtAnyTime)
{
    FbxManager* manager = FbxManager::Create();
    const int64_t list = Use();
    // The explicit release works while a manager is still alive, and that manager's later Destroy
    // must still succeed.
    FbxManager::ReleaseGlobalLibraries();
    EXPECT_TRUE(XmlReleased());
    EXPECT_TRUE(Hdf5Released(list));
    manager->Destroy();
}

}  // namespace global_libraries_test
