#pragma once

// Textures: the base every texture kind shares, the texture read from an
// image file, layered textures and procedural ones.

#include "fbx/object/FbxObject.h"

class FbxTexture : public FbxObject
{
    FBX_OBJECT_DECLARE(FbxTexture, FbxObject);

protected:
    FbxTexture(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
};

// A texture from an image file: the file name as given, the same relative
// to the document, and the name of the media (video) that holds it.
class FbxFileTexture : public FbxTexture
{
    FBX_OBJECT_DECLARE(FbxFileTexture, FbxTexture);

public:
    bool SetFileName(const char* name);
    const char* GetFileName() const { return mFileName.Buffer(); }
    bool SetRelativeFileName(const char* name);
    const char* GetRelativeFileName() const { return mRelativeFileName.Buffer(); }
    void SetMediaName(const char* name) { mMediaName = name; }
    const char* GetMediaName() const { return mMediaName.Buffer(); }

    FbxObject& Copy(const FbxObject& other) override;

protected:
    FbxFileTexture(FbxManager* manager, const char* name) : FbxTexture(manager, name) {}

private:
    FbxString mFileName;
    FbxString mRelativeFileName;
    FbxString mMediaName;
};

class FbxLayeredTexture : public FbxTexture
{
    FBX_OBJECT_DECLARE(FbxLayeredTexture, FbxTexture);

protected:
    FbxLayeredTexture(FbxManager* manager, const char* name) : FbxTexture(manager, name) {}
};

class FbxProceduralTexture : public FbxTexture
{
    FBX_OBJECT_DECLARE(FbxProceduralTexture, FbxTexture);

protected:
    FbxProceduralTexture(FbxManager* manager, const char* name) : FbxTexture(manager, name) {}
};

// The object when it is a texture of any kind, else null.
FbxTexture* FbxCastTexture(FbxObject* object);
bool FbxIsTexture(const FbxObject* object);
