/*
 * Keeps object contents in a temporary file while they are off-loaded, and makes and frees the two
 * process-wide default peripherals. Each off-loaded object has one heap record whose mOffset is
 * the start of its latest entry in the file, and mIndex maps the object's address to that record's
 * position in mRecords. An entry is a marker byte followed by the object's WriteContent output.
 * Offload appends a new entry and demotes the marker of the previous one, and Reload reads an
 * entry only while its marker equals kValidEntry.
 */
#include "fbx/object/FbxPeripheral.h"

#include "fbx/base/FbxMemory.h"
#include "fbx/object/FbxObject.h"

#include <new>

FbxPeripheral* FbxTempFilePeripheralInstance = nullptr;
FbxPeripheral* FbxNullPeripheralInstance = nullptr;

namespace {

const unsigned char kValidEntry = 255;

// Placement-constructs T in FbxMemAlloc memory and gives null when allocation fails;
// DeleteWithHandlers runs the destructor by hand before FbxMemFree, so objects made here must
// never go through delete.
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

FbxTempFilePeripheral::FbxTempFilePeripheral() : mIndex(20) {}

FbxTempFilePeripheral::~FbxTempFilePeripheral()
{
    mStream.Flush();
    FreeRecords();
}

void FbxTempFilePeripheral::FreeRecords()
{
    // Each record came from FbxMemAlloc and is freed here; mIndex holds only indices into
    // mRecords, so it is cleared along with it.
    for (int i = 0; i < mRecords.GetCount(); ++i) FbxMemFree(mRecords[i]);
    mRecords.Clear();
    mIndex.Clear();
}

FbxOffloadRecord* FbxTempFilePeripheral::FindRecord(FbxObject* object) const
{
    FbxPointerMapEntry* entry = mIndex.FindEntry(reinterpret_cast<uintptr_t>(object));
    if (!entry) return nullptr;
    int index = static_cast<int>(entry->mValue);
    return index >= 0 && index < mRecords.GetCount() ? mRecords[index] : nullptr;
}

bool FbxTempFilePeripheral::Clear()
{
    mStream.Flush();
    FreeRecords();
    return mStream.Open();
}

bool FbxTempFilePeripheral::Offload(FbxObject* object)
{
    if (!object || !object->IsContentLoaded()) return false;
    if (!mStream.Open()) return false;

    FbxOffloadRecord* record = FindRecord(object);
    if (record && record->mOffset >= 0) {
        // The old entry stays in the file, marked as replaced.
        unsigned char marker = 0;
        mStream.Seek(record->mOffset, 0);
        // Only a marker of 254 or 255 is rewritten: 255 & 0xFE is 254, which Reload no longer
        // accepts as kValidEntry.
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
    bool ok = mStream.Write(&kValidEntry, 1) == 1 && object->WriteContent(mStream);
    if (ok) {
        record->mOffset = offset;
        if (isNew) {
            int index = mRecords.Add(record);
            // If the index map cannot take the entry, the record just appended is popped so that
            // mRecords and mIndex keep the same entries.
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
    if (mStream.Seek(record->mOffset, 0) == 0 && mStream.Read(&marker, 1) == 1 && marker == kValidEntry)
        ok = object->ReadContent(mStream);
    mStream.SyncToDisk();
    return ok;
}

void FbxCreateDefaultPeripherals()
{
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
