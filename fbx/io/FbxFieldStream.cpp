/*
 * Provides three file layers for FBX data: FbxBufferedFile puts one buffer in front of FbxFile,
 * FbxMemoryStream serves a caller's fixed memory block as an FbxStream, and FbxFieldStream either
 * holds one of these files or forwards every call down a chain of inner streams to the innermost
 * one. FbxCrcStream is such a layer: it rereads the whole file through its inner stream to compute
 * a CRC-32 register, appends the complemented register when closed in write state, and checks it
 * in read state. Error causes are kept as the first errno seen and are cleared only by ClearError
 * or a reopen.
 */
#include "fbx/io/FbxFieldStream.h"

#include "fbx/base/FbxMemory.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Buffer sizes used by StartBuffer: 0 becomes the default, and any size above the plain limit
// becomes the large buffer.
constexpr uint32_t kDefaultBufferLength = 8192;
constexpr uint32_t kLargestPlainBuffer = 32768;
constexpr uint32_t kLargeBuffer = 33554432;

// Print of both the buffered file and the stream: formats the text (any
// length) and writes it through the target; false when the target is
// closed, the formatting fails or not all of the text was taken.
template <class Target>
bool PrintThrough(Target& target, const char* format, va_list args)
{
    // The copy is made before the first vsnprintf consumes args, because a text longer than the
    // stack buffer must be formatted a second time into a heap buffer.
    if (!target.IsOpen() || !format) return false;
    char stackBuffer[1024];
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(stackBuffer, sizeof stackBuffer, format, args);
    bool ok = false;
    // vsnprintf returns the full length without the terminator, so n equal to the buffer size
    // already means the text was cut short; a length of 5000, for example, goes to a heap block of
    // 5001 bytes.
    if (n >= 0 && static_cast<size_t>(n) < sizeof stackBuffer) {
        ok = target.Write(stackBuffer, static_cast<size_t>(n)) == static_cast<size_t>(n);
    } else if (n >= 0) {
        char* heap = static_cast<char*>(FbxMemAlloc(static_cast<size_t>(n) + 1));
        if (heap) {
            std::vsnprintf(heap, static_cast<size_t>(n) + 1, format, again);
            ok = target.Write(heap, static_cast<size_t>(n)) == static_cast<size_t>(n);
            FbxMemFree(heap);
        }
    }
    va_end(again);
    return ok;
}

} // namespace

// ---------------------------------------------------------------------------
// FbxBufferedFile

FbxBufferedFile::FbxBufferedFile() = default;

FbxBufferedFile::~FbxBufferedFile()
{
    FbxBufferedFile::Close();
}

// Only the first failure is kept; EIO stands in when the failed call left errno at 0.
void FbxBufferedFile::NoteFailure()
{
    if (mErrorNumber == 0) mErrorNumber = errno != 0 ? errno : EIO;
}

bool FbxBufferedFile::Open(const char* fileName, int mode, bool)
{
    // Modes between eReadOnly and eCreateReadWrite are accepted; the binary flag is ignored and
    // the file is always opened in binary.
    if (IsOpen() || mode < eReadOnly || mode > eCreateReadWrite) return false;
    bool write = mode == eCreateWriteOnly || mode == eCreateReadWrite;
    if (!FbxFile::Open(fileName, write ? mode : eReadOnly, true)) return false;
    return StartBuffer(write);
}

bool FbxBufferedFile::AdoptHandle(FILE* file, int mode, const char* fileName)
{
    bool write = mode == eCreateWriteOnly || mode == eCreateReadWrite;
    // A refused handle is closed here, so the caller gives up the FILE whether or not this
    // succeeds.
    if (IsOpen() || !write) {
        if (file) std::fclose(file);
        return false;
    }
    return FbxFile::AdoptHandle(file, mode, fileName) && StartBuffer(true);
}

bool FbxBufferedFile::StartBuffer(bool write)
{
    // For example, a requested 40960 bytes is above 32768 and becomes 33554432, while 16384 is
    // kept as it is.
    if (mBufferLength == 0)
        mBufferLength = kDefaultBufferLength;
    else if (mBufferLength > kLargestPlainBuffer)
        mBufferLength = kLargeBuffer;
    // When the buffer cannot be allocated the file is closed again, so a failed open never leaves
    // an open file without a buffer.
    mBuffer = static_cast<unsigned char*>(FbxMemAllocZeroed(1, mBufferLength));
    if (!mBuffer) {
        FbxFile::Close();
        return false;
    }
    mWriteMode = write;
    // In write mode the buffer always counts as holding data, and mFileOffset is the file offset
    // of buffer byte 0.
    mHoldsData = write;
    mPosition = 0;
    mFill = 0;
    mFileOffset = 0;
    mErrorNumber = 0;
    return true;
}

