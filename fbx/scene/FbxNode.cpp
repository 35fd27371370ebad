/*
 * Implements the scene-graph node, which holds its links as connections on its root property:
 * child nodes, attributes and materials are its source objects, and its parent is its first node
 * destination. ConstructProperties declares the transform, limit and display properties. Pivot
 * values live per pivot set in mPivots and in mTransform, and CopyPivotSet,
 * UpdatePropertiesFromPivots and UpdateTransformFromPivots move values between these stores and
 * the properties. DefaultAttributeIndex picks which attribute GetNodeAttribute and the typed
 * getters see, and the attribute add, set and remove calls adjust it. Transform evaluation is
 * handed to the animation evaluator reached through the root property.
 */
#include "fbx/scene/FbxNode.h"

#include <cstdint>

#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/anim/FbxAnimEvaluator.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/base/FbxStringList.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxCamera.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxNodeAttribute.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSkeleton.h"

FBX_OBJECT_IMPLEMENT(FbxNode)

namespace {

FbxDouble3 Double3(double x, double y, double z) { return FbxDouble3{{x, y, z}}; }
// Keeps x, y and z and drops the fourth component, so (1, 2, 3, 1) becomes (1, 2, 3).
FbxDouble3 Double3(const FbxVector4& v) { return FbxDouble3{{v[0], v[1], v[2]}}; }

// NaN counts as different.
bool DiffersXYZ(const FbxVector4& a, const FbxVector4& b)
{
    // Only x, y and z are compared, so (0, 0, 0, 1) and (0, 0, 0, 0) count as equal.
    return !(a[0] == b[0]) || !(a[1] == b[1]) || !(a[2] == b[2]);
}

const FbxAffineMatrix& IdentityMatrix()
{
    // A function-local static lives for the rest of the program, so the evaluation methods can
    // return a reference to it when no evaluator exists.
    static const FbxAffineMatrix identity;
    return identity;
}

// Classes of other parts of the scene, found by name once registered (null
// ids until then).
FbxClassId ClassNamed(const char* name) { return FbxManager::FindClass(name); }

// Copies one limits object into node properties: the active flag, three per-axis min flags, the
// min vector, three per-axis max flags and the max vector. minBits and maxBits must each hold
// three properties in x, y, z order.
void LimitsToProperties(const FbxTransformLimits& limits, FbxPropertyT<bool>& active, FbxPropertyT<bool>* minBits,
                        FbxPropertyT<FbxDouble3>& min, FbxPropertyT<bool>* maxBits, FbxPropertyT<FbxDouble3>& max)
{
    active.Set(limits.GetActive());
    bool x, y, z;
    limits.GetMinActive(x, y, z);
    minBits[0].Set(x);
    minBits[1].Set(y);
    minBits[2].Set(z);
    min.Set(Double3(limits.GetMin()));
    limits.GetMaxActive(x, y, z);
    maxBits[0].Set(x);
    maxBits[1].Set(y);
    maxBits[2].Set(z);
    max.Set(Double3(limits.GetMax()));
}

}  // namespace

FbxNode::FbxNode(FbxManager* manager, const char* name) : FbxObject(manager, name) {}

// Clears the link records and deletes the pending child name strings held in the list.
FbxNode::~FbxNode()
{
    mCharacterLinks.Clear();
    mPendingChildNames.DeleteStringsAndClear();
}

