/*
 * Declares the document info object. Its typed properties hold the document's URLs, the Original
 * and LastSaved compounds, whose children record the application vendor, name and version and a
 * GMT date (plus the original file name), an embedded URL and a thumbnail reference. It also keeps
 * six plain string fields. The thumbnail is read and written through the reference property.
 */
#pragma once

#include "fbx/base/FbxString.h"
#include "fbx/object/FbxObject.h"
#include "fbx/scene/FbxThumbnail.h"

// Descriptive data of a document: six plain texts, the document's URLs, who
// made and who last saved it, and a thumbnail link.
class FbxDocumentInfo : public FbxObject
{
    FBX_OBJECT_DECLARE(FbxDocumentInfo, FbxObject);

public:
    FbxPropertyT<FbxString> Url;
    FbxPropertyT<FbxString> LastSavedUrl;
    FbxProperty Original;
    FbxPropertyT<FbxString> Original_ApplicationVendor;
    FbxPropertyT<FbxString> Original_ApplicationName;
    FbxPropertyT<FbxString> Original_ApplicationVersion;
    FbxPropertyT<FbxString> Original_FileName;
    FbxPropertyT<FbxDateTime> Original_DateTime_GMT;
    FbxProperty LastSaved;
    FbxPropertyT<FbxString> LastSaved_ApplicationVendor;
    FbxPropertyT<FbxString> LastSaved_ApplicationName;
    FbxPropertyT<FbxString> LastSaved_ApplicationVersion;
    FbxPropertyT<FbxDateTime> LastSaved_DateTime_GMT;
    FbxPropertyT<FbxString> EmbeddedUrl;

    // Plain members rather than properties: Copy transfers them by hand and Clear empties them.
    FbxString mTitle;
    FbxString mSubject;
    FbxString mAuthor;
    FbxString mKeywords;
    FbxString mRevision;
    FbxString mComment;

    // Holds the thumbnail as its first source, which GetSceneThumbnail reads.
    FbxProperty SceneThumbnail;

    FbxThumbnail* GetSceneThumbnail();
    void SetSceneThumbnail(FbxThumbnail* thumbnail);
    void Clear();

    FbxObject& Copy(const FbxObject& other) override;

protected:
    FbxDocumentInfo(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
    void ConstructProperties(bool forceSet) override;
    void DestructOwnParts(bool recursive) override;
};
