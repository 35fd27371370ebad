// Encrypted binary files in the field layer: the cipher layer put on the
// stream at the section start, the CRC and deciphering on the reading side,
// and the password field. The body's key travels in clear in the file, so
// this hides the content from a casual look, nothing more.
#include "fbx/io/FbxFieldIO.h"

#include "fbx/base/FbxFile.h"
#include "fbx/base/FbxPathUtils.h"
#include "fbx/io/FbxEncryptedStream.h"
#include "fbx/io/FbxFieldStream.h"
#include "fbx/io/FbxPasswordScramble.h"

#include <openssl/rand.h>

#include <cstring>
#include <new>

namespace {

// Random bytes written in clear between the header extension and the body;
// the first 16 key the body's cipher.
constexpr size_t kKeyMaterialBytes = 160;
constexpr const char* kEncryptedCorrupted = "File is corrupted %s";

} // namespace

// Ends the clear header extension with a null record, writes 160 random bytes in clear, then swaps
// mStream for a cipher layer over a CRC layer over the base stream. On failure it returns false
// with the status set and mStream still the base stream.
bool FbxFieldIO::BeginEncryptedBody()
{
    // The header extension's top level ends here; the body starts a new one.
    WriteNullRecord();
    mBlocks[0] = BlockEntry{0, 0, 0, 0};
    unsigned char material[kKeyMaterialBytes];
    // RAND_bytes returns 1 only on success; an error already recorded in the status is kept as the
    // first cause.
    if (RAND_bytes(material, static_cast<int>(sizeof material)) != 1) {
        if (mStatus->GetCode() == FbxStatusSuccess)
            mStatus->SetCode(FbxStatusUnknownError, "Unable to create file %s: no random source",
                             mMessageName.Buffer());
        return false;
    }
    // Written before any layer exists, so the material stays in clear at the offset DecipherBody
    // calls clearEnd and takes the key from.
    Write(material, sizeof material);
    if (!CheckStreamError() || mStatus->GetCode() != FbxStatusSuccess) return false;
    // Under the cipher lies a CRC layer, which appends the file's CRC when
    // the stream is closed.
    FbxFieldStream* base = mStream;
    auto* crc = new (std::nothrow) FbxCrcStream(0, base, FbxFieldStream::eOpenWrite, true);
    if (!crc) {
        mStatus->SetCode(FbxStatusInsufficientMemory);
        return false;
    }
    auto* layer = new (std::nothrow)
        FbxEncryptedStream(material, static_cast<uint64_t>(base->Tell()), crc, FbxFieldStream::eOpenWrite);
    std::memset(material, 0, sizeof material);
    // The layers are detached before deletion so the base stream, which mStream still points to,
    // stays open.
    if (!layer || !layer->IsCipherReady()) {
        if (layer) layer->DetachInner();
        delete layer;
        crc->DetachInner();
        delete crc;
        mStatus->SetCode(FbxStatusUnknownError, "Unable to create file %s: the cipher is not available",
                         mMessageName.Buffer());
        return false;
    }
    mStream = layer;
    return true;
}

// Deciphers the body in place: after the optional CRC check, the body starts 160 bytes after
// clearEnd and must be whole 16-byte blocks plus a 4-byte CRC. A 1000-byte file with clearEnd 500
// gives bodyStart 660 and 340 bytes left; 340 % 16 is 4, so 336 bytes are deciphered and the file
// ends up 996 bytes long.
bool FbxFieldIO::DecipherBody(std::string& file, size_t clearEnd, bool checkCRC, size_t& bodyStart)
{
    if (checkCRC) {
        // Detached before leaving scope so its destruction leaves mStream alone.
        FbxCrcStream crc(0, mStream, FbxFieldStream::eOpenRead, false);
        bool sound = crc.Check();
        crc.DetachInner();
        if (!sound) {
            mStatus->SetCode(FbxStatusUnknownError, "CRC check failed");
            return false;
        }
    }
    bodyStart = clearEnd + kKeyMaterialBytes;
    if (file.size() < bodyStart) {
        mStatus->SetCode(FbxStatusInvalidFile, kEncryptedCorrupted, mMessageName.Buffer());
        return false;
    }
    // Whole blocks and the 4-byte CRC after them; anything else was cut.
    if ((file.size() - bodyStart) % 16 != 4) {
        mStatus->SetCode(FbxStatusInvalidFile, kEncryptedCorrupted, mMessageName.Buffer());
        return false;
    }
    const size_t whole = file.size() - bodyStart - 4;
    unsigned char key[16];
    std::memcpy(key, file.data() + clearEnd, sizeof key);
    std::string plain(whole, '\0');
    size_t got = 0;
    {
        auto* inner = new (std::nothrow) FbxFieldStream();
        // The memory stream stops at the last whole block, so the CRC never reaches the cipher.
        if (!inner || !inner->OpenOnMemory(file.data(), bodyStart + whole)) {
            delete inner;
            mStatus->SetCode(FbxStatusInsufficientMemory);
            return false;
        }
        FbxEncryptedStream layer(key, bodyStart, inner, FbxFieldStream::eOpenRead);
        std::memset(key, 0, sizeof key);
        if (!layer.IsCipherReady()) {
            mStatus->SetCode(FbxStatusUnknownError, "Unable to open file %s: the cipher is not available",
                             mMessageName.Buffer());
            return false;
        }
        // A failed seek leaves got at 0, which is reported below as corruption, the same as a
        // short read.
        if (layer.Seek(static_cast<long long>(bodyStart), FbxFile::eBegin) == 0) got = layer.Read(plain.data(), whole);
        layer.Close();
    }
    if (got != whole) {
        mStatus->SetCode(FbxStatusInvalidFile, kEncryptedCorrupted, mMessageName.Buffer());
        return false;
    }
    // The clear part keeps its offsets; the ciphertext and CRC give way to the plain body.
    file.resize(bodyStart);
    file += plain;
    return true;
}