// Base properties are declared first, and forceSet is passed to every Init call. Vectors default
// to zero except ScalingMax, GeometricScaling and Lcl Scaling, which default to one; AxisLen
// defaults to 10.
void FbxNode::ConstructProperties(bool forceSet)
{
    FbxObject::ConstructProperties(forceSet);
    const uint32_t animatable = FbxPropertyFlags::eAnimatable;
    const FbxDouble3 zero = Double3(0.0, 0.0, 0.0), one = Double3(1.0, 1.0, 1.0);

    FbxProperty::InitEnum(QuaternionInterpolate, this, "QuaternionInterpolate", FbxEnumDT, 0, forceSet);
    // Enum labels are added in this order, so the integer that CopyPivotSet and
    // UpdatePropertiesFromPivots store is read against this list.
    for (const char* text : {"OFF", "Classic", "Auto", "Slerp", "Squad"}) QuaternionInterpolate.AddEnumValue(text);
    FbxProperty::InitDouble3(RotationOffset, this, "RotationOffset", FbxVectorDT, zero, forceSet);
    FbxProperty::InitDouble3(RotationPivot, this, "RotationPivot", FbxVectorDT, zero, forceSet);
    FbxProperty::InitDouble3(ScalingOffset, this, "ScalingOffset", FbxVectorDT, zero, forceSet);
    FbxProperty::InitDouble3(ScalingPivot, this, "ScalingPivot", FbxVectorDT, zero, forceSet);
    FbxProperty::InitBool(TranslationActive, this, "TranslationActive", FbxBoolDT, false, forceSet);
    FbxProperty::InitDouble3(TranslationMin, this, "TranslationMin", FbxVectorDT, zero, forceSet);
    FbxProperty::InitDouble3(TranslationMax, this, "TranslationMax", FbxVectorDT, zero, forceSet);
    FbxProperty::InitBool(TranslationMinX, this, "TranslationMinX", FbxBoolDT, false, forceSet);
    FbxProperty::InitBool(TranslationMinY, this, "TranslationMinY", FbxBoolDT, false, forceSet);
    FbxProperty::InitBool(TranslationMinZ, this, "TranslationMinZ", FbxBoolDT, false, forceSet);
    FbxProperty::InitBool(TranslationMaxX, this, "TranslationMaxX", FbxBoolDT, false, forceSet);
    FbxProperty::InitBool(TranslationMaxY, this, "TranslationMaxY", FbxBoolDT, false, forceSet);
    FbxProperty::InitBool(TranslationMaxZ, this, "TranslationMaxZ", FbxBoolDT, false, forceSet);
    FbxProperty::InitEnum(RotationOrder, this, "RotationOrder", FbxEnumDT, 0, forceSet);
    for (const char* text : {"Euler XYZ", "Euler XZY", "Euler YZX", "Euler YXZ", "Euler ZXY", "Euler ZYX",
                             "Spheric XYZ"})
        RotationOrder.AddEnumValue(text);
    FbxProperty::InitBool(RotationSpaceForLimitOnly, this, "RotationSpaceForLimitOnly", FbxBoolDT, false, forceSet);
    FbxProperty::InitDouble(RotationStiffnessX, this, "RotationStiffnessX", FbxNumberDT, 0.0, forceSet);
    FbxProperty::InitDouble(RotationStiffnessY, this, "RotationStiffnessY", FbxNumberDT, 0.0, forceSet);
    FbxProperty::InitDouble(RotationStiffnessZ, this, "RotationStiffnessZ", FbxNumberDT, 0.0, forceSet);
    FbxProperty::InitDouble(AxisLen, this, "AxisLen", FbxNumberDT, 10.0, forceSet);
    FbxProperty::InitDouble3(PreRotation, this, "PreRotation", FbxVectorDT, zero, forceSet);
    FbxProperty::InitDouble3(PostRotation, this, "PostRotation", FbxVectorDT, zero, forceSet);
    FbxProperty::InitBool(RotationActive, this, "RotationActive", FbxBoolDT, false, forceSet);
    FbxProperty::InitDouble3(RotationMin, this, "RotationMin", FbxVectorDT, zero, forceSet);
    FbxProperty::InitDouble3(RotationMax, this, "RotationMax", FbxVectorDT, zero, forceSet);
    FbxProperty::InitBool(RotationMinX, this, "RotationMinX", FbxBoolDT, false, forceSet);
    FbxProperty::InitBool(RotationMinY, this, "RotationMinY", FbxBoolDT, false, forceSet);
    FbxProperty::InitBool(RotationMinZ, this, "RotationMinZ", FbxBoolDT, false, forceSet);
    FbxProperty::InitBool(RotationMaxX, this, "RotationMaxX", FbxBoolDT, false, forceSet);
    FbxProperty::InitBool(RotationMaxY, this, "RotationMaxY", FbxBoolDT, false, forceSet);
    FbxProperty::InitBool(RotationMaxZ, this, "RotationMaxZ", FbxBoolDT, false, forceSet);
    FbxProperty::InitEnum(InheritType, this, "InheritType", FbxEnumDT, 0, forceSet);
    for (const char* text : {"RrSs", "RSrs", "Rrs"}) InheritType.AddEnumValue(text);
    FbxProperty::InitBool(ScalingActive, this, "ScalingActive", FbxBoolDT, false, forceSet);
    FbxProperty::InitDouble3(ScalingMin, this, "ScalingMin", FbxVectorDT, zero, forceSet);
    FbxProperty::InitDouble3(ScalingMax, this, "ScalingMax", FbxVectorDT, one, forceSet);
    FbxProperty::InitBool(ScalingMinX, this, "ScalingMinX", FbxBoolDT, false, forceSet);
    FbxProperty::InitBool(ScalingMinY, this, "ScalingMinY", FbxBoolDT, false, forceSet);
    FbxProperty::InitBool(ScalingMinZ, this, "ScalingMinZ", FbxBoolDT, false, forceSet);
    FbxProperty::InitBool(ScalingMaxX, this, "ScalingMaxX", FbxBoolDT, false, forceSet);
    FbxProperty::InitBool(ScalingMaxY, this, "ScalingMaxY", FbxBoolDT, false, forceSet);
    FbxProperty::InitBool(ScalingMaxZ, this, "ScalingMaxZ", FbxBoolDT, false, forceSet);
    FbxProperty::InitDouble3(GeometricTranslation, this, "GeometricTranslation", FbxVectorDT, zero, forceSet);
    FbxProperty::InitDouble3(GeometricRotation, this, "GeometricRotation", FbxVectorDT, zero, forceSet);
    FbxProperty::InitDouble3(GeometricScaling, this, "GeometricScaling", FbxVectorDT, one, forceSet);
    FbxProperty::InitDouble(MinDampRangeX, this, "MinDampRangeX", FbxNumberDT, 0.0, forceSet);
    FbxProperty::InitDouble(MinDampRangeY, this, "MinDampRangeY", FbxNumberDT, 0.0, forceSet);
    FbxProperty::InitDouble(MinDampRangeZ, this, "MinDampRangeZ", FbxNumberDT, 0.0, forceSet);
    FbxProperty::InitDouble(MaxDampRangeX, this, "MaxDampRangeX", FbxNumberDT, 0.0, forceSet);
    FbxProperty::InitDouble(MaxDampRangeY, this, "MaxDampRangeY", FbxNumberDT, 0.0, forceSet);
    FbxProperty::InitDouble(MaxDampRangeZ, this, "MaxDampRangeZ", FbxNumberDT, 0.0, forceSet);
    FbxProperty::InitDouble(MinDampStrengthX, this, "MinDampStrengthX", FbxNumberDT, 0.0, forceSet);
    FbxProperty::InitDouble(MinDampStrengthY, this, "MinDampStrengthY", FbxNumberDT, 0.0, forceSet);
    FbxProperty::InitDouble(MinDampStrengthZ, this, "MinDampStrengthZ", FbxNumberDT, 0.0, forceSet);
    FbxProperty::InitDouble(MaxDampStrengthX, this, "MaxDampStrengthX", FbxNumberDT, 0.0, forceSet);
    FbxProperty::InitDouble(MaxDampStrengthY, this, "MaxDampStrengthY", FbxNumberDT, 0.0, forceSet);
    FbxProperty::InitDouble(MaxDampStrengthZ, this, "MaxDampStrengthZ", FbxNumberDT, 0.0, forceSet);
    FbxProperty::InitDouble(PreferedAngleX, this, "PreferedAngleX", FbxNumberDT, 0.0, forceSet);
    FbxProperty::InitDouble(PreferedAngleY, this, "PreferedAngleY", FbxNumberDT, 0.0, forceSet);
    FbxProperty::InitDouble(PreferedAngleZ, this, "PreferedAngleZ", FbxNumberDT, 0.0, forceSet);
    // Both references start empty. GetTarget and GetTargetUp read their first source object.
    FbxProperty::InitReference(LookAtProperty, this, "LookAtProperty", FbxObjectDT, nullptr, forceSet);
    FbxProperty::InitReference(UpVectorProperty, this, "UpVectorProperty", FbxObjectDT, nullptr, forceSet);
    FbxProperty::InitBool(Show, this, "Show", FbxBoolDT, true, forceSet);
    FbxProperty::InitBool(NegativePercentShapeSupport, this, "NegativePercentShapeSupport", FbxBoolDT, true, forceSet);
    // -1 means no default attribute. GetNodeAttribute then calls GetNodeAttributeByIndex(-1) and
    // gets null, and AddNodeAttribute moves the index to 0 on the first attribute.
    FbxProperty::InitInt(DefaultAttributeIndex, this, "DefaultAttributeIndex", FbxIntegerDT, -1, forceSet);
    FbxProperty::InitBool(Freeze, this, "Freeze", FbxBoolDT, false, forceSet);
    FbxProperty::InitBool(LODBox, this, "LODBox", FbxBoolDT, false, forceSet);
    // Only the three local transform vectors and Visibility carry the animatable flag.
    FbxProperty::InitDouble3(LclTranslation, this, "Lcl Translation", FbxLocalTranslationDT, zero, forceSet,
                           animatable);
    FbxProperty::InitDouble3(LclRotation, this, "Lcl Rotation", FbxLocalRotationDT, zero, forceSet, animatable);
    FbxProperty::InitDouble3(LclScaling, this, "Lcl Scaling", FbxLocalScalingDT, one, forceSet, animatable);
    FbxProperty::InitDouble(Visibility, this, "Visibility", FbxVisibilityDT, 1.0, forceSet, animatable);
    FbxProperty::InitBool(VisibilityInheritance, this, "Visibility Inheritance", FbxVisibilityInheritanceDT, true,
                        forceSet);
}

