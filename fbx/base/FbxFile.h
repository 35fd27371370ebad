#pragma once

#include "fbx/base/FbxString.h"

#include <cstddef>
#include <cstdio>
#include <sys/stat.h>
#include <utime.h>

// Abstract file stream supplied by a caller (or the temporary-file
// peripheral). Positions and offsets are 64-bit.
class FbxStream
{
public:
    enum EState { eClosed = 0, eOpen = 1, eEmpty = 2 };

    virtual int GetState() = 0;
    virtual bool Open(void* streamData) = 0;
    virtual bool Close() = 0;
    virtual bool Flush() = 0;
    virtual size_t Write(const void* data, size_t size) = 0;
    virtual size_t Read(void* buffer, size_t size) const = 0;
    // Reads characters one at a time, at most size - 1: a word stops at a
    // blank or a byte 9-13 (not stored); a line stops after a stored CR or
    // LF. Null when nothing could be read.
    virtual char* ReadString(char* buffer, int size, bool stopAtFirstWhiteSpace = false);
    virtual int GetReaderID() const = 0;
    virtual int GetWriterID() const = 0;
    // Origin 0 start, 1 current, 2 end; 0 on success.
    virtual int Seek(const long long& offset, int origin) = 0;
    virtual long long GetPosition() const = 0;
    virtual void SetPosition(long long position) = 0;
    virtual int GetError() const = 0;
    virtual void ClearError() = 0;
    virtual ~FbxStream() {}
};

// A C runtime FILE opened by a UTF-8 name, or a caller's stream, behind one
// table of virtual operations that derived files replace.
class FbxFile
{
public:
    enum EMode { eNone = 0, eReadOnly = 1, eReadWrite = 2, eCreateWriteOnly = 3, eCreateReadWrite = 4, eCreateAppend = 5 };
    enum ESeekPos { eBegin = 0, eCurrent = 1, eEnd = 2 };

    FbxFile();
    virtual ~FbxFile();

    virtual bool OpenStream(FbxStream* stream, void* streamData, const char* unused = nullptr);
    virtual bool Open(const char* fileName, int mode, bool binary = true);
    virtual bool Close();
    virtual void Seek(long long offset, int origin = eBegin);
    virtual long long Tell() const;
    virtual size_t Read(void* buffer, size_t count);
    virtual char* ReadString(char* buffer, size_t size, bool word = false);
    virtual size_t Write(const void* buffer, size_t count);
    virtual bool Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual bool Truncate(long long size);
    virtual bool EndOfFile() const;
    virtual long long GetSize();
    virtual void NoOp(long long) {}

    // Takes over a FILE the caller opened for writing (a temporary file the
    // platform created); it is closed by Close, and at once on failure.
    bool AdoptHandle(FILE* file, int mode, const char* fileName);

    bool IsOpen() const { return mIsOpen; }
    bool IsStream() const { return mIsStream; }
    const char* GetFileName() const { return mIsOpen ? mFileName.Buffer() : ""; }
    int GetMode() const { return mMode; }
    int GetError() const;
    void ClearError();

    FbxFile(const FbxFile&) = delete;
    FbxFile& operator=(const FbxFile&) = delete;

private:
    FILE* mFile;
    FbxStream* mStream;
    bool mIsOpen;
    bool mIsStream;
    int mMode;
    FbxString mFileName;
};

// Functions on UTF-8 file names.
FILE* FbxFileOpen(const char* fileName, const char* mode);
bool FbxFileDelete(const char* fileName);
bool FbxFileRename(const char* oldName, const char* newName);
bool FbxFileExists(const char* fileName);  // a folder counts too
bool FbxFileStat(struct stat* record, const char* fileName);
long long FbxFileGetSize(const char* fileName);
bool FbxFileIsReadOnly(const char* fileName);
// Seconds since 1970, low 32 bits; 0 when the name cannot be read.
int FbxFileGetModificationTime(const char* fileName);
bool FbxFileSetModificationTime(const char* fileName, int time);
bool FbxFileSetTimes(const char* fileName, const struct utimbuf* times);
// Copies the source's bytes over the destination; refuses to copy a file
// onto itself.
bool FbxFileCopy(const char* destination, const char* source);
