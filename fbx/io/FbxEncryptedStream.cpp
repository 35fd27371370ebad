// Block-by-block enciphering layer over an inner field stream.
#include "fbx/io/FbxEncryptedStream.h"

#include "fbx/base/FbxFile.h"

#include <cstring>

FbxEncryptedStream::FbxEncryptedStream(const unsigned char key[16], uint64_t startOffset, FbxFieldStream* inner,
                                       int state)
    : FbxFieldStream(startOffset, inner, state, true), mCipher(key), mPosition(startOffset)
{
    // When built over an inner stream that is already open, the logical position starts at the
    // inner stream's current offset rather than startOffset.
    if (state != eClosed && mInner && mInner->IsOpen()) {
        long long at = mInner->Tell();
        if (at >= 0) mPosition = static_cast<uint64_t>(at);
        CountBlocks();
    }
}

FbxEncryptedStream::~FbxEncryptedStream()
{
    // Wipes the last plaintext block from memory when the stream is destroyed.
    std::memset(mPlain, 0, sizeof mPlain);
}

void FbxEncryptedStream::CountBlocks()
{
    // mHighest is the index of the last block in the file, or -1 when there is none. For example,
    // startOffset 100 and an end at 133 give (133 - 100 - 1) / 16 = 2, so blocks 0 to 2 exist.
    mHighest = -1;
    if (!mInner) return;
    long long back = mInner->Tell();
    mInner->Seek(0, FbxFile::eEnd);
    long long end = mInner->Tell();
    // Measuring the end moved the inner offset, so the sequential-transfer tracking below is
    // dropped.
    mInner->Seek(back, FbxFile::eBegin);
    mLastTransfer = -1;
    mDirection = eNoTransfer;
    if (end > static_cast<long long>(mStartOffset))
        mHighest = (end - static_cast<long long>(mStartOffset) - 1) / 16;
}

bool FbxEncryptedStream::LoadBlock(long long index)
{
    // A block past the file's end reads as zeros, so a write can build a new block from an empty
    // start.
    if (index > mHighest) {
        std::memset(mPlain, 0, sizeof mPlain);
        mHeld = index;
        return true;
    }
    if (!mInner) return false;
    // Reading block after block needs no seek in between.
    if (!(mDirection == eReadTransfer && mLastTransfer == index - 1))
        mInner->Seek(static_cast<long long>(mStartOffset) + 16 * index, FbxFile::eBegin);
    size_t got = mInner->Read(mCiphered, 16);
    // Tracking is cleared before the result is checked, so a failed read never leaves stale state
    // that would skip the next seek.
    mLastTransfer = -1;
    mDirection = eNoTransfer;
    // A block cut short belongs to a damaged file: it is not deciphered.
    if (got != 16 || !mCipher.Decipher(mCiphered, mPlain)) {
        mHeld = -1;
        mLayerFailed = true;
        return false;
    }
    mLastTransfer = index;
    mDirection = eReadTransfer;
    mHeld = index;
    return true;
}

bool FbxEncryptedStream::StoreHeldBlock()
{
    // With no held block (-1) there is nothing to write back.
    if (mHeld < 0) return true;
    if (!mInner || !mCipher.Encipher(mPlain, mCiphered)) {
        mLayerFailed = true;
        return false;
    }
    // As with loading, a write directly after the previous block's write continues without a seek.
    if (!(mDirection == eWriteTransfer && mLastTransfer == mHeld - 1))
        mInner->Seek(static_cast<long long>(mStartOffset) + 16 * mHeld, FbxFile::eBegin);
    size_t put = mInner->Write(mCiphered, 16);
    mLastTransfer = -1;
    mDirection = eNoTransfer;
    if (put != 16) {
        mLayerFailed = true;
        return false;
    }
    mLastTransfer = mHeld;
    mDirection = eWriteTransfer;
    // A block written past the former end extends the counted file.
    if (mHeld > mHighest) mHighest = mHeld;
    return true;
}