// A fresh node (from null) resets its pivot sets and forces Visibility to 1.0, while a node built
// from another object skips both. The pivot store is bound to this node before that reset.
void FbxNode::Construct(const FbxObject* from)
{
    FbxObject::Construct(from);
    mCullingType = eCullingOff;
    mCreatedByReader = false;
    mPivots.SetNode(this);
    mShadingMode = 0;
    if (!from) {
        mPivots.Reset();
        if (Visibility.IsValid()) Visibility.Set(1.0);
    }
    mShadingMode = eFlatShading;
}

// Drops the node's own character links, poses and pending names before the base class destroys its
// parts.
void FbxNode::DestructOwnParts(bool recursive)
{
    ReleaseCharacterLinks();
    LeavePoses();
    mPendingChildNames.DeleteStringsAndClear();
    FbxObject::DestructOwnParts(recursive);
}

// ---------------------------------------------------------------- hierarchy

FbxNode* FbxNode::GetParent() const { return GetDstObject<FbxNode>(0); }

bool FbxNode::AddChild(FbxNode* child)
{
    if (!child) return false;
    // A node under itself would make every walk of the tree endless. Only a
    // child with children of its own can be an ancestor, so a tree built from
    // the top never walks up (which would cost the depth at every level).
    if (child == this) return false;
    // Example: with A above B above C, C->AddChild(A) walks up from C through B to A, finds A and
    // refuses.
    if (child->GetChildCount() > 0)
        for (const FbxNode* ancestor = GetParent(); ancestor; ancestor = ancestor->GetParent())
            if (ancestor == child) return false;
    // A node keeps a single parent, so it is disconnected from the old one first; GetParent reads
    // only destination 0. If the new connection is then refused, the child is left with no parent.
    if (FbxNode* parent = child->GetParent()) parent->RootProperty().DisconnectSrcObject(child);
    return RootProperty().ConnectSrcObject(child, 0);
}

// Returns the pointer it was given whether or not it was connected here. Only a null argument
// gives null.
FbxNode* FbxNode::RemoveChild(FbxNode* child)
{
    if (!child) return nullptr;
    RootProperty().DisconnectSrcObject(child);
    return child;
}

// Recursive counting sums every descendant: two children with three children each give 2 + 3 + 3 =
// 8.
int FbxNode::GetChildCount(bool recursive) const
{
    const int count = GetSrcObjectCount<FbxNode>();
    int total = count;
    if (recursive)
        for (int i = 0; i < count; ++i)
            if (FbxNode* child = GetChild(i)) total += child->GetChildCount(true);
    return total;
}

FbxNode* FbxNode::GetChild(int index) const
{
    if (index < 0 || index >= GetSrcObjectCount<FbxNode>()) return nullptr;
    return GetSrcObject<FbxNode>(index);
}

// Searches depth-first: each child's own name is tested before its subtree, and an earlier
// sibling's whole subtree before a later sibling. useInitialName compares against the initial name
// instead of the current one.
FbxNode* FbxNode::FindChild(const char* name, bool recursive, bool useInitialName) const
{
    FbxSrcObjectIterator it(this, FbxNode::ClassId);
    for (FbxObject* object = it.Next(); object; object = it.Next()) {
        FbxNode* child = static_cast<FbxNode*>(object);
        const char* childName = useInitialName ? child->GetInitialName() : child->GetName();
        if (FbxString(name) == FbxString(childName)) return child;
        if (recursive)
            if (FbxNode* found = child->FindChild(name, true, useInitialName)) return found;
    }
    return nullptr;
}

const char* FbxNode::GetPendingChildName(int index) const
{
    // Null when index is outside the pending-name list.
    return mPendingChildNames.IsValidIndex(index) ? mPendingChildNames[index]->Buffer() : nullptr;
}

