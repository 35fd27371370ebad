#pragma once

#include "fbx/base/FbxArray.h"
#include "fbx/base/FbxVector4.h"
#include "fbx/scene/FbxLayerContainer.h"

class FbxStream;
class FbxStringList;

// The node attribute owning a geometry's control points and, through its
// layers, its layer elements; common base of meshes and shapes.
class FbxGeometryBase : public FbxLayerContainer
{
    FBX_OBJECT_DECLARE(FbxGeometryBase, FbxLayerContainer);

public:
    FbxPropertyT<bool> PrimaryVisibility;
    FbxPropertyT<bool> CastShadow;
    FbxPropertyT<bool> ReceiveShadow;
    FbxPropertyT<FbxDouble3> BBoxMin;
    FbxPropertyT<FbxDouble3> BBoxMax;

    // Control points.
    virtual void InitControlPoints(int count);
    // Grows the array to index + 1 when needed; a negative index, or a
    // growth that fails, stores nothing.
    virtual void SetControlPointAt(const FbxVector4& point, int index);
    virtual void SetControlPointAndNormalAt(const FbxVector4& point, const FbxVector4& normal, int index,
                                            bool reuse = false);
    // The zero vector outside the points.
    virtual FbxVector4 GetControlPointAt(int index) const;
    virtual void SetControlPointNormalAt(const FbxVector4& normal, int index, bool reuse = false);
    virtual int GetControlPointsCount() const { return mControlPoints.GetCount(); }
    // Valid until the array is next resized; callers may write through it,
    // at any time within that span.
    virtual FbxVector4* GetControlPoints() const;
    virtual void SetControlPointCount(int count);
    // The size of a geometry object, 32 bytes a control point and the
    // layers' usage, whatever the subclass or the form the points are held in.
    virtual int GetMemoryUsage() const;
    // The points for reading only. Unlike GetControlPoints it lends no write
    // access, so the shapes made from these points later can share one frozen
    // copy of them without comparing it against the points first.
    virtual const FbxVector4* ReadControlPoints() const { return mControlPoints.GetArray(); }

    // Layer elements; each creator follows the rule of CreateLayerElement.
    FbxLayerElementNormal* CreateElementNormal() { return Make<FbxLayerElementNormal>(FbxLayerElement::eNormal); }
    FbxLayerElementBinormal* CreateElementBinormal() { return Make<FbxLayerElementBinormal>(FbxLayerElement::eBinormal); }
    FbxLayerElementTangent* CreateElementTangent() { return Make<FbxLayerElementTangent>(FbxLayerElement::eTangent); }
    FbxLayerElementMaterial* CreateElementMaterial() { return Make<FbxLayerElementMaterial>(FbxLayerElement::eMaterial); }
    FbxLayerElementPolygonGroup* CreateElementPolygonGroup()
    {
        return Make<FbxLayerElementPolygonGroup>(FbxLayerElement::ePolygonGroup);
    }
    FbxLayerElementVertexColor* CreateElementVertexColor()
    {
        return Make<FbxLayerElementVertexColor>(FbxLayerElement::eVertexColor);
    }
    FbxLayerElementSmoothing* CreateElementSmoothing() { return Make<FbxLayerElementSmoothing>(FbxLayerElement::eSmoothing); }
    FbxLayerElementCrease* CreateElementVertexCrease() { return Make<FbxLayerElementCrease>(FbxLayerElement::eVertexCrease); }
    FbxLayerElementCrease* CreateElementEdgeCrease() { return Make<FbxLayerElementCrease>(FbxLayerElement::eEdgeCrease); }
    FbxLayerElementHole* CreateElementHole() { return Make<FbxLayerElementHole>(FbxLayerElement::eHole); }
    // A layer creates no user-data element by type, so the rule ends on a
    // new empty layer and answers null.
    FbxLayerElementUserData* CreateElementUserData() { return Make<FbxLayerElementUserData>(FbxLayerElement::eUserData); }
    FbxLayerElementVisibility* CreateElementVisibility()
    {
        return Make<FbxLayerElementVisibility>(FbxLayerElement::eVisibility);
    }

#define FBX_GEOMETRY_ELEMENT_ACCESS(Name, Kind, Type)                                                              \
    bool RemoveElement##Name(Kind* element) { return RemoveLayerElement(Type, element); }                        \
    Kind* GetElement##Name(int index = 0) { return static_cast<Kind*>(GetLayerElement(Type, index)); }          \
    const Kind* GetElement##Name(int index = 0) const { return static_cast<const Kind*>(GetLayerElement(Type, index)); } \
    int GetElement##Name##Count() const { return GetLayerElementCount(Type); }
    FBX_GEOMETRY_ELEMENT_ACCESS(Normal, FbxLayerElementNormal, FbxLayerElement::eNormal)
    FBX_GEOMETRY_ELEMENT_ACCESS(Binormal, FbxLayerElementBinormal, FbxLayerElement::eBinormal)
    FBX_GEOMETRY_ELEMENT_ACCESS(Tangent, FbxLayerElementTangent, FbxLayerElement::eTangent)
    FBX_GEOMETRY_ELEMENT_ACCESS(Material, FbxLayerElementMaterial, FbxLayerElement::eMaterial)
    FBX_GEOMETRY_ELEMENT_ACCESS(PolygonGroup, FbxLayerElementPolygonGroup, FbxLayerElement::ePolygonGroup)
    FBX_GEOMETRY_ELEMENT_ACCESS(VertexColor, FbxLayerElementVertexColor, FbxLayerElement::eVertexColor)
    FBX_GEOMETRY_ELEMENT_ACCESS(Smoothing, FbxLayerElementSmoothing, FbxLayerElement::eSmoothing)
    FBX_GEOMETRY_ELEMENT_ACCESS(VertexCrease, FbxLayerElementCrease, FbxLayerElement::eVertexCrease)
    FBX_GEOMETRY_ELEMENT_ACCESS(EdgeCrease, FbxLayerElementCrease, FbxLayerElement::eEdgeCrease)
    FBX_GEOMETRY_ELEMENT_ACCESS(Hole, FbxLayerElementHole, FbxLayerElement::eHole)
    FBX_GEOMETRY_ELEMENT_ACCESS(UserData, FbxLayerElementUserData, FbxLayerElement::eUserData)
    FBX_GEOMETRY_ELEMENT_ACCESS(Visibility, FbxLayerElementVisibility, FbxLayerElement::eVisibility)
#undef FBX_GEOMETRY_ELEMENT_ACCESS

