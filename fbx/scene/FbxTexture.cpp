// Texture classes and the file texture's names.
#include "fbx/scene/FbxTexture.h"

FBX_OBJECT_IMPLEMENT(FbxTexture)
FBX_OBJECT_IMPLEMENT(FbxFileTexture)
FBX_OBJECT_IMPLEMENT(FbxLayeredTexture)
FBX_OBJECT_IMPLEMENT(FbxProceduralTexture)

bool FbxFileTexture::SetFileName(const char* name)
{
    mFileName = name;
    return true;
}

bool FbxFileTexture::SetRelativeFileName(const char* name)
{
    mRelativeFileName = name;
    return true;
}

// Only the three names this class adds are copied here; the base copy runs last for the rest. A
// source that CanCopyFrom rejects leaves this object unchanged.
FbxObject& FbxFileTexture::Copy(const FbxObject& other)
{
    if (!CanCopyFrom(other)) return *this;
    const auto& source = static_cast<const FbxFileTexture&>(other);
    mFileName = source.mFileName;
    mRelativeFileName = source.mRelativeFileName;
    mMediaName = source.mMediaName;
    return FbxObject::Copy(other);
}

// Succeeds for file, layered and procedural textures alike, since each of them derives from
// FbxTexture.
FbxTexture* FbxCastTexture(FbxObject* object) { return FbxCast<FbxTexture>(object); }

bool FbxIsTexture(const FbxObject* object) { return FbxCast<FbxTexture>(object) != nullptr; }
