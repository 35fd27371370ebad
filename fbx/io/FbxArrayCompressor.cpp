/*
 * Deflates and inflates arrays of binary FBX files with zlib and writes the output through an
 * FbxByteSink. A State created on first need holds the level and at most one deflate and one
 * inflate StreamRecord. Each record is a zlib stream followed by a 64 KiB output buffer; both the
 * records and zlib's own allocations come from the FBX memory functions. Deflating runs
 * DeflateBegin, then DeflateWrite any number of times, then DeflateFinish, and Pump drains the
 * buffer to the sink after every deflate call; Compress makes the three calls together. Inflate
 * begins, runs and ends its stream within one call.
 */
#include "fbx/io/FbxArrayCompressor.h"

#include "fbx/base/FbxMemory.h"
#include "fbx/io/FbxFieldStream.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <zlib.h>

namespace {

// Each deflate or inflate call can fill up to this many bytes before they are drained to the sink.
constexpr size_t kOutputSize = 65536;
// A stack buffer into which strided tuples smaller than 1024 bytes are copied.
constexpr size_t kGatherSize = 4096;
constexpr unsigned long long kWorthBytes = 1024;

voidpf ZAlloc(voidpf, uInt items, uInt size)
{
    // The product is taken in 64 bits so two 32-bit counts cannot wrap; a size that does not fit
    // size_t returns null, which zlib treats as out of memory.
    unsigned long long bytes = static_cast<unsigned long long>(items) * size;
    if (bytes > SIZE_MAX) return nullptr;
    return FbxMemAlloc(static_cast<size_t>(bytes));
}

void ZFree(voidpf, voidpf address)
{
    FbxMemFree(address);
}

} // namespace

size_t FbxStreamSink::Write(const void* data, size_t count)
{
    return mStream ? mStream->Write(data, count) : 0;
}

// A zlib stream followed by its output buffer, allocated as one block.
struct FbxArrayCompressor::StreamRecord
{
    z_stream mZ;
    unsigned char mOutput[kOutputSize];
};

// A zeroed record whose zlib stream allocates through the FBX memory
// handlers; null when zlib refuses to start it.
template <class Init>
static FbxArrayCompressor::StreamRecord* NewStreamRecord(Init init)
{
    // Zeroed so every z_stream field starts at zero, including next_in and avail_in, which
    // inflateInit reads.
    auto* r = static_cast<FbxArrayCompressor::StreamRecord*>(FbxMemAllocZeroed(1, sizeof(FbxArrayCompressor::StreamRecord)));
    if (!r) return nullptr;
    r->mZ.zalloc = ZAlloc;
    r->mZ.zfree = ZFree;
    r->mZ.opaque = nullptr;
    // A record whose init failed is only freed; it needs no deflateEnd or inflateEnd.
    if (init(&r->mZ) != Z_OK) {
        FbxMemFree(r);
        return nullptr;
    }
    return r;
}

struct FbxArrayCompressor::State
{
    StreamRecord* mDeflate = nullptr;
    StreamRecord* mInflate = nullptr;
    // Matches the 3 that GetLevel reports before any State exists.
    int mLevel = 3;
};

FbxArrayCompressor::~FbxArrayCompressor()
{
    if (!mState) return;
    DeflateEnd(mState->mDeflate);
    InflateEnd(mState->mInflate);
    // The State was built by placement new in FbxMemAlloc memory, so it is destroyed explicitly
    // and released with FbxMemFree.
    mState->~State();
    FbxMemFree(mState);
}

FbxArrayCompressor::State* FbxArrayCompressor::GetState()
{
    if (!mState) {
        void* memory = FbxMemAlloc(sizeof(State));
        // If allocation fails, mState stays null, callers get null, and the next call tries again.
        if (memory) mState = new (memory) State();
    }
    return mState;
}

bool FbxArrayCompressor::IsWorthCompressing(const void*, int count, int tupleSize, int, int elementSize)
{
    // Each int becomes unsigned before a 64-bit product, and stride is ignored. For example, 100
    // tuples of three 8-byte doubles give 2400 bytes and are worth compressing, while 40 such
    // tuples give 960 and are not.
    unsigned long long bytes = static_cast<unsigned long long>(static_cast<unsigned>(count)) *
                               static_cast<unsigned>(tupleSize) * static_cast<unsigned>(elementSize);
    return bytes >= kWorthBytes;
}

