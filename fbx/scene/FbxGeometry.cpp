#include "fbx/scene/FbxGeometry.h"

#include "fbx/base/FbxDataType.h"
#include "fbx/base/FbxMemory.h"

#include <new>

FBX_OBJECT_IMPLEMENT(FbxGeometry)

FbxGeometry::~FbxGeometry() { DeletePivot(); }

void FbxGeometry::Construct(const FbxObject* from)
{
    FbxGeometryBase::Construct(from);
    DeletePivot();
}

void FbxGeometry::Destruct(bool recursive)
{
    DeletePivot();
    FbxGeometryBase::Destruct(recursive);
}

void FbxGeometry::DeletePivot()
{
    if (mPivot)
    {
        mPivot->~FbxAffineMatrix();
        FbxMemFree(mPivot);
        mPivot = nullptr;
    }
}

// ---------------------------------------------------------------- deformers

int FbxGeometry::GetDeformerCount() const { return GetSrcObjectCount(FbxDeformer::ClassId); }

int FbxGeometry::GetDeformerCount(int type) const
{
    int all = GetDeformerCount();
    if (type == FbxDeformer::eUnknown)
        return all;
    int count = 0;
    for (int i = 0; i < all; ++i)
    {
        auto* deformer = static_cast<FbxDeformer*>(GetSrcObject(FbxDeformer::ClassId, i));
        if (deformer && deformer->GetDeformerType() == type)
            ++count;
    }
    return count;
}

FbxDeformer* FbxGeometry::GetDeformer(int index, FbxStatus* status) const
{
    if (status)
        status->Clear();
    if (index < 0 || index >= GetDeformerCount())
    {
        if (status)
            status->SetCode(FbxStatusIndexOutOfRange);
        return nullptr;
    }
    return static_cast<FbxDeformer*>(GetSrcObject(FbxDeformer::ClassId, index));
}

FbxDeformer* FbxGeometry::GetDeformer(int index, int type, FbxStatus* status) const
{
    if (type == FbxDeformer::eUnknown)
        return GetDeformer(index, status);
    for (int i = 0, seen = 0, all = GetDeformerCount(); i < all; ++i)
    {
        auto* deformer = static_cast<FbxDeformer*>(GetSrcObject(FbxDeformer::ClassId, i));
        if (deformer && deformer->GetDeformerType() == type && seen++ == index)
        {
            if (status)
                status->Clear();
            return deformer;
        }
    }
    if (status)
        status->SetCode(FbxStatusUnknownError, "Cannot retrieve deformer");
    return nullptr;
}

int FbxGeometry::AddDeformer(FbxDeformer* deformer)
{
    if (!deformer)
        return -1;
    int index = GetDeformerCount();
    return ConnectSrcObject(deformer) ? index : -1;
}

FbxDeformer* FbxGeometry::RemoveDeformer(int index, FbxStatus* status)
{
    FbxDeformer* deformer = GetDeformer(index, status);
    if (deformer)
        DisconnectSrcObject(deformer);
    return deformer;
}

void FbxGeometry::DisconnectBlendShapes()
{
    FbxArray<FbxDeformer*> shapes;
    for (int i = 0, all = GetDeformerCount(); i < all; ++i)
    {
        auto* deformer = static_cast<FbxDeformer*>(GetSrcObject(FbxDeformer::ClassId, i));
        if (deformer && deformer->GetDeformerType() == FbxDeformer::eBlendShape)
            shapes.Add(deformer);
    }
    for (FbxDeformer* shape : shapes)
        DisconnectSrcObject(shape);
}

void FbxGeometry::CopyDeformers(const FbxGeometry& other)
{
    while (FbxDeformer* deformer = GetDeformer(0))
    {
        DisconnectSrcObject(deformer);
        deformer->Destroy();
    }
    for (int i = 0, all = other.GetDeformerCount(); i < all; ++i)
    {
        FbxObject* clone = other.GetDeformer(i)->Clone(FbxObject::eDeepClone, nullptr, nullptr);
        if (FbxDeformer* deformer = FbxCast<FbxDeformer>(clone))
            ConnectSrcObject(deformer);
    }
}

// ---------------------------------------------------------------- pivot

FbxAffineMatrix FbxGeometry::GetPivot() const { return mPivot ? *mPivot : FbxAffineMatrix(); }

void FbxGeometry::SetPivot(const FbxAffineMatrix& pivot)
{
    if (!mPivot)
    {
        void* memory = FbxMemAlloc(sizeof(FbxAffineMatrix));
        if (!memory)
            return;
        mPivot = new (memory) FbxAffineMatrix();
    }
    *mPivot = pivot;
}

void FbxGeometry::CopyPivot(const FbxGeometry& other)
{
    FbxAffineMatrix pivot = other.GetPivot();
    if (mPivot || pivot != FbxAffineMatrix())
        SetPivot(pivot);
}

void FbxGeometry::ApplyPivot()
{
    if (!mPivot)
        return;
    for (FbxVector4& point : mControlPoints)
        point = mPivot->TransformPoint(point);
    FbxLayer* layer = GetLayer(0);
    FbxLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
    if (!normals)
        return;
    FbxAffineMatrix rotation;
    rotation.SetRotation(mPivot->GetRotation());
    FbxLayerElementArrayTemplate<FbxVector4>& direct = normals->GetDirectArray();
    int count = direct.GetCount();
    FbxVector4* data = count > 0 ? direct.GetLocked(FbxLayerElementArray::eReadWriteLock) : nullptr;
    if (!data)
        return;
    for (int i = 0; i < count; ++i)
        data[i] = rotation.TransformPoint(data[i]);
    direct.Release(&data);
}

// ---------------------------------------------------------------- properties

void FbxGeometry::AddDoubleProperty(const char* name)
{
    if (!name || FindProperty(name).IsValid())
        return;
    FbxProperty property = FbxProperty::Create(this, FbxNumberDT, name, "");
    if (!property.IsValid())
        return;
    property.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
    property.SetDouble(0.0);
}

// ---------------------------------------------------------------- object overrides

FbxObject& FbxGeometry::Copy(const FbxObject& other)
{
    if (CanCopyFrom(other))
    {
        FbxGeometryBase::Copy(other);
        const auto& source = static_cast<const FbxGeometry&>(other);
        CopyPivot(source);
        if (!GetObjectFlags(eFlagCloning))
            CopyDeformers(source);
    }
    return *this;
}

void FbxGeometry::SetDocument(FbxDocument* document)
{
    FbxDocument* current = GetDocument();
    if (document != current && (!document || !current))
        FbxGeometryBase::SetDocument(document);
}
