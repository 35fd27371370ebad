/*
 * Creates and closes the files of the field layer and keeps its per-file state, with path helpers
 * and section version queries. Every create goes through BeginCreate, which finishes any previous
 * file, makes a new stream and records syntax, version and writer; a create by name then opens a
 * temporary file beside the target in CreateNamedFile. CloseFile ends the content, closes the
 * stream and puts the temporary in place only while the status still reports success, then empties
 * the object with FullReset. The shared status keeps the first error, and a failed create resets
 * the object.
 */
#include "fbx/io/FbxFieldIO.h"

#include "fbx/base/FbxFile.h"
#include "fbx/base/FbxPathUtils.h"
#include "fbx/io/FbxFieldStream.h"

#include "platform/AtomicFile.h"
#include "platform/Folders.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

namespace {

// Maps a requested version onto one that is stored: 6100 stays 6100, 7099 becomes 7100, and 0
// becomes 7400. The combined creates pass 0 when they get no header info.
int StoredVersion(int version)
{
    switch (version) {
    case 5800:
    case 6100:
    case 7100:
    case 7200:
    case 7300:
    case 7400:
        return version;
    case 7000:
    case 7099:
        return 7100;
    default:
        return 7400;
    }
}

} // namespace

void FbxHeaderInfo::Reset()
{
    mCameraResolutionPresent = false;
    mCameraName.Clear();
    mCameraResolutionMode.Clear();
    mCameraResolutionW = 0.0;
    mCameraResolutionH = 0.0;
    mFileVersion = 0;
    mTimeStampPresent = false;
    mTimeStamp = FbxLocalTime();
    mCreator.Clear();
    mIOPlugin = false;
    mPLE = false;
}

// Worked through: 7402 gives major 7, minor 4, revision 2 and returns 7400; 6100 gives 6, 1, 0 and
// returns 6100.
int FbxSplitFileVersion(int version, int& major, int& minor, int& revision)
{
    major = version / 1000;
    minor = (version % 1000) / 100;
    revision = version % 100;
    return version - version % 100;
}

// mStatus falls back to the object's own status, so it is never null. The whole block stack is
// zeroed here; the resets clear only its first entry.
FbxFieldIO::FbxFieldIO(FbxStatus* status) : mStatus(status ? status : &mOwnStatus)
{
    std::memset(mBlocks, 0, sizeof mBlocks);
    FullReset();
}

// Destruction finishes like CloseFile, so a file created by name is put in place when the status
// reports success; the result is lost here, so callers that need it close first.
FbxFieldIO::~FbxFieldIO()
{
    CloseFile();
}

void FbxFieldIO::SetFbx7Mode(bool on)
{
    mFbx7Mode = on;
    mLineLimit = on ? 256 : 120;
}

int FbxFieldIO::GetSectionVersion(int index) const
{
    // While no section is selected, mCurrentSection is -1, and this bound turns that into 0 for
    // GetCurrentSectionVersion.
    if (index < 0 || index >= mSectionVersions.GetCount()) return 0;
    return mSectionVersions[index];
}

int FbxFieldIO::GetCurrentSectionVersion() const
{
    return GetSectionVersion(mCurrentSection);
}

int FbxFieldIO::GetLastSectionIndex() const
{
    int last = mSectionVersions.GetCount() - 1;
    return last < 0 ? 0 : last;
}

void FbxFieldIO::StreamReserved(long long value, void* data)
{
    if (mStream) mStream->Reserved(value, data);
}

FbxString FbxFieldIO::GetCreationTimeText() const
{
    char text[96];
    FbxFormatText(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d:%03d", mCreationTime.mYear, mCreationTime.mMonth,
                  mCreationTime.mDay, mCreationTime.mHour, mCreationTime.mMinute, mCreationTime.mSecond,
                  mCreationTime.mMillisecond);
    return FbxString(text);
}

// All three path helpers write the same scratch member, so a pointer from one is overwritten by
// the next call to any of them.
const char* FbxFieldIO::GetRelativeFileName(const char* name)
{
    mScratchPath = FbxPathRelativeToFile(mFolder + "/", name);
    return mScratchPath;
}

const char* FbxFieldIO::GetFullFileName(const char* name)
{
    mScratchPath = FbxPathJoin(mFolder, name);
    return mScratchPath;
}

const char* FbxFieldIO::GetRelativePath(const char* name)
{
    mScratchPath = FbxPathRelative(mFolder, name);
    return mScratchPath;
}

// ---------------------------------------------------------------------------
// State and lifecycle