// ---------------------------------------------------------------- attributes

int FbxNode::GetNodeAttributeCount() const { return GetSrcObjectCount<FbxNodeAttribute>(); }

FbxNodeAttribute* FbxNode::GetNodeAttributeByIndex(int index) const
{
    if (index < 0 || index >= GetNodeAttributeCount()) return nullptr;
    return GetSrcObject<FbxNodeAttribute>(index);
}

// Uses the stored default index, so it returns null while that index is -1 or past the attribute
// count.
FbxNodeAttribute* FbxNode::GetNodeAttribute() const { return GetNodeAttributeByIndex(DefaultAttributeIndex.Get()); }

int FbxNode::GetDefaultNodeAttributeIndex() const { return DefaultAttributeIndex.Get(); }

bool FbxNode::SetDefaultNodeAttributeIndex(int index, FbxStatus* status)
{
    // The status is cleared up front, so on success the caller sees a cleared status. An
    // out-of-range index sets FbxStatusIndexOutOfRange and leaves the default unchanged.
    if (status) status->Clear();
    if (index < 0 || index >= GetNodeAttributeCount()) {
        if (status) status->SetCode(FbxStatusIndexOutOfRange);
        return false;
    }
    DefaultAttributeIndex.Set(index);
    return true;
}

int FbxNode::FindNodeAttribute(const FbxNodeAttribute* attribute) const
{
    // Searches from the last index down and returns -1 when the attribute is not attached.
    for (int i = GetNodeAttributeCount() - 1; i >= 0; --i)
        if (GetNodeAttributeByIndex(i) == attribute) return i;
    return -1;
}

FbxNodeAttribute* FbxNode::SetNodeAttribute(FbxNodeAttribute* attribute)
{
    // An attribute that is already attached is only made the default. Nothing is detached and null
    // is returned.
    if (attribute) {
        const int index = FindNodeAttribute(attribute);
        if (index >= 0) {
            if (index < GetNodeAttributeCount()) DefaultAttributeIndex.Set(index);
            return nullptr;
        }
    }
    // Otherwise every attached attribute is disconnected. The one at the default index is
    // returned, and the rest are destroyed when no node uses them. Example: with [A, B], default 1
    // and a new C, A goes, B is returned, and C is attached with default 0.
    FbxNodeAttribute* former = nullptr;
    for (int i = GetNodeAttributeCount() - 1; i >= 0; --i) {
        FbxNodeAttribute* old = GetNodeAttributeByIndex(i);
        if (!old) continue;
        RootProperty().DisconnectSrcObject(old);
        if (i == DefaultAttributeIndex.Get())
            former = old;
        else if (old->GetNodeCount() == 0)  // another node may still use it
            old->Destroy(false);
    }
    if (attribute) {
        RootProperty().ConnectSrcObject(attribute, 0);
        if (GetNodeAttributeCount() >= 1) DefaultAttributeIndex.Set(0);
    }
    return former;
}

bool FbxNode::AddNodeAttribute(FbxNodeAttribute* attribute, FbxStatus* status)
{
    // Null and already attached attributes are refused. The default index is set only while none
    // exists, so a second attribute leaves the default where it was; status is touched only in
    // that case.
    if (!attribute || FindNodeAttribute(attribute) >= 0) return false;
    const bool connected = RootProperty().ConnectSrcObject(attribute, 0);
    if (connected && DefaultAttributeIndex.Get() < 0) SetDefaultNodeAttributeIndex(0, status);
    return connected;
}

FbxNodeAttribute* FbxNode::RemoveNodeAttributeByIndex(int index)
{
    FbxNodeAttribute* attribute = GetNodeAttributeByIndex(index);
    if (!attribute) return nullptr;
    RootProperty().DisconnectSrcObject(attribute);
    // Keeps the default on the same attribute when an earlier one goes: with [A, B, C] and default
    // 2, removing index 0 makes it 1, still C. Removing the default itself moves it one back. When
    // that would give -1, it stays 0 and now names what was index 1.
    const int current = DefaultAttributeIndex.Get();
    if (current < index) return attribute;
    const int next = current - 1;
    if (next >= 0 && next < GetNodeAttributeCount()) DefaultAttributeIndex.Set(next);
    return attribute;
}

// The default attribute wins when it has the wanted type; otherwise, with searchAll, the lowest
// index of that type is taken. The result must also be of classId's class, and an invalid classId
// gives null. Example: with [skeleton, mesh] and default 1, GetMesh returns the mesh, while
// GetSkeleton gives null because it does not search.
FbxNodeAttribute* FbxNode::GetTypedNodeAttribute(int type, const FbxClassId& classId, bool searchAll) const
{
    FbxNodeAttribute* found = GetNodeAttribute();
    if (found && found->GetAttributeType() != type) found = nullptr;
    if (!found && searchAll) {
        const int count = GetNodeAttributeCount();
        for (int i = 0; i < count && !found; ++i) {
            FbxNodeAttribute* attribute = GetNodeAttributeByIndex(i);
            if (attribute && attribute->GetAttributeType() == type) found = attribute;
        }
    }
    return found && classId.IsValid() && found->GetClassId().Is(classId) ? found : nullptr;
}

FbxSkeleton* FbxNode::GetSkeleton() const
{
    return static_cast<FbxSkeleton*>(GetTypedNodeAttribute(FbxNodeAttribute::eSkeleton, FbxSkeleton::ClassId, false));
}

