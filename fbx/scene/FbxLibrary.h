#pragma once

#include "fbx/object/FbxCriteria.h"
#include "fbx/scene/FbxDocument.h"

class FbxLibraryLocalization;
class FbxLocalization;

// A document that holds assets (lights, materials, textures) and child
// libraries as its sources. Its settings live on its document info.
class FbxLibrary : public FbxDocument
{
    FBX_OBJECT_DECLARE(FbxLibrary, FbxDocument);

public:
    void SetSystemLibrary(bool value);
    bool IsSystemLibrary() const;
    void SetLocalizationPrefix(const char* prefix);
    FbxString GetLocalizationPrefix() const;

    FbxLibrary* GetParentLibrary() const;
    int GetChildLibraryCount() const;
    FbxLibrary* GetChildLibrary(int index) const;
    bool ConnectChildLibrary(FbxLibrary* library) { return RootProperty().ConnectSrcObject(library, 0); }
    bool DisconnectChildLibrary(FbxLibrary* library) { return RootProperty().DisconnectSrcObject(library); }

    static bool IsAsset(const FbxObject* object);
    bool AddAsset(FbxObject* asset);
    bool RemoveAsset(FbxObject* asset) { return RootProperty().DisconnectSrcObject(asset); }
    int GetAssetCount() const;
    FbxObject* GetAsset(int index) const;
    // Moves the matching sources of `source`, with every object they depend
    // on, into this library; true when none is left behind. Their media
    // files are copied into this library's media folder (its file name,
    // "SrcDocumentUrl" of its document info, with the extension ".fbm"), or
    // into `mediaFolder` when the caller names one; the folder is made first.
    // Media named by an absolute path or a name that climbs out of the
    // folder stays where it is: nothing is written outside the folder.
    // False, with nothing moved, when the folder cannot be made or a link
    // stands in its place (a link is never followed there).
    bool ImportAssets(FbxLibrary* source, const char* mediaFolder = nullptr);
    bool ImportAssets(FbxLibrary* source, const FbxCriteria& criteria, const char* mediaFolder = nullptr);
    // A copy of the asset and of everything it depends on in `container`,
    // connected as the originals are; the asset's copy, null on failure.
    FbxObject* CloneAsset(FbxObject* asset, FbxObject* container = nullptr) const;
    // Objects an asset carries along: everything but implementations and
    // binding tables.
    static FbxCriteria GetAssetCriteria();

    // The folder of the first "<prefix>-*.xlf" file in the folders of the
    // manager's external references; empty when none.
    FbxString FindLocalizationFolder(const char* prefix) const;
    // The library's translation table, made on first use and read from the
    // file its localization prefix names.
    FbxLocalization* GetLocalization() const;
    // The table's translation of the text, else the manager's answer.
    const char* Localize(const char* text, const char* defaultText = nullptr) const override;

protected:
    FbxLibrary(FbxManager* manager, const char* name) : FbxDocument(manager, name) {}
    void Construct(const FbxObject* from) override;
    void DestructOwnParts(bool recursive) override;

private:
    // The media folder beside the library's file; empty without a file.
    FbxString GetMediaFolder() const;

    mutable FbxLibraryLocalization* mLocalization = nullptr;
};
