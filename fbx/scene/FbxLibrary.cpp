/*
 * Keeps a library document's assets and child libraries as sources of its root property. Its two
 * settings, SystemLibrary and LocalizationPrefix, are stored as properties of its document info.
 * Assets are told apart by testing each source against three classes looked up by name, so
 * counting or indexing them walks every source. ImportAssets and CloneAsset both widen the chosen
 * objects with AddAssetDependents before acting, so an asset travels with the objects its
 * properties draw from. The translation table is made lazily by GetLocalization, registered with
 * the manager, and unregistered and deleted in DestructOwnParts.
 */
#include "fbx/scene/FbxLibrary.h"

#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxDocumentInfo.h"
#include "fbx/scene/FbxGlobalSettings.h"
#include "fbx/base/FbxPathUtils.h"
#include "fbx/scene/FbxImplementation.h"
#include "fbx/scene/FbxLibraryLocalization.h"
#include "fbx/scene/FbxProcessorXRefCopy.h"
#include "platform/NoFollowFolders.h"

#include <new>
#include <unordered_set>

FBX_OBJECT_IMPLEMENT(FbxLibrary)

namespace {

// Finds the named property on the document info, creating it with the given type when absent, then
// sets it. A library without document info keeps no settings, and setting one does nothing.
void SetInfoValue(FbxDocumentInfo* info, const char* name, const FbxDataType& type, const void* value, int valueType)
{
    if (!info) return;
    FbxProperty property = info->FindProperty(name, true);
    if (!property.IsValid()) property = FbxProperty::Create(info, type, name, "", true);
    property.Set(value, valueType, true);
}

// The objects the set's members depend on join it, in the order found: the
// sources of every property of each member that the criteria accept.
void AddAssetDependents(FbxArray<FbxObject*>& set, const FbxCriteria& criteria)
{
    // Tracks what the set already holds, so an object reached through several members or
    // properties is added once, and cycles of connections end.
    std::unordered_set<const FbxObject*> members(set.begin(), set.end());
    // The bound is read on every pass and objects are appended during the loop, so added
    // dependents are visited in turn and their own sources join too.
    for (int i = 0; i < set.GetCount(); ++i) {
        const FbxObject* member = set[i];
        auto visit = [&](const FbxProperty& property) {
            for (int s = 0, count = property.GetSrcObjectCount(criteria); s < count; ++s) {
                FbxObject* source = property.GetSrcObject(criteria, s);
                if (source && members.insert(source).second) set.Add(source);
            }
        };
        // The root property is visited as well, because object-to-object connections sit on it
        // rather than on a named property.
        visit(member->RootProperty());
        for (FbxProperty p = member->GetFirstProperty(); p.IsValid(); p = member->GetNextProperty(p)) visit(p);
    }
}

// The copy's property that stands for `property` of the original.
FbxProperty CounterpartOf(FbxObject* clone, const FbxProperty& property)
{
    // A root property has no hierarchical name to look up, so it maps straight to the copy's root.
    // Any other property is matched by its full hierarchical name, which gives an invalid property
    // when the copy lacks it.
    if (property.IsRoot()) return clone->RootProperty();
    return clone->FindPropertyHierarchical(property.GetHierarchicalName().Buffer());
}

}  // namespace

void FbxLibrary::Construct(const FbxObject* from)
{
    // The base document is built first, so GetDocumentInfo can find the info that the settings are
    // created on.
    FbxDocument::Construct(from);
    if (FbxDocumentInfo* info = GetDocumentInfo()) {
        bool no = false;
        // Both settings start with explicit values, false and an empty prefix, so the getters find
        // a property from the start.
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
    // An empty or absent prefix reads as "FBXASSET", so callers always get a non-empty prefix.
    return prefix.IsEmpty() ? FbxString("FBXASSET") : prefix;
}

FbxLibrary* FbxLibrary::GetParentLibrary() const
{
    // The parent is the first library this one is connected to as a source, which is what
    // ConnectChildLibrary sets up on the parent's root property.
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
        // A class that the manager has not registered gives an invalid id and is skipped, so it
        // never makes an object an asset.
        FbxClassId id = FbxManager::FindClass(name);
        if (id.IsValid() && object->Is(id)) return true;
    }
    return false;
}

// A non-asset is refused before any connection is made.
bool FbxLibrary::AddAsset(FbxObject* asset) { return IsAsset(asset) && RootProperty().ConnectSrcObject(asset, 0); }