// Looks only at the default attribute. A type outside the listed geometry kinds, or an attribute
// that FbxCast rejects as FbxGeometry, gives null.
FbxGeometry* FbxNode::GetGeometry() const
{
    FbxNodeAttribute* attribute = GetNodeAttribute();
    if (!attribute) return nullptr;
    switch (attribute->GetAttributeType()) {
    case FbxNodeAttribute::eMesh:
    case FbxNodeAttribute::eNurbs:
    case FbxNodeAttribute::ePatch:
    case FbxNodeAttribute::eNurbsCurve:
    case FbxNodeAttribute::eTrimNurbsSurface:
    case FbxNodeAttribute::eBoundary:
    case FbxNodeAttribute::eNurbsSurface:
    case FbxNodeAttribute::eSubDiv:
    case FbxNodeAttribute::eLine:
        return FbxCast<FbxGeometry>(attribute);
    default:
        return nullptr;
    }
}

FbxMesh* FbxNode::GetMesh() const
{
    return static_cast<FbxMesh*>(GetTypedNodeAttribute(FbxNodeAttribute::eMesh, FbxMesh::ClassId, true));
}

FbxCamera* FbxNode::GetCamera() const
{
    return static_cast<FbxCamera*>(GetTypedNodeAttribute(FbxNodeAttribute::eCamera, FbxCamera::ClassId, false));
}

FbxCameraSwitcher* FbxNode::GetCameraSwitcher() const
{
    return static_cast<FbxCameraSwitcher*>(
        GetTypedNodeAttribute(FbxNodeAttribute::eCameraSwitcher, FbxCameraSwitcher::ClassId, false));
}

// ---------------------------------------------------------------- materials

int FbxNode::AddMaterial(FbxObject* material)
{
    // A null or refused material is a failure, not the last material's index.
    if (!material || !RootProperty().ConnectSrcObject(material, 0)) return -1;
    // The count after a successful connection, less one: with two materials already, the new one
    // reports 2.
    return GetMaterialCount() - 1;
}

int FbxNode::GetMaterialCount() const
{
    // The class is looked up by name on each call. While it is not registered, the node reports
    // zero materials and GetMaterial returns null.
    const FbxClassId material = ClassNamed("FbxSurfaceMaterial");
    return material.IsValid() ? GetSrcObjectCount(material) : 0;
}

FbxObject* FbxNode::GetMaterial(int index) const
{
    const FbxClassId material = ClassNamed("FbxSurfaceMaterial");
    if (!material.IsValid() || index < 0 || index >= GetSrcObjectCount(material)) return nullptr;
    return GetSrcObject(material, index);
}

// ---------------------------------------------------------------- targets and display

void FbxNode::SetTarget(FbxNode* node) { LookAtProperty.SetReferencedObject(node); }
void FbxNode::SetTargetUp(FbxNode* node) { UpVectorProperty.SetReferencedObject(node); }

FbxNode* FbxNode::TargetOf(const FbxProperty& property) const
{
    // Gives null unless NotifyGet succeeds, and also when the property's first source object is
    // not a node.
    if (!property.NotifyGet()) return nullptr;
    return FbxCast<FbxNode>(property.GetSrcObject(0));
}

FbxNode* FbxNode::GetTarget() const { return TargetOf(LookAtProperty); }
FbxNode* FbxNode::GetTargetUp() const { return TargetOf(UpVectorProperty); }

void FbxNode::SetVisibility(bool visible)
{
    // With an invalid Visibility property nothing is stored.
    if (Visibility.IsValid()) Visibility.Set(visible ? 1.0 : 0.0);
}

// Any non-zero value counts as visible, so 0.5 reads true. An invalid property reads false.
bool FbxNode::GetVisibility() const { return Visibility.IsValid() && !(Visibility.Get() == 0.0); }

const char* FbxNode::GetTypeName() const
{
    FbxNodeAttribute* attribute = GetNodeAttribute();
    // With no default attribute the node reports "Null", and GetTypeFlags does the same.
    return attribute ? attribute->GetTypeName() : "Null";
}

FbxStringList FbxNode::GetTypeFlags() const
{
    if (FbxNodeAttribute* attribute = GetNodeAttribute()) return attribute->GetTypeFlags();
    FbxStringList flags;
    flags.Add("Null");
    return flags;
}

bool FbxNode::PropertyNotify(int notifyType, FbxProperty& property)
{
    // Only set notices on a node inside a scene call InvalidateNode on the evaluator. Every notice
    // is then passed on to the base class.
    if (notifyType == FbxPropertyFlags::eSet && GetScene())
        if (FbxAnimEvaluator* evaluator = RootProperty().GetAnimEvaluator()) evaluator->InvalidateNode(this);
    return FbxObject::PropertyNotify(notifyType, property);
}

// ---------------------------------------------------------------- evaluation

// Nodes evaluate through the evaluator of their scene, else the manager's.
// Only a failed allocation of the manager's leaves none: the node then
// answers the identity (and zero, unit scaling) rather than fail.
const FbxAffineMatrix& FbxNode::EvaluateGlobalTransform(const FbxTime& time, int pivotSet, bool applyTarget,
                                                        bool forceEval)
{
    FbxAnimEvaluator* evaluator = RootProperty().GetAnimEvaluator();
    return evaluator ? evaluator->GetNodeGlobalTransform(this, time, pivotSet, applyTarget, forceEval)
                     : IdentityMatrix();
}

const FbxAffineMatrix& FbxNode::EvaluateLocalTransform(const FbxTime& time, int pivotSet, bool applyTarget,
                                                       bool forceEval)
{
    FbxAnimEvaluator* evaluator = RootProperty().GetAnimEvaluator();
    return evaluator ? evaluator->GetNodeLocalTransform(this, time, pivotSet, applyTarget, forceEval)
                     : IdentityMatrix();
}

FbxVector4 FbxNode::EvaluateLocalTranslation(const FbxTime& time, int pivotSet, bool applyTarget, bool forceEval)
{
    FbxAnimEvaluator* evaluator = RootProperty().GetAnimEvaluator();
    return evaluator ? evaluator->GetNodeLocalTranslation(this, time, pivotSet, applyTarget, forceEval)
                     : FbxVector4();
}