bool FbxFieldIO::ResetFieldState()
{
    // Frees the parsed read state before dropping the pointer. The stream, names and section lists
    // stay; FullReset clears those.
    DestroyReadState(mRead);
    mRead = nullptr;
    mCurrentSection = -1;
    mHeaderWritten = 0;
    mPasswordProtected = false;
    mStoredPassword.Clear();
    mOpenValueCount = 0;
    mBlockLevel = 0;
    mBlocks[0] = BlockEntry{0, 0, 0, 0};
    mTextDepth = 0;
    mWrapIndent = 0;
    mTextColumn = 0;
    return true;
}

// Empties the object but keeps its settings: FBX 7 mode, compression, cache size, clock, password
// key, nesting, writer and the memory used all survive. The stream is deleted without the error
// checks of CloseStream.
void FbxFieldIO::FullReset()
{
    mModernVersion = false;
    mBinary = false;
    mBigEndian = false;
    mEncrypted = false;
    mFileVersion = 7400;
    mAccessMode = 0;
    delete mStream;
    mStream = nullptr;
    mFolder.Clear();
    mFullName.Clear();
    mShortName.Clear();
    mMessageName.Clear();
    DiscardOutputFile();
    mReplacesSideFolder = false;
    mMediaFolder.Clear();
    mReader = nullptr;
    mSectionOffsets.Clear();
    mSectionVersions.Clear();
    mEmbeddedNames.Clear();
    ResetFieldState();
    mExtracting = false;
}

bool FbxFieldIO::CanWrite() const
{
    return mStatus->GetCode() == FbxStatusSuccess && mStream && mStream->IsOpen();
}

void FbxFieldIO::ReportStreamError(const char* what)
{
    // The message joins what, the system's text for the stream's error number and, when there is
    // one, the message name: "Unable to close file: <text> (<name>)". Without an error number only
    // what is kept, or the bare code when what is null too.
    int cause = mStream ? mStream->GetErrorNumber() : 0;
    if (cause != 0 && mMessageName.IsEmpty())
        mStatus->SetCode(FbxStatusUnknownError, "%s: %s", what ? what : "Unknown error", std::strerror(cause));
    else if (cause != 0)
        mStatus->SetCode(FbxStatusUnknownError, "%s: %s (%s)", what ? what : "Unknown error", std::strerror(cause),
                         mMessageName.Buffer());
    else if (what)
        mStatus->SetCode(FbxStatusUnknownError, "%s", what);
    else
        mStatus->SetCode(FbxStatusUnknownError);
}

bool FbxFieldIO::CheckStreamError(const char* what)
{
    // Every failed transfer also sets the file's error indicator; its cause
    // is looked up only then.
    if (!mStream || mStream->GetError() == 0) return true;
    // A code already set keeps its message, yet false is still returned.
    if (mStatus->GetCode() == FbxStatusSuccess) ReportStreamError(what);
    return false;
}

void FbxFieldIO::CloseStream()
{
    if (!mStream) return;
    // The comma operator drops CheckStreamError's result; it runs only to record a pending
    // transfer error before Close, whose result decides closed. A stream that is not open counts
    // as closed.
    bool closed = mStream->IsOpen() ? (CheckStreamError(), mStream->Close()) : true;
    if (!closed && mStatus->GetCode() == FbxStatusSuccess) ReportStreamError("Unable to close file");
    // Read before the stream is deleted, so GetMemoryUsed still answers after the close.
    mMemoryUsed = mStream->GetMemoryUsed();
    delete mStream;
    mStream = nullptr;
}

void FbxFieldIO::CommitFile(bool written)
{
    if (!mOutputFile) return;
    // Only a successful write is committed, and a commit failure with no error number reports EIO.
    // In every case DiscardOutputFile then removes what was not committed, so a failed write
    // leaves the target as it was.
    if (written && !mOutputFile->Commit()) {
        int cause = mOutputFile->ErrorNumber();
        mStatus->SetCode(FbxStatusUnknownError, "Unable to create file %s: %s", mMessageName.Buffer(),
                         std::strerror(cause != 0 ? cause : EIO));
    } else if (written && mReplacesSideFolder) {
        RemoveSideFolder();
    }
    DiscardOutputFile();
}

void FbxFieldIO::RemoveSideFolder()
{
    // The folder ProjectOpen reads in place of this file. Only after the new
    // file is in place: a failed write keeps the old file and its folder. A
    // link goes as a link; whatever it points to stays. A folder that cannot
    // be removed leaves the written file as written.
    const std::string side = FbxPathChangeExtension(mFullName, ".fbd").Buffer();
    if (VELDRUN::Platform::IsFolderNoFollow(side))
        FbxFolderDelete(side.c_str());
    else if (VELDRUN::Platform::IsFolderNative(side))
        VELDRUN::Platform::RemoveFileNative(side);
}