void FbxBufferedFile::WritePending()
{
    if (mFill > 0) {
        errno = 0;
        if (FbxFile::Write(mBuffer, mFill) < mFill) NoteFailure();
        // The offset moves by the whole fill even after a short write, so Tell keeps following the
        // logical position; the failure shows only through NoteFailure.
        mFileOffset += mFill;
    }
    mPosition = 0;
    mFill = 0;
}

void FbxBufferedFile::DropReadBuffer()
{
    mHoldsData = false;
    mPosition = 0;
    mFill = 0;
}

bool FbxBufferedFile::Close()
{
    if (!IsOpen()) return true;
    // Pending bytes go out before the buffer is freed, and the result is taken before the C
    // runtime close, whose own errno is then caught separately.
    if (mBuffer && mWriteMode) WritePending();
    FbxFreeAndNull(mBuffer);
    bool ok = FbxFile::GetError() == 0 && mErrorNumber == 0;
    errno = 0;
    if (!FbxFile::Close()) {
        NoteFailure();
        ok = false;
    }
    mHoldsData = false;
    mPosition = mFill = 0;
    mFileOffset = 0;
    return ok;
}

size_t FbxBufferedFile::Write(const void* source, size_t count)
{
    if (!IsOpen() || !mBuffer || !mWriteMode || !source || count == 0) return 0;
    const unsigned char* bytes = static_cast<const unsigned char*>(source);
    size_t copied = 0;
    // Bytes go to the buffer when they are fewer than its length or when it already holds bytes;
    // with a 8192-byte buffer holding 100 bytes, a 10000-byte write fills the buffer with 8092
    // bytes, flushes it and stores the remaining 1908 at its start.
    if (count < mBufferLength || mFill != 0) {
        copied = mBufferLength - mPosition;
        if (copied > count) copied = count;
        std::memcpy(mBuffer + mPosition, bytes, copied);
        mPosition += static_cast<uint32_t>(copied);
        if (mFill < mPosition) mFill = mPosition;
    }
    // When copied is short of count, the buffer position has reached its end, so the flush below
    // always runs in that case.
    if (copied == count) return count;
    if (mPosition == mBufferLength) WritePending();
    size_t rest = count - copied;
    // A remainder of at least one buffer length, such as 10000 bytes into an empty 8192-byte
    // buffer, is written straight to the file.
    if (rest >= mBufferLength) {
        errno = 0;
        if (FbxFile::Write(bytes + copied, rest) < rest) NoteFailure();
        mFileOffset += rest;
    } else {
        std::memcpy(mBuffer, bytes + copied, rest);
        mPosition = static_cast<uint32_t>(rest);
        mFill = mPosition;
    }
    // The full count is returned even when the file write failed; the failure is reported by
    // GetError and GetErrorNumber.
    return count;
}

bool FbxBufferedFile::Print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    bool ok = PrintThrough(*this, format, args);
    va_end(args);
    return ok;
}

long long FbxBufferedFile::Tell() const
{
    if (!IsOpen()) return 0;
    if (mWriteMode) return static_cast<long long>(mFileOffset + mPosition);
    // In read mode mFileOffset lies past the buffered bytes: with offset 10000, fill 8192 and
    // position 100, the logical position is 1908.
    return static_cast<long long>(mHoldsData ? mFileOffset - mFill + mPosition : mFileOffset);
}

void FbxBufferedFile::Seek(long long offset, int origin)
{
    if (!IsOpen() || !mBuffer) return;
    // A seek from the end cannot be resolved inside the buffer, so pending bytes are written or
    // the read buffer is dropped first, and the new offset is taken from the file.
    if (origin == eEnd) {
        if (mWriteMode)
            WritePending();
        else
            DropReadBuffer();
        FbxFile::Seek(offset, eEnd);
        mFileOffset = static_cast<uint64_t>(FbxFile::Tell());
        return;
    }
    long long target = origin == eCurrent ? Tell() + offset : offset;
    if (target < 0) return;
    uint64_t t = static_cast<uint64_t>(target);
    if (mWriteMode) {
        // A target inside the written range only moves the buffer position, so later writes patch
        // those bytes in memory: with offset 0 and fill 500, seeking to 200 sets the position to
        // 200.
        if (t >= mFileOffset && t <= mFileOffset + mFill) {
            mPosition = static_cast<uint32_t>(t - mFileOffset);
            return;
        }
        WritePending();
        FbxFile::Seek(target, eBegin);
        mFileOffset = t;
        return;
    }
    // A target in [mFileOffset - mFill, mFileOffset) is already buffered and is reached without
    // touching the file.
    if (mHoldsData && t + mFill >= mFileOffset && t < mFileOffset) {
        mPosition = static_cast<uint32_t>(t - (mFileOffset - mFill));
        return;
    }
    DropReadBuffer();
    FbxFile::Seek(target, eBegin);
    mFileOffset = t;
}

