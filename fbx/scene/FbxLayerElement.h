#pragma once

#include "fbx/base/FbxArray.h"
#include "fbx/base/FbxString.h"
#include "fbx/object/FbxDataType.h"
#include "fbx/scene/FbxLayerElementArray.h"

class FbxLayerContainer;
class FbxLayerElement;
class FbxObject;
class FbxStream;
class FbxSurfaceMaterial;
class FbxTexture;

// One kind of per-geometry data of a layer: how it maps onto the geometry,
// how it is addressed, a name, and a direct array with an index array.
class FbxLayerElement
{
public:
    enum Type : int
    {
        eUnknown = 0,
        eNormal = 1,
        eBinormal = 2,
        eTangent = 3,
        eMaterial = 4,
        ePolygonGroup = 5,
        eUV = 6,
        eVertexColor = 7,
        eSmoothing = 8,
        eVertexCrease = 9,
        eEdgeCrease = 10,
        eHole = 11,
        eUserData = 12,
        eVisibility = 13,
        eTextureDiffuse = 14,
        eTextureDiffuseFactor = 15,
        eTextureEmissive = 16,
        eTextureEmissiveFactor = 17,
        eTextureAmbient = 18,
        eTextureAmbientFactor = 19,
        eTextureSpecular = 20,
        eTextureSpecularFactor = 21,
        eTextureShininess = 22,
        eTextureNormalMap = 23,
        eTextureBump = 24,
        eTextureTransparency = 25,
        eTextureTransparencyFactor = 26,
        eTextureReflection = 27,
        eTextureReflectionFactor = 28,
        eTextureDisplacement = 29,
        eTextureDisplacementVector = 30,
        eTypeCount = 31,
        eTextureBegin = eTextureDiffuse,
        eTextureEnd = eTextureDisplacementVector,
        eTextureChannelCount = eTextureEnd - eTextureBegin + 1,
    };

    enum MappingMode : int
    {
        eNoMapping = 0,
        eByVertex = 1,
        eByPolygonVertex = 2,
        eByPolygon = 3,
        eByEdge = 4,
        eAllSame = 5,
    };

    enum ReferenceMode : int
    {
        eDirect = 0,
        eIndex = 1,
        eIndexToDirect = 2,
    };

    // The texts written for the modes; unknown modes read as the first.
    static const char* GetMappingModeName(int mode);
    static const char* GetReferenceModeName(int mode);

    virtual bool Clear() { return true; }
    virtual ~FbxLayerElement();
    // Moves the element into another owner's list (the instance matters to
    // material elements only).
    virtual void SetOwner(FbxLayerContainer* owner, int instance = 0);
    virtual int MemoryUsage() const { return 0; }
    virtual bool ContentWriteTo(FbxStream& stream) const;
    // Reads the whole content first; on a short or inconsistent stream it
    // answers false and the element stays as it was.
    virtual bool ContentReadFrom(FbxStream& stream);

    FbxLayerElement(const FbxLayerElement&) = delete;
    FbxLayerElement& operator=(const FbxLayerElement&) = delete;

    int GetMappingMode() const { return mMappingMode; }
    void SetMappingMode(int mode) { mMappingMode = mode; }
    int GetReferenceMode() const { return mReferenceMode; }
    void SetReferenceMode(int mode) { mReferenceMode = mode; }
    const char* GetName() const { return mName.Buffer(); }
    void SetName(const char* name) { mName = name; }
    FbxLayerContainer* GetOwner() const { return mOwner; }
    const FbxDataType* GetDataType() const { return mDataType; }
    void SetDataType(const FbxDataType* dataType) { mDataType = dataType; }
    // Both arrays exist for every element a create operation made; the
    // kinds answer the direct array with its element type.
    FbxLayerElementArray& GetDirectArray() const { return *mDirectArray; }
    FbxLayerElementArrayTemplate<int>& GetIndexArray() const { return *mIndexArray; }

    // Leaves the owner's list, destroys and frees the element.
    void Destroy();

protected:
    FbxLayerElement() = default;

    // Stream form of one direct element that is a reference: an index, never
    // an address. The base knows no list to index (-1, read back as null).
    virtual int ReferenceToIndex(const void* reference) const;
    virtual void* IndexToReference(int index) const;

    int mMappingMode = eNoMapping;
    int mReferenceMode = eDirect;
    FbxString mName;
    const FbxDataType* mDataType = nullptr;
    FbxLayerContainer* mOwner = nullptr;
    FbxLayerElementArray* mDirectArray = nullptr;
    FbxLayerElementArrayTemplate<int>* mIndexArray = nullptr;

    friend struct FbxLayerElementContent;
};

// The family's base over the element type of the direct array.
template <class T>
class FbxLayerElementTemplate : public FbxLayerElement
{
public:
    using ElementType = T;

    ~FbxLayerElementTemplate() override;
    bool Clear() override;
    int MemoryUsage() const override;

    FbxLayerElementArrayTemplate<T>& GetDirectArray() const
    {
        return *static_cast<FbxLayerElementArrayTemplate<T>*>(mDirectArray);
    }
    FbxLayerElementArrayTemplate<int>& GetIndexArray() const { return *mIndexArray; }

    // Makes both arrays; false when storage runs out.
    virtual bool AllocateArrays();
    // Copies the arrays that the source's reference mode uses, then the modes.
    void Assign(const FbxLayerElementTemplate& source);
    // Turns ByPolygon indices into ByPolygonVertex indices on a mesh owner.
    int RemapIndexTo(int newMapping);
};

