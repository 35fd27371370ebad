// The thumbnail's format, size code and image bytes.
#include "fbx/scene/FbxThumbnail.h"

#include "fbx/base/FbxMemory.h"

#include <cstring>

FBX_OBJECT_IMPLEMENT(FbxThumbnail)

FbxThumbnail::~FbxThumbnail() { FreeImage(); }

void FbxThumbnail::FreeImage()
{
    FbxMemFree(mImage);
    mImage = nullptr;
}

void FbxThumbnail::SetDataFormat(EDataFormat format)
{
    if (format == mDataFormat) return;
    mDataFormat = format;
    FreeImage();
}

bool FbxThumbnail::SetSize(EImageSize size)
{
    if (size != eNotSet && size != e64x64 && size != e128x128) return false;
    if (size != mSize) FreeImage();
    mSize = size;
    return true;
}

int FbxThumbnail::GetSizeInBytes() const
{
    // Any format other than eRGBA_32 counts 3 bytes a pixel. e128x128 in RGBA gives 128 × 128 × 4
    // = 65536 bytes; e64x64 in RGB gives 12288.
    const int pixel = mDataFormat == eRGBA_32 ? 4 : 3;
    return static_cast<int>(mSize) * static_cast<int>(mSize) * pixel;
}

bool FbxThumbnail::SetThumbnailImage(const uint8_t* image)
{
    const int bytes = GetSizeInBytes();
    if (!image || bytes <= 0) return false;
    // An existing buffer is reused. It still has the right size, because every change of format or
    // size frees it.
    if (!mImage) mImage = static_cast<uint8_t*>(FbxMemAlloc(static_cast<size_t>(bytes)));
    if (!mImage) return false;
    memcpy(mImage, image, static_cast<size_t>(bytes));
    return true;
}

FbxObject& FbxThumbnail::Copy(const FbxObject& other)
{
    if (!CanCopyFrom(other)) return *this;
    const auto& source = static_cast<const FbxThumbnail&>(other);
    // The image is freed first, so SetThumbnailImage allocates for the source's size instead of
    // reusing a buffer sized for the old one.
    FreeImage();
    mDataFormat = source.mDataFormat;
    mSize = source.mSize;
    if (source.mImage) SetThumbnailImage(source.mImage);
    return FbxObject::Copy(other);
}