FbxVector4 FbxNode::EvaluateLocalRotation(const FbxTime& time, int pivotSet, bool applyTarget, bool forceEval)
{
    FbxAnimEvaluator* evaluator = RootProperty().GetAnimEvaluator();
    return evaluator ? evaluator->GetNodeLocalRotation(this, time, pivotSet, applyTarget, forceEval)
                     : FbxVector4();
}

FbxVector4 FbxNode::EvaluateLocalScaling(const FbxTime& time, int pivotSet, bool applyTarget, bool forceEval)
{
    FbxAnimEvaluator* evaluator = RootProperty().GetAnimEvaluator();
    return evaluator ? evaluator->GetNodeLocalScaling(this, time, pivotSet, applyTarget, forceEval)
                     : FbxVector4(1.0, 1.0, 1.0, 1.0);
}

bool FbxNode::GetAnimationInterval(FbxTimeSpan& interval, FbxObject* stack, int layerIndex)
{
    // The interval starts inverted, with start INT64_MAX and stop -INT64_MAX. False is returned
    // when no curve node reports a span.
    interval.Set(FbxTime(INT64_MAX), FbxTime(-INT64_MAX));
    // Without a stack, the first stack of the scene at destination 0 is used. No scene or no stack
    // gives false, as does a missing layer at layerIndex.
    if (!stack) {
        FbxScene* scene = GetDstObject<FbxScene>(0);
        stack = scene ? scene->GetSrcObject<FbxAnimStack>(0) : nullptr;
        if (!stack) return false;
    }
    FbxObject* layer = stack->GetSrcObject<FbxAnimLayer>(layerIndex);
    if (!layer) return false;
    return AccumulateAnimationInterval(interval, layer);
}

// Counts only curve nodes connected to the given layer. These are found on this node's properties
// and on its default attribute's, and then the search recurses into each direct child. Returns
// true when any curve node on the way reported a span.
bool FbxNode::AccumulateAnimationInterval(FbxTimeSpan& interval, FbxObject* layer)
{
    const FbxClassId curveNodeClass = FbxAnimCurveNode::ClassId;
    bool any = false;
    auto overProperties = [&](const FbxObject* owner) {
        for (FbxProperty p = owner->GetFirstProperty(); p.IsValid(); p = owner->GetNextProperty(p)) {
            const int count = p.GetSrcObjectCount(curveNodeClass);
            for (int i = 0; i < count; ++i) {
                auto* curveNode = static_cast<FbxAnimCurveNode*>(p.GetSrcObject(curveNodeClass, i));
                if (curveNode && layer->RootProperty().IsConnectedSrcObject(curveNode) &&
                    curveNode->GetAnimationInterval(interval))
                    any = true;
            }
        }
    };
    overProperties(this);
    if (FbxNodeAttribute* attribute = GetNodeAttribute()) overProperties(attribute);
    // GetChildCount here is non-recursive, because each child recurses on its own.
    for (int i = 0; i < GetChildCount(); ++i)
        if (GetChild(i)->AccumulateAnimationInterval(interval, layer)) any = true;
    return any;
}

// ---------------------------------------------------------------- pivot sets

const FbxVector4& FbxNode::GetRotationOffset(int set) const { return mPivots.Read(set).GetValue(FbxPivotRotationOffset); }
const FbxVector4& FbxNode::GetRotationPivot(int set) const { return mPivots.Read(set).GetValue(FbxPivotRotationPivot); }
const FbxVector4& FbxNode::GetPreRotation(int set) const { return mPivots.Read(set).GetValue(FbxPivotPreRotation); }
const FbxVector4& FbxNode::GetPostRotation(int set) const { return mPivots.Read(set).GetValue(FbxPivotPostRotation); }
const FbxVector4& FbxNode::GetScalingOffset(int set) const { return mPivots.Read(set).GetValue(FbxPivotScalingOffset); }
const FbxVector4& FbxNode::GetScalingPivot(int set) const { return mPivots.Read(set).GetValue(FbxPivotScalingPivot); }
FbxVector4 FbxNode::GetGeometricTranslation(int set) const
{
    return mPivots.Read(set).GetValue(FbxPivotGeometricTranslation);
}
FbxVector4 FbxNode::GetGeometricRotation(int set) const { return mPivots.Read(set).GetValue(FbxPivotGeometricRotation); }
FbxVector4 FbxNode::GetGeometricScaling(int set) const { return mPivots.Read(set).GetValue(FbxPivotGeometricScaling); }

// A set for which mPivots.Get gives no record is ignored without notice.
void FbxNode::SetPivotSlot(int set, FbxPivotSlot slot, const FbxVector4& value)
{
    if (FbxNodePivot* pivot = mPivots.Get(set)) pivot->SetSlot(slot, value);
}

void FbxNode::SetRotationOffset(int set, const FbxVector4& v) { SetPivotSlot(set, FbxPivotRotationOffset, v); }
void FbxNode::SetRotationPivot(int set, const FbxVector4& v) { SetPivotSlot(set, FbxPivotRotationPivot, v); }
void FbxNode::SetPreRotation(int set, const FbxVector4& v) { SetPivotSlot(set, FbxPivotPreRotation, v); }
void FbxNode::SetPostRotation(int set, const FbxVector4& v) { SetPivotSlot(set, FbxPivotPostRotation, v); }
void FbxNode::SetScalingOffset(int set, const FbxVector4& v) { SetPivotSlot(set, FbxPivotScalingOffset, v); }
void FbxNode::SetScalingPivot(int set, const FbxVector4& v) { SetPivotSlot(set, FbxPivotScalingPivot, v); }
void FbxNode::SetGeometricTranslation(int set, const FbxVector4& v)
{
    SetPivotSlot(set, FbxPivotGeometricTranslation, v);
}
void FbxNode::SetGeometricRotation(int set, const FbxVector4& v) { SetPivotSlot(set, FbxPivotGeometricRotation, v); }
void FbxNode::SetGeometricScaling(int set, const FbxVector4& v) { SetPivotSlot(set, FbxPivotGeometricScaling, v); }

