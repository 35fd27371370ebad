/*
 * Stores polygon geometry as flat index data: each polygon is a PolygonDef naming a run in
 * mPolygonVertices, whose entries are control-point indices, so all polygons share one array.
 * Polygons are built in order with BeginPolygon and then one AddPolygon call per corner, and are
 * read back by polygon number and corner position. Texture UVs and material indices live in layer
 * elements of the inherited geometry layers. Subdivision settings are plain stored values kept
 * apart from the polygon data.
 */
#pragma once

#include "fbx/base/FbxArray.h"
#include "fbx/scene/FbxGeometry.h"

// Polygon geometry: polygons as runs of control-point indices in one shared
// polygon-vertex array, an optional edge list and subdivision settings.
class FbxMesh : public FbxGeometry
{
    FBX_OBJECT_DECLARE(FbxMesh, FbxGeometry);

public:
    // Corner k of a polygon is mPolygonVertices[mIndex + k] for k below mSize. A triangle followed
    // by a quad gives the defs {0, 3} and {3, 4}, so the quad uses entries 3 to 6.
    struct PolygonDef
    {
        int mIndex;  // first entry in the polygon-vertex array
        int mSize;
        int mGroup;
    };

    EType GetAttributeType() const override { return eMesh; }

    // Polygon building: BeginPolygon, AddPolygon per corner, EndPolygon.
    void BeginPolygon(int material = -1, int texture = -1, int group = -1, bool legacy = true);
    // One texture index per layer element type (entries 14 to 30 are read).
    void BeginPolygonExt(int material, const int* textures);
    // Ignored when no polygon has been begun.
    void AddPolygon(int index, int textureUV = -1);
    void EndPolygon() {}

    int GetPolygonCount() const { return mPolygons.GetCount(); }
    int GetPolygonVertexCount() const { return mPolygonVertices.GetCount(); }
    // Casts away const, so even a const mesh hands out a writable pointer to its polygon-vertex
    // indices. GetPolygonVertexCount gives the number of entries.
    int* GetPolygonVertices() const { return const_cast<int*>(mPolygonVertices.GetArray()); }
    // -1 outside the polygons.
    int GetPolygonVertexIndex(int polygon) const;
    int GetPolygonSize(int polygon) const;
    int GetPolygonGroup(int polygon) const;
    // -1 outside the polygon or its corners.
    int GetPolygonVertex(int polygon, int position) const;
    int GetMeshEdgeCount() const { return mEdges.GetCount(); }
    const int* GetMeshEdges() const { return mEdges.GetArray(); }

    int GetMeshSmoothness() const { return mSettings.mSmoothness; }
    void SetMeshSmoothness(int smoothness) { mSettings.mSmoothness = smoothness; }
    int GetMeshPreviewDivisionLevels() const { return mSettings.mPreviewDivisionLevels; }
    // Division levels are clamped at zero, so -2 is stored as 0. Smoothness and the boundary rule
    // take any value unchecked.
    void SetMeshPreviewDivisionLevels(int levels) { mSettings.mPreviewDivisionLevels = levels < 0 ? 0 : levels; }
    int GetMeshRenderDivisionLevels() const { return mSettings.mRenderDivisionLevels; }
    void SetMeshRenderDivisionLevels(int levels) { mSettings.mRenderDivisionLevels = levels < 0 ? 0 : levels; }
    bool GetDisplaySubdivisions() const { return mSettings.mDisplaySubdivisions; }
    void SetDisplaySubdivisions(bool display) { mSettings.mDisplaySubdivisions = display; }
    int GetBoundaryRule() const { return mSettings.mBoundaryRule; }
    void SetBoundaryRule(int rule) { mSettings.mBoundaryRule = rule; }
    bool GetPreserveBorders() const { return mSettings.mPreserveBorders; }
    void SetPreserveBorders(bool preserve) { mSettings.mPreserveBorders = preserve; }
    bool GetPreserveHardEdges() const { return mSettings.mPreserveHardEdges; }
    void SetPreserveHardEdges(bool preserve) { mSettings.mPreserveHardEdges = preserve; }
    bool GetPropagateEdgeHardness() const { return mSettings.mPropagateEdgeHardness; }
    void SetPropagateEdgeHardness(bool propagate) { mSettings.mPropagateEdgeHardness = propagate; }

    // Texture and material indices of layer 0 (made when missing).
    int SetTextureUVMapping(int mapping, int channel = FbxLayerElement::eTextureDiffuse);
    void InitTextureUV(int count, int channel = FbxLayerElement::eTextureDiffuse);
    bool GetTextureUV(FbxLayerElementArrayTemplate<FbxVector2>** uvs,
                      int channel = FbxLayerElement::eTextureDiffuse) const;
    int GetTextureUVCount(int channel = FbxLayerElement::eTextureDiffuse) const;
    int GetUVLayerCount() const;
    int InitMaterialIndices(int mapping);
    void InitElementMaterialIndices(FbxLayerElementMaterial* element, int mapping);
    bool GetMaterialIndices(FbxLayerElementArrayTemplate<int>** indices) const;
    bool GetTextureIndices(FbxLayerElementArrayTemplate<int>** indices, int channel) const;

    void Reset();
    void ReleaseAdjacencyCaches() {}

    FbxObject& Copy(const FbxObject& other) override;
    void Compact() override;
    void ClearContent() override;

protected:
    // Protected, so outside code cannot construct a mesh directly. It only forwards the manager
    // and name to FbxGeometry.
    FbxMesh(FbxManager* manager, const char* name) : FbxGeometry(manager, name) {}
    void Construct(const FbxObject* from) override;
    void DestructOwnParts(bool recursive) override;

private:
    FbxLayer* FirstLayer();
    void BeginTexture(int channel, int texture);
    FbxLayerElementUV* ChannelUVs(int channel);

    // One entry per polygon, in the order the polygons were begun. GetPolygonCount is its length.
    FbxArray<PolygonDef> mPolygons;
    // Control-point indices of every polygon corner, concatenated polygon by polygon.
    FbxArray<int> mPolygonVertices;
    FbxArray<int> mEdges;
    // Subdivision settings, all 0 or false by default.
    struct Settings
    {
        int mSmoothness = 0;
        int mPreviewDivisionLevels = 0;
        int mRenderDivisionLevels = 0;
        bool mDisplaySubdivisions = false;
        int mBoundaryRule = 0;
        bool mPreserveBorders = false;
        bool mPreserveHardEdges = false;
        bool mPropagateEdgeHardness = false;
    } mSettings;
};
