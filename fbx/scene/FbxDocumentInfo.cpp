/*
 * Builds, resets and copies the descriptive properties of a document info object.
 * ConstructProperties defines two URL strings, the Original and LastSaved compounds with their
 * children, an embedded URL and a thumbnail reference. Clear empties the six plain texts and most
 * of those property values, but leaves the two URL properties as they are. Copy adds the six texts
 * to the base copy, and destruction runs Clear before handing over to the base.
 */
#include "fbx/scene/FbxDocumentInfo.h"

#include "fbx/object/FbxDataType.h"

FBX_OBJECT_IMPLEMENT(FbxDocumentInfo)

namespace {

// Marks the embedded URL and the thumbnail reference as not savable; the other properties here are
// defined with no flags (0).
constexpr uint32_t kNotSavable = FbxPropertyFlags::eNotSavable;

// A child of a compound, defined the way class properties are: flags and
// default only when new or forced, ClassDefined always.
template <class T>
void DefineChild(FbxProperty& child, const FbxProperty& parent, const FbxDataType& type, const char* name,
                 const T& value, int valueType, bool forceSet)
{
    bool found = false;
    // found tells whether a child of that name already existed under parent; an existing child
    // keeps its current value unless forceSet asks for the default.
    child = FbxProperty::CreateChild(parent, type, name, "", true, &found);
    if (forceSet || !found) {
        child.Set(&value, valueType, false);
    }
    child.ModifyFlag(FbxPropertyFlags::eClassDefined, true);
}

void SetText(FbxProperty& property, const char* text)
{
    FbxString value(text);
    property.Set(&value, eFbxKString, true);
}

void SetClearedDate(FbxProperty& property)
{
    // A default date is cleared explicitly, the same default ConstructProperties gives both
    // DateTime_GMT children, so Clear returns them to their constructed state.
    FbxDateTime cleared;
    cleared.Clear();
    property.Set(&cleared, eFbxDateTime, true);
}

}  // namespace

void FbxDocumentInfo::ConstructProperties(bool forceSet)
{
    FbxObject::ConstructProperties(forceSet);
    const FbxString empty;
    FbxDateTime cleared;
    cleared.Clear();

    // Named "DocumentUrl"; the document's ResolveMediaFileName reads this value to place relative
    // media names.
    FbxProperty::DefineString(Url, this, "DocumentUrl", FbxUrlDT, "", forceSet, 0);
    FbxProperty::DefineString(LastSavedUrl, this, "SrcDocumentUrl", FbxUrlDT, "", forceSet, 0);

    // The compound itself comes from FbxProperty::Create, so the keep-existing rule of forceSet
    // applies only to its children.
    Original = FbxProperty::Create(this, FbxCompoundDT, "Original", "", true);
    DefineChild(Original_ApplicationVendor, Original, FbxKStringDT, "ApplicationVendor", empty, eFbxKString, forceSet);
    DefineChild(Original_ApplicationName, Original, FbxKStringDT, "ApplicationName", empty, eFbxKString, forceSet);
    DefineChild(Original_ApplicationVersion, Original, FbxKStringDT, "ApplicationVersion", empty, eFbxKString,
                forceSet);
    DefineChild(Original_DateTime_GMT, Original, FbxDateTimeDT, "DateTime_GMT", cleared, eFbxDateTime, forceSet);
    DefineChild(Original_FileName, Original, FbxKStringDT, "FileName", empty, eFbxKString, forceSet);

    LastSaved = FbxProperty::Create(this, FbxCompoundDT, "LastSaved", "", true);
    DefineChild(LastSaved_ApplicationVendor, LastSaved, FbxKStringDT, "ApplicationVendor", empty, eFbxKString,
                forceSet);
    DefineChild(LastSaved_ApplicationName, LastSaved, FbxKStringDT, "ApplicationName", empty, eFbxKString, forceSet);
    DefineChild(LastSaved_ApplicationVersion, LastSaved, FbxKStringDT, "ApplicationVersion", empty, eFbxKString,
                forceSet);
    DefineChild(LastSaved_DateTime_GMT, LastSaved, FbxDateTimeDT, "DateTime_GMT", cleared, eFbxDateTime, forceSet);

    FbxProperty::DefineString(EmbeddedUrl, this, "DocumentEmbeddedUrl", FbxUrlDT, "", forceSet, kNotSavable);
    FbxProperty::InitReference(SceneThumbnail, this, "SceneThumbnail", FbxObjectDT, nullptr, forceSet, kNotSavable);
}

FbxThumbnail* FbxDocumentInfo::GetSceneThumbnail()
{
    // The result is source 0 of the property cast to FbxThumbnail: null when nothing is connected
    // or the source is of another class.
    SceneThumbnail.NotifyGet();
    return FbxCast<FbxThumbnail>(SceneThumbnail.GetSrcObject(0));
}

void FbxDocumentInfo::SetSceneThumbnail(FbxThumbnail* thumbnail) { SceneThumbnail.SetReferencedObject(thumbnail); }

void FbxDocumentInfo::Clear()
{
    // The six plain texts are reset directly. The property values go through SetText and
    // SetClearedDate, and Url and LastSavedUrl are not touched.
    for (FbxString* text : {&mTitle, &mSubject, &mAuthor, &mKeywords, &mRevision, &mComment}) *text = "";
    // Sources are dropped only when NotifySetRequest returns true; otherwise the thumbnail link
    // stays.
    if (SceneThumbnail.NotifySetRequest()) SceneThumbnail.DisconnectAllSrcObject(FbxCriteria::ObjectType(FbxObject::ClassId));
    SetText(Original_ApplicationName, "");
    SetText(Original_ApplicationVendor, "");
    SetText(Original_ApplicationVersion, "");
    SetText(Original_FileName, "");
    SetClearedDate(Original_DateTime_GMT);
    SetText(LastSaved_ApplicationName, "");
    SetText(LastSaved_ApplicationVendor, "");
    SetText(LastSaved_ApplicationVersion, "");
    SetClearedDate(LastSaved_DateTime_GMT);
    SetText(EmbeddedUrl, "");
}

FbxObject& FbxDocumentInfo::Copy(const FbxObject& other)
{
    // When CanCopyFrom refuses, the object stays unchanged and is still returned.
    if (!CanCopyFrom(other)) return *this;
    FbxObject::Copy(other);
    const auto& info = static_cast<const FbxDocumentInfo&>(other);
    mTitle = info.mTitle;
    mSubject = info.mSubject;
    mAuthor = info.mAuthor;
    mKeywords = info.mKeywords;
    mRevision = info.mRevision;
    mComment = info.mComment;
    return *this;
}

void FbxDocumentInfo::DestructOwnParts(bool recursive)
{
    // Clear runs before the base call, so the thumbnail link is dropped and the values are emptied
    // first.
    Clear();
    FbxObject::DestructOwnParts(recursive);
}
