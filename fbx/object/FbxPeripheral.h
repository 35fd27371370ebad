// Off-load peripherals: where objects put their content while it is not
// loaded, and the two process-wide defaults the first manager makes.
#pragma once

#include "fbx/base/FbxArray.h"
#include "fbx/base/FbxContainers.h"
#include "fbx/base/FbxTempFileStream.h"

class FbxObject;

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
