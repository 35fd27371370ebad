#include "fbx/io/FbxExporter.h"

#include "fbx/base/FbxFile.h"
#include "fbx/base/FbxMemory.h"
#include "fbx/base/FbxString.h"
#include "fbx/io/FbxFieldIO.h"
#include "fbx/io/FbxIOPluginRegistry.h"
#include "fbx/io/FbxIOSettings.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxDocument.h"
#include "fbx/scene/FbxDocumentInfo.h"

#include <cmath>
#include <new>
#include <system_error>

FBX_OBJECT_IMPLEMENT(FbxExporter)

namespace {

void ClearRenderResolution(FbxHeaderInfo* info)
{
    if (!info) return;
    info->mCameraResolutionPresent = false;
    info->mCameraName.Clear();
    info->mCameraResolutionMode.Clear();
    info->mCameraResolutionW = 0.0;
    info->mCameraResolutionH = 0.0;
}

bool RateIsSet(double rate) { return std::fabs(rate) > 2.220446049250313e-16; }

// The file name as the document's text: the system's bytes, with each byte
// that is not part of UTF-8 shown as U+FFFD, as every other path the
// converter writes as text; the file itself is written under the bytes.
FbxString FileNameAsUtf8(const FbxString& name)
{
    char* utf8 = nullptr;
    FbxTextAnsiToUTF8(name.Buffer(), utf8);
    if (!utf8) return FbxString();
    FbxString text(utf8);
    FbxMemFree(utf8);
    return text;
}

}  // namespace

FbxExporter::FbxExporter(FbxManager* manager, const char* name) : FbxIOBase(manager, name) {}

// The version names of the current file format, from the manager's registry.
const char* const* FbxExporter::GetCurrentWritableVersions() const
{
    FbxManager* manager = GetFbxManager();
    FbxIOPluginRegistry* registry = manager ? manager->GetIOPluginRegistry() : nullptr;
    return registry ? registry->GetWritableVersions(GetFileFormat()) : nullptr;
}

void FbxExporter::Construct(const FbxObject* from)
{
    FbxIOBase::Construct(from);
    mHeaderInfo = new (std::nothrow) FbxHeaderInfo();
    mProgress.Reset();
    mStatus.Clear();
}

void FbxExporter::DestructOwnParts(bool recursive)
{
    Reset();
    ReleaseIOSettings(true);
    delete mHeaderInfo;
    mHeaderInfo = nullptr;
    FbxIOBase::DestructOwnParts(recursive);
}

void FbxExporter::LetGo(FbxObject* object)
{
    if (object != mIOSettings) return;
    mIOSettings = nullptr;
    mIOSettingsLost = true;
    // A writer at work reads the options as it goes: from here on it reads
    // its own defaults.
    if (mWriter) mWriter->SetIOSettings(nullptr);
}

void FbxExporter::ReleaseIOSettings(bool destroyOwned)
{
    FbxIOSettings* tree = mIOSettings;
    if (!tree) return;
    if (mIOSettingsExternal) {
        tree->RemoveUser(this);
        mIOSettings = nullptr;
    } else if (destroyOwned) {
        tree->Destroy();  // its holder, this exporter, is told
    }
}

void FbxExporter::Reset()
{
    // The export thread itself resets at the end of its export; it cannot
    // wait for itself, so the owner joins it later.
    if (mExportThreadId.load() != std::this_thread::get_id()) ForgetThread();
    mLastResult = false;
    mBusy = false;
    delete mWriter;
    mWriter = nullptr;
}

bool FbxExporter::Initialize(const char* fileName, int format, FbxIOSettings* settings)
{
    Reset();
    mStatus.Clear();
    ClearRenderResolution(mHeaderInfo);
    mStream = nullptr;
    mStreamData = nullptr;
    SetIOSettings(settings, false);
    mFormat = format >= 0 ? format : DetectWriterFileFormat(fileName);
    mFileName = fileName ? fileName : "";
    return true;
}

bool FbxExporter::InitializeOnStream(FbxStream* stream, void* streamData, int format, FbxIOSettings* settings)
{
    Reset();
    mStatus.Clear();
    ClearRenderResolution(mHeaderInfo);
    SetIOSettings(settings, false);
    // A stream may name its writer; one that names none leaves no writer to
    // make, and the export says "File not created".
    mFormat = format < 0 && stream ? stream->GetWriterID() : format;
    mStream = stream;
    mStreamData = streamData;
    return true;
}

void FbxExporter::SetIOSettings(FbxIOSettings* settings, bool destroyOwned)
{
    if (settings) {
        if (settings != mIOSettings) ReleaseIOSettings(true);
        // A tree used, not owned, stays its owner's to let go of; whoever
        // destroys it, this exporter is told and forgets it.
        settings->LeaveHolder(this);
        mIOSettings = settings->AddUser(this) ? settings : nullptr;
        mIOSettingsExternal = true;
    } else {
        if (mIOSettings && (mIOSettingsExternal || destroyOwned)) ReleaseIOSettings(destroyOwned);
        if (!mIOSettings && !destroyOwned) {
            mIOSettings = Hold(FbxIOSettings::Create(GetFbxManager(), "IOSRoot"));
            mIOSettingsExternal = false;
        }
    }
    mIOSettingsLost = false;
}