size_t FbxBufferedFile::Read(void* destination, size_t count)
{
    if (!IsOpen() || !mBuffer || !destination || mWriteMode) return 0;
    unsigned char* out = static_cast<unsigned char*>(destination);
    size_t done = 0;
    for (;;) {
        // Each pass copies what the buffer still holds, then either stops, reads a large remainder
        // straight into the destination, or refills the buffer and loops.
        if (mHoldsData && mPosition < mFill) {
            size_t k = mFill - mPosition;
            if (k > count - done) k = count - done;
            std::memcpy(out + done, mBuffer + mPosition, k);
            mPosition += static_cast<uint32_t>(k);
            done += k;
        }
        if (done == count) return done;
        if (FbxFile::EndOfFile()) return done;
        size_t rest = count - done;
        if (rest >= mBufferLength) {
            size_t n = FbxFile::Read(out + done, rest);
            mFileOffset += n;
            // After a direct read the buffer no longer matches the file offset, so it is emptied.
            DropReadBuffer();
            return done + n;
        }
        size_t n = FbxFile::Read(mBuffer, mBufferLength);
        if (n == 0) return done;
        mFileOffset += n;
        mHoldsData = true;
        mFill = static_cast<uint32_t>(n);
        mPosition = 0;
    }
}

char* FbxBufferedFile::ReadString(char* buffer, size_t size, bool word)
{
    if (!IsOpen() || mWriteMode) return nullptr;
    long long logical = Tell();
    // The underlying file is moved to the logical position and its own string reading is used; the
    // buffer is left empty and the offset is read back from the file.
    DropReadBuffer();
    FbxFile::Seek(logical, eBegin);
    char* result = FbxFile::ReadString(buffer, size, word);
    mFileOffset = static_cast<uint64_t>(FbxFile::Tell());
    return result;
}

bool FbxBufferedFile::EndOfFile() const
{
    // With buffered bytes still unread, the end is reached only when they are used up as well as
    // the file.
    if (mHoldsData && !mWriteMode) return mPosition == mFill && FbxFile::EndOfFile();
    return FbxFile::EndOfFile();
}

// ---------------------------------------------------------------------------
// FbxMemoryStream

bool FbxMemoryStream::Open(void*)
{
    // Opening resets the written length, so the file's end is the block's end again until the
    // first write.
    mOpen = mBlock != nullptr;
    mPosition = 0;
    mUsed = 0;
    mError = 0;
    return mOpen;
}

bool FbxMemoryStream::Close()
{
    mOpen = false;
    return true;
}

size_t FbxMemoryStream::Write(const void* data, size_t size)
{
    if (!mOpen || !data || size == 0) return 0;
    // A write is clipped to the room left in the block; the stored part is still reported through
    // the return value.
    size_t room = mSize - mPosition;
    size_t n = size < room ? size : room;
    std::memcpy(mBlock + mPosition, data, n);
    mPosition += n;
    if (mUsed < mPosition) mUsed = mPosition;
    if (n < size) {
        // The block cannot grow: the caller owns it.
        mError = 1;
        errno = ENOSPC;
    }
    return n;
}

size_t FbxMemoryStream::Read(void* buffer, size_t size) const
{
    if (!mOpen || !buffer) return 0;
    // Once written to, the block holds a file of the bytes written so far.
    size_t end = mUsed ? mUsed : mSize;
    // A position past the current end, which Seek allows up to the block size, reads nothing.
    size_t left = mPosition < end ? end - mPosition : 0;
    size_t n = size < left ? size : left;
    std::memcpy(buffer, mBlock + mPosition, n);
    mPosition += n;
    return n;
}

