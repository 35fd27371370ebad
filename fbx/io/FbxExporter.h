#pragma once

#include <atomic>
#include <thread>

#include "fbx/base/FbxProgress.h"
#include "fbx/io/FbxIOBase.h"

class FbxHeaderInfo;

// Writes a document to a file through the writer of a registered format.
// One exporter serves one save at a time; the writer lives for one export.
class FbxExporter : public FbxIOBase, public FbxObjectHolder
{
    FBX_OBJECT_DECLARE(FbxExporter, FbxIOBase);

public:
    bool Initialize(const char* fileName) override { return Initialize(fileName, -1, nullptr); }
    // A negative format picks the writer by the file name's extension.
    virtual bool Initialize(const char* fileName, int format, FbxIOSettings* settings);
    // The same on a caller's stream, which the writer then writes on. A
    // negative format takes the writer the stream names (none: the export
    // fails). The file name stays as the last Initialize left it, for the
    // document's URLs: a caller that names the file first has it named
    // there.
    virtual bool InitializeOnStream(FbxStream* stream, void* streamData, int format, FbxIOSettings* settings);
    // With a tree: the tree is used and stays its owner's. Without: an
    // external tree is forgotten, an owned one destroyed when asked, and
    // when none remains a new "IOSRoot" is made and owned here.
    virtual void SetIOSettings(FbxIOSettings* settings, bool destroyOwned = false);
    // Null once the tree was destroyed, by whoever; the next export then
    // makes a tree of its own, as SetIOSettings without a tree does.
    FbxIOSettings* GetIOSettings() const { return mIOSettings; }
    // The tree, made here or used, is being destroyed: this exporter (and
    // its writer at work) has none then.
    void LetGo(FbxObject* object) override;

    bool Export(FbxDocument* document, bool nonBlocking = false);
    // Busy while a non-blocking export runs; afterwards hands its result over.
    bool IsExporting(bool& result);
    bool ExportInThisThread(FbxDocument* document);

    bool SetFileExportVersion(const FbxString& version, int renamingMode = 0);
    void SetDefaultRenderResolution(const FbxString& camera, const FbxString& mode, double width, double height);
    FbxHeaderInfo* GetFileHeaderInfo() const { return mHeaderInfo; }
    int GetFileFormat() const { return mFormat; }
    const char* const* GetCurrentWritableVersions() const override;
    bool IsFBX() const;
    float GetProgress(FbxString* status = nullptr) { return mProgress.GetProgress(status); }
    void SetProgressCallback(FbxProgressCallback callback, void* userData = nullptr)
    {
        mProgress.SetCallback(callback, userData);
    }

    // Drops the writer and any finished thread, clears the status and the
    // render resolution and forgets the stream; the option tree stays.
    void Clear();
    // Makes the temporary FBX 5 writer of the two operations below. This
    // program has no such writer: without a factory they fail as if it could
    // not be made.
    using Fbx5WriterFactory = FbxWriter* (*)(FbxManager& manager, FbxObject* exporter, FbxStatus& status);
    // Writes a document (a scene embedded by another writer) to a stream
    // through a temporary writer of the FBX 5 format. No writer, or no stream,
    // gives "File not created"; a writer that fails to write gives "Out of
    // disk space".
    bool ExportSubDocumentToStream(FbxDocument* document, FbxStream* stream, void* streamData = nullptr,
                                   Fbx5WriterFactory factory = nullptr);
    // Makes the temporary FBX 5 writer and drops it: true when it could be
    // made and keep is set, else "File not created" and false.
    bool ProbeFbx5Writer(bool keep, Fbx5WriterFactory factory = nullptr);

protected:
    FbxExporter(FbxManager* manager, const char* name);
    void Construct(const FbxObject* from) override;
    void DestructOwnParts(bool recursive) override;

private:
    void Reset();
    // Waits for a non-blocking export's thread, if any, and lets it go;
    // never on that thread itself.
    void ForgetThread();
    bool PrepareWriter();
    void ApplyRateAndRenaming();
    // Stops using the tree: a used one is left to its owner, an owned one
    // destroyed when destroyOwned (else kept).
    void ReleaseIOSettings(bool destroyOwned);

    int mFormat = -1;
    FbxWriter* mWriter = nullptr;
    std::thread* mThread = nullptr;
    // The thread of the non-blocking export while it runs; none otherwise.
    std::atomic<std::thread::id> mExportThreadId{};
    FbxDocument* mThreadDocument = nullptr;
    std::atomic<bool> mLastResult{false};
    std::atomic<bool> mBusy{false};
    FbxProgress mProgress;
    FbxStream* mStream = nullptr;
    void* mStreamData = nullptr;
    FbxString mFileExportVersion;
    double mResamplingRate = 0.0;
    int mRenamingMode = 0;
    FbxHeaderInfo* mHeaderInfo = nullptr;
    FbxIOSettings* mIOSettings = nullptr;
    bool mIOSettingsExternal = true;
    // The tree went while set: replaced by an own one at the next export.
    bool mIOSettingsLost = false;
};