bool FbxExporter::Export(FbxDocument* document, bool nonBlocking)
{
    mProgress.Reset();
    if (!nonBlocking) return ExportInThisThread(document);
    if (mBusy) return false;
    Reset();
    mThreadDocument = document;
    mLastResult = false;
    mBusy = true;
    try {
        mThread = new std::thread([this, document] {
            // First, so that the thread's own Reset knows it.
            mExportThreadId = std::this_thread::get_id();
            const bool result = ExportInThisThread(document);
            mLastResult = result;
            mBusy = false;
        });
    } catch (const std::system_error&) {
        mThread = nullptr;
    }
    if (!mThread) {
        mBusy = false;
        mThreadDocument = nullptr;
        return false;
    }
    return true;
}

bool FbxExporter::IsExporting(bool& result)
{
    if (mBusy) return true;
    if (mThread) {
        ForgetThread();
        result = mLastResult;
    }
    return false;
}

void FbxExporter::ForgetThread()
{
    if (!mThread) return;
    if (mThread->joinable()) mThread->join();
    delete mThread;
    mThread = nullptr;
    mThreadDocument = nullptr;
    mExportThreadId = std::thread::id();
}

void FbxExporter::ApplyRateAndRenaming()
{
    mWriter->SetRenamingMode(mRenamingMode);
    if (RateIsSet(mResamplingRate)) mWriter->SetResamplingRate(mResamplingRate);
}

bool FbxExporter::PrepareWriter()
{
    if (!mStream && mFileName.IsEmpty()) {
        mStatus.SetCode(FbxStatusUnknownError, "Uninitialized filename");
        return false;
    }
    if (!mWriter) {
        FbxManager* manager = GetFbxManager();
        FbxIOPluginRegistry* registry = manager ? manager->GetIOPluginRegistry() : nullptr;
        if (registry) mWriter = registry->CreateWriter(*manager, this, mFormat);
    }
    if (!mWriter || (mStream && !mWriter->SupportsStreams())) {
        Reset();
        return false;
    }
    return true;
}

bool FbxExporter::ExportInThisThread(FbxDocument* document)
{
    // A tree destroyed since it was set is forgotten as a tree set to none
    // is: the export writes with a tree of this exporter's own.
    if (mIOSettingsLost) SetIOSettings(nullptr, false);
    if (!PrepareWriter()) {
        mStatus.SetCode(FbxStatusUnknownError, "File not created");
        return false;
    }
    mWriter->SetFileExportVersion(mFileExportVersion);
    const bool created =
        mStream ? mWriter->FileCreateOnStream(mStream, mStreamData) : mWriter->FileCreate(mFileName.Buffer());
    if (!created) {
        // The writer reports into this exporter's status; its own text
        // (which file, why) is the one to keep.
        if (mStatus.GetCode() == FbxStatusSuccess) mStatus.SetCode(FbxStatusUnknownError, "File not created");
        Reset();
        return false;
    }
    mWriter->SetProgress(&mProgress);
    ApplyRateAndRenaming();

    if (document) {
        if (FbxDocumentInfo* info = document->GetDocumentInfo()) {
            // POSIX names are not cleaned: cleaning would read
            // backslashes and colons, which are ordinary name characters
            // here, as separators and drives.
            const FbxString url = FileNameAsUtf8(GetFileName());
            info->LastSavedUrl.Set(url);
            info->Url.Set(url);
        }
    }
    bool written = mWriter->Write(document);
    // Close here rather than when the writer goes, so that a failing flush
    // or rename fails the export instead of being lost.
    if (mWriter->IsFileOpen() && !mWriter->FileClose()) {
        if (mStatus.GetCode() == FbxStatusSuccess) mStatus.SetCode(FbxStatusUnknownError, "File not written");
        written = false;
    }
    Reset();
    mProgress.Complete("");
    return written;
}

bool FbxExporter::SetFileExportVersion(const FbxString& version, int renamingMode)
{
    mFileExportVersion = version;
    mRenamingMode = renamingMode;
    if (!mWriter) return true;
    mWriter->SetRenamingMode(renamingMode);
    if (RateIsSet(mResamplingRate)) mWriter->SetResamplingRate(mResamplingRate);
    return mWriter->SetFileExportVersion(version);
}

void FbxExporter::SetDefaultRenderResolution(const FbxString& camera, const FbxString& mode, double width,
                                             double height)
{
    if (!mHeaderInfo || camera.IsEmpty() || !(width > 0.0) || !(height > 0.0)) return;
    mHeaderInfo->mCameraName = camera;
    mHeaderInfo->mCameraResolutionMode = mode;
    mHeaderInfo->mCameraResolutionW = width;
    mHeaderInfo->mCameraResolutionH = height;
    mHeaderInfo->mCameraResolutionPresent = true;
}

bool FbxExporter::IsFBX() const
{
    FbxManager* manager = GetFbxManager();
    FbxIOPluginRegistry* registry = manager ? manager->GetIOPluginRegistry() : nullptr;
    return registry && registry->IsFbxWriterFormat(mFormat);
}