void FbxNode::GetRotationOrder(int set, int& order) const { order = mPivots.Read(set).GetRotationOrder(); }

void FbxNode::SetRotationOrder(int set, int order)
{
    // For a set still at its defaults, an order of 0 is not written. The source set's order is
    // also mirrored into mTransform, whatever the pivot store did.
    if (!mPivots.IsDefault(set) || order != 0)
        if (FbxNodePivot* pivot = mPivots.Get(set)) pivot->SetRotationOrder(order);
    if (set == eSourcePivot) mTransform.GetRotationOrder().SetOrder(order);
}

bool FbxNode::GetRotationSpaceForLimitOnly(int set) const { return mPivots.Read(set).GetRotationSpaceForLimitOnly(); }

int FbxNode::GetQuaternionInterpolation(int set) const { return mPivots.Read(set).GetQuaternionInterpolation(); }

void FbxNode::GetPivotState(int set, int& state) const { state = mPivots.GetState(set); }

void FbxNode::SetPivotState(int set, int state)
{
    // ePivotReference is refused without notice. Every other state goes to mPivots.
    if (state == ePivotReference) return;
    mPivots.SetState(set, state);
}

// Preorder: the node's state is set before its children's.
void FbxNode::SetPivotStateRecursive(FbxNode* node, int set, int state)
{
    if (!node) return;
    node->SetPivotState(set, state);
    for (int i = 0; i < node->GetChildCount(); ++i) SetPivotStateRecursive(node->GetChild(i), set, state);
}

// Copies only the source pivot set into the node properties. It then copies the translation,
// rotation and scaling limits held in mTransform.
void FbxNode::UpdatePropertiesFromPivots()
{
    const FbxNodePivot& pivot = mPivots.Read(eSourcePivot);
    RotationOffset.Set(Double3(pivot.GetValue(FbxPivotRotationOffset)));
    RotationPivot.Set(Double3(pivot.GetValue(FbxPivotRotationPivot)));
    PreRotation.Set(Double3(pivot.GetValue(FbxPivotPreRotation)));
    PostRotation.Set(Double3(pivot.GetValue(FbxPivotPostRotation)));
    ScalingOffset.Set(Double3(pivot.GetValue(FbxPivotScalingOffset)));
    ScalingPivot.Set(Double3(pivot.GetValue(FbxPivotScalingPivot)));
    GeometricTranslation.Set(Double3(pivot.GetValue(FbxPivotGeometricTranslation)));
    GeometricRotation.Set(Double3(pivot.GetValue(FbxPivotGeometricRotation)));
    GeometricScaling.Set(Double3(pivot.GetValue(FbxPivotGeometricScaling)));
    RotationOrder.Set(pivot.GetRotationOrder());
    RotationSpaceForLimitOnly.Set(pivot.GetRotationSpaceForLimitOnly());
    QuaternionInterpolate.Set(pivot.GetQuaternionInterpolation());

    // Each array lists the X, Y, Z flags in the order LimitsToProperties indexes them.
    FbxPropertyT<bool> translationMin[] = {TranslationMinX, TranslationMinY, TranslationMinZ};
    FbxPropertyT<bool> translationMax[] = {TranslationMaxX, TranslationMaxY, TranslationMaxZ};
    LimitsToProperties(mTransform.GetTranslationLimits(), TranslationActive, translationMin, TranslationMin,
                       translationMax, TranslationMax);
    FbxPropertyT<bool> rotationMin[] = {RotationMinX, RotationMinY, RotationMinZ};
    FbxPropertyT<bool> rotationMax[] = {RotationMaxX, RotationMaxY, RotationMaxZ};
    LimitsToProperties(mTransform.GetRotationLimits(), RotationActive, rotationMin, RotationMin, rotationMax,
                       RotationMax);
    FbxPropertyT<bool> scalingMin[] = {ScalingMinX, ScalingMinY, ScalingMinZ};
    FbxPropertyT<bool> scalingMax[] = {ScalingMaxX, ScalingMaxY, ScalingMaxZ};
    LimitsToProperties(mTransform.GetScalingLimits(), ScalingActive, scalingMin, ScalingMin, scalingMax, ScalingMax);
}

// Pushes one pivot set into mTransform: rotation order, limit space, offsets, pivots, and pre and
// post rotation. The geometric values and the quaternion mode are not copied.
void FbxNode::UpdateTransformFromPivots(int set)
{
    const FbxNodePivot& pivot = mPivots.Read(set);
    mTransform.GetRotationOrder().SetOrder(pivot.GetRotationOrder());
    mTransform.SetRotationSpaceForLimitOnly(pivot.GetRotationSpaceForLimitOnly());
    mTransform.SetRotationOffset(pivot.GetValue(FbxPivotRotationOffset));
    mTransform.SetRotationPivot(pivot.GetValue(FbxPivotRotationPivot));
    mTransform.SetPreRotation(pivot.GetValue(FbxPivotPreRotation));
    mTransform.SetPostRotation(pivot.GetValue(FbxPivotPostRotation));
    mTransform.SetScalingOffset(pivot.GetValue(FbxPivotScalingOffset));
    mTransform.SetScalingPivot(pivot.GetValue(FbxPivotScalingPivot));
}

// Sets both the rotation limits in mTransform and the RotationActive property, and returns the
// property's result. SetRotationActiveProperty changes only the property, so the two can differ.
bool FbxNode::SetRotationActive(bool active)
{
    mTransform.GetRotationLimits().SetActive(active);
    return RotationActive.Set(active);
}

bool FbxNode::SetRotationActiveProperty(bool active) { return RotationActive.Set(active); }

// ---------------------------------------------------------------- character links

