/*
 * Keeps deformers as source connections and reaches blend-shape targets through blend shapes, then
 * their channels, then each channel's target shapes. A flattened shape index counts targets across
 * all of them. An optional pivot matrix lives on the manager heap; ApplyPivot applies it to the
 * points, the matching targets and the layer-0 normals. Three parallel tables of heap strings keep
 * names per flattened index: RecordShapeNames stores names and renames shapes and curve nodes for
 * a take, and RestoreShapeNames needs that record first. A deep clone copies the geometry without
 * its deformers, then clones each deformer once.
 */
#include "fbx/scene/FbxGeometry.h"

#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/base/FbxMemory.h"
#include "fbx/object/FbxDataType.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxBlendShape.h"
#include "fbx/scene/FbxBlendShapeChannel.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxShape.h"

#include <cstring>
#include <new>

FBX_OBJECT_IMPLEMENT(FbxGeometry)

namespace {

FbxString* NewShapeName(const FbxString& text)
{
    // Allocated with FbxMemAlloc and built in place; DeleteShapeName undoes both steps, so these
    // strings must never be freed with delete.
    void* memory = FbxMemAlloc(sizeof(FbxString));
    return memory ? new (memory) FbxString(text) : nullptr;
}

void DeleteShapeName(FbxString*& text)
{
    if (!text)
        return;
    text->~FbxString();
    FbxMemFree(text);
    // Nulling the caller's pointer lets ClearShapeNames and StoreShapeNames call this on any entry
    // without freeing it twice.
    text = nullptr;
}

}  // namespace

// The names are freed here too: a geometry never cleared would lose them.
FbxGeometry::~FbxGeometry()
{
    ClearShapeNames();
    // The pivot is freed here as well as in DestructOwnParts; DeletePivot nulls it, so the second
    // call does nothing.
    DeletePivot();
}

void FbxGeometry::Construct(const FbxObject* from)
{
    FbxGeometryBase::Construct(from);
    // A geometry starts with no pivot, whatever `from` is; Copy brings one over when needed.
    DeletePivot();
}

void FbxGeometry::DestructOwnParts(bool recursive)
{
    DeletePivot();
    FbxGeometryBase::DestructOwnParts(recursive);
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
    // eUnknown counts all deformers; any other type is counted by asking each deformer for its
    // type.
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
    // The status is cleared first and is set only on a bad index; a null source at a valid index
    // returns null with a clear status.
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
    // seen counts matches of the type and is compared before it is incremented. With types [skin,
    // blend, blend] and index 1 for blend, the third deformer is returned.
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
    // The status is cleared only on success; running out of deformers reports an unknown error,
    // not out of range.
    if (status)
        status->SetCode(FbxStatusUnknownError, "Cannot retrieve deformer");
    return nullptr;
}

int FbxGeometry::AddDeformer(FbxDeformer* deformer)
{
    if (!deformer)
        return -1;
    // The count taken before connecting is the new deformer's index when it is appended at the
    // end; -1 covers null input and a failed connection.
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
    // Blend shapes are gathered first because disconnecting inside the loop would shift the
    // indices still to be visited.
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
    // Own deformers are listed before any disconnect, for the same index-shift reason.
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
        // Each of other's deformers is deep-cloned and connected; a clone that is not a deformer
        // is dropped.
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
    // Sums target shapes over every channel of every blend shape. This total bounds the flattened
    // shape index used by ShapeAt and the name tables.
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
    // -1 means the channel was not found, which keeps it apart from a channel with 0 targets.
    return channel ? channel->GetTargetShapeCount() : -1;
}

FbxShape* FbxGeometry::GetShape(int blendShapeIndex, int channelIndex, int shapeIndex, FbxStatus* status)
{
    FbxBlendShapeChannel* channel = FindShapeChannel(blendShapeIndex, channelIndex);
    // The channel is passed to Checked only when the target index exists too, so a missing target
    // reports out of range, just like a missing channel.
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
    // A null shape is refused before any lookup, with invalid parameter rather than out of range.
    if (!shape)
    {
        if (status)
            status->SetCode(FbxStatusInvalidParameter);
        return false;
    }
    FbxBlendShapeChannel* channel = Checked(FindShapeChannel(blendShapeIndex, channelIndex), status);
    // Returns false when the channel is missing or when the channel refuses the shape.
    return channel && channel->AddTargetShape(shape, fullWeight);
}

