#pragma once

#include <cstddef>
#include <cstdint>

#include "fbx/base/FbxFile.h"

// A file that gathers small writes in one buffer and patches recently
// written bytes in memory when a seek goes back into them. Positions are
// 64-bit. Write errors are not returned by Write (it always reports the
// requested count): they show in GetError and, with their cause, in
// GetErrorNumber; Close reports whether the pending bytes and the C runtime
// file closed without error.
class FbxBufferedFile : public FbxFile
{
public:
    FbxBufferedFile();
    ~FbxBufferedFile() override;

    // Buffer size for the next Open; 0 becomes 8192 bytes and anything above
    // 32768 becomes 32 MiB.
    void SetBufferLength(uint32_t bytes) { mBufferLength = bytes; }
    uint32_t GetBufferLength() const { return mBufferLength; }

    // Modes 1 and 2 read, 3 and 4 write (truncating); append is refused. The
    // file is always opened in binary, so text keeps bare line feeds.
    bool Open(const char* fileName, int mode, bool binary = true) override;
    // The same on a FILE opened by the caller for writing (taken over).
    bool AdoptHandle(FILE* file, int mode, const char* fileName);
    // Writes the pending bytes, frees the buffer and closes the C runtime
    // file; false when any write, the flush or the close failed.
    bool Close() override;
    void Seek(long long offset, int origin = eBegin) override;
    long long Tell() const override;
    size_t Read(void* buffer, size_t count) override;
    char* ReadString(char* buffer, size_t size, bool word = false) override;
    size_t Write(const void* buffer, size_t count) override;
    bool Print(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    bool Truncate(long long) override { return false; }
    bool EndOfFile() const override;
    long long GetSize() override { return 0; }
    void NoOp(long long) override {}

    // errno of the first failed transfer or close; 0 when none failed.
    int GetErrorNumber() const { return mErrorNumber; }
    void ClearErrorNumber() { mErrorNumber = 0; }

private:
    // Sets up the buffer of a freshly opened file; false (file closed) when
    // it cannot be had.
    bool StartBuffer(bool write);
    // Writes the pending bytes at the file offset and moves the offset past them.
    void WritePending();
    void DropReadBuffer();
    void NoteFailure();

    unsigned char* mBuffer = nullptr;
    uint32_t mBufferLength = 8192;
    bool mHoldsData = false;
    bool mWriteMode = false;
    uint32_t mPosition = 0;
    uint32_t mFill = 0;
    // Write mode: offset of buffer byte 0; read mode: offset past the buffered bytes.
    uint64_t mFileOffset = 0;
    int mErrorNumber = 0;
};

// A file over a caller's memory block of fixed size, for FBX data read from
// or written to memory. Nothing is ever read or written outside the block:
// a write that does not fit stores what fits, sets the error indicator and
// reports ENOSPC; a read past the end returns what is left. The file's end
// is the block's end until something is written, then the highest byte
// written.
class FbxMemoryStream : public FbxStream
{
public:
    FbxMemoryStream(void* block, size_t size) : mBlock(static_cast<unsigned char*>(block)), mSize(size) {}

    int GetState() override { return mOpen ? eOpen : eClosed; }
    bool Open(void*) override;
    bool Close() override;
    bool Flush() override { return true; }
    size_t Write(const void* data, size_t size) override;
    size_t Read(void* buffer, size_t size) const override;
    int GetReaderID() const override { return -1; }
    int GetWriterID() const override { return -1; }
    // Targets outside [0, size] are refused (-1) and leave the position.
    int Seek(const long long& offset, int origin) override;
    long long GetPosition() const override { return static_cast<long long>(mPosition); }
    void SetPosition(long long position) override;
    int GetError() const override { return mError; }
    void ClearError() override { mError = 0; }

    // Highest offset written so far: the length of what the block holds.
    size_t GetUsed() const { return mUsed; }

private:
    unsigned char* mBlock;
    size_t mSize;
    mutable size_t mPosition = 0;
    size_t mUsed = 0;
    int mError = 0;
    bool mOpen = false;
};

// The stream every byte of an FBX file passes through: it holds a file (a
// plain FbxFile or an FbxBufferedFile) or forwards to an inner stream, so
// that layers can be stacked.
class FbxFieldStream
{
public:
    enum EState { eClosed = 0, eOpenRead = 1, eOpenOnStream = 2, eOpenWrite = 3 };