bool FbxNode::GetCharacterLink(int index, FbxObject** character, int* kind, int* linkIndex, int* subIndex) const
{
    // False for an out-of-range index or any null output pointer, and then no output is written.
    if (!mCharacterLinks.IsValidIndex(index) || !character || !kind || !linkIndex || !subIndex) return false;
    const FbxCharacterLinkRecord& record = mCharacterLinks[index];
    *character = record.mCharacter;
    *kind = record.mKind;
    *linkIndex = record.mIndex;
    *subIndex = record.mSubIndex;
    return true;
}

int FbxNode::FindCharacterLink(const FbxObject* character, int kind, int linkIndex, int subIndex) const
{
    if (!character) return -1;
    // Builds a record from the four values and looks it up in mCharacterLinks. A null character
    // gives -1.
    const FbxCharacterLinkRecord wanted{const_cast<FbxObject*>(character), kind, linkIndex, subIndex};
    return mCharacterLinks.Find(wanted);
}

int FbxNode::RemoveCharacterLink(const FbxObject* character, int kind, int linkIndex, int subIndex)
{
    const int index = FindCharacterLink(character, kind, linkIndex, subIndex);
    // Returns the index the link had, or the negative result of FindCharacterLink when none
    // matched.
    if (index >= 0) mCharacterLinks.RemoveAt(index);
    return index;
}

int FbxNode::InsertCharacterLink(int position, const FbxCharacterLinkRecord& record, bool growByOne)
{
    // Negative positions are refused. Positions past the end append, so with three links a
    // position of 10 becomes 3.
    if (position < 0) return -1;
    if (position > mCharacterLinks.GetCount()) position = mCharacterLinks.GetCount();
    return mCharacterLinks.InsertAt(position, record, growByOne);
}

// ---------------------------------------------------------------- copy and clone

void FbxNode::CopyPivotSet(const FbxNode& other, int set)
{
    // The nine slots copied, in this order, from the other node's pivot set.
    static const FbxPivotSlot kSlots[] = {FbxPivotRotationOffset,        FbxPivotRotationPivot,
                                          FbxPivotPreRotation,           FbxPivotPostRotation,
                                          FbxPivotScalingOffset,         FbxPivotScalingPivot,
                                          FbxPivotGeometricTranslation,  FbxPivotGeometricRotation,
                                          FbxPivotGeometricScaling};
    const FbxNodePivot& theirs = other.mPivots.Read(set);
    const FbxNodePivot& unset = FbxNodePivots::DefaultRecord();
    for (FbxPivotSlot slot : kSlots) {
        const FbxVector4 value = theirs.GetValue(slot);
        // A set still at its defaults takes only values whose x, y or z differs from the default
        // record, so copying defaults leaves it untouched. Once the set is no longer default,
        // every value is written.
        if (!mPivots.IsDefault(set) || DiffersXYZ(value, unset.GetValue(slot))) SetPivotSlot(set, slot, value);
        // For the source set, the six rotation and scaling slots are also mirrored into
        // mTransform. The three geometric slots are not.
        if (set != eSourcePivot) continue;
        switch (slot) {
        case FbxPivotRotationOffset: mTransform.SetRotationOffset(value); break;
        case FbxPivotRotationPivot: mTransform.SetRotationPivot(value); break;
        case FbxPivotPreRotation: mTransform.SetPreRotation(value); break;
        case FbxPivotPostRotation: mTransform.SetPostRotation(value); break;
        case FbxPivotScalingOffset: mTransform.SetScalingOffset(value); break;
        case FbxPivotScalingPivot: mTransform.SetScalingPivot(value); break;
        default: break;
        }
    }
    const int mode = theirs.GetQuaternionInterpolation();
    // The quaternion mode follows the same default rule. For the source set it also goes to the
    // QuaternionInterpolate property.
    if (set == eSourcePivot) QuaternionInterpolate.Set(mode);
    if (!mPivots.IsDefault(set) || mode != 0)
        if (FbxNodePivot* pivot = mPivots.Get(set)) pivot->SetQuaternionInterpolation(mode);
}

FbxObject& FbxNode::Copy(const FbxObject& object)
{
    // A source that cannot be copied leaves this node unchanged.
    if (!CanCopyFrom(object)) return *this;
    const FbxNode& other = static_cast<const FbxNode&>(object);
    mPostTargetRotation = other.mPostTargetRotation;
    mUpTargetRotation = other.mUpTargetRotation;
    // Visibility is reduced to 0 or 1: another node's 0.5 becomes 1.0, and an invalid source
    // property gives 0.0.
    if (Visibility.IsValid())
        Visibility.Set(other.Visibility.IsValid() && !(other.Visibility.Get() == 0.0) ? 1.0 : 0.0);
    mShadingMode = other.mShadingMode;
    CopyPivotSet(other, eSourcePivot);
    CopyPivotSet(other, eDestinationPivot);
    // Assigned after both pivot sets, so the other node's whole transform replaces what
    // CopyPivotSet mirrored into mTransform. The base copy runs last.
    mTransform = other.mTransform;
    mCullingType = other.mCullingType;
    return FbxObject::Copy(object);
}

FbxNode* FbxNode::CloneWithTargets() const
{
    // The node is deep-cloned first. Deep clones of its look-at and up targets, and of each
    // attached attribute, are then attached to the clone.
    FbxNode* clone = FbxCast<FbxNode>(Clone(eDeepClone, nullptr, nullptr));
    if (!clone) return nullptr;
    if (FbxNode* target = GetTarget())
        clone->LookAtProperty.SetReferencedObject(FbxCast<FbxNode>(target->Clone(eDeepClone)));
    if (FbxNode* up = GetTargetUp())
        clone->UpVectorProperty.SetReferencedObject(FbxCast<FbxNode>(up->Clone(eDeepClone)));
    for (int i = 0; i < GetNodeAttributeCount(); ++i) {
        FbxNodeAttribute* attribute = GetNodeAttributeByIndex(i);
        if (!attribute) continue;
        if (FbxNodeAttribute* copy = FbxCast<FbxNodeAttribute>(attribute->Clone(eDeepClone)))
            clone->AddNodeAttribute(copy);
    }
    return clone;
}