int FbxLibrary::GetAssetCount() const
{
    int count = 0;
    FbxSrcObjectIterator sources(this, FbxObject::ClassId);
    // Non-assets among the sources, such as child libraries, are passed over, so the count can be
    // smaller than the source count.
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
        // The index counts assets only: index 1 is the second asset source, however many other
        // sources come between. A negative or too-large index falls through to null. Each call
        // scans from the start.
        if (at++ == index) return source;
    }
    return nullptr;
}

bool FbxLibrary::ImportAssets(FbxLibrary* source, const char* mediaFolder)
{
    // Exact-type tests keep out only these two classes themselves; objects of derived classes
    // still match.
    FbxCriteria criteria = !FbxCriteria::ExactObjectType(FbxGlobalSettings::ClassId) &&
                           !FbxCriteria::ExactObjectType(FbxCollection::ClassId);
    return ImportAssets(source, criteria, mediaFolder);
}

FbxCriteria FbxLibrary::GetAssetCriteria()
{
    // Unlike the default import criteria, these also exclude every class derived from the
    // implementation and binding table classes.
    return FbxCriteria::ObjectType(FbxObject::ClassId) && !FbxCriteria::ObjectType(FbxImplementation::ClassId) &&
           !FbxCriteria::ObjectType(FbxBindingTable::ClassId);
}

bool FbxLibrary::ImportAssets(FbxLibrary* source, const FbxCriteria& criteria, const char* mediaFolder)
{
    if (!source) return false;
    const int count = source->RootProperty().GetSrcObjectCount(criteria);
    // A source with nothing matching counts as fully imported.
    if (count == 0) return true;
    FbxArray<FbxObject*> moving;
    // The matches are collected before anything is disconnected, since disconnecting shifts the
    // indices GetSrcObject counts by.
    for (int i = 0; i < count; ++i)
        if (FbxObject* object = source->RootProperty().GetSrcObject(criteria, i)) moving.Add(object);
    AddAssetDependents(moving, GetAssetCriteria());
    // The processor writes inside the media folder only: a media name that
    // is absolute or climbs out of it is left where it lies.
    const FbxString folder = mediaFolder && *mediaFolder ? FbxString(mediaFolder) : GetMediaFolder();
    FbxProcessorXRefCopy* processor = nullptr;
    if (!folder.IsEmpty()) {
        // The folder is made, or opened, without following a link standing
        // in its place: the media would land wherever the link points.
        // Without a folder of its own nothing moves.
        VELDRUN::Platform::FolderBelow made;
        // A failure here returns before any object is processed or reconnected.
        if (!made.OpenInside(folder.Buffer(), {}, true)) return false;
        made.Keep();
        // Without a manager no processor is made; the objects still move, only their media stays
        // put.
        processor = GetFbxManager() ? FbxProcessorXRefCopy::Create(GetFbxManager(), "") : nullptr;
        if (processor) {
            processor->OutputFolder.Set(folder, true);
            // Only the library's own media comes along, not what it names elsewhere.
            processor->CopyExternalAssets.Set(false, true);
        }
    }
    for (FbxObject* object : moving) {
        if (processor) processor->ProcessObject(object);
        // The existing-connection check keeps an object, or a dependent already held by this
        // library, from being connected twice.
        if (!RootProperty().IsConnectedSrcObject(object)) RootProperty().ConnectSrcObject(object, 0);
        source->RootProperty().DisconnectSrcObject(object);
    }
    // Success is judged on the source's remaining matches, not on the dependents that were carried
    // along.
    const bool done = source->RootProperty().GetSrcObjectCount(criteria) == 0;
    if (processor) processor->Destroy(false);
    return done;
}

FbxString FbxLibrary::GetMediaFolder() const
{
    const FbxDocumentInfo* info = GetDocumentInfo();
    const FbxString url = info ? info->LastSavedUrl.Get() : FbxString();
    // The saved file's extension is swapped for ".fbm": a library saved as lib/mats.fbx keeps its
    // media in lib/mats.fbm.
    return url.IsEmpty() ? FbxString() : FbxPathChangeExtension(url.Buffer(), ".fbm");
}

