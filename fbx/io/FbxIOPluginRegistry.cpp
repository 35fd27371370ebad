/*
 * Builds and queries the manager's tables of reader and writer formats. Each plug-in supplies an
 * info function, and Register asks it for null-terminated extension and description lists.
 * Register then turns every sub-format into one heap entry that holds the create function, the
 * settings filler, flags and mBase, the table size when that plug-in began registering. For
 * appended entries, a table index minus mBase is the sub-format number handed back to the create
 * function. The constructor registers the built-in formats first and records the native FBX reader
 * and writer indices; libraries add more later through their exported symbols. Every lookup
 * resolves to a table index, with -1 or null meaning no match.
 */
#include "fbx/io/FbxIOPluginRegistry.h"

#include "fbx/io/Fbx7Writer.h"
#include "fbx/io/FbxIOOptions.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <new>
#include <strings.h>

namespace {

// ---------------------------------------------------------------- built-in formats

void* ListInfo(const char* const* extensions, const char* const* descriptions, const char* isFbx, int code,
               int subFormat, const char* const* versions, const char* const* versionNames)
{
    // Answers info codes from static lists. Codes 0 and 1 give the extension and description
    // arrays. Codes 2 and 3 give the version lists, but only for sub-formats 0 to 2 and only when
    // lists were passed. Code 4 gives nothing, and 0xFBFB gives the is-FBX byte, which is null for
    // formats that are not FBX. The casts drop const only to fit the void* return.
    switch (code) {
    case 0: return const_cast<char**>(extensions);
    case 1: return const_cast<char**>(descriptions);
    case 2: return subFormat >= 0 && subFormat <= 2 && versions ? const_cast<char**>(versions) : nullptr;
    case 3: return subFormat >= 0 && subFormat <= 2 && versionNames ? const_cast<char**>(versionNames) : nullptr;
    case 4: return nullptr;
    case 0xFBFB: return const_cast<char*>(isFbx);
    default: return nullptr;
    }
}

// Nonzero byte whose address the FBX formats return for code 0xFBFB. Register reads through the
// pointer, so a pointer to a zero byte would also count as not FBX.
const char kFbxTrue = 1;

const char* const kFbxReaderExtensions[] = {"fbx", nullptr};
const char* const kFbxReaderDescriptions[] = {"FBX (*.fbx)", nullptr};
// One extension, so the FBX reader becomes exactly one table entry. No version lists are passed,
// and Register never stores versions for readers anyway.
void* FbxReaderInfo(int code, int subFormat)
{
    return ListInfo(kFbxReaderExtensions, kFbxReaderDescriptions, &kFbxTrue, code, subFormat, nullptr, nullptr);
}

// Three entries make three writer entries, sub-formats 0, 1 and 2, all with extension "fbx". A
// lookup by extension "fbx" therefore stops at the first of them, the binary one.
const char* const kFbx7Extensions[] = {"fbx", "fbx", "fbx", nullptr};
const char* const kFbx7Descriptions[] = {"FBX binary (*.fbx)", "FBX ascii (*.fbx)", "FBX encrypted (*.fbx)",
                                         nullptr};
const char* const kFbx7Versions[] = {"FBX201400", "FBX201300", "FBX201200", "FBX201100", nullptr};
const char* const kFbx7VersionNames[] = {"FBX 2014", "FBX 2013", "FBX 2012", "FBX 2011", nullptr};

// The FBX 6 writer reuses the FBX 7 extension list for its three sub-formats but is registered
// without a create function, so CreateWriter returns null for its entries.
const char* const kFbx6Descriptions[] = {"FBX 6.0 binary (*.fbx)", "FBX 6.0 ascii (*.fbx)",
                                         "FBX 6.0 encrypted (*.fbx)", nullptr};
const char* const kFbx6Versions[] = {"FBX201000", "FBX200900", "FBX200611", nullptr};
const char* const kFbx6VersionNames[] = {"FBX 2010", "FBX 2009", "FBX 2006", nullptr};
void* Fbx6WriterInfo(int code, int subFormat)
{
    return ListInfo(kFbx7Extensions, kFbx6Descriptions, &kFbxTrue, code, subFormat, kFbx6Versions,
                    kFbx6VersionNames);
}

// Formats this program registers but never reads or writes: one plug-in
// each, no create function.
#define VELDRUN_SINGLE_FORMAT(Name, extension, description)                                       \
    const char* const Name##Ext[] = {extension, nullptr};                                          \
    const char* const Name##Desc[] = {description, nullptr};                                       \
    void* Name##Info(int code, int subFormat)                                                      \
    {                                                                                              \
        return ListInfo(Name##Ext, Name##Desc, nullptr, code, subFormat, nullptr, nullptr);       \
    }

// Each expansion defines NameExt, NameDesc and NameInfo. The info function passes a null is-FBX
// pointer and no version lists, so these entries get mIsFbx false and a null mVersions.
VELDRUN_SINGLE_FORMAT(Dxf, "dxf", "AutoCAD DXF (*.dxf)")
VELDRUN_SINGLE_FORMAT(Obj, "obj", "Alias OBJ (*.obj)")
VELDRUN_SINGLE_FORMAT(Max3ds, "3ds", "3D Studio 3DS (*.3ds)")
VELDRUN_SINGLE_FORMAT(Dae, "dae", "Collada DAE (*.dae)")
VELDRUN_SINGLE_FORMAT(Abc, "abc", "Alembic ABC (*.abc)")
VELDRUN_SINGLE_FORMAT(Bvh, "bvh", "Biovision BVH (*.bvh)")
VELDRUN_SINGLE_FORMAT(Htr, "htr", "Motion Analysis HTR (*.htr)")
VELDRUN_SINGLE_FORMAT(Trc, "trc", "Motion Analysis TRC (*.trc)")
VELDRUN_SINGLE_FORMAT(Asf, "asf", "Acclaim ASF (*.asf)")
VELDRUN_SINGLE_FORMAT(Amc, "amc", "Acclaim AMC (*.amc)")
VELDRUN_SINGLE_FORMAT(C3d, "c3d", "Vicon C3D (*.c3d)")
VELDRUN_SINGLE_FORMAT(Aoa, "aoa", "Adaptive Optics AOA (*.aoa)")
VELDRUN_SINGLE_FORMAT(Mcd, "mcd", "Superfluo MCD (*.mcd)")
VELDRUN_SINGLE_FORMAT(Zip, "zip", "(*.zip)")
#undef VELDRUN_SINGLE_FORMAT

using Info = FbxIOInfoFunction;
// Registered as readers in this order right after the FBX reader. 3ds, abc and zip appear only
// here and not among the writers.
const Info kOtherReaders[] = {&DxfInfo, &ObjInfo, &Max3dsInfo, &DaeInfo, &AbcInfo, &BvhInfo, &HtrInfo,
                              &TrcInfo, &AsfInfo, &AmcInfo,    &C3dInfo, &AoaInfo, &McdInfo, &ZipInfo};
const Info kOtherWriters[] = {&DxfInfo, &ObjInfo, &DaeInfo, &BvhInfo, &HtrInfo, &TrcInfo,
                              &AsfInfo, &AmcInfo, &C3dInfo, &AoaInfo, &McdInfo};

// Case-insensitive comparison that is false when either side is null, so a null text never matches
// anything.
bool SameText(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

// The entries a library's create function made already: the first index
// and their count; false when there is none. A library loaded again comes
// back as the same module, with the same create function, and its formats
// stay in the table once.
template <class Made>
bool FindRegistered(const FbxArray<FbxIOPluginEntry*>& table, Made made, int& firstIndex, int& count)
{
    // Outputs are reset first so a caller sees -1 and 0 when nothing matches. Every matching entry
    // is counted, not only a contiguous run, and firstIndex is the lowest one.
    firstIndex = -1;
    count = 0;
    for (int i = 0; i < table.GetCount(); ++i) {
        if (!made(*table.GetAt(i))) continue;
        if (firstIndex < 0) firstIndex = i;
        ++count;
    }
    return count > 0;
}

}  // namespace

FbxWriter* Fbx7WriterCreate(FbxManager& manager, FbxObject* exporter, int subFormat, int index)
{
    // Sub-formats 0 to 2 are the binary, text and encrypted FBX 7 files.
    // The writer reports into its exporter's status, so it needs one.
    if (subFormat < 0 || subFormat > 2) return nullptr;
    // The class check comes before the static_cast, so the cast to FbxIOBase is done only on
    // objects of that class.
    if (!exporter || !exporter->Is(FbxIOBase::ClassId)) return nullptr;
    // Indexed by the already range-checked sub-format, for example 1 selects eASCII.
    static const int kModes[3] = {Fbx7Writer::eBINARY, Fbx7Writer::eASCII, Fbx7Writer::eENCRYPTED};
    FbxStatus& status = static_cast<FbxIOBase*>(exporter)->GetStatus();
    // nothrow new, so an allocation failure returns null like every other rejection instead of
    // throwing.
    return new (std::nothrow) Fbx7Writer(manager, exporter, kModes[subFormat], index, status);
}

void* Fbx7WriterInfo(int code, int subFormat)
{
    return ListInfo(kFbx7Extensions, kFbx7Descriptions, &kFbxTrue, code, subFormat, kFbx7Versions,
                    kFbx7VersionNames);
}

// ---------------------------------------------------------------- registry

FbxIOPluginRegistry::FbxIOPluginRegistry()
{
    // Built-ins are registered during construction, so they take the lowest indices of both
    // tables.
    RegisterInternalPlugins();
}

FbxIOPluginRegistry::~FbxIOPluginRegistry()
{
    // Entries are raw FbxMemAlloc memory holding placement-constructed objects. Each one is
    // destroyed explicitly and released with FbxMemFree rather than delete.
    for (FbxArray<FbxIOPluginEntry*>* table : {&mReaders, &mWriters}) {
        for (int i = 0; i < table->GetCount(); ++i) {
            FbxIOPluginEntry* entry = table->GetAt(i);
            entry->~FbxIOPluginEntry();
            FbxMemFree(entry);
        }
        table->Clear();
    }
}

void FbxIOPluginRegistry::RegisterInternalPlugins()
{
    // While set, Register marks each new entry built in. It is cleared at the end so later
    // registrations are not marked.
    mRegisteringBuiltIns = true;
    int first = -1, count = 0;
    RegisterReader(nullptr, &FbxReaderInfo, first, count, &FbxFillFbxImportOptions, false);
    // count is above zero only if the reader produced an entry; otherwise mNativeReader stays -1.
    if (count > 0) mNativeReader = first;
    // first and count are overwritten by each call; only the native indices above are kept.
    for (Info info : kOtherReaders) RegisterReader(nullptr, info, first, count, nullptr, false);

    // The FBX 7 writer registers first among writers, so its binary sub-format becomes both the
    // native and the default writer index.
    RegisterWriter(&Fbx7WriterCreate, &Fbx7WriterInfo, first, count, &FbxFillFbxExportOptions, false);
    if (count > 0) mNativeWriter = first;
    RegisterWriter(nullptr, &Fbx6WriterInfo, first, count, &FbxFillFbxExportOptions, false);
    for (Info info : kOtherWriters) {
        // Among these formats only Collada gets an options filler.
        RegisterWriter(nullptr, info, first, count, info == &DaeInfo ? &FbxFillColladaExportOptions : nullptr, false);
    }
    mRegisteringBuiltIns = false;
}

void FbxIOPluginRegistry::Register(FbxArray<FbxIOPluginEntry*>& table, bool writers,
                                   FbxReaderCreateFunction createReader, FbxWriterCreateFunction createWriter,
                                   FbxIOInfoFunction info, int& firstIndex, int& count, FbxIOSettingsFiller filler,
                                   bool replace)
{
    firstIndex = -1;
    count = 0;
    // With no info function, or no extension list below, nothing is registered and the outputs
    // stay -1 and 0. The description list may be missing; each entry then gets "".
    if (!info) return;
    const char* const* extensions = static_cast<const char* const*>(info(0, 0));
    const char* const* descriptions = static_cast<const char* const*>(info(1, 0));
    if (!extensions) return;
    // Each entry stores this as mBase. Example: on an empty writer table the FBX 7 entries get
    // base 0 at indices 0 to 2. The FBX 6 entries then get base 3 at indices 3 to 5, so index 4
    // maps to sub-format 1.
    const int base = table.GetCount();
    for (int sub = 0; extensions[sub]; ++sub) {
        void* memory = FbxMemAlloc(sizeof(FbxIOPluginEntry));
        // An allocation failure stops the loop; entries already made stay registered and count
        // reports how many there are.
        if (!memory) break;
        FbxIOPluginEntry* entry = new (memory) FbxIOPluginEntry();
        entry->mExtension = extensions[sub];
        entry->mDescription = descriptions && descriptions[sub] ? descriptions[sub] : "";
        // Only writers keep a version list. For the FBX lists, sub-formats 0 to 2 get one; other
        // formats get null.
        if (writers) entry->mVersions = static_cast<const char* const*>(info(2, sub));
        entry->mCreateReader = createReader;
        entry->mCreateWriter = createWriter;
        entry->mFiller = filler;
        entry->mBase = base;
        // Asked per sub-format, so one plug-in could mark some sub-formats as FBX and others not.
        const char* isFbx = static_cast<const char*>(info(0xFBFB, sub));
        entry->mIsFbx = isFbx && *isFbx;
        entry->mBuiltIn = mRegisteringBuiltIns;

        int index = -1;
        // With replace, the first entry whose extension matches case-insensitively is overwritten
        // in place. The old entry is freed and its index reused, so with replace the reported
        // indices need not form a run.
        if (replace) {
            for (int i = 0; i < table.GetCount(); ++i) {
                if (SameText(table.GetAt(i)->mExtension.Buffer(), entry->mExtension.Buffer())) {
                    index = i;
                    break;
                }
            }
        }
        if (index >= 0) {
            FbxIOPluginEntry* old = table.GetAt(index);
            table.SetAt(index, entry);
            old->~FbxIOPluginEntry();
            FbxMemFree(old);
        } else {
            index = table.Add(entry);
            // A negative index from Add means the table did not grow; the unplaced entry is freed
            // and the loop stops.
            if (index < 0) {
                entry->~FbxIOPluginEntry();
                FbxMemFree(entry);
                break;
            }
        }
        // firstIndex is the first slot this call filled, and count covers both appended and
        // replaced slots.
        if (firstIndex < 0) firstIndex = index;
        ++count;
    }
}

void FbxIOPluginRegistry::RegisterReader(FbxReaderCreateFunction create, FbxIOInfoFunction info, int& firstIndex,
                                         int& count, FbxIOSettingsFiller filler, bool replace)
{
    // Readers pass false, so their entries never read info code 2 and mVersions stays null.
    Register(mReaders, false, create, nullptr, info, firstIndex, count, filler, replace);
}

void FbxIOPluginRegistry::RegisterWriter(FbxWriterCreateFunction create, FbxIOInfoFunction info, int& firstIndex,
                                         int& count, FbxIOSettingsFiller filler, bool replace)
{
    Register(mWriters, true, nullptr, create, info, firstIndex, count, filler, replace);
}

void FbxIOPluginRegistry::RegisterReaderFromLibrary(const char* path, int& firstIndex, int& count, bool replace)
{
    firstIndex = -1;
    count = 0;
    void* module = FbxLoadLibrary(path);
    if (!module) return;
    auto create = reinterpret_cast<FbxReaderCreateFunction>(FbxGetProcAddress(module, "CreateReader"));
    auto info = reinterpret_cast<FbxIOInfoFunction>(FbxGetProcAddress(module, "GetInfoReader"));
    // Both exported symbols are required; without either one the module is released and nothing
    // registers.
    if (!create || !info) {
        FbxFreeLibrary(module);
        return;
    }
    auto made = [create](const FbxIOPluginEntry& entry) { return entry.mCreateReader == create; };
    // On a match, the outputs already hold the existing entries' first index and count, and the
    // extra load is released.
    if (FindRegistered(mReaders, made, firstIndex, count)) {
        FbxFreeLibrary(module);
        return;
    }
    // The module is not freed on this path because the new entries hold its create function.
    RegisterReader(create, info, firstIndex, count, nullptr, replace);
}

void FbxIOPluginRegistry::RegisterWriterFromLibrary(const char* path, int& firstIndex, int& count, bool replace)
{
    firstIndex = -1;
    count = 0;
    void* module = FbxLoadLibrary(path);
    if (!module) return;
    auto create = reinterpret_cast<FbxWriterCreateFunction>(FbxGetProcAddress(module, "CreateWriter"));
    auto info = reinterpret_cast<FbxIOInfoFunction>(FbxGetProcAddress(module, "GetInfoWriter"));
    if (!create || !info) {
        FbxFreeLibrary(module);
        return;
    }
    auto made = [create](const FbxIOPluginEntry& entry) { return entry.mCreateWriter == create; };
    // Writer entries also keep the version-list pointer returned by the library's info function,
    // so they refer into the loaded module as well.
    if (FindRegistered(mWriters, made, firstIndex, count)) {
        FbxFreeLibrary(module);
        return;
    }
    RegisterWriter(create, info, firstIndex, count, nullptr, replace);
}

FbxReader* FbxIOPluginRegistry::CreateReader(FbxManager& manager, FbxObject* importer, int index) const
{
    const FbxIOPluginEntry* entry = Reader(index);
    // An out-of-range index yields null through GetAt's default. Entries without a create
    // function, such as the FBX 6 writer and the non-FBX formats, also give null.
    if (!entry || !entry->mCreateReader) return nullptr;
    // The sub-format is the index minus the entry's base, for example index 4 with base 3 gives
    // sub-format 1. The absolute index is passed as well.
    return entry->mCreateReader(manager, importer, index - entry->mBase, index);
}

FbxWriter* FbxIOPluginRegistry::CreateWriter(FbxManager& manager, FbxObject* exporter, int index) const
{
    const FbxIOPluginEntry* entry = Writer(index);
    if (!entry || !entry->mCreateWriter) return nullptr;
    return entry->mCreateWriter(manager, exporter, index - entry->mBase, index);
}

const char* FbxIOPluginRegistry::GetReaderFormatDescription(int index) const
{
    const FbxIOPluginEntry* e = Reader(index);
    return e ? e->mDescription.Buffer() : nullptr;
}

const char* FbxIOPluginRegistry::GetReaderFormatExtension(int index) const
{
    const FbxIOPluginEntry* e = Reader(index);
    return e ? e->mExtension.Buffer() : nullptr;
}

bool FbxIOPluginRegistry::IsFbxReaderFormat(int index) const
{
    const FbxIOPluginEntry* e = Reader(index);
    return e && e->mIsFbx;
}

bool FbxIOPluginRegistry::IsInternalReaderFormat(int index) const
{
    const FbxIOPluginEntry* e = Reader(index);
    return e && e->mBuiltIn;
}

const char* FbxIOPluginRegistry::GetWriterFormatDescription(int index) const
{
    const FbxIOPluginEntry* e = Writer(index);
    return e ? e->mDescription.Buffer() : nullptr;
}

const char* FbxIOPluginRegistry::GetWriterFormatExtension(int index) const
{
    const FbxIOPluginEntry* e = Writer(index);
    return e ? e->mExtension.Buffer() : nullptr;
}

const char* const* FbxIOPluginRegistry::GetWritableVersions(int index) const
{
    const FbxIOPluginEntry* e = Writer(index);
    // Null for writers whose info function gave no version list for that sub-format.
    return e ? e->mVersions : nullptr;
}

bool FbxIOPluginRegistry::IsFbxWriterFormat(int index) const
{
    const FbxIOPluginEntry* e = Writer(index);
    return e && e->mIsFbx;
}

bool FbxIOPluginRegistry::IsInternalWriterFormat(int index) const
{
    const FbxIOPluginEntry* e = Writer(index);
    return e && e->mBuiltIn;
}

FbxIOSettingsFiller FbxIOPluginRegistry::GetReaderFiller(int index) const
{
    const FbxIOPluginEntry* e = Reader(index);
    return e ? e->mFiller : nullptr;
}

FbxIOSettingsFiller FbxIOPluginRegistry::GetWriterFiller(int index) const
{
    const FbxIOPluginEntry* e = Writer(index);
    return e ? e->mFiller : nullptr;
}

int FbxIOPluginRegistry::FindByText(const FbxArray<FbxIOPluginEntry*>& table, const char* text, bool description)
{
    // The first match in table order wins, so a built-in entry is found before a later one with
    // the same extension unless that later one replaced it.
    if (!text) return -1;
    for (int i = 0; i < table.GetCount(); ++i) {
        const FbxIOPluginEntry* e = table.GetAt(i);
        if (SameText(description ? e->mDescription.Buffer() : e->mExtension.Buffer(), text)) return i;
    }
    return -1;
}

int FbxIOPluginRegistry::FindReaderIDByExtension(const char* extension) const
{
    return FindByText(mReaders, extension, false);
}

int FbxIOPluginRegistry::FindWriterIDByExtension(const char* extension) const
{
    return FindByText(mWriters, extension, false);
}

int FbxIOPluginRegistry::FindReaderIDByDescription(const char* description) const
{
    return FindByText(mReaders, description, true);
}

int FbxIOPluginRegistry::FindWriterIDByDescription(const char* description) const
{
    return FindByText(mWriters, description, true);
}

namespace {
// The lower-cased text after the last '.' of the file name; false without one.
bool FileNameExtension(const char* fileName, FbxString& extension)
{
    if (!fileName) return false;
    // Only '/' counts as a folder separator, so a dot inside a folder name is ignored. For
    // example, "a.b/c" has no extension.
    const char* slash = std::strrchr(fileName, '/');
    const char* name = slash ? slash + 1 : fileName;
    // The last dot is used: "scene.FBX" gives "fbx" and "x.tar.gz" gives "gz".
    const char* dot = std::strrchr(name, '.');
    if (!dot) return false;
    extension = FbxString(dot + 1).Lower();
    return true;
}
}  // namespace

int FbxIOPluginRegistry::FindReaderIDByFileName(const char* fileName) const
{
    FbxString extension;
    return FileNameExtension(fileName, extension) ? FindReaderIDByExtension(extension.Buffer()) : -1;
}

int FbxIOPluginRegistry::FindWriterIDByFileName(const char* fileName) const
{
    FbxString extension;
    return FileNameExtension(fileName, extension) ? FindWriterIDByExtension(extension.Buffer()) : -1;
}