FbxAnimCurve* FbxGeometry::GetShapeChannel(int blendShapeIndex, int channelIndex, FbxAnimLayer* layer, bool create,
                                           FbxStatus* status)
{
    if (!layer)
    {
        if (status)
            status->SetCode(FbxStatusUnknownError);
        return nullptr;
    }
    FbxBlendShapeChannel* channel = Checked(FindShapeChannel(blendShapeIndex, channelIndex), status);
    if (!channel)
        return nullptr;
    FbxProperty percent = channel->DeformPercent;
    // Returns the curve of the channel's DeformPercent in that layer, which is created only when
    // create is true.
    return percent.GetCurve(layer, percent.GetName().Buffer(), nullptr, create);
}

void FbxGeometry::SetChannelDeformPercent(int blendShapeIndex, int channelIndex, double percent)
{
    if (FbxBlendShapeChannel* channel = FindShapeChannel(blendShapeIndex, channelIndex))
        channel->DeformPercent.Set(percent);
}

double FbxGeometry::GetChannelDeformPercent(int blendShapeIndex, int channelIndex) const
{
    FbxBlendShapeChannel* channel = FindShapeChannel(blendShapeIndex, channelIndex);
    // A missing channel reads as 0.0, the same as a channel at 0 percent.
    return channel ? channel->DeformPercent.Get() : 0.0;
}

// ---------------------------------------------------------------- legacy shape names

FbxShape* FbxGeometry::ShapeAt(int shapeIndex) const
{
    // The flattened index runs through blend shapes, then channels, then targets. With channels
    // holding 2 and 3 targets, index 3 gives target 1 of the second channel.
    if (shapeIndex < 0)
        return nullptr;
    for (int b = 0, blendShapes = GetDeformerCount(FbxDeformer::eBlendShape); b < blendShapes; ++b)
    {
        auto* blendShape = FbxCast<FbxBlendShape>(GetDeformer(b, FbxDeformer::eBlendShape, nullptr));
        for (int c = 0, channels = blendShape ? blendShape->GetBlendShapeChannelCount() : 0; c < channels; ++c)
        {
            FbxBlendShapeChannel* channel = blendShape->GetBlendShapeChannel(c);
            const int targets = channel->GetTargetShapeCount();
            if (shapeIndex < targets)
                return channel->GetTargetShape(shapeIndex);
            shapeIndex -= targets;
        }
    }
    return nullptr;
}

// The geometry's property named after the shape, else its channel's percent.
FbxProperty FbxGeometry::ShapeProperty(const FbxShape& shape) const
{
    // A property on this geometry with the shape's name takes precedence over the channel's
    // DeformPercent; the result is invalid when neither exists.
    FbxProperty property = FindProperty(shape.GetName());
    if (property.IsValid())
        return property;
    FbxBlendShapeChannel* channel = shape.GetBlendShapeChannel();
    return channel ? FbxProperty(channel->DeformPercent) : FbxProperty();
}

// The property's curve node in the first layer of the take's stack, in the
// scene of this geometry's first node.
FbxObject* FbxGeometry::TakeCurveNode(const FbxString& take, const FbxProperty& property) const
{
    FbxNode* node = GetNode(0);
    FbxScene* scene = node ? node->GetScene() : nullptr;
    if (!scene)
        return nullptr;
    // The take names the animation stack; only its first layer is searched, and no curve node is
    // created.
    FbxObject* stack = scene->FindSrcObject(FbxAnimStack::ClassId, take.Buffer());
    FbxAnimLayer* layer = stack ? stack->GetSrcObject<FbxAnimLayer>(0) : nullptr;
    return layer ? property.GetCurveNode(layer, false) : nullptr;
}