extern template class FbxLayerElementTemplate<FbxVector4>;
extern template class FbxLayerElementTemplate<FbxVector2>;
extern template class FbxLayerElementTemplate<FbxColor>;
extern template class FbxLayerElementTemplate<int>;
extern template class FbxLayerElementTemplate<double>;
extern template class FbxLayerElementTemplate<bool>;
extern template class FbxLayerElementTemplate<void*>;
extern template class FbxLayerElementTemplate<FbxSurfaceMaterial*>;
extern template class FbxLayerElementTemplate<FbxTexture*>;

class FbxLayerElementNormal : public FbxLayerElementTemplate<FbxVector4>
{
public:
    static FbxLayerElementNormal* Create(FbxLayerContainer* owner, const char* name);
};

class FbxLayerElementBinormal : public FbxLayerElementTemplate<FbxVector4>
{
public:
    static FbxLayerElementBinormal* Create(FbxLayerContainer* owner, const char* name);
};

class FbxLayerElementTangent : public FbxLayerElementTemplate<FbxVector4>
{
public:
    static FbxLayerElementTangent* Create(FbxLayerContainer* owner, const char* name);
};

// Its direct array shows the materials of one node instance of the owner.
class FbxLayerElementMaterial : public FbxLayerElementTemplate<FbxSurfaceMaterial*>
{
public:
    static FbxLayerElementMaterial* Create(FbxLayerContainer* owner, const char* name);
    void SetOwner(FbxLayerContainer* owner, int instance = 0) override;
    bool AllocateArrays() override;
    virtual void SetInstance(int instance);

protected:
    int ReferenceToIndex(const void* reference) const override;
    void* IndexToReference(int index) const override;

private:
    int mInstance = 0;
};

class FbxLayerElementPolygonGroup : public FbxLayerElementTemplate<int>
{
public:
    static FbxLayerElementPolygonGroup* Create(FbxLayerContainer* owner, const char* name);
};

class FbxLayerElementUV : public FbxLayerElementTemplate<FbxVector2>
{
public:
    static FbxLayerElementUV* Create(FbxLayerContainer* owner, const char* name);
};

class FbxLayerElementVertexColor : public FbxLayerElementTemplate<FbxColor>
{
public:
    static FbxLayerElementVertexColor* Create(FbxLayerContainer* owner, const char* name);
};

class FbxLayerElementSmoothing : public FbxLayerElementTemplate<int>
{
public:
    static FbxLayerElementSmoothing* Create(FbxLayerContainer* owner, const char* name);
};

class FbxLayerElementCrease : public FbxLayerElementTemplate<double>
{
public:
    static FbxLayerElementCrease* Create(FbxLayerContainer* owner, const char* name);
};

class FbxLayerElementHole : public FbxLayerElementTemplate<bool>
{
public:
    static FbxLayerElementHole* Create(FbxLayerContainer* owner, const char* name);
};

class FbxLayerElementVisibility : public FbxLayerElementTemplate<bool>
{
public:
    static FbxLayerElementVisibility* Create(FbxLayerContainer* owner, const char* name);
};

class FbxLayerElementTexture : public FbxLayerElementTemplate<FbxTexture*>
{
public:
    static FbxLayerElementTexture* Create(FbxLayerContainer* owner, const char* name);
    int MemoryUsage() const override;

    int GetBlendMode() const { return mBlendMode; }
    void SetBlendMode(int mode) { mBlendMode = mode; }
    double GetAlpha() const { return mAlpha; }
    void SetAlpha(double alpha) { mAlpha = alpha; }

    FbxLayerElementTexture() { mReferenceMode = eIndexToDirect; }

private:
    int mBlendMode = 0;
    double mAlpha = 1.0;
};

// Named columns of user values, one per data type: Bool, Integer, Float and
// Number columns are arrays of that type, other types have no column.
class FbxLayerElementUserData : public FbxLayerElementTemplate<void*>
{
public:
    static FbxLayerElementUserData* Create(FbxLayerContainer* owner, const char* name, int id,
                                           const FbxArray<FbxDataType>& dataTypes,
                                           const FbxArray<const char*>& dataNames);
    // A copy of the source's columns (not its modes or index array), without owner.
    static FbxLayerElementUserData* CreateCopy(const FbxLayerElementUserData& source);
    ~FbxLayerElementUserData() override;

    bool Clear() override;
    int MemoryUsage() const override;
    bool AllocateArrays() override;
    bool ContentWriteTo(FbxStream& stream) const override;
    bool ContentReadFrom(FbxStream& stream) override;

    int GetId() const { return mId; }
    int GetDirectArrayCount() const { return mDataTypes.GetCount(); }
    FbxDataType GetDataType(int index) const;
    const char* GetDataName(int index) const;
    // The column of a data type, null for none.
    FbxLayerElementArray* GetDirectArrayVoid(int index) const;
    // Each column takes the values of the source's column at the same index
    // when both have one; the columns themselves stay this element's.
    void AssignColumns(const FbxLayerElementUserData& source);

    FbxLayerElementUserData(int id, const FbxArray<FbxDataType>& dataTypes, const FbxArray<const char*>& dataNames);

private:
    void DestroyColumns();

    int mId = 0;
    FbxArray<FbxDataType> mDataTypes;
    FbxArray<FbxString*> mDataNames;
};
