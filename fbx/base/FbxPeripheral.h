#pragma once

#include "fbx/base/FbxArray.h"
#include "fbx/base/FbxContainers.h"
#include "fbx/base/FbxFile.h"
#include "fbx/base/FbxString.h"

class FbxObject;

// What the off-load peripherals need of an object; the object model defines
// these as its FbxObject::IsContentLoaded, FbxObject::WriteContentToStream
// and FbxObject::ReadContentFromStream.
bool FbxObjectIsContentLoaded(const FbxObject* object);
bool FbxObjectWriteContentToStream(FbxObject* object, FbxStream& stream);
bool FbxObjectReadContentFromStream(FbxObject* object, FbxStream& stream);

// Stores and restores object contents elsewhere.
class FbxPeripheral
{
public:
    virtual ~FbxPeripheral() {}
    virtual bool Clear() = 0;
    virtual bool Offload(FbxObject* object) = 0;
    virtual bool Reload(FbxObject* object) = 0;
    virtual bool CanOffload(FbxObject* object) const = 0;
    virtual bool CanReload(FbxObject* object) const = 0;
    virtual void ConnectObject(FbxObject*) {}
    virtual void DisconnectObject(FbxObject*) {}
};

// A temporary file made with mkstemp in the system temporary folder.
class FbxTempFileStream : public FbxStream
{
public:
    FbxTempFileStream() : mFile(nullptr), mOpen(false), mDeleted(false) {}
    ~FbxTempFileStream() override;

    int GetState() override;
    bool Open(void* streamData = nullptr) override;
    bool Close() override;
    // Closes and deletes the file.
    bool Flush() override;
    size_t Write(const void* data, size_t size) override;
    size_t Read(void* buffer, size_t size) const override;
    int GetReaderID() const override { return -1; }
    int GetWriterID() const override { return -1; }
    int Seek(const long long& offset, int origin) override;
    long long GetPosition() const override;
    void SetPosition(long long position) override;
    int GetError() const override { return 0; }
    void ClearError() override {}

    const char* GetFileName() const { return mFileName.Buffer(); }
    void SyncToDisk();

private:
    FILE* mFile;
    bool mOpen;
    bool mDeleted;
    FbxString mFileName;
};

// One object's entry in the temporary file (-1: none).
struct FbxOffloadRecord
{
    FbxObject* mObject;
    int mReserved;
    void* mReservedPointer;
    long long mOffset;
};

class FbxTempFilePeripheral : public FbxPeripheral
{
public:
    FbxTempFilePeripheral();
    ~FbxTempFilePeripheral() override;

    bool Clear() override;
    bool Offload(FbxObject* object) override;
    bool Reload(FbxObject* object) override;
    bool CanOffload(FbxObject* object) const override { return object != nullptr; }
    bool CanReload(FbxObject* object) const override { return CanOffload(object); }

    const FbxTempFileStream& GetStream() const { return mStream; }

private:
    void FreeRecords();
    FbxOffloadRecord* FindRecord(FbxObject* object) const;

    FbxTempFileStream mStream;
    FbxArray<FbxOffloadRecord*> mRecords;
    FbxPointerMap mIndex;
};

class FbxNullPeripheral : public FbxPeripheral
{
public:
    bool Clear() override { return true; }
    bool Offload(FbxObject*) override { return true; }
    bool Reload(FbxObject*) override { return false; }
    bool CanOffload(FbxObject* object) const override { return object != nullptr; }
    bool CanReload(FbxObject*) const override { return false; }
};

// The two default peripherals, made by the first manager and destroyed with
// the last; null outside that span.
extern FbxPeripheral* FbxTempFilePeripheralInstance;
extern FbxPeripheral* FbxNullPeripheralInstance;
void FbxCreateDefaultPeripherals();
void FbxDestroyDefaultPeripherals();