// Entries between the recorded index and the end of the tables stay null, so
// a later restore of those indices finds nothing to restore.
bool FbxGeometry::StoreShapeNames(int shapeIndex, const FbxString& name, const FbxString& shortName,
                                  const FbxString& nodeName)
{
    FbxArray<FbxString*>* tables[3] = {&mShapeNames, &mShortShapeNames, &mNodeShapeNames};
    for (FbxArray<FbxString*>* table : tables)
    {
        // Each table grows to hold shapeIndex; a failed resize returns before any text is made.
        if (table->GetCount() <= shapeIndex && !table->Resize(shapeIndex + 1))
            return false;
    }
    FbxString* texts[3] = {NewShapeName(name), NewShapeName(shortName), NewShapeName(nodeName)};
    // All three texts are stored or none. After a swap, texts[k] holds the old entry, so the
    // delete below frees it; without a swap it frees the new text.
    bool made = texts[0] && texts[1] && texts[2];
    for (int k = 0; k < 3; ++k)
    {
        if (made)
            std::swap((*tables[k])[shapeIndex], texts[k]);
        DeleteShapeName(texts[k]);
    }
    return made;
}

void FbxGeometry::ClearShapeNames()
{
    for (FbxArray<FbxString*>* table : {&mShapeNames, &mShortShapeNames, &mNodeShapeNames})
    {
        for (FbxString*& text : *table)
            DeleteShapeName(text);
        table->Clear();
    }
}

void FbxGeometry::RecordShapeNames(const FbxString& take, int shapeIndex)
{
    if (take.IsEmpty() || shapeIndex < 0 || shapeIndex >= GetShapeCount())
        return;
    FbxShape* shape = ShapeAt(shapeIndex);
    if (!shape)
        return;
    const FbxString name(shape->GetName());
    const FbxProperty property = ShapeProperty(*shape);
    // Without a property there is no curve node to rename, so nothing is recorded.
    if (!property.IsValid())
        return;
    FbxString shortName;
    FbxString nodeName;
    if (GetAttributeType() == eMesh)
    {
        // Meshes keep the shape name as the short name and add " (Shape)" for the node name unless
        // the name already ends that way: "Smile" gives "Smile (Shape)", while "Smile (Shape)"
        // stays as it is.
        static const char kSuffix[] = " (Shape)";
        const size_t suffix = sizeof(kSuffix) - 1;
        shortName = name;
        nodeName = name;
        // The size check keeps the pointer arithmetic inside the buffer for names shorter than the
        // 8-character suffix.
        if (name.Size() < suffix || std::strcmp(name.Buffer() + name.Size() - suffix, kSuffix) != 0)
            nodeName += kSuffix;
    }
    else
    {
        shortName = "Shape ";
        // Other geometries get a numbered name padded to two digits: index 2 gives "Shape 03" and
        // "Shape 03 (Shape)".
        if (shapeIndex + 1 < 10)
            shortName += '0';
        shortName += shapeIndex + 1;
        nodeName = shortName;
        nodeName += " (Shape)";
    }
    // Names are stored before any rename, so a failed store leaves the shape and the curve node as
    // they were.
    if (!StoreShapeNames(shapeIndex, name, shortName, nodeName))
        return;
    // The shape takes the short name and the curve node takes the shape's former full name.
    // RestoreShapeNames gives the shape its stored full name back and gives the node the stored
    // node name.
    shape->SetName(shortName.Buffer());
    if (FbxObject* curveNode = TakeCurveNode(take, property))
        curveNode->SetName(name.Buffer());
}

void FbxGeometry::RecordShapeNames(const FbxString& take)
{
    // Curve nodes are found through the first node's scene, so a geometry with no node is skipped.
    if (GetNodeCount() == 0)
        return;
    for (int i = 0, count = GetShapeCount(); i < count; ++i)
        RecordShapeNames(take, i);
}

void FbxGeometry::RestoreShapeNames(const FbxString& take, int shapeIndex)
{
    if (take.IsEmpty() || shapeIndex < 0 || shapeIndex >= GetShapeCount() ||
        shapeIndex >= mShapeNames.GetCount() || shapeIndex >= mShortShapeNames.GetCount() ||
        shapeIndex >= mNodeShapeNames.GetCount())
        return;
    FbxShape* shape = ShapeAt(shapeIndex);
    const FbxString* name = mShapeNames[shapeIndex];
    const FbxString* nodeName = mNodeShapeNames[shapeIndex];
    if (!shape || !name || !nodeName)
        return;
    const FbxProperty property = ShapeProperty(*shape);
    FbxObject* curveNode = property.IsValid() ? TakeCurveNode(take, property) : nullptr;
    // Nothing is renamed unless the curve node is found, so the shape and the node change
    // together.
    if (!curveNode)
        return;
    shape->SetName(name->Buffer());
    curveNode->SetName(nodeName->Buffer());
}