    FbxFieldStream(uint64_t startOffset = 0, FbxFieldStream* inner = nullptr, int state = eClosed,
                   bool ownsInner = true);
    virtual ~FbxFieldStream();
    FbxFieldStream(const FbxFieldStream&) = delete;
    FbxFieldStream& operator=(const FbxFieldStream&) = delete;

    // A caller's stream through a plain FbxFile; state 1 when the mode text
    // holds 'r', else 2.
    virtual bool OpenOnStream(FbxStream* stream, void* streamData, const char* mode);
    // A caller's memory block of size bytes through an owned memory file
    // (reads and writes stay inside it); state 1.
    bool OpenOnMemory(void* block, size_t size);
    // Bytes of the memory block written so far; 0 without one.
    size_t GetMemoryUsed() const;
    // A named file: a plain FbxFile when cacheKB is 0, else a buffered file
    // of cacheKB * 1024 bytes. State 1 for mode 1, else 3.
    virtual bool Open(const char* fileName, int mode, bool binary, int cacheKB);
    // The same on a FILE the caller opened for writing, which the stream
    // takes over (and closes at once when it fails); state 3.
    bool OpenHandle(FILE* file, const char* fileName, bool binary, int cacheKB);
    // Closes the file (or the inner stream); false when the close reported
    // an error. The state becomes closed.
    virtual bool Close();
    // Origin 0 start, 1 current, 2 end; 0 on success.
    virtual int Seek(long long offset, int origin);
    virtual long long Tell();
    virtual size_t Read(void* buffer, size_t count);
    virtual char* ReadString(char* buffer, size_t size, bool word);
    virtual size_t Write(const void* data, size_t count);
    // printf-style text written through Write; false when closed or when not
    // all of it was written. Any length fits (no fixed buffer).
    virtual bool Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual bool Truncate(long long length);
    virtual bool EndOfFile();
    virtual long long GetSize();
    // Handed to this stream's own file's last operation, which does nothing.
    virtual void Reserved(long long value, void* data);

    // Always asked of the innermost stream's file; GetError also reports a
    // layer on the way that failed to transfer (sticky until reopened).
    bool IsOpen() const;
    const char* GetFileName() const;
    int GetError() const;
    void ClearError();
    // errno of the first failed write or close of the innermost file; 0 when
    // no cause is known.
    int GetErrorNumber() const;

    int GetMode() const;
    // This stream's own file (null with an inner stream or before an open).
    FbxFile* GetFile() const { return mFile; }

    // Takes an open file without ownership (or forwards to the inner stream).
    bool Attach(FbxFile* file);
    // Hands the inner stream back to the caller, who then owns it.
    FbxFieldStream* DetachInner()
    {
        FbxFieldStream* inner = mInner;
        mInner = nullptr;
        return inner;
    }
    // Destroys the owned inner stream and the owned file.
    void Release();

protected:
    // Destroys an owned file and the memory under it.
    void DropFile();
    // A new plain file when cacheKB is 0, else a buffered one; owned.
    void MakeFile(int cacheKB);
    const FbxFieldStream* Innermost() const;
    FbxFieldStream* Innermost();

    uint64_t mStartOffset;
    FbxFieldStream* mInner;
    int mState;
    FbxFile* mFile = nullptr;
    // The memory under mFile after OpenOnMemory; owned.
    FbxMemoryStream* mMemory = nullptr;
    bool mOwnsInner;
    bool mOwnsFile = true;
    // A layer that lost bytes (a block it could not load or store).
    bool mLayerFailed = false;
    int mErrorNumber = 0;
};

// A layer that computes the CRC-32 (polynomial 0x04C11DB7, most significant
// bit first, register starting at 0xFFFFFFFF) over a whole file through its
// inner stream. Closing it in write state appends the complemented register,
// most significant byte first; Check then finds the fixed residue.
class FbxCrcStream : public FbxFieldStream
{
public:
    FbxCrcStream(uint64_t startOffset, FbxFieldStream* inner, int state, bool ownsInner);

    // The register over every byte of the file; the position is kept.
    uint32_t ComputeRegister();
    // True when the file ends with the complemented CRC of what precedes it.
    bool Check();
    bool Close() override;

private:
    uint32_t mTable[256];
};
