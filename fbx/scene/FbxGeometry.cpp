#include "fbx/scene/FbxGeometry.h"

#include "fbx/base/FbxDataType.h"
#include "fbx/base/FbxMemory.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxBlendShape.h"
#include "fbx/scene/FbxBlendShapeChannel.h"
#include "fbx/scene/FbxShape.h"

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
    FbxArray<FbxDeformer*> own;
    for (int i = 0, all = GetDeformerCount(); i < all; ++i)
        own.Add(GetDeformer(i));
    for (FbxDeformer* deformer : own)
    {
        DisconnectSrcObject(deformer);
        // A deformer shared with another geometry stays for that one.
        if (deformer->GetDstObjectCount<FbxGeometry>() == 0)
            deformer->Destroy();
    }
    for (int i = 0, all = other.GetDeformerCount(); i < all; ++i)
    {
        FbxObject* clone = other.GetDeformer(i)->Clone(FbxObject::eDeepClone, nullptr, nullptr);
        if (FbxDeformer* deformer = FbxCast<FbxDeformer>(clone))
            ConnectSrcObject(deformer);
    }
}

// ---------------------------------------------------------------- target shapes

FbxBlendShapeChannel* FbxGeometry::FindShapeChannel(int blendShapeIndex, int channelIndex) const
{
    auto* blendShape = FbxCast<FbxBlendShape>(GetDeformer(blendShapeIndex, FbxDeformer::eBlendShape, nullptr));
    return blendShape ? blendShape->GetBlendShapeChannel(channelIndex) : nullptr;
}

int FbxGeometry::GetShapeCount() const
{
    int count = 0;
    for (int b = 0, blendShapes = GetDeformerCount(FbxDeformer::eBlendShape); b < blendShapes; ++b)
    {
        auto* blendShape = FbxCast<FbxBlendShape>(GetDeformer(b, FbxDeformer::eBlendShape, nullptr));
        for (int c = 0, channels = blendShape ? blendShape->GetBlendShapeChannelCount() : 0; c < channels; ++c)
            count += blendShape->GetBlendShapeChannel(c)->GetTargetShapeCount();
    }
    return count;
}

namespace {

// Clears the status for a found channel, else sets "index out of range".
FbxBlendShapeChannel* Checked(FbxBlendShapeChannel* channel, FbxStatus* status)
{
    if (status)
    {
        if (channel)
            status->Clear();
        else
            status->SetCode(FbxStatusIndexOutOfRange);
    }
    return channel;
}

}  // namespace

int FbxGeometry::GetShapeCount(int blendShapeIndex, int channelIndex, FbxStatus* status) const
{
    FbxBlendShapeChannel* channel = Checked(FindShapeChannel(blendShapeIndex, channelIndex), status);
    return channel ? channel->GetTargetShapeCount() : -1;
}

FbxShape* FbxGeometry::GetShape(int blendShapeIndex, int channelIndex, int shapeIndex, FbxStatus* status)
{
    FbxBlendShapeChannel* channel = FindShapeChannel(blendShapeIndex, channelIndex);
    return Checked(channel && channel->GetTargetShape(shapeIndex) ? channel : nullptr, status)
               ? channel->GetTargetShape(shapeIndex)
               : nullptr;
}

const FbxShape* FbxGeometry::GetShape(int blendShapeIndex, int channelIndex, int shapeIndex,
                                      FbxStatus* status) const
{
    return const_cast<FbxGeometry*>(this)->GetShape(blendShapeIndex, channelIndex, shapeIndex, status);
}

bool FbxGeometry::AddShape(int blendShapeIndex, int channelIndex, FbxShape* shape, double fullWeight,
                           FbxStatus* status)
{
    if (!shape)
    {
        if (status)
            status->SetCode(FbxStatusInvalidParameter);
        return false;
    }
    FbxBlendShapeChannel* channel = Checked(FindShapeChannel(blendShapeIndex, channelIndex), status);
    return channel && channel->AddTargetShape(shape, fullWeight);
}

void FbxGeometry::SetChannelDeformPercent(int blendShapeIndex, int channelIndex, double percent)
{
    if (FbxBlendShapeChannel* channel = FindShapeChannel(blendShapeIndex, channelIndex))
        channel->DeformPercent.Set(percent);
}

double FbxGeometry::GetChannelDeformPercent(int blendShapeIndex, int channelIndex) const
{
    FbxBlendShapeChannel* channel = FindShapeChannel(blendShapeIndex, channelIndex);
    return channel ? channel->DeformPercent.Get() : 0.0;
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
    // Targets move with their base; a shape of another point count is not a
    // full copy of this geometry and stays.
    for (int b = 0, blendShapes = GetDeformerCount(FbxDeformer::eBlendShape); b < blendShapes; ++b)
    {
        auto* blendShape = FbxCast<FbxBlendShape>(GetDeformer(b, FbxDeformer::eBlendShape, nullptr));
        for (int c = 0, channels = blendShape ? blendShape->GetBlendShapeChannelCount() : 0; c < channels; ++c)
        {
            FbxBlendShapeChannel* channel = blendShape->GetBlendShapeChannel(c);
            for (int t = 0, targets = channel->GetTargetShapeCount(); t < targets; ++t)
            {
                FbxShape* shape = channel->GetTargetShape(t);
                if (shape->GetControlPointsCount() != mControlPoints.GetCount())
                    continue;
                FbxVector4* points = shape->GetControlPoints();
                for (int i = 0, count = shape->GetControlPointsCount(); i < count; ++i)
                    points[i] = mPivot->TransformPoint(points[i]);
            }
        }
    }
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

FbxObject* FbxGeometry::Clone(int cloneType, FbxObject* container, FbxCloneMap* cloneMap) const
{
    if (cloneType != eDeepClone)
        return FbxGeometryBase::Clone(cloneType, container, cloneMap);
    FbxManager* manager = GetFbxManager();
    if (!manager)
        return nullptr;
    auto* geometry = FbxCast<FbxGeometry>(manager->CreateObject(GetRuntimeClassId(), GetName(), container));
    if (!geometry)
        return nullptr;
    // The deformers are cloned below, once each.
    geometry->SetObjectFlags(eFlagCloning, true);
    geometry->Copy(*this);
    geometry->SetObjectFlags(eFlagCloning, false);
    for (int i = 0, all = GetDeformerCount(); i < all; ++i)
    {
        FbxDeformer* deformer = GetDeformer(i);
        if (auto* clone = FbxCast<FbxDeformer>(deformer->Clone(eDeepClone, container, cloneMap)))
        {
            geometry->AddDeformer(clone);
            FbxCloneMapRecord(cloneMap, deformer, clone, FbxCloneEntry(2, 1, 0));
        }
    }
    return geometry;
}

void FbxGeometry::SetDocument(FbxDocument* document)
{
    FbxDocument* current = GetDocument();
    if (document != current && (!document || !current))
        FbxGeometryBase::SetDocument(document);
}