int FbxMemoryStream::Seek(const long long& offset, int origin)
{
    const size_t end = mUsed ? mUsed : mSize;
    // Origin 1 is the current position and 2 is the end; any other value counts from 0.
    long long base = origin == 1 ? static_cast<long long>(mPosition) : origin == 2 ? static_cast<long long>(end) : 0;
    // Both terms lie in [0, size] or are the caller's; refuse what leaves the block.
    if (offset < -base || offset > static_cast<long long>(mSize) - base) return -1;
    mPosition = static_cast<size_t>(base + offset);
    return 0;
}

void FbxMemoryStream::SetPosition(long long position)
{
    if (position >= 0 && static_cast<unsigned long long>(position) <= mSize) mPosition = static_cast<size_t>(position);
}

// ---------------------------------------------------------------------------
// FbxFieldStream

FbxFieldStream::FbxFieldStream(uint64_t startOffset, FbxFieldStream* inner, int state, bool ownsInner)
    : mStartOffset(startOffset), mInner(inner), mState(state), mOwnsInner(ownsInner)
{
}

FbxFieldStream::~FbxFieldStream()
{
    Release();
}

void FbxFieldStream::Release()
{
    // An inner stream is deleted only when this layer owns it; DetachInner lets a caller take it
    // beforehand.
    if (mInner && mOwnsInner) delete mInner;
    mInner = nullptr;
    DropFile();
}

void FbxFieldStream::DropFile()
{
    // The file closes its memory on destruction, so it goes first.
    if (mFile && mOwnsFile) delete mFile;
    mFile = nullptr;
    // The memory stream is deleted whether or not the file was owned.
    delete mMemory;
    mMemory = nullptr;
}

const FbxFieldStream* FbxFieldStream::Innermost() const
{
    const FbxFieldStream* s = this;
    while (s->mInner) s = s->mInner;
    return s;
}

FbxFieldStream* FbxFieldStream::Innermost()
{
    FbxFieldStream* s = this;
    while (s->mInner) s = s->mInner;
    return s;
}

bool FbxFieldStream::OpenOnStream(FbxStream* stream, void* streamData, const char* mode)
{
    // Each open forwards down the chain, so only the innermost stream ever holds a file.
    if (mInner) return mInner->OpenOnStream(stream, streamData, mode);
    DropFile();
    mFile = new (std::nothrow) FbxFile();
    mOwnsFile = true;
    mErrorNumber = 0;
    if (!mFile || !mFile->OpenStream(stream, streamData, mode)) {
        mState = eClosed;
        return false;
    }
    // A mode text without 'r', or a null one, gives the on-stream state.
    mState = (mode && std::strchr(mode, 'r')) ? eOpenRead : eOpenOnStream;
    return true;
}

bool FbxFieldStream::OpenOnMemory(void* block, size_t size)
{
    if (mInner) return mInner->OpenOnMemory(block, size);
    DropFile();
    mOwnsFile = true;
    mErrorNumber = 0;
    mState = eClosed;
    if (!block) return false;
    mMemory = new (std::nothrow) FbxMemoryStream(block, size);
    mFile = mMemory ? new (std::nothrow) FbxFile() : nullptr;
    if (!mFile || !mFile->OpenStream(mMemory, nullptr)) {
        // DropFile also frees a memory stream that was made before the file failed.
        DropFile();
        return false;
    }
    mState = eOpenRead;
    return true;
}

size_t FbxFieldStream::GetMemoryUsed() const
{
    const FbxFieldStream* s = Innermost();
    return s->mMemory ? s->mMemory->GetUsed() : 0;
}

bool FbxFieldStream::Open(const char* fileName, int mode, bool binary, int cacheKB)
{
    if (mInner) return mInner->Open(fileName, mode, binary, cacheKB);
    MakeFile(cacheKB);
    errno = 0;
    if (!mFile || !mFile->Open(fileName, mode, binary)) {
        // errno is cleared before the open, so the recorded cause belongs to this open or is 0.
        mErrorNumber = errno;
        mState = eClosed;
        return false;
    }
    mState = mode == FbxFile::eReadOnly ? eOpenRead : eOpenWrite;
    return true;
}

bool FbxFieldStream::OpenHandle(FILE* file, const char* fileName, bool binary, int cacheKB)
{
    if (mInner) return mInner->OpenHandle(file, fileName, binary, cacheKB);
    MakeFile(cacheKB);
    errno = 0;
    bool open = false;
    if (!mFile) {
        if (file) std::fclose(file);
    } else if (cacheKB <= 0) {
        open = mFile->AdoptHandle(file, FbxFile::eCreateReadWrite, fileName);
    } else {
        // MakeFile creates a buffered file whenever cacheKB is positive, which makes this cast
        // match the object; its AdoptHandle is called because it also sets up the buffer.
        open = static_cast<FbxBufferedFile*>(mFile)->AdoptHandle(file, FbxFile::eCreateReadWrite, fileName);
    }
    (void)binary;  // the file is always binary on this platform
    if (!open) {
        // ENOMEM stands in when no errno was set, as when the file object could not be allocated.
        mErrorNumber = errno != 0 ? errno : ENOMEM;
        mState = eClosed;
        return false;
    }
    mState = eOpenWrite;
    return true;
}

