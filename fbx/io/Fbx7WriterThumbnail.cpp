// The "Thumbnail" block of a scene's preview image, in SceneInfo and in the
// animation stacks and takes.
#include "fbx/io/Fbx7Writer.h"

#include "fbx/scene/FbxThumbnail.h"

void Fbx7Writer::WriteThumbnail(FbxThumbnail* thumbnail)
{
    // Without a size there is no image; a size without image bytes has
    // nothing to write either (the array would be read past its storage).
    if (!thumbnail || thumbnail->GetSize() == FbxThumbnail::eNotSet) return;
    const unsigned char* image = thumbnail->GetThumbnailImage();
    const int bytes = thumbnail->GetSizeInBytes();
    if (!image || bytes <= 0) return;
    FbxFieldIO* fieldIO = mImpl->mFieldIO;
    fieldIO->FieldWriteBegin("Thumbnail");
    fieldIO->FieldWriteBlockBegin();
    fieldIO->FieldWriteNamedI("Version", 100);
    fieldIO->FieldWriteNamedI("Format", static_cast<int>(thumbnail->GetDataFormat()));
    fieldIO->FieldWriteNamedI("Size", static_cast<int>(thumbnail->GetSize()));
    fieldIO->FieldWriteNamedI("ImageEncoding", 0);
    fieldIO->FieldWriteBegin("ImageData");
    fieldIO->FieldWriteArrayUC(bytes, image);
    fieldIO->FieldWriteEnd();
    ProgressStep(thumbnail);
    WriteProperties(thumbnail);
    fieldIO->FieldWriteBlockEnd();
    fieldIO->FieldWriteEnd();
}
