// The document's media preparation before a write: every media-carrying
// object gets a video naming its file. Media names from a document are
// resolved against the document for reading only.
#include "fbx/scene/FbxDocument.h"

#include "fbx/base/FbxPathUtils.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxDocumentInfo.h"
#include "fbx/scene/FbxImplementation.h"
#include "fbx/scene/FbxLight.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxTexture.h"
#include "fbx/scene/FbxVideo.h"

namespace {

// The video is named videoName when that is non-empty, else fallbackName; the relative name is set
// only when one is given.
FbxVideo* NewMediaVideo(FbxManager* manager, const char* fileName, const char* relativeFileName,
                        const char* videoName, const char* fallbackName)
{
    FbxVideo* video = FbxVideo::Create(manager, videoName && *videoName ? videoName : fallbackName);
    if (!video) return nullptr;
    video->SetFileName(fileName);
    if (relativeFileName) video->SetRelativeFileName(relativeFileName);
    return video;
}

// The video step: a video for an owner that has none yet.
void GiveVideo(FbxObject* owner, const char* fileName, const char* relativeFileName, const char* videoName,
               const char* fallbackName)
{
    // An owner that already has a video is left alone, so running ResolveMediaPaths before each
    // write adds no second video.
    if (!fileName || !owner || owner->GetSrcObjectCount<FbxVideo>() > 0) return;
    if (FbxVideo* video = NewMediaVideo(owner->GetFbxManager(), fileName, relativeFileName, videoName, fallbackName))
        owner->ConnectSrcObject(video);
}

// The same for a property; the video also becomes a member of the document.
void GiveVideo(FbxDocument* document, FbxProperty& owner, const char* fileName, const char* relativeFileName,
               const char* videoName, const char* fallbackName)
{
    // Follows the same rule as for objects, counted on the property's own sources; an invalid
    // property gets nothing.
    if (!fileName || !owner.IsValid() || owner.GetSrcObjectCount(FbxVideo::ClassId) > 0) return;
    FbxVideo* video = NewMediaVideo(document->GetFbxManager(), fileName, relativeFileName, videoName, fallbackName);
    if (!video) return;
    owner.ConnectSrcObject(video);
    document->ConnectSrcObject(video);
}

}  // namespace

void FbxDocument::ResolveMediaPaths()
{
    FbxString local;
    for (int i = 0, count = GetSrcObjectCount<FbxFileTexture>(); i < count; ++i) {
        FbxFileTexture* texture = GetSrcObject<FbxFileTexture>(i);
        // Referenced textures are skipped, as are textures that have no file name, relative name
        // or media name at all.
        if (!texture || texture->HasReferenceObject()) continue;
        const FbxString fileName = texture->GetFileName();
        const FbxString relative = texture->GetRelativeFileName();
        // The media name becomes the video's name; when it is empty, the texture's own name is
        // used.
        local = texture->GetMediaName();
        if (!fileName.IsEmpty() || !relative.IsEmpty() || !local.IsEmpty())
            GiveVideo(texture, fileName.Buffer(), relative.Buffer(), local.Buffer(), texture->GetName());
    }
    for (int i = 0, count = GetSrcObjectCount<FbxNode>(); i < count; ++i) {
        FbxNode* node = GetSrcObject<FbxNode>(i);
        FbxNodeAttribute* attribute = node ? node->GetNodeAttribute() : nullptr;
        FbxLight* light = attribute && attribute->GetAttributeType() == FbxNodeAttribute::eLight
                              ? FbxCast<FbxLight>(attribute)
                              : nullptr;
        // Only nodes whose attribute is a light qualify, and the video goes on the node, not on
        // the light.
        if (!light || node->HasReferenceObject() || light->HasReferenceObject()) continue;
        const FbxString fileName = light->FileName.Get();
        if (fileName.IsEmpty()) continue;
        // Because the video name passed below is empty, this file part of the light's path always
        // becomes the video's name.
        local = FbxPathGetFileName(fileName.Buffer(), true);
        GiveVideo(node, fileName.Buffer(), nullptr, "", local.Buffer());
    }
    // For binding tables the video goes on the DescAbsoluteURL property and is named after the
    // table.
    for (int i = 0, count = GetSrcObjectCount<FbxBindingTable>(); i < count; ++i) {
        FbxBindingTable* table = GetSrcObject<FbxBindingTable>(i);
        if (!table) continue;
        const FbxString fileName = table->DescAbsoluteURL.Get();
        const FbxString relative = table->DescRelativeURL.Get();
        if (!fileName.IsEmpty() || !relative.IsEmpty() || !local.IsEmpty())
            GiveVideo(this, table->DescAbsoluteURL, fileName.Buffer(), relative.Buffer(), table->GetName(),
                      table->GetName());
    }
}

FbxString FbxDocument::ResolveMediaFileName(const char* fileName, const char* relativeFileName) const
{
    // A relative name is read from beside the document when the document
    // has a location; it may point anywhere, since it is only read.
    const FbxDocumentInfo* info = GetDocumentInfo();
    // Without document info, or with an empty Url, nothing is joined and the file name is returned
    // as given.
    const FbxString documentUrl = info ? info->Url.Get() : FbxString();
    // A relative name wins over the file name. With Url "/work/scene.fbx" and relative
    // "tex/a.png", the result joins the Url's folder with "tex/a.png", whatever fileName holds.
    if (relativeFileName && *relativeFileName && !documentUrl.IsEmpty() && FbxPathIsRelative(relativeFileName))
        return FbxPathJoin(FbxPathGetFolder(documentUrl.Buffer()).Buffer(), relativeFileName);
    // An absolute file name falls through unchanged, and so does any name when no Url is known.
    if (fileName && *fileName && FbxPathIsRelative(fileName) && !documentUrl.IsEmpty())
        return FbxPathJoin(FbxPathGetFolder(documentUrl.Buffer()).Buffer(), fileName);
    // A null fileName yields an empty string.
    return FbxString(fileName ? fileName : "");
}
