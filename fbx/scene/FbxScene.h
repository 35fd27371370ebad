#pragma once

#include "fbx/base/FbxContainers.h"
#include "fbx/scene/FbxDocument.h"

class FbxGeometry;
class FbxNode;
class FbxGlobalSettings;
class FbxGlobalLightSettings;
class FbxGlobalCameraSettings;

// A pointer map that scenes share by name, with the count of its holders.
struct FbxSharedPointerMap
{
    FbxPointerMap mMap{20};
    int mRefCount = 0;
};

// The document that holds one scene graph: its root node, global settings,
// evaluator and every object of the scene as sources of its root property.
class FbxScene : public FbxDocument
{
    FBX_OBJECT_DECLARE(FbxScene, FbxDocument);

public:
    // Null once the root node is destroyed (by its class leaving, say).
    FbxNode* GetRootNode() const { return mRootNode; }
    FbxGlobalSettings* GetGlobalSettings() const;
    // Owned plain settings, made with the scene.
    FbxGlobalLightSettings* GetGlobalLightSettings() const { return mLightSettings; }
    FbxGlobalCameraSettings* GetGlobalCameraSettings() const { return mCameraSettings; }
    FbxObject* GetEvaluator() const { return mEvaluator; }
    void SetEvaluator(FbxObject* evaluator) { mEvaluator = evaluator; }
    FbxObject* GetActiveAnimStack();
    void SetActiveAnimStack(FbxObject* stack);

    // Source queries by class; classes not registered count none.
    int GetMemberCount(const char* className) const;
    FbxObject* GetMember(const char* className, int index) const;
    FbxObject* FindMember(const char* className, const char* name) const;
    int GetNodeCount() const;
    FbxNode* GetNode(int index) const;
    FbxNode* FindNodeByName(const char* name) const;
    int GetMaterialCount() const { return GetMemberCount("FbxSurfaceMaterial"); }
    FbxObject* GetMaterial(int index) const { return GetMember("FbxSurfaceMaterial", index); }
    FbxObject* GetMaterial(const char* name) const { return FindMember("FbxSurfaceMaterial", name); }
    int GetTextureCount() const { return GetMemberCount("FbxTexture"); }
    FbxObject* GetTexture(int index) const { return GetMember("FbxTexture", index); }
    FbxObject* GetTexture(const char* name) const { return FindMember("FbxTexture", name); }
    int GetGeometryCount() const { return GetMemberCount("FbxGeometry"); }
    FbxObject* GetGeometry(int index) const { return GetMember("FbxGeometry", index); }
    int GetPoseCount() const { return GetMemberCount("FbxPose"); }
    FbxObject* GetPose(int index) const { return GetMember("FbxPose", index); }
    int GetControlSetPlugCount() const { return GetMemberCount("FbxControlSetPlug"); }
    FbxObject* GetControlSetPlug(int index) const { return GetMember("FbxControlSetPlug", index); }
    int GetCharacterCount() const { return GetMemberCount("FbxCharacter"); }
    FbxObject* GetCharacter(int index) const { return GetMember("FbxCharacter", index); }
    int GetCharacterPoseCount() const { return GetMemberCount("FbxCharacterPose"); }
    FbxObject* GetCharacterPose(int index) const { return GetMember("FbxCharacterPose", index); }
    int GetVideoCount() const { return GetMemberCount("FbxVideo"); }
    FbxObject* GetVideo(int index) const { return GetMember("FbxVideo", index); }
    int GetGenericNodeCount() const { return GetMemberCount("FbxGenericNode"); }
    FbxObject* GetGenericNode(int index) const { return GetMember("FbxGenericNode", index); }
    FbxObject* GetGenericNode(const char* name) const { return FindMember("FbxGenericNode", name); }
    int CountNurbsSurfaceNodeSources() const;
    // Each makes one object of its class as a member and answers its index
    // among the members of that class; -1 when it cannot be made.
    int CreateCharacter(const char* name);
    int CreateControlSetPlug(const char* name);
    int CreateCharacterPose(const char* name);
    // Destroy the index-th member of the class; nothing when there is none.
    void DestroyCharacter(int index);
    void DestroyControlSetPlug(int index);
    void DestroyCharacterPose(int index);
    static FbxObject* AsCharacterPose(FbxObject* object);
    // Empty the array, then the texture (material) sources in order.
    void FillTextureArray(FbxArray<FbxObject*>& textures) const { FillMemberArray("FbxTexture", textures); }
    void FillMaterialArray(FbxArray<FbxObject*>& materials) const
    {
        FillMemberArray("FbxSurfaceMaterial", materials);
    }

