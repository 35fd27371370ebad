/*
 * Test helpers for the field layer and the writers, in memory and on disk. MemoryStream implements
 * the FbxStream interface over a std::string whose index 0 stands for a chosen base position, so
 * offsets past 4 GiB can be reached while only the bytes written since that base are stored. A
 * write budget set through FailAfter makes writes fail on demand. MemoryFieldFile opens an
 * FbxFieldIO in FBX 7 mode on such a stream and keeps whether that succeeded. ReadWholeFile and
 * Word32At read back files written to disk and pick 32-bit words out of their bytes.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "fbx/base/FbxFile.h"
#include "fbx/base/FbxStatus.h"
#include "fbx/io/FbxFieldIO.h"

// A caller stream over memory. Positions start at base (to fake files past
// 4 GiB without writing them); writes fail once failAfter bytes are stored.
class MemoryStream : public FbxStream
{
public:
    explicit MemoryStream(long long base = 0) : mBase(base), mPosition(base) {}

    int GetState() override { return mOpen ? eOpen : eClosed; }
    bool Open(void*) override
    {
        mOpen = true;
        return true;
    }
    bool Close() override
    {
        mOpen = false;
        return true;
    }
    bool Flush() override { return true; }
    size_t Write(const void* data, size_t size) override
    {
        // The store is indexed from the base, so a position of base + 10 writes at byte 10 of
        // mBytes.
        size_t at = static_cast<size_t>(mPosition - mBase);
        // The budget counts the bytes already stored plus this write: with FailAfter(10) and 8
        // bytes stored, a 3-byte write fails, sets the error and stores nothing.
        if (mBytes.size() + size > mFailAfter) {
            mError = 1;
            return 0;
        }
        // A write after a seek past the end grows the store, and resize fills the gap with zero
        // bytes; a write after a seek backwards overwrites in place.
        if (mBytes.size() < at + size) mBytes.resize(at + size);
        std::memcpy(&mBytes[at], data, size);
        mPosition += static_cast<long long>(size);
        return size;
    }
    // Reads back what was written (encrypted files reload their blocks).
    size_t Read(void* buffer, size_t size) const override
    {
        // Reading at or past the end gives 0 bytes; otherwise it gives as many as asked, up to the
        // end of the store.
        long long at = mPosition - mBase;
        long long left = static_cast<long long>(mBytes.size()) - at;
        size_t n = left <= 0 ? 0 : (static_cast<size_t>(left) < size ? static_cast<size_t>(left) : size);
        if (n) std::memcpy(buffer, mBytes.data() + at, n);
        mPosition += static_cast<long long>(n);
        return n;
    }
    int GetReaderID() const override { return -1; }
    int GetWriterID() const override { return 0; }
    int Seek(const long long& offset, int origin) override
    {
        // Origin 1 is relative to the current position, 2 to the end (base plus stored size),
        // anything else absolute. With base 5 GiB and 100 bytes stored, Seek(-4, 2) lands on base
        // + 96.
        long long target = origin == 1 ? mPosition + offset : origin == 2 ? mBase + static_cast<long long>(mBytes.size()) + offset : offset;
        // A target below the base is refused with -1 and the position stays where it was.
        if (target < mBase) return -1;
        mPosition = target;
        return 0;
    }
    long long GetPosition() const override { return mPosition; }
    void SetPosition(long long position) override { mPosition = position; }
    int GetError() const override { return mError; }
    void ClearError() override { mError = 0; }

    const std::string& Bytes() const { return mBytes; }
    void FailAfter(size_t bytes) { mFailAfter = bytes; }

private:
    long long mBase;
    // Mutable because the const Read has to advance it.
    mutable long long mPosition;
    std::string mBytes;
    bool mOpen = false;
    int mError = 0;
    // The largest size_t, so writes succeed until FailAfter lowers it.
    size_t mFailAfter = static_cast<size_t>(-1);
};

// A field layer writing into memory.
struct MemoryFieldFile
{
    // status and stream are declared before io, so both are built before io's constructor takes
    // the address of status and ProjectCreateOnStream uses stream.
    explicit MemoryFieldFile(bool binary, int version = 7400, long long base = 0) : stream(base), io(&status)
    {
        io.SetFbx7Mode(true);
        created = io.ProjectCreateOnStream(&stream, nullptr, nullptr, version, binary, false);
    }
    const std::string& Bytes() const { return stream.Bytes(); }

    FbxStatus status;
    MemoryStream stream;
    FbxFieldIO io;
    bool created = false;
};

inline std::string ReadWholeFile(const std::string& path)
{
    // Binary mode keeps the bytes as written; when the file can't be opened the result is an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline uint32_t Word32At(const std::string& bytes, size_t offset)
{
    uint32_t v = 0;
    // The word is copied in host byte order; fewer than four bytes from offset give 0.
    if (offset + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}
