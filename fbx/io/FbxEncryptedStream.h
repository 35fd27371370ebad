#pragma once
// The layer that enciphers the body of an encrypted binary FBX file: the
// plaintext is cut into 16-byte blocks from the start offset on, each
// enciphered on its own with the key the file carries in clear before the
// body. This hides the body from a casual look only: anyone holding the
// file holds the key.
#include "fbx/io/FbxBlockCipher.h"
#include "fbx/io/FbxFieldStream.h"

class FbxEncryptedStream : public FbxFieldStream
{
public:
    // Owns inner. With a state other than closed and an open inner stream,
    // the position is taken from the inner stream and the blocks present
    // are counted.
    FbxEncryptedStream(const unsigned char key[16], uint64_t startOffset, FbxFieldStream* inner, int state);
    ~FbxEncryptedStream() override;

    // Opens the inner file: mode 1 reads, any other mode reads and writes
    // (4); then seeks to the start offset.
    bool Open(const char* fileName, int mode, bool binary, int cacheKB) override;
    // Writes the held block (write state), then closes the inner stream.
    bool Close() override;
    // 0 on success, else the inner stream's error indicator.
    int Seek(long long offset, int origin) override;
    long long Tell() override;
    // Stops at the last block present in the file, or at a block that
    // cannot be read whole.
    size_t Read(void* buffer, size_t count) override;
    // One byte at a time up to a line feed or size - 1 bytes.
    char* ReadString(char* buffer, size_t size, bool word) override;
    // Bytes taken in; fewer when a block could not be loaded or stored.
    size_t Write(const void* data, size_t count) override;
    bool Truncate(long long) override { return false; }
    bool EndOfFile() override { return false; }
    long long GetSize() override { return 0; }
    void Reserved(long long, void*) override {}

    bool IsCipherReady() const { return mCipher.IsReady(); }

private:
    enum { eNoTransfer = 0, eReadTransfer = 1, eWriteTransfer = 3 };
    void CountBlocks();
    bool LoadBlock(long long index);
    bool StoreHeldBlock();
    long long BlockOf(uint64_t position) const
    {
        return static_cast<long long>((position - mStartOffset) / 16);
    }

    FbxBlockCipher mCipher;
    uint64_t mPosition;
    long long mHeld = -1;
    long long mLastTransfer = -1;
    int mDirection = eNoTransfer;
    long long mHighest = -1;
    unsigned char mPlain[16] = {};
    unsigned char mCiphered[16] = {};
};