// Stores the password, scrambled with mPasswordKey, as a "NodeId" field, which
// SelectSectionChecked looks for when reading. Only for an encrypted binary file being written and
// a non-empty password.
bool FbxFieldIO::SetPassword(const char* password)
{
    if (!mBinary || !password || !*password || mRead) return false;
    // Only an encrypted file stores the password.
    if (!mEncrypted || !CanWrite()) return false;
    FbxString scrambled = FbxScramblePassword(password, mPasswordKey);
    if (scrambled.IsEmpty()) {
        mStatus->SetCode(FbxStatusUnknownError, "Unable to write the password of %s", mMessageName.Buffer());
        return false;
    }
    FieldWriteNamedS("NodeId", scrambled);
    if (mStatus->GetCode() != FbxStatusSuccess) return false;
    mPasswordProtected = true;
    return true;
}

// A null key restores the default; AcceptPassword compares with this key, so reading and writing
// need the same one.
void FbxFieldIO::SetPasswordKey(const char* keyText)
{
    mPasswordKey = keyText ? keyText : kFbxPasswordKeyDefault;
}

// A matching password clears the protection, so later calls pass with any argument; a null or
// wrong one sets FbxStatusInvalidPassword.
bool FbxFieldIO::AcceptPassword(const char* password)
{
    if (!mPasswordProtected) return true;
    if (password && FbxPasswordMatches(mStoredPassword, password, mPasswordKey)) {
        mPasswordProtected = false;
        return true;
    }
    mStatus->SetCode(FbxStatusInvalidPassword);
    return false;
}

// Opens for reading on a caller's FbxFile, mapping its mode to mAccessMode 0 (read-only), 1 (the
// create modes) or 2 (read-write); a null file or any other mode fails before a stream is made.
bool FbxFieldIO::ProjectOpenOnFile(FbxFile* file, FbxReader* reader, bool checkCRC, bool selectFirstSection,
                                   FbxHeaderInfo* info)
{
    CloseFile();
    int access;
    switch (file ? file->GetMode() : FbxFile::eNone) {
    case FbxFile::eReadOnly:
        access = 0;
        break;
    case FbxFile::eCreateWriteOnly:
    case FbxFile::eCreateReadWrite:
    case FbxFile::eCreateAppend:
        access = 1;
        break;
    case FbxFile::eReadWrite:
        access = 2;
        break;
    default:
        mStatus->SetCode(FbxStatusUnknownError, "%s", "");
        return false;
    }
    mReader = reader;
    if (file->IsOpen()) {
        mFullName = file->GetFileName();
        mFolder = FbxPathGetFolder(mFullName);
        mShortName = FbxPathGetFileName(mFullName, true);
        mMessageName = mFullName;
    }
    mStream = new (std::nothrow) FbxFieldStream();
    if (!mStream || !file->IsOpen() || !mStream->Attach(file)) {
        mStatus->SetCode(FbxStatusUnknownError, "Unable to open file %s", mMessageName.Buffer());
        FullReset();
        return false;
    }
    mStream->Seek(0, FbxFile::eBegin);
    if (!OpenCommon(true, info, selectFirstSection, checkCRC)) return false;
    // OpenCommon resets mAccessMode to 0, so the file's own mode is stored only after it succeeds.
    mAccessMode = access;
    return true;
}

// Returns how many of 16 bytes could be read and restores the position; a read error is cleared
// unless the stream already had one before the peek.
int FbxFieldIO::PeekBytes(unsigned char bytes[16])
{
    if (!mStream || !mStream->IsOpen()) return 0;
    long long back = mStream->Tell();
    bool failedBefore = mStream->GetError() != 0;
    size_t got = mStream->Read(bytes, 16);
    if (!failedBefore) mStream->ClearError();
    mStream->Seek(back, FbxFile::eBegin);
    return static_cast<int>(got);
}