bool FbxEncryptedStream::Open(const char* fileName, int mode, bool binary, int cacheKB)
{
    if (!mInner) return false;
    // Any mode other than read-only opens the inner file for reading as well as writing, because a
    // partial-block write loads that block first.
    int innerMode = mode == FbxFile::eReadOnly ? FbxFile::eReadOnly : FbxFile::eCreateReadWrite;
    mHeld = -1;
    mLayerFailed = false;
    if (!mInner->Open(fileName, innerMode, binary, cacheKB)) {
        mState = eClosed;
        return false;
    }
    mState = innerMode == FbxFile::eReadOnly ? eOpenRead : eOpenWrite;
    CountBlocks();
    return Seek(static_cast<long long>(mStartOffset), FbxFile::eBegin) == 0;
}

bool FbxEncryptedStream::Close()
{
    bool stored = true;
    // Only the write state flushes the held block; in the read state it is just deciphered text
    // and is dropped.
    if (mState == eOpenWrite && mHeld >= 0) stored = StoreHeldBlock();
    mHeld = -1;
    bool closed = FbxFieldStream::Close();
    return stored && closed;
}

int FbxEncryptedStream::Seek(long long offset, int origin)
{
    if (!mInner) return -1;
    long long target = offset;
    if (origin == FbxFile::eCurrent) {
        // eCurrent counts from the logical position kept here, not from the inner offset, which
        // sits at block boundaries.
        target = static_cast<long long>(mPosition) + offset;
    } else if (origin == FbxFile::eEnd) {
        mInner->Seek(0, FbxFile::eEnd);
        target = mInner->Tell() + offset;
    }
    if (target < 0) return -1;
    mInner->ClearError();
    mInner->Seek(target, FbxFile::eBegin);
    mLastTransfer = -1;
    mDirection = eNoTransfer;
    int error = mInner->GetError();
    if (error == 0) mPosition = static_cast<uint64_t>(target);
    return error;
}

long long FbxEncryptedStream::Tell()
{
    if (!mInner || mInner->Tell() < 0) return -1;
    return static_cast<long long>(mPosition);
}

size_t FbxEncryptedStream::Read(void* buffer, size_t count)
{
    auto* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    // Nothing lies before the body under this layer.
    if (mPosition < mStartOffset) return 0;
    while (done < count) {
        long long block = BlockOf(mPosition);
        if (block > mHighest) break;
        if (block != mHeld) {
            // In the write state, the block being left is enciphered and written before mPlain is
            // reused, or its changes would be lost.
            if (mState == eOpenWrite && !StoreHeldBlock()) break;
            if (!LoadBlock(block)) break;
        }
        // at is the offset inside the block, and piece is the smaller of the room left in the
        // block and what is still wanted. For example, position startOffset + 20 with 30 bytes
        // wanted gives at 4 and piece 12.
        size_t at = static_cast<size_t>((mPosition - mStartOffset) % 16);
        size_t piece = 16 - at < count - done ? 16 - at : count - done;
        std::memcpy(out + done, mPlain + at, piece);
        done += piece;
        mPosition += piece;
    }
    return done;
}

char* FbxEncryptedStream::ReadString(char* buffer, size_t size, bool)
{
    if (!buffer || size == 0) return nullptr;
    size_t stored = 0;
    while (stored + 1 < size) {
        char c;
        if (Read(&c, 1) != 1) {
            if (stored == 0) return nullptr;
            break;
        }
        buffer[stored++] = c;
        // The line feed is kept in the buffer before the terminator.
        if (c == '\n') break;
    }
    buffer[stored] = '\0';
    return buffer;
}

size_t FbxEncryptedStream::Write(const void* data, size_t count)
{
    const auto* in = static_cast<const unsigned char*>(data);
    size_t done = 0;
    if (mPosition < mStartOffset) return 0;
    while (done < count) {
        long long block = BlockOf(mPosition);
        size_t at = static_cast<size_t>((mPosition - mStartOffset) % 16);
        size_t piece = 16 - at < count - done ? 16 - at : count - done;
        if (block != mHeld) {
            if (!StoreHeldBlock()) break;
            // A piece that leaves part of the block keeps what the file holds there.
            if (piece < 16) {
                if (!LoadBlock(block)) break;
            } else {
                // A whole-block piece overwrites all 16 bytes, so nothing is read first.
                mHeld = block;
            }
        }
        // Changes stay in mPlain until another block is needed or Close stores the held block.
        std::memcpy(mPlain + at, in + done, piece);
        done += piece;
        mPosition += piece;
    }
    return done;
}
