#pragma once

// The small preview image a document info's "SceneThumbnail" may point to.

#include "fbx/object/FbxObject.h"

#include <cstdint>

class FbxThumbnail : public FbxObject
{
    FBX_OBJECT_DECLARE(FbxThumbnail, FbxObject);

public:
    enum EDataFormat : int
    {
        eRGB_24 = 0,
        eRGBA_32 = 1,
    };
    // The size code is the width and height in pixels; 0 means no image.
    enum EImageSize : int
    {
        eNotSet = 0,
        e64x64 = 64,
        e128x128 = 128,
    };

    // A change of format or size drops the image bytes (their count changes).
    void SetDataFormat(EDataFormat format);
    EDataFormat GetDataFormat() const { return mDataFormat; }
    bool SetSize(EImageSize size);
    EImageSize GetSize() const { return mSize; }
    // Width x height x bytes per pixel; 0 without size.
    int GetSizeInBytes() const;
    // Copies GetSizeInBytes() bytes; false (and nothing kept) without a size,
    // for null data or when no storage can be had.
    bool SetThumbnailImage(const uint8_t* image);
    // Null until an image is set.
    const uint8_t* GetThumbnailImage() const { return mImage; }

    FbxObject& Copy(const FbxObject& other) override;

protected:
    FbxThumbnail(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
    ~FbxThumbnail() override;

private:
    void FreeImage();

    EDataFormat mDataFormat = eRGB_24;
    EImageSize mSize = eNotSet;
    uint8_t* mImage = nullptr;
};
