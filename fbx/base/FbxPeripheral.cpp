/*
 * Offloads object contents to a single temporary file and reads them back. FbxTempFileStream owns
 * the FILE and its name, and its Flush removes the file. FbxTempFilePeripheral appends one entry
 * per Offload, made of a marker byte followed by the object's content. It keeps a record per
 * object holding that entry's offset, found through a map from the object's address to the
 * record's index. Reload reads only entries still marked valid. The two global instances are built
 * with FbxMemAlloc and placement new, so they must be released through
 * FbxDestroyDefaultPeripherals.
 */
#include "fbx/base/FbxPeripheral.h"

#include "fbx/base/FbxMemory.h"
#include "fbx/base/FbxPathUtils.h"

#include "platform/Folders.h"

#include <new>
#include <string>

FbxPeripheral* FbxTempFilePeripheralInstance = nullptr;
FbxPeripheral* FbxNullPeripheralInstance = nullptr;

namespace {

// Marker byte of a live entry; clearing its low bit (255 & 0xFE = 254) marks the entry replaced.
const unsigned char kValidEntry = 255;

template <class T>
T* NewWithHandlers()
{
    void* memory = FbxMemAlloc(sizeof(T));
    return memory ? new (memory) T() : nullptr;
}

void DeleteWithHandlers(FbxPeripheral* p)
{
    if (!p) return;
    p->~FbxPeripheral();
    FbxMemFree(p);
}

}  // namespace

FbxTempFileStream::~FbxTempFileStream()
{
    // Never leave the temporary file behind.
    if (mOpen || !mFileName.IsEmpty()) Flush();
}

int FbxTempFileStream::GetState()
{
    if (mOpen) return eOpen;
    // Gives eEmpty after Flush has deleted the file, and eClosed otherwise, including before the
    // first Open.
    return mDeleted ? eEmpty : eClosed;
}

bool FbxTempFileStream::Open(void*)
{
    // Opening while already open does nothing, which lets Offload and Reload call Open on every
    // use.
    if (mOpen) return true;
    FbxString folder = FbxGetSystemTempPath();
    if (folder.IsEmpty()) return false;
    // A fresh name made and opened in one step: no other process can slip a
    // file or a link in between.
    std::string name;
    FILE* f = VELDRUN::Platform::OpenTemporaryStream((folder + "tolp").Buffer(), name);
    if (!f) return false;
    mFile = f;
    mFileName = name.c_str();
    mOpen = true;
    mDeleted = false;
    return true;
}

bool FbxTempFileStream::Close()
{
    if (mOpen && mFile) std::fclose(mFile);
    mFile = nullptr;
    mOpen = false;
    return true;
}

bool FbxTempFileStream::Flush()
{
    // Unlike a stdio flush, this deletes the file; SyncToDisk is the call that flushes buffers.
    Close();
    if (!mFileName.IsEmpty()) FbxFileDelete(mFileName);
    mFileName.Clear();
    mOpen = false;
    mDeleted = true;
    return true;
}

size_t FbxTempFileStream::Write(const void* data, size_t size)
{
    return mOpen && data ? std::fwrite(data, 1, size, mFile) : 0;
}

size_t FbxTempFileStream::Read(void* buffer, size_t size) const
{
    return mOpen && buffer ? std::fread(buffer, 1, size, mFile) : 0;
}

int FbxTempFileStream::Seek(const long long& offset, int origin)
{
    // Origins 0, 1 and 2 map to SEEK_SET, SEEK_CUR and SEEK_END. A closed stream or any other
    // origin returns 1, a nonzero failure as fseeko's is.
    if (!mOpen || origin < 0 || origin > 2) return 1;
    static const int kWhence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    return fseeko(mFile, static_cast<off_t>(offset), kWhence[origin]);
}

long long FbxTempFileStream::GetPosition() const { return mOpen ? static_cast<long long>(ftello(mFile)) : 0; }

void FbxTempFileStream::SetPosition(long long position) { Seek(position, 0); }

void FbxTempFileStream::SyncToDisk()
{
    if (mOpen) std::fflush(mFile);
}

FbxTempFilePeripheral::FbxTempFilePeripheral() : mIndex(20) {}

FbxTempFilePeripheral::~FbxTempFilePeripheral()
{
    mStream.Flush();
    FreeRecords();
}

void FbxTempFilePeripheral::FreeRecords()
{
    // Records are raw FbxMemAlloc blocks, so FbxMemFree releases them. The index is cleared too,
    // since its values are positions in mRecords.
    for (int i = 0; i < mRecords.GetCount(); ++i) FbxMemFree(mRecords[i]);
    mRecords.Clear();
    mIndex.Clear();
}