void FbxArrayCompressor::SetLevel(int level)
{
    // A level set here creates the State if needed, so it applies to the next DeflateBegin.
    if (level < 0 || level > 9) return;
    if (State* s = GetState()) s->mLevel = level;
}

int FbxArrayCompressor::GetLevel() const
{
    return mState ? mState->mLevel : 3;
}

FbxArrayCompressor::StreamRecord* FbxArrayCompressor::DeflateBegin()
{
    State* s = GetState();
    // While a deflate stream is open, a second begin returns null.
    if (!s || s->mDeflate) return nullptr;
    int level = s->mLevel;
    // The level is read at this point; a SetLevel call made afterwards does not change the open
    // stream.
    s->mDeflate = NewStreamRecord([level](z_stream* z) { return deflateInit(z, level); });
    return s->mDeflate;
}

void FbxArrayCompressor::DeflateEnd(StreamRecord* stream)
{
    // A pointer other than the open record is ignored, so ending twice does nothing.
    if (!mState || !stream || stream != mState->mDeflate) return;
    deflateEnd(&stream->mZ);
    FbxMemFree(stream);
    mState->mDeflate = nullptr;
}

long long FbxArrayCompressor::Pump(StreamRecord* r, FbxByteSink& sink, const unsigned char* data, size_t length,
                                   int flush)
{
    long long total = 0;
    size_t left = length;
    const unsigned char* next = data;
    for (;;) {
        // zlib counts input in 32-bit pieces.
        uInt piece = left > 0x40000000u ? 0x40000000u : static_cast<uInt>(left);
        r->mZ.next_in = const_cast<Bytef*>(next);
        r->mZ.avail_in = piece;
        r->mZ.next_out = r->mOutput;
        r->mZ.avail_out = kOutputSize;
        int rc = deflate(&r->mZ, flush);
        // The result is the negative of the bytes already given to the sink.
        if (rc == Z_STREAM_ERROR) return -total;
        size_t used = piece - r->mZ.avail_in;
        next += used;
        left -= used;
        size_t produced = kOutputSize - r->mZ.avail_out;
        // Finishing without progress would loop for ever.
        if (flush == Z_FINISH && rc == Z_BUF_ERROR && produced == 0 && used == 0) return -total;
        if (produced > 0) {
            size_t took = sink.Write(r->mOutput, produced);
            total += static_cast<long long>(took);
            // A short write from the sink counts as failure.
            if (took < produced) return -total;
        }
        // With Z_FINISH the loop runs until the stream ends. Otherwise it is done once all input
        // is used and deflate left room in the buffer, meaning no output is pending.
        if (flush == Z_FINISH) {
            if (rc == Z_STREAM_END) return total;
        } else if (r->mZ.avail_out != 0 && left == 0) {
            return total;
        }
    }
}

