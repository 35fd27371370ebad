#pragma once

#include "fbx/base/FbxArray.h"
#include "fbx/base/FbxStatus.h"
#include "fbx/base/FbxString.h"
#include "fbx/object/FbxObject.h"

#include <memory>

class FbxDocumentInfo;
class FbxPeripheral;
class FbxTakeInfo;

// An object whose members are the sources of its root property.
class FbxCollection : public FbxObject
{
    FBX_OBJECT_DECLARE(FbxCollection, FbxObject);

public:
    // Disconnects (does not destroy) every member.
    virtual void Clear();
    virtual bool AddMember(FbxObject* member) { return RootProperty().ConnectSrcObject(member, 0); }
    virtual bool RemoveMember(FbxObject* member) { return RootProperty().DisconnectSrcObject(member); }
    virtual bool IsMember(const FbxObject* member) const
    {
        return member && RootProperty().IsConnectedSrcObject(member);
    }
    virtual void SetMarkedAll(bool marked);

protected:
    FbxCollection(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
};

// The collection a file is made of: it owns its document info and take
// records and names its current animation stack.
class FbxDocument : public FbxCollection, public FbxObjectHolder
{
    FBX_OBJECT_DECLARE(FbxDocument, FbxCollection);

public:
    FbxProperty SourceObject;
    FbxPropertyT<FbxString> ActiveAnimStackName;

    FbxDocumentInfo* GetDocumentInfo() const { return mDocumentInfo; }
    // Takes ownership of `info`. The current info is a no-op; an info that
    // another document owns is refused (false).
    bool SetDocumentInfo(FbxDocumentInfo* info);
    // The info is being destroyed (by its class leaving, say): the document
    // is left without info, as after Clear.
    void LetGo(FbxObject* object) override;

    void SetPeripheral(FbxPeripheral* peripheral) { mPeripheral = peripheral; }
    FbxPeripheral* GetPeripheral() const { return mPeripheral; }
    int UnloadMembersContent(FbxStatus* status = nullptr);
    int LoadMembersContent(FbxStatus* status = nullptr);

    bool CreateAnimStack(const char* name, FbxStatus* status = nullptr);
    bool RemoveAnimStack(const char* name);
    void FillAnimStackNameArray(FbxArray<FbxString*>& names);
    bool HasAnimStackName(const FbxString& name);
    FbxTakeInfo* FindTakeInfo(const FbxString& name) const;
    bool SetTakeInfo(const FbxTakeInfo& take);
    int GetTakeInfoCount() const { return mTakeInfos.GetCount(); }

    int GetReferencedDocuments(FbxArray<FbxDocument*>& documents) const;
    int GetReferencingDocuments(FbxArray<FbxDocument*>& documents) const;
    int GetReferencingObjects(const FbxDocument* document, FbxArray<FbxObject*>& objects) const;
    int GetObjectsReferencingDocument(const FbxDocument* document, FbxArray<FbxObject*>& objects) const;
    void GetDocumentPathToRoot(FbxArray<FbxDocument*>& path, bool clearFirst = true) const;
    FbxString GetPathName() const;
    int GetSourceObjectLinkCount(const FbxCriteria& criteria) const { return SourceObject.GetSrcObjectCount(criteria); }
    FbxObject* GetSourceObjectLink(const FbxCriteria& criteria, int index) const
    {
        return SourceObject.GetSrcObject(criteria, index);
    }
    virtual bool IsSourceObjectLink(const FbxObject* object) const
    {
        return object && SourceObject.IsConnectedSrcObject(object);
    }

    // Gives every file texture, light and binding table that names a file a
    // video naming it, when it has none yet (run before each write).
    void ResolveMediaPaths();
    // Where a media file named by this document is read from: a relative
    // name beside the document's location ("DocumentUrl"), else the name.
    // For reading only: nothing is ever written at such a path.
    FbxString ResolveMediaFileName(const char* fileName, const char* relativeFileName) const;

    void Clear() override;
    FbxObject& Copy(const FbxObject& other) override;
    void Compact() override;
    FbxPeripheral* GetContentLoader() const override { return mPeripheral; }
    bool ConnectNotify(const FbxConnectEvent& event) override;

protected:
    FbxDocument(FbxManager* manager, const char* name) : FbxCollection(manager, name) {}
    ~FbxDocument() override;
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool forceSet) override;
    void DestructOwnParts(bool recursive) override;
    // The info, which sits in no manager list.
    void DestroyHeldOfClass(const FbxClassId& classId) override;
    // Documents nest by a plain connection of their roots: a document makes
    // the move alone and takes nothing along.
    bool JoinDocument(FbxDocument* document, std::unique_ptr<FbxDocumentJoin>& first) override;
    void ClearTakeInfos();

private:
    int ForEachMemberContent(FbxStatus* status, bool unload);
    FbxObject* FindAnimStack(const char* name) const;

    FbxArray<FbxTakeInfo*> mTakeInfos;
    FbxPeripheral* mPeripheral = nullptr;
    FbxDocumentInfo* mDocumentInfo = nullptr;
};