FbxOffloadRecord* FbxTempFilePeripheral::FindRecord(FbxObject* object) const
{
    FbxPointerMapEntry* entry = mIndex.FindEntry(reinterpret_cast<uintptr_t>(object));
    if (!entry) return nullptr;
    int index = static_cast<int>(entry->mValue);
    // An index outside mRecords yields null rather than a stray pointer.
    return index >= 0 && index < mRecords.GetCount() ? mRecords[index] : nullptr;
}

bool FbxTempFilePeripheral::Clear()
{
    mStream.Flush();
    FreeRecords();
    // The old file is deleted and a new one opened, so no offset from before Clear points into the
    // new file.
    return mStream.Open();
}

bool FbxTempFilePeripheral::Offload(FbxObject* object)
{
    if (!object || !FbxObjectIsContentLoaded(object)) return false;
    if (!mStream.Open()) return false;

    FbxOffloadRecord* record = FindRecord(object);
    // Offloading again appends a fresh entry, so the file only grows until Clear.
    if (record && record->mOffset >= 0) {
        // The old entry stays in the file, marked as replaced.
        unsigned char marker = 0;
        mStream.Seek(record->mOffset, 0);
        // Only markers 254 and 255 are touched, and 255 becomes 254. The record loses its offset
        // here, so if the write below fails it cannot be reloaded.
        if (mStream.Read(&marker, 1) == 1 && marker > 253) {
            marker &= 0xFE;
            mStream.Seek(record->mOffset, 0);
            mStream.Write(&marker, 1);
        }
        record->mOffset = -1;
    }
    mStream.Seek(0, 2);

    bool isNew = record == nullptr;
    if (isNew) {
        record = static_cast<FbxOffloadRecord*>(FbxMemAlloc(sizeof(FbxOffloadRecord)));
        if (!record) {
            mStream.SyncToDisk();
            return false;
        }
        *record = FbxOffloadRecord{object, 0, nullptr, -1};
    }

    long long offset = mStream.GetPosition();
    // The entry starts at the current end: the marker first, then the content the object writes.
    bool ok = mStream.Write(&kValidEntry, 1) == 1 && FbxObjectWriteContentToStream(object, mStream);
    if (ok) {
        record->mOffset = offset;
        if (isNew) {
            int index = mRecords.Add(record);
            // The index must hold the record's position in mRecords. If either insertion fails,
            // the record is undone so the two stay in step.
            if (index < 0 || !mIndex.Add(reinterpret_cast<uintptr_t>(object), static_cast<uintptr_t>(index))) {
                if (index >= 0) mRecords.RemoveLast();
                FbxMemFree(record);
                ok = false;
            }
        }
    } else if (isNew) {
        FbxMemFree(record);
    }
    if (!ok) {
        // A half-written entry must never be read back as valid.
        unsigned char replaced = kValidEntry & 0xFE;
        mStream.Seek(offset, 0);
        mStream.Write(&replaced, 1);
        mStream.Seek(0, 2);
    }
    mStream.SyncToDisk();
    return ok;
}

bool FbxTempFilePeripheral::Reload(FbxObject* object)
{
    if (!object || !mStream.Open()) return false;
    FbxOffloadRecord* record = FindRecord(object);
    if (!record || record->mOffset < 0) return false;
    bool ok = false;
    unsigned char marker = 0;
    // Content is read only when the seek succeeds and the marker is exactly 255; a replaced or
    // failed entry gives false.
    if (mStream.Seek(record->mOffset, 0) == 0 && mStream.Read(&marker, 1) == 1 && marker == kValidEntry)
        ok = FbxObjectReadContentFromStream(object, mStream);
    mStream.SyncToDisk();
    return ok;
}

void FbxCreateDefaultPeripherals()
{
    // Existing instances are kept, so repeated calls create each one only once.
    if (!FbxTempFilePeripheralInstance) FbxTempFilePeripheralInstance = NewWithHandlers<FbxTempFilePeripheral>();
    if (!FbxNullPeripheralInstance) FbxNullPeripheralInstance = NewWithHandlers<FbxNullPeripheral>();
}

void FbxDestroyDefaultPeripherals()
{
    DeleteWithHandlers(FbxTempFilePeripheralInstance);
    FbxTempFilePeripheralInstance = nullptr;
    DeleteWithHandlers(FbxNullPeripheralInstance);
    FbxNullPeripheralInstance = nullptr;
}