void FbxGeometry::RestoreShapeNames(const FbxString& take)
{
    if (GetNodeCount() == 0)
        return;
    for (int i = 0, count = GetShapeCount(); i < count; ++i)
        RestoreShapeNames(take, i);
}

void FbxGeometry::ConvertShapeProperties(FbxObject* object, const ShapePropertyConversion& conversion)
{
    // The callback receives this geometry, each flattened shape index and the given object; an
    // empty conversion or a geometry with no node skips it.
    if (!conversion || GetNodeCount() == 0)
        return;
    for (int i = 0, count = GetShapeCount(); i < count; ++i)
        conversion(*this, i, object);
}

// ---------------------------------------------------------------- pivot

FbxAffineMatrix FbxGeometry::GetPivot() const { return mPivot ? *mPivot : FbxAffineMatrix(); }

void FbxGeometry::SetPivot(const FbxAffineMatrix& pivot)
{
    // The pivot is created on first use; if allocation fails it stays absent and the call does
    // nothing.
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
    // Nothing is allocated when the source pivot equals a default matrix and this geometry has no
    // pivot; an existing pivot is always overwritten.
    if (mPivot || pivot != FbxAffineMatrix())
        SetPivot(pivot);
}

void FbxGeometry::ApplyPivot()
{
    if (!mPivot)
        return;
    // Targets move with their base; a shape of another point count is not a
    // full copy of this geometry and stays. Targets sharing these points go
    // on sharing them; any other shape keeps the points it reads.
    FbxArray<FbxShape*> targets;
    FbxArray<FbxShape*> sharing;
    for (int b = 0, blendShapes = GetDeformerCount(FbxDeformer::eBlendShape); b < blendShapes; ++b)
    {
        auto* blendShape = FbxCast<FbxBlendShape>(GetDeformer(b, FbxDeformer::eBlendShape, nullptr));
        for (int c = 0, channels = blendShape ? blendShape->GetBlendShapeChannelCount() : 0; c < channels; ++c)
        {
            FbxBlendShapeChannel* channel = blendShape->GetBlendShapeChannel(c);
            for (int t = 0, count = channel->GetTargetShapeCount(); t < count; ++t)
            {
                FbxShape* shape = channel->GetTargetShape(t);
                if (shape->GetControlPointsCount() == GetControlPointsCount())
                    (shape->SharesPointsWith(*this) ? sharing : targets).Add(shape);
            }
        }
    }
    for (FbxVector4& point : EditControlPoints())
        point = mPivot->TransformPoint(point);
    for (FbxShape* shape : sharing)
        shape->TransformPoints(*mPivot, this);
    for (FbxShape* shape : targets)
        shape->TransformPoints(*mPivot, nullptr);
    // Only the normals of layer 0 are turned; other layers keep their values.
    FbxLayer* layer = GetLayer(0);
    FbxLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
    if (!normals)
        return;
    FbxAffineMatrix rotation;
    // Normals are directions, so they take only the pivot's rotation, not its translation.
    rotation.SetRotation(mPivot->GetRotation());
    FbxLayerElementArrayTemplate<FbxVector4>& direct = normals->GetDirectArray();
    int count = direct.GetCount();
    // An empty array is not locked, and a failed lock returns without changes; a successful lock
    // is released after the loop.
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
    // A null name, or an existing property with that name, leaves the geometry unchanged.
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
        // While Clone sets eFlagCloning, deformers are skipped here; Clone then clones each one
        // once and records it in the clone map.
        if (!GetObjectFlags(eFlagCloning))
            CopyDeformers(source);
    }
    return *this;
}

FbxObject* FbxGeometry::Clone(int cloneType, FbxObject* container, FbxCloneMap* cloneMap) const
{
    // Only deep clones take this path; other clone types are left to the base class.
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

bool FbxGeometry::JoinDocument(FbxDocument* document, std::unique_ptr<FbxDocumentJoin>& first)
{
    FbxDocument* current = GetDocument();
    // Only a move into a document from none, or out of a document to none, is accepted. Moving
    // between two documents, or to the current one, returns false without calling the base.
    return document != current && (!document || !current) && FbxGeometryBase::JoinDocument(document, first);
}
