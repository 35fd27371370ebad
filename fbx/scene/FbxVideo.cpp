// Video properties and file names.
#include "fbx/scene/FbxVideo.h"

FBX_OBJECT_IMPLEMENT(FbxVideo)

void FbxVideo::ConstructProperties(bool forceSet)
{
    FbxObject::ConstructProperties(forceSet);
    // Base properties are built first. The two sequence properties then default to off and to an
    // offset of 0.
    FbxProperty::InitBool(ImageSequence, this, "ImageSequence", FbxBoolDT, false, forceSet);
    FbxProperty::InitInt(ImageSequenceOffset, this, "ImageSequenceOffset", FbxIntegerDT, 0, forceSet);
}

bool FbxVideo::SetFileName(const char* name)
{
    mFileName = name;
    return true;
}

bool FbxVideo::SetRelativeFileName(const char* name)
{
    mRelativeFileName = name;
    return true;
}

FbxObject& FbxVideo::Copy(const FbxObject& other)
{
    // Copies both file names here and the rest through the base copy. A source that CanCopyFrom
    // rejects leaves this object unchanged.
    if (!CanCopyFrom(other)) return *this;
    const auto& source = static_cast<const FbxVideo&>(other);
    mFileName = source.mFileName;
    mRelativeFileName = source.mRelativeFileName;
    return FbxObject::Copy(other);
}
