#pragma once

// A video or image file that textures and lights use: its file name as
// given, the same relative to the document, and whether it is a sequence.

#include "fbx/object/FbxObject.h"

class FbxVideo : public FbxObject
{
    FBX_OBJECT_DECLARE(FbxVideo, FbxObject);

public:
    FbxPropertyT<bool> ImageSequence;
    FbxPropertyT<int> ImageSequenceOffset;

    bool SetFileName(const char* name);
    const char* GetFileName() const { return mFileName.Buffer(); }
    bool SetRelativeFileName(const char* name);
    const char* GetRelativeFileName() const { return mRelativeFileName.Buffer(); }

    FbxObject& Copy(const FbxObject& other) override;

protected:
    FbxVideo(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
    void ConstructProperties(bool forceSet) override;

private:
    FbxString mFileName;
    FbxString mRelativeFileName;
};