void FbxFieldStream::MakeFile(int cacheKB)
{
    DropFile();
    mOwnsFile = true;
    mErrorNumber = 0;
    if (cacheKB <= 0) {
        mFile = new (std::nothrow) FbxFile();
    } else {
        FbxBufferedFile* buffered = new (std::nothrow) FbxBufferedFile();
        if (buffered) {
            // Sizes past the 32-bit field are capped like any large buffer.
            unsigned long long bytes = static_cast<unsigned long long>(cacheKB) * 1024ULL;
            buffered->SetBufferLength(bytes > 0xFFFFFFFFULL ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes));
        }
        mFile = buffered;
    }
}

bool FbxFieldStream::Close()
{
    bool ok = true;
    if (mInner) {
        ok = mInner->Close();
    } else if (mFile) {
        errno = 0;
        ok = mFile->Close();
        // An earlier recorded cause is kept; EIO stands in when the close left errno at 0.
        if (!ok && mErrorNumber == 0) mErrorNumber = errno != 0 ? errno : EIO;
    }
    mState = eClosed;
    return ok;
}

int FbxFieldStream::Seek(long long offset, int origin)
{
    if (mInner) return mInner->Seek(offset, origin);
    if (!mFile || !mFile->IsOpen()) return -1;
    // A seek can flush pending bytes of a caller's stream, so it can fail
    // like a write; its cause is kept the same way.
    errno = 0;
    mFile->Seek(offset, origin);
    // Once a file is open the seek reports 0; a failure is kept only when the file shows an error
    // and errno names a cause.
    if (mFile->GetError() != 0 && mErrorNumber == 0 && errno != 0) mErrorNumber = errno;
    return 0;
}

long long FbxFieldStream::Tell()
{
    if (mInner) return mInner->Tell();
    return mFile ? mFile->Tell() : 0;
}

size_t FbxFieldStream::Read(void* buffer, size_t count)
{
    if (mInner) return mInner->Read(buffer, count);
    return mFile ? mFile->Read(buffer, count) : 0;
}

char* FbxFieldStream::ReadString(char* buffer, size_t size, bool word)
{
    if (mInner) return mInner->ReadString(buffer, size, word);
    return mFile ? mFile->ReadString(buffer, size, word) : nullptr;
}

size_t FbxFieldStream::Write(const void* data, size_t count)
{
    if (mInner) return mInner->Write(data, count);
    if (!mFile) return 0;
    errno = 0;
    size_t n = mFile->Write(data, count);
    // A short write records its cause only when none is recorded yet, so GetErrorNumber shows the
    // first failure.
    if (n < count && mErrorNumber == 0) mErrorNumber = errno != 0 ? errno : EIO;
    return n;
}

bool FbxFieldStream::Print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    bool ok = PrintThrough(*this, format, args);
    va_end(args);
    return ok;
}

bool FbxFieldStream::Truncate(long long length)
{
    if (mInner) return mInner->Truncate(length);
    return mFile && mFile->Truncate(length);
}

bool FbxFieldStream::EndOfFile()
{
    if (mInner) return mInner->EndOfFile();
    return mFile && mFile->EndOfFile();
}

long long FbxFieldStream::GetSize()
{
    if (mInner) return mInner->GetSize();
    return mFile ? mFile->GetSize() : 0;
}

void FbxFieldStream::Reserved(long long value, void*)
{
    if (mFile) mFile->NoOp(value);
}

bool FbxFieldStream::IsOpen() const
{
    const FbxFieldStream* s = Innermost();
    return s->mFile && s->mFile->IsOpen();
}

const char* FbxFieldStream::GetFileName() const
{
    const FbxFieldStream* s = Innermost();
    return s->mFile ? s->mFile->GetFileName() : "";
}

int FbxFieldStream::GetError() const
{
    // Any layer on the way that lost bytes makes the result 1, whatever the innermost file
    // reports.
    for (const FbxFieldStream* layer = this; layer; layer = layer->mInner)
        if (layer->mLayerFailed) return 1;
    const FbxFieldStream* s = Innermost();
    return s->mFile ? s->mFile->GetError() : 0;
}