    FbxLayerElement* CreateLayerElement(int type);
    bool RemoveLayerElement(int type, FbxLayerElement* element);
    FbxLayerElement* GetLayerElement(int type, int index) const;
    int GetLayerElementCount(int type) const;

    // UV sets: null when a set of that name exists anywhere.
    FbxLayerElementUV* CreateElementUV(const char* name, int channel = FbxLayerElement::eTextureDiffuse);
    FbxLayerElementUV* GetElementUV(const char* name) const;
    // Channel 0 counts every channel of every layer.
    FbxLayerElementUV* GetElementUV(int index = 0, int channel = FbxLayerElement::eTextureDiffuse) const;
    int GetElementUVCount(int channel = FbxLayerElement::eTextureDiffuse) const;
    bool RemoveElementUV(FbxLayerElementUV* element);
    void GetUVSetNames(FbxStringList& names) const;

    // Normals, tangents and binormals sized to a count.
    void InitNormals(int count = 0);
    void InitTangents(int count = 0, int layerIndex = 0, const char* name = "");
    void InitBinormals(int count = 0, int layerIndex = 0, const char* name = "");
    bool GetNormals(FbxLayerElementArrayTemplate<FbxVector4>** normals) const;
    bool GetNormalsIndices(FbxLayerElementArrayTemplate<int>** indices) const;
    bool GetTangents(FbxLayerElementArrayTemplate<FbxVector4>** tangents, int layerIndex = 0) const;
    bool GetTangentsIndices(FbxLayerElementArrayTemplate<int>** indices, int layerIndex = 0) const;
    bool GetBinormals(FbxLayerElementArrayTemplate<FbxVector4>** binormals, int layerIndex = 0) const;
    bool GetBinormalsIndices(FbxLayerElementArrayTemplate<int>** indices, int layerIndex = 0) const;
    void CopyNormals(const FbxGeometryBase& other);
    void CopyTangents(const FbxGeometryBase& other, int layerIndex = 0);
    void CopyBinormals(const FbxGeometryBase& other, int layerIndex = 0);

    void ComputeBBox();

    FbxObject& Copy(const FbxObject& other) override;
    bool WriteContent(FbxStream& stream) const override;
    bool ReadContent(FbxStream& stream) override;
    void Compact() override;
    void ClearContent() override;

protected:
    FbxGeometryBase(FbxManager* manager, const char* name) : FbxLayerContainer(manager, name) {}
    ~FbxGeometryBase() override;
    void ConstructProperties(bool forceSet) override;

    // The only way to change the points: the frozen copy taken of them no
    // longer stands for them (the shapes reading it keep it).
    FbxArray<FbxVector4>& EditControlPoints();

private:
    friend class FbxShape;

    // The points as they were when frozen, shared by the shapes that read
    // them; the last user frees it.
    struct FrozenPoints
    {
        int mUsers = 1;
        FbxArray<FbxVector4> mPoints;

        // Null when the memory is not there.
        static FrozenPoints* Make(const FbxArray<FbxVector4>& points);
        static FrozenPoints* Join(FrozenPoints* frozen)
        {
            if (frozen) ++frozen->mUsers;
            return frozen;
        }
        static void Leave(FrozenPoints*& frozen);
    };

    // A frozen copy of the points as they are now, one for every shape made
    // from the same points; null when the memory is not there. The caller
    // joins it.
    FrozenPoints* FreezePoints() const;
    // Whether `frozen` holds the points as they are now.
    bool IsFrozenAs(const FrozenPoints* frozen) const;

    FbxArray<FbxVector4> mControlPoints;
    // The frozen copy standing for the points, while it does.
    mutable FrozenPoints* mFrozen = nullptr;
    // Once GetControlPoints has lent write access, the points may change
    // unseen: a frozen copy then stands for them only while equal to them.
    mutable bool mPointsLent = false;

    template <class K>
    K* Make(int type)
    {
        return static_cast<K*>(CreateLayerElement(type));
    }
    template <class K>
    void InitVectors(int count, int layerIndex, const char* name, int type);
    template <class K>
    void CopyVectors(const FbxGeometryBase& other, int layerIndex, int type);
    template <class K>
    bool GetVectorArrays(int layerIndex, int type, FbxLayerElementArrayTemplate<FbxVector4>** direct,
                         FbxLayerElementArrayTemplate<int>** indices) const;
};
