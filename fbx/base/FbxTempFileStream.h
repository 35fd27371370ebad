// A temporary file of the system's temporary folder as a stream: where the
// temporary-file peripheral keeps the contents it takes off objects.
#pragma once

#include "fbx/base/FbxFile.h"
#include "fbx/base/FbxString.h"

#include <cstddef>
#include <cstdio>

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
