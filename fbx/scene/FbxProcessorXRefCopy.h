#pragma once

// The media-copy processor: copies the files an object's videos name into a
// folder its user chooses. A media name that is absolute or climbs out of
// that folder with ".." is read from where it lies but never written: the
// copy is refused with a message, as is one whose way into the folder
// passes a symbolic link. A copy gets no permission bit its source lacks.
// Media whose name (the relative one, else the file name) is absolute or
// climbs out of its document's folder is external: copied as far as the
// rules above allow while "CopyExternalAssets" is on, left alone when off.

#include "fbx/base/FbxStatus.h"
#include "fbx/scene/FbxSceneObjects.h"

class FbxDocument;
class FbxVideo;

class FbxProcessorXRefCopy : public FbxProcessor
{
    FBX_OBJECT_DECLARE(FbxProcessorXRefCopy, FbxProcessor);

public:
    // The folder copies go to; it and the sub-folders of relative media
    // names are made inside it. The folder itself is never reached through
    // a link (only the folder it lies in is): a link there fails the copy.
    FbxPropertyT<FbxString> OutputFolder;
    // On by default; off, external media is neither copied nor a failure.
    FbxPropertyT<bool> CopyExternalAssets;

    // Copies the media of the object: the object itself when it is a video,
    // else each of its video sources. A file already at the target is left
    // as it is. False when a copy was refused or failed; the status says
    // which and why.
    bool ProcessObject(FbxObject* object);
    const FbxStatus& GetStatus() const { return mStatus; }

protected:
    FbxProcessorXRefCopy(FbxManager* manager, const char* name) : FbxProcessor(manager, name) {}
    void ConstructProperties(bool forceSet) override;

private:
    // The video's media name relative to the output folder, checked.
    FbxString GetTargetName(const FbxVideo& video, FbxStatus& status) const;
    bool CopyVideo(const FbxVideo& video, const FbxDocument* document);

    FbxStatus mStatus;
};

class FbxProcessorXRefCopyUserLibrary : public FbxProcessorXRefCopy
{
    FBX_OBJECT_DECLARE(FbxProcessorXRefCopyUserLibrary, FbxProcessorXRefCopy);

protected:
    FbxProcessorXRefCopyUserLibrary(FbxManager* manager, const char* name) : FbxProcessorXRefCopy(manager, name) {}
};