FbxObject* FbxLibrary::CloneAsset(FbxObject* asset, FbxObject* container) const
{
    FbxManager* manager = GetFbxManager();
    if (!asset || !manager) return nullptr;
    FbxArray<FbxObject*> set;
    set.Add(asset);
    AddAssetDependents(set, GetAssetCriteria());

    FbxCloneMap clones;
    for (FbxObject* original : set) {
        // Each copy has the original's class and name and is placed in the given container.
        FbxObject* clone = manager->CreateObject(original->GetRuntimeClassId(), original->GetName(), container);
        if (!clone) {
            // A failed creation destroys every copy made so far, so a failure leaves no partial
            // set behind.
            for (auto& entry : clones) entry.second.mClone->Destroy(false);
            return nullptr;
        }
        clone->Copy(*original);
        // The map records each original with its copy; the second pass looks copies up by original
        // through it.
        FbxCloneMapRecord(&clones, original, clone, FbxCloneEntry(2, 0, 1));
    }
    // The links among the originals are made again among the copies, in the
    // originals' order; links to objects outside the set are not copied.
    for (FbxObject* original : set) {
        // The copy's links are rebuilt only after every copy exists, so a link to a later member
        // of the set can still be resolved.
        FbxObject* clone = clones.at(original).mClone;
        auto relink = [&](const FbxProperty& property) {
            for (int s = 0, count = property.GetSrcObjectCount(); s < count; ++s) {
                auto found = clones.find(property.GetSrcObject(s));
                if (found == clones.end()) continue;
                FbxProperty counterpart = CounterpartOf(clone, property);
                // A property the copy lacks is skipped, and an existing connection is not made
                // again.
                if (counterpart.IsValid() && !counterpart.IsConnectedSrcObject(found->second.mClone))
                    counterpart.ConnectSrcObject(found->second.mClone, 0);
            }
        };
        relink(original->RootProperty());
        for (FbxProperty p = original->GetFirstProperty(); p.IsValid(); p = original->GetNextProperty(p)) relink(p);
    }
    // The asset was the first object added to the set, so its copy is always in the map at this
    // point.
    return clones.at(asset).mClone;
}

FbxString FbxLibrary::FindLocalizationFolder(const char* prefix) const
{
    FbxString text(prefix);
    // A trailing hyphen is added unless one is there, so "lib" and "lib-" both search for
    // "lib-*.xlf"; an empty prefix stays empty.
    if (!text.IsEmpty() && text.Buffer()[text.Length() - 1] != '-') text += "-";
    FbxManager* manager = GetFbxManager();
    FbxString url;
    // No manager or no match gives an empty folder, which later makes the table read return true
    // with nothing read.
    if (!manager || !manager->GetXRefManager().GetFirstMatchingUrl(text.Buffer(), "xlf", url)) return FbxString();
    return FbxPathGetFolder(url.Buffer());
}

FbxLocalization* FbxLibrary::GetLocalization() const
{
    if (!mLocalization) {
        // The table is made without throwing and registered with the manager once; a failed
        // allocation gives null, and the next call tries again.
        mLocalization = new (std::nothrow) FbxLibraryLocalization();
        if (!mLocalization) return nullptr;
        if (FbxManager* manager = GetFbxManager()) manager->AddLocalization(mLocalization);
    }
    const FbxString prefix = GetLocalizationPrefix();
    if (prefix.IsEmpty()) return mLocalization;
    // The table file is set and read only the first time it is missing, so changing the prefix
    // afterwards does not reload the table.
    if (!mLocalization->HasTableFile()) {
        // The file name comes from the prefix's own file-name part, while the folder comes from
        // the external-reference search.
        mLocalization->SetTableFile(FbxPathGetFileName(prefix.Buffer(), true).Buffer(),
                                    FindLocalizationFolder(prefix.Buffer()).Buffer());
        mLocalization->LoadTable();
    }
    return mLocalization;
}

const char* FbxLibrary::Localize(const char* text, const char* defaultText) const
{
    const FbxLocalization* localization = GetLocalization();
    // A missing table or a text it lacks falls back to the base document's answer.
    if (const char* translation = localization ? localization->Translate(text) : nullptr) return translation;
    return FbxDocument::Localize(text, defaultText);
}

void FbxLibrary::DestructOwnParts(bool recursive)
{
    if (mLocalization) {
        // The table is removed from the manager before it is deleted, so the manager keeps no
        // pointer to freed memory; the base class is destroyed after.
        if (FbxManager* manager = GetFbxManager()) manager->RemoveLocalization(mLocalization);
        delete mLocalization;
        mLocalization = nullptr;
    }
    FbxDocument::DestructOwnParts(recursive);
}