void FbxFieldIO::DiscardOutputFile()
{
    mOutputFile.reset();  // removes a temporary that was not committed
}

bool FbxFieldIO::ProjectClose()
{
    // The null record and footer go only into a binary file whose head was written and whose
    // section was begun; ResetFieldState then clears the header flag, so a second call adds
    // nothing.
    if (mHeaderWritten == 1 && mBinary && mCurrentSection >= 0) {
        WriteNullRecord();
        WriteFooter();
    }
    ResetFieldState();
    return true;
}

bool FbxFieldIO::CloseFile(long long value, void* data)
{
    // ProjectClose writes while the stream is still open. The status is sampled after the stream
    // closes, so close errors count, and again after CommitFile, which can set it too. With no
    // stream attached the result is true whatever the status holds.
    bool hadFile = mStream != nullptr;
    ProjectClose();
    if (mStream && value != 0 && data != nullptr) mStream->Reserved(value, data);
    CloseStream();
    bool ok = mStatus->GetCode() == FbxStatusSuccess;
    CommitFile(ok);
    ok = ok && mStatus->GetCode() == FbxStatusSuccess;
    FullReset();
    return !hadFile || ok;
}

bool FbxFieldIO::BeginCreate(bool binary, bool encrypted, int version, FbxWriter* writer, bool newClock)
{
    // Closing first commits or discards any previous file and resets the object, so every create
    // starts empty.
    CloseFile();
    mMemoryUsed = 0;
    mStream = new (std::nothrow) FbxFieldStream();
    // With newClock false the previous file's creation time stays, as FullReset does not clear it.
    if (newClock) (mClock ? mClock : &FbxGetLocalTime)(mCreationTime);
    mBinary = binary;
    mEncrypted = binary && encrypted;
    mFileVersion = StoredVersion(version);
    mWriter = writer;
    mAccessMode = 1;
    // Encrypted files get cache size 0, and it stays 0 for later files of this object, since no
    // reset restores it.
    if (mEncrypted) mCacheSize = 0;
    if (mStream) return true;
    mStatus->SetCode(FbxStatusInsufficientMemory);
    FullReset();
    return false;
}

bool FbxFieldIO::CreateNamedFile()
{
    // mStream is non-null here, because BeginCreate returns false without one. An empty full name
    // fails before any file is touched.
    if (mFullName.IsEmpty()) {
        mStatus->SetCode(FbxStatusUnknownError, "Unable to create file %s", mMessageName.Buffer());
        FullReset();
        return false;
    }
    // Written beside the target under a temporary name; CloseFile renames it
    // onto the target once complete, so an existing file (and any side
    // folder of it) is never removed up front.
    // The file is written through the descriptor the temporary was created
    // with; its name is never opened again.
    int cause = ENOMEM;
    mOutputFile.reset(new (std::nothrow) VELDRUN::Platform::AtomicFile());
    if (mOutputFile && mOutputFile->OpenNative(mFullName.Buffer())) {
        // The temporary's descriptor moves to the stream; when OpenHandle fails, the error number
        // comes from the stream.
        if (mStream->OpenHandle(mOutputFile->ReleaseStream(), mOutputFile->TemporaryPath().c_str(), mBinary,
                                mCacheSize))
            return true;
        cause = mStream->GetErrorNumber();
    } else if (mOutputFile) {
        cause = mOutputFile->ErrorNumber();
    }
    mStatus->SetCode(FbxStatusUnknownError, "Unable to create file %s: %s", mMessageName.Buffer(),
                     std::strerror(cause != 0 ? cause : EIO));
    FullReset();
    return false;
}

bool FbxFieldIO::ProjectCreate(const char* name, FbxWriter* writer, int version, bool binary, bool encrypted)
{
    if (!BeginCreate(binary, encrypted, version, writer, true)) return false;
    FbxString given = name ? name : "";
    FbxString full = given;
    // Worked through: "scene" becomes "scene.fbx", "scene.FBX" and "scene.tmp" stay, "scene.obj"
    // becomes "scene.obj.fbx"; an empty name stays empty and fails in CreateNamedFile.
    FbxString extension = FbxPathGetExtension(given);
    if (!given.IsEmpty() && extension.CompareIgnoreCase("fbx") != 0 && extension.CompareIgnoreCase("tmp") != 0)
        full += ".fbx";
    mFullName = full;
    mFolder = FbxPathGetFolder(full);
    mShortName = FbxPathGetFileName(given, true);
    mMessageName = full;
    // Only this create removes the ".fbd" side folder on commit; the flag is cleared by FullReset,
    // so every other create leaves that folder alone.
    mReplacesSideFolder = true;
    return CreateNamedFile();
}