void FbxFieldStream::ClearError()
{
    FbxFieldStream* s = Innermost();
    s->mErrorNumber = 0;
    if (!s->mFile) return;
    s->mFile->ClearError();
    // The buffered file keeps its own errno, which is also cleared so GetErrorNumber returns 0
    // afterwards.
    if (FbxBufferedFile* buffered = dynamic_cast<FbxBufferedFile*>(s->mFile)) buffered->ClearErrorNumber();
}

int FbxFieldStream::GetErrorNumber() const
{
    const FbxFieldStream* s = Innermost();
    // The cause recorded by the stream comes first; the buffered file's own number is used only
    // when the stream has none.
    if (s->mErrorNumber != 0) return s->mErrorNumber;
    if (const FbxBufferedFile* buffered = dynamic_cast<const FbxBufferedFile*>(s->mFile))
        return buffered->GetErrorNumber();
    return 0;
}

int FbxFieldStream::GetMode() const
{
    // Unlike IsOpen, this reads only this layer's own file, so a layer with an inner stream gives
    // 0.
    return mFile ? mFile->GetMode() : 0;
}

bool FbxFieldStream::Attach(FbxFile* file)
{
    if (mInner) {
        mInner->Attach(file);
        // The outer layer copies the inner state so that state checks in outer layers, such as
        // those of FbxCrcStream, see the attached file's mode.
        mState = mInner->mState;
        return true;
    }
    DropFile();
    mFile = file;
    mOwnsFile = false;
    int mode = file ? file->GetMode() : 0;
    // Append also counts as writing; any other mode, or a null file, leaves the stream closed.
    mState = mode == FbxFile::eReadOnly ? eOpenRead
             : (mode == FbxFile::eCreateWriteOnly || mode == FbxFile::eCreateReadWrite || mode == FbxFile::eCreateAppend)
                 ? eOpenWrite
                 : eClosed;
    return true;
}

// ---------------------------------------------------------------------------
// FbxCrcStream

namespace {

// Check compares the register over a whole file, appended CRC included, with this value.
constexpr uint32_t kCrcResidue = 0xC704DD7Bu;

} // namespace

FbxCrcStream::FbxCrcStream(uint64_t startOffset, FbxFieldStream* inner, int state, bool ownsInner)
    : FbxFieldStream(startOffset, inner, state, ownsInner)
{
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t entry = i << 24;
        // The table is built most significant bit first: each byte is shifted left eight times,
        // with the polynomial applied whenever the top bit falls out.
        for (int bit = 0; bit < 8; ++bit) entry = (entry & 0x80000000u) ? (entry << 1) ^ 0x04C11DB7u : entry << 1;
        mTable[i] = entry;
    }
}

uint32_t FbxCrcStream::ComputeRegister()
{
    uint32_t crc = 0xFFFFFFFFu;
    if (!mInner) return crc;
    // The inner position is saved and restored, so the read from byte 0 leaves the caller's place
    // unchanged.
    long long back = mInner->Tell();
    mInner->Seek(0, FbxFile::eBegin);
    unsigned char chunk[65536];
    for (;;) {
        size_t n = mInner->Read(chunk, sizeof chunk);
        if (n == 0) break;
        // The register is not complemented here; Close complements it before appending, and Check
        // compares it as it is.
        for (size_t i = 0; i < n; ++i) crc = (crc << 8) ^ mTable[((crc >> 24) ^ chunk[i]) & 0xFF];
    }
    mInner->ClearError();
    mInner->Seek(back, FbxFile::eBegin);
    return crc;
}

bool FbxCrcStream::Check()
{
    return mState == eOpenRead && ComputeRegister() == kCrcResidue;
}

bool FbxCrcStream::Close()
{
    bool appended = true;
    if (mState == eOpenWrite && mInner) {
        // A file that already failed must not look whole once its CRC is on.
        bool sound = mInner->GetError() == 0;
        uint32_t crc = ~ComputeRegister();
        // The complemented register is stored most significant byte first: 0x12345678 becomes the
        // bytes 12 34 56 78.
        unsigned char tail[4] = {static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
                                 static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
        mInner->Seek(0, FbxFile::eEnd);
        appended = sound && mInner->Write(tail, 4) == 4 && mInner->GetError() == 0;
    }
    bool closed = FbxFieldStream::Close();
    return appended && closed;
}