    bool AddNode(FbxNode* node);
    bool RemoveNode(FbxNode* node);
    bool AddMaterial(FbxObject* material) { return RootProperty().ConnectSrcObject(material, 0); }
    bool RemoveMaterial(FbxObject* material) { return RootProperty().DisconnectSrcObject(material); }
    bool AddGeometry(FbxObject* geometry) { return RootProperty().ConnectSrcObject(geometry, 0); }
    bool RemoveGeometry(FbxObject* geometry) { return RootProperty().DisconnectSrcObject(geometry); }
    bool AddTexture(FbxObject* texture) { return RootProperty().ConnectSrcObject(texture, 0); }
    bool RemoveTexture(FbxObject* texture) { return RootProperty().DisconnectSrcObject(texture); }
    bool AddVideo(FbxObject* video) { return RootProperty().ConnectSrcObject(video, 0); }
    bool RemoveVideo(FbxObject* video) { return RootProperty().DisconnectSrcObject(video); }
    bool AddGenericNode(FbxObject* node) { return RootProperty().ConnectSrcObject(node, 0); }
    bool RemoveGenericNode(FbxObject* node) { return RootProperty().DisconnectSrcObject(node); }
    bool AddPose(FbxObject* pose) { return RootProperty().ConnectSrcObject(pose, 0); }
    bool RemovePose(FbxObject* pose) { return RootProperty().DisconnectSrcObject(pose); }
    // False when there is no pose of that index.
    bool RemovePose(int index);

    // Pointer maps shared by name between scenes (for file readers and
    // writers of other formats); a copied scene shares its source's maps.
    FbxSharedPointerMap* AddNamedPointerMap(const char* name);
    FbxSharedPointerMap* FindNamedPointerMap(const char* name) const;

    // After a file read: a skeleton child of a node without skeleton that a
    // reader made with inherit type 2 (Rrs) takes type 1 (RSrs), down the tree.
    void FixSkeletonInheritType(FbxNode* node);

    // The class of a node-attribute type code; FbxNodeAttribute outside 0 to 21.
    static FbxClassId GetAttributeClassId(int attributeType);

    // Export preparation: the node connections become the truth for the
    // material and texture elements (direct elements turn index-to-direct,
    // elements of geometry no node uses go away).
    void ConnectMaterials();
    void ConnectTextures();
    void ConnectTextureLayerElement(FbxGeometry* geometry, int channel, FbxNode* node);
    // The readers' reverse pass: texture elements of each geometry's first
    // node come to list that node's texture connections.
    void ConvertTextureConnectionsToLayerElements();

    void Clear() override;
    // The root node or the document info is being destroyed.
    void LetGo(FbxObject* object) override;
    FbxObject& Copy(const FbxObject& other) override;
    // A new scene with a copy of every member but the global settings, the
    // connections among them made again; null (and no scene) on failure.
    FbxObject* Clone(int cloneType = eDeepClone, FbxObject* container = nullptr,
                     FbxCloneMap* cloneMap = nullptr) const override;

protected:
    FbxScene(FbxManager* manager, const char* name) : FbxDocument(manager, name) {}
    ~FbxScene() override;
    void Construct(const FbxObject* from) override;
    void DestructOwnParts(bool recursive) override;

private:
    void FillMemberArray(const char* className, FbxArray<FbxObject*>& members) const;
    void ReleaseNamedPointerMaps();
    void ShareNamedPointerMaps(const FbxScene& other);
    void DeleteSettings();
    FbxObject* CreateEvaluator();
    void ResetEvaluator(FbxObject* evaluator) const;

    FbxNode* mRootNode = nullptr;
    FbxGlobalLightSettings* mLightSettings = nullptr;
    FbxGlobalCameraSettings* mCameraSettings = nullptr;
    FbxObject* mEvaluator = nullptr;
    FbxObject* mActiveAnimStack = nullptr;
    FbxNameMap mNamedPointerMaps{20};
};