bool FbxFieldIO::ProjectCreateExactName(const char* name, FbxWriter* writer, bool binary, bool encrypted,
                                        const FbxHeaderInfo* info)
{
    if (!BeginCreate(binary, encrypted, info ? info->mFileVersion : 0, writer, false)) return false;
    mFullName = name ? name : "";
    mFolder = FbxPathGetFolder(mFullName);
    mShortName = FbxPathGetFileName(mFullName, true);
    mMessageName = mFolder.IsEmpty() ? mShortName : mFolder + "/" + mShortName;
    return CreateNamedFile() && ProjectWriteHeaderAndSection(info);
}

bool FbxFieldIO::ProjectCreateOnStream(FbxStream* stream, void* streamData, FbxWriter* writer, int version,
                                       bool binary, bool encrypted)
{
    if (!BeginCreate(binary, encrypted, version, writer, true)) return false;
    // A caller's stream has no name, so its messages carry an empty name, and no temporary is
    // made, so CloseFile commits nothing.
    if (!mStream->OpenOnStream(stream, streamData, binary ? "w+b" : "w+t")) {
        mStatus->SetCode(FbxStatusUnknownError, "Unable to create file %s", mMessageName.Buffer());
        FullReset();
        return false;
    }
    return true;
}

bool FbxFieldIO::ProjectWriteHeaderAndSection(const FbxHeaderInfo* info)
{
    if (!WriteHeader()) return false;
    // Any error this records shows in the status checked below.
    WriteHeaderExtensionBlock(info);
    bool begun = BeginSection();
    return begun && mStatus->GetCode() == FbxStatusSuccess;
}

bool FbxFieldIO::ProjectCreateWithHeader(const char* name, FbxWriter* writer, bool binary, bool encrypted,
                                         const FbxHeaderInfo* info)
{
    return ProjectCreate(name, writer, info ? info->mFileVersion : 0, binary, encrypted) &&
           ProjectWriteHeaderAndSection(info);
}

bool FbxFieldIO::ProjectCreateOnStreamWithHeader(FbxStream* stream, void* streamData, FbxWriter* writer, bool binary,
                                                 bool encrypted, const FbxHeaderInfo* info)
{
    return ProjectCreateOnStream(stream, streamData, writer, info ? info->mFileVersion : 0, binary, encrypted) &&
           ProjectWriteHeaderAndSection(info);
}

bool FbxFieldIO::ProjectCreateOnMemory(void* block, size_t size, FbxWriter* writer, bool binary, bool encrypted,
                                       const FbxHeaderInfo* info)
{
    if (!BeginCreate(binary, encrypted, info ? info->mFileVersion : 0, writer, true)) return false;
    if (!mStream->OpenOnMemory(block, size)) {
        mStatus->SetCode(FbxStatusUnknownError, "Unable to create file %s", mMessageName.Buffer());
        FullReset();
        return false;
    }
    return ProjectWriteHeaderAndSection(info);
}

bool FbxFieldIO::ProjectOpenOnMemory(void* block, size_t size, FbxReader* reader, bool checkCRC,
                                     bool selectFirstSection, FbxHeaderInfo* info)
{
    // CloseFile runs first, so the reader is stored after the reset that would clear it.
    CloseFile();
    mMemoryUsed = 0;
    mReader = reader;
    mStream = new (std::nothrow) FbxFieldStream();
    if (!mStream || !mStream->OpenOnMemory(block, size)) {
        mStatus->SetCode(FbxStatusUnknownError, "Unable to open file %s", mMessageName.Buffer());
        FullReset();
        return false;
    }
    // OpenCommon resets the object itself on failure; access mode 2 is set only after it succeeds.
    if (!OpenCommon(true, info, selectFirstSection, checkCRC)) return false;
    mAccessMode = 2;
    return true;
}

FbxString FbxFieldIO::GetSideFolder(const char* extension, bool create)
{
    // Worked through: full name "/a/scene.fbx" with ".fbm" gives "/a/scene.fbm/". An existing
    // folder is returned whether or not create is set; a failed creation sets the status and
    // returns empty.
    if (mFullName.IsEmpty() || !extension) return FbxString();
    FbxString folder = FbxPathChangeExtension(mFullName, extension) + "/";
    if (FbxFolderExists(folder)) return folder;
    if (!create) return FbxString();
    if (!FbxFolderCreate(folder)) {
        mStatus->SetCode(FbxStatusUnknownError, "Unable to create directory %s", folder.Buffer());
        return FbxString();
    }
    return folder;
}