long long FbxArrayCompressor::DeflateWrite(StreamRecord* stream, FbxByteSink& sink, const void* data, int count,
                                           int tupleSize, int stride, int elementSize)
{
    if (!mState || !stream || stream != mState->mDeflate) return 0;
    if (!data || count <= 0 || tupleSize <= 0 || elementSize <= 0) return 0;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    size_t tupleBytes = static_cast<size_t>(tupleSize) * static_cast<size_t>(elementSize);
    // Stride 0 or a stride equal to the tuple size means packed data, which goes through a single
    // Pump call.
    if (stride == 0 || static_cast<size_t>(stride) == tupleBytes)
        return Pump(stream, sink, bytes, tupleBytes * static_cast<size_t>(count), Z_NO_FLUSH);
    long long total = 0;
    // Tuples of 1024 bytes or more are pumped one at a time from where they lie.
    if (tupleBytes >= 1024) {
        for (int i = 0; i < count; ++i) {
            long long r = Pump(stream, sink, bytes + static_cast<size_t>(i) * static_cast<size_t>(stride), tupleBytes,
                               Z_NO_FLUSH);
            // r is already the negative of this call's bytes; subtracting total gives the negative
            // of all bytes written so far.
            if (r < 0) return r - total;
            total += r;
        }
        return total;
    }
    // Small tuples are gathered into a fixed buffer, never a packed copy.
    unsigned char gather[kGatherSize];
    // Since tupleBytes is below 1024 here, at least 4 tuples fit. For example, 12-byte tuples give
    // 341 per chunk, so 1000 tuples go out as 341, 341 and 318.
    int perChunk = static_cast<int>(kGatherSize / tupleBytes);
    for (int first = 0; first < count; first += perChunk) {
        int n = count - first < perChunk ? count - first : perChunk;
        for (int i = 0; i < n; ++i)
            std::memcpy(gather + static_cast<size_t>(i) * tupleBytes,
                        bytes + static_cast<size_t>(first + i) * static_cast<size_t>(stride), tupleBytes);
        long long r = Pump(stream, sink, gather, tupleBytes * static_cast<size_t>(n), Z_NO_FLUSH);
        if (r < 0) return r - total;
        total += r;
    }
    return total;
}

long long FbxArrayCompressor::DeflateFinish(StreamRecord* stream, FbxByteSink& sink)
{
    if (!mState || !stream || stream != mState->mDeflate) return 0;
    long long r = Pump(stream, sink, nullptr, 0, Z_FINISH);
    // The stream ends whether or not finishing succeeded.
    DeflateEnd(stream);
    return r;
}

long long FbxArrayCompressor::Compress(FbxByteSink& sink, const void* data, int count, int tupleSize, int stride,
                                       int elementSize)
{
    if (!data || count <= 0) return 0;
    StreamRecord* stream = DeflateBegin();
    if (!stream) return 0;
    long long r = DeflateWrite(stream, sink, data, count, tupleSize, stride, elementSize);
    // On failure, or when no bytes come out, the stream ends without being finished.
    if (r <= 0) {
        DeflateEnd(stream);
        return r;
    }
    long long f = DeflateFinish(stream, sink);
    // When finishing fails, the write's bytes are added into the negative result; for example, r =
    // 500 and f = -20 give -520.
    return f > 0 ? r + f : f - r;
}

FbxArrayCompressor::StreamRecord* FbxArrayCompressor::InflateBegin()
{
    State* s = GetState();
    if (!s || s->mInflate) return nullptr;
    s->mInflate = NewStreamRecord([](z_stream* z) { return inflateInit(z); });
    return s->mInflate;
}

void FbxArrayCompressor::InflateEnd(StreamRecord* stream)
{
    if (!mState || !stream || stream != mState->mInflate) return;
    inflateEnd(&stream->mZ);
    FbxMemFree(stream);
    mState->mInflate = nullptr;
}

long long FbxArrayCompressor::Inflate(FbxByteSink& sink, const void* compressed, size_t length)
{
    // avail_in is set only once and never refilled, so the length must fit 32 bits.
    if (!compressed || length == 0 || length > 0xFFFFFFFFu) return 0;
    StreamRecord* r = InflateBegin();
    if (!r) return 0;
    r->mZ.next_in = static_cast<Bytef*>(const_cast<void*>(compressed));
    r->mZ.avail_in = static_cast<uInt>(length);
    int rc;
    bool failed = false;
    do {
        r->mZ.next_out = r->mOutput;
        r->mZ.avail_out = kOutputSize;
        rc = inflate(&r->mZ, Z_NO_FLUSH);
        if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
            failed = true;
            break;
        }
        size_t produced = kOutputSize - r->mZ.avail_out;
        if (produced > 0 && sink.Write(r->mOutput, produced) < produced) {
            failed = true;
            break;
        }
    } while (r->mZ.avail_out == 0 && rc != Z_STREAM_END);
    long long consumed = static_cast<long long>(length - r->mZ.avail_in);
    InflateEnd(r);
    // Input that stops before the stream's end leaves rc short of Z_STREAM_END, so the result is
    // negative.
    return (failed || rc != Z_STREAM_END) ? -consumed : consumed;
}
