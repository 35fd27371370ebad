#include "fbx/scene/FbxLibrary.h"

#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxDocumentInfo.h"
#include "fbx/scene/FbxGlobalSettings.h"

FBX_OBJECT_IMPLEMENT(FbxLibrary)

namespace {

void SetInfoValue(FbxDocumentInfo* info, const char* name, const FbxDataType& type, const void* value, int valueType)
{
    if (!info) return;
    FbxProperty property = info->FindProperty(name, true);
    if (!property.IsValid()) property = FbxProperty::Create(info, type, name, "", true);
    property.Set(value, valueType, true);
}

}  // namespace

void FbxLibrary::Construct(const FbxObject* from)
{
    FbxDocument::Construct(from);
    if (FbxDocumentInfo* info = GetDocumentInfo()) {
        bool no = false;
        FbxProperty::Create(info, FbxBoolDT, "SystemLibrary", "", true).Set(&no, eFbxBool, true);
        FbxString empty;
        FbxProperty::Create(info, FbxKStringDT, "LocalizationPrefix", "", true).Set(&empty, eFbxKString, true);
    }
}

void FbxLibrary::SetSystemLibrary(bool value) { SetInfoValue(GetDocumentInfo(), "SystemLibrary", FbxBoolDT, &value, eFbxBool); }

bool FbxLibrary::IsSystemLibrary() const
{
    FbxDocumentInfo* info = GetDocumentInfo();
    if (!info) return false;
    FbxProperty property = info->FindProperty("SystemLibrary", true);
    return property.IsValid() && property.GetBool();
}

void FbxLibrary::SetLocalizationPrefix(const char* prefix)
{
    FbxString text(prefix);
    SetInfoValue(GetDocumentInfo(), "LocalizationPrefix", FbxKStringDT, &text, eFbxKString);
}

FbxString FbxLibrary::GetLocalizationPrefix() const
{
    FbxDocumentInfo* info = GetDocumentInfo();
    if (!info) return FbxString();
    FbxProperty property = info->FindProperty("LocalizationPrefix", true);
    FbxString prefix = property.IsValid() ? property.GetString() : FbxString();
    return prefix.IsEmpty() ? FbxString("FBXASSET") : prefix;
}

FbxLibrary* FbxLibrary::GetParentLibrary() const
{
    return static_cast<FbxLibrary*>(RootProperty().GetDstObject(FbxLibrary::ClassId, 0));
}

int FbxLibrary::GetChildLibraryCount() const { return RootProperty().GetSrcObjectCount(FbxLibrary::ClassId); }

FbxLibrary* FbxLibrary::GetChildLibrary(int index) const
{
    return static_cast<FbxLibrary*>(RootProperty().GetSrcObject(FbxLibrary::ClassId, index));
}

bool FbxLibrary::IsAsset(const FbxObject* object)
{
    if (!object) return false;
    // The asset classes live in other parts of the model; found by name.
    for (const char* name : {"FbxLight", "FbxSurfaceMaterial", "FbxTexture"}) {
        FbxClassId id = FbxManager::FindClass(name);
        if (id.IsValid() && object->Is(id)) return true;
    }
    return false;
}

bool FbxLibrary::AddAsset(FbxObject* asset) { return IsAsset(asset) && RootProperty().ConnectSrcObject(asset, 0); }

int FbxLibrary::GetAssetCount() const
{
    int count = 0;
    FbxSrcObjectIterator sources(this, FbxObject::ClassId);
    while (FbxObject* source = sources.Next())
        if (IsAsset(source)) ++count;
    return count;
}

FbxObject* FbxLibrary::GetAsset(int index) const
{
    int at = 0;
    FbxSrcObjectIterator sources(this, FbxObject::ClassId);
    while (FbxObject* source = sources.Next()) {
        if (!IsAsset(source)) continue;
        if (at++ == index) return source;
    }
    return nullptr;
}

bool FbxLibrary::ImportAssets(FbxLibrary* source)
{
    FbxCriteria criteria = !FbxCriteria::ExactObjectType(FbxGlobalSettings::ClassId) &&
                           !FbxCriteria::ExactObjectType(FbxCollection::ClassId);
    return ImportAssets(source, criteria);
}

bool FbxLibrary::ImportAssets(FbxLibrary* source, const FbxCriteria& criteria)
{
    if (!source) return false;
    const int count = source->RootProperty().GetSrcObjectCount(criteria);
    if (count == 0) return true;
    FbxArray<FbxObject*> moving;
    for (int i = 0; i < count; ++i)
        if (FbxObject* object = source->RootProperty().GetSrcObject(criteria, i)) moving.Add(object);
    // No media folder is derived from the document's own URL: a document
    // could otherwise choose where files get written.
    for (FbxObject* object : moving) {
        RootProperty().ConnectSrcObject(object, 0);
        source->RootProperty().DisconnectSrcObject(object);
    }
    return source->RootProperty().GetSrcObjectCount(criteria) == 0;
}

FbxString FbxLibrary::FindLocalizationFolder(const char* prefix) const
{
    // Without an external-reference search there is no folder to offer.
    (void)prefix;
    return FbxString();
}
