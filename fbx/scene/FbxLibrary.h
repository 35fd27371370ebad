#pragma once

#include "fbx/object/FbxCriteria.h"
#include "fbx/scene/FbxDocument.h"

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
    // Moves the matching sources of `source` into this library; true when
    // none is left behind. Media files are not copied anywhere.
    bool ImportAssets(FbxLibrary* source);
    bool ImportAssets(FbxLibrary* source, const FbxCriteria& criteria);

    // No translation table is loaded from a folder that a document names.
    FbxString FindLocalizationFolder(const char* prefix) const;

protected:
    FbxLibrary(FbxManager* manager, const char* name) : FbxDocument(manager, name) {}
    void Construct(const FbxObject* from) override;
};
