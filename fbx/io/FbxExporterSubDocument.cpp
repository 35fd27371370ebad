// The exporter's clearing operation and the sub-document export through a
// temporary writer of the older FBX 5 format, which this program does not
// provide.
#include "fbx/io/FbxExporter.h"

#include "fbx/io/FbxFieldIO.h"
#include "fbx/object/FbxManager.h"

// Reset runs first, so the status cleared next also loses any code Reset leaves.
void FbxExporter::Clear()
{
    Reset();
    mStatus.Clear();
    if (mHeaderInfo) mHeaderInfo->SetCameraInfo(FbxHeaderCameraInfo());
    mStream = nullptr;
    mStreamData = nullptr;
}

bool FbxExporter::ExportSubDocumentToStream(FbxDocument* document, FbxStream* stream, void* streamData,
                                            Fbx5WriterFactory factory)
{
    FbxManager* manager = GetFbxManager();
    // A writer is requested only when the stream, manager and factory are all present; a missing
    // one, or a null writer from the factory, fails as "File not created".
    FbxWriter* writer = stream && manager && factory ? factory(*manager, this, mStatus) : nullptr;
    if (!writer) {
        mStatus.SetCode(FbxStatusUnknownError, "File not created");
        return false;
    }
    bool written = writer->FileCreateOnStream(stream, streamData) && writer->Write(document);
    // Closing follows whenever the writer holds an open file, even after a failed create or write,
    // and a failed close also makes the result false.
    if (writer->IsFileOpen() && !writer->FileClose()) written = false;
    delete writer;
    if (!written) mStatus.SetCode(FbxStatusUnknownError, "Out of disk space");
    return written;
}

bool FbxExporter::ProbeFbx5Writer(bool keep, Fbx5WriterFactory factory)
{
    FbxManager* manager = GetFbxManager();
    FbxWriter* writer = manager && factory ? factory(*manager, this, mStatus) : nullptr;
    const bool made = writer != nullptr;
    delete writer;
    // The writer is made only to test the factory; with keep false the result is false with "File
    // not created", even when one was made.
    if (made && keep) return true;
    mStatus.SetCode(FbxStatusUnknownError, "File not created");
    return false;
}
