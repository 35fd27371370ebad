/*
 * Defines an animation layer's blending properties with their defaults, connects new curve nodes
 * to the layer and to the animated property, and keeps per-type bypass flags in one 64-bit mask.
 * CreateCurveNode makes the connections that the evaluator's curve-node search later follows: the
 * node becomes a source of both the layer's root property and the property.
 */
#include "fbx/anim/FbxAnimLayer.h"

#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/scene/FbxScene.h"

FBX_OBJECT_IMPLEMENT(FbxAnimLayer)

namespace {

// Bits 0 to 23 are set; this is the mask SetBlendModeBypass writes for type code 24.
constexpr uint64_t kAllTypes = (uint64_t(1) << 24) - 1;

} // namespace

void FbxAnimLayer::ConstructProperties(bool forceSet)
{
    FbxCollection::ConstructProperties(forceSet);
    // Weight starts at 100 and is the only property here flagged animatable, so only it can get a
    // curve node through CreateCurveNode.
    FbxProperty::InitDouble(Weight, this, "Weight", FbxNumberDT, 100.0, forceSet, FbxPropertyFlags::eAnimatable);
    FbxProperty::InitBool(Mute, this, "Mute", FbxBoolDT, false, forceSet, 0);
    FbxProperty::InitBool(Solo, this, "Solo", FbxBoolDT, false, forceSet, 0);
    FbxProperty::InitBool(Lock, this, "Lock", FbxBoolDT, false, forceSet, 0);
    FbxVector3D grey;
    grey[0] = grey[1] = grey[2] = 0.8;
    FbxProperty::InitDouble3(Color, this, "Color", FbxColorDT, grey, forceSet, 0);
    FbxProperty::InitEnum(BlendMode, this, "BlendMode", FbxEnumDT, 0, forceSet, 0);
    FbxProperty::InitEnum(RotationAccumulationMode, this, "RotationAccumulationMode", FbxEnumDT, 0, forceSet, 0);
    FbxProperty::InitEnum(ScaleAccumulationMode, this, "ScaleAccumulationMode", FbxEnumDT, 0, forceSet, 0);
    // A 64-bit mask of bypass flags, bit n for type code n, all off at first.
    FbxProperty::DefineULongLong(BlendModeBypass, this, "BlendModeBypass", FbxULongLongDT, 0, forceSet, 0);
}

FbxAnimCurveNode* FbxAnimLayer::CreateCurveNode(FbxProperty& property)
{
    // A layer outside a scene has nowhere to create the node, so it also answers null.
    if (!property.IsValid() || !property.GetFlag(FbxPropertyFlags::eAnimatable)) return nullptr;
    FbxScene* scene = GetScene();
    if (!scene) return nullptr;
    FbxAnimCurveNode* node = FbxAnimCurveNode::CreateCurveNodeForProperty(property, scene);
    if (node) {
        // The node joins the layer through its root property, the property is flagged animated,
        // and the node becomes a source of the property.
        RootProperty().ConnectSrcObject(node, 0);
        property.ModifyFlag(FbxPropertyFlags::eAnimated, true);
        property.ConnectSrcObject(node, 0);
    }
    return node;
}

bool FbxAnimLayer::GetBlendModeBypass(int typeCode) const
{
    // Codes outside 1 to 23 read as false, so code 24 can only be written. Example: mask 40 (bits
    // 3 and 5) gives true for code 5 and false for code 4.
    if (typeCode < 1 || typeCode > 23) return false;
    return (BlendModeBypass.GetUInt64() >> typeCode) & 1u;
}

void FbxAnimLayer::SetBlendModeBypass(int typeCode, bool on)
{
    // Code 24 replaces the whole mask, while other codes touch one bit. Example: from mask 0,
    // setting code 5 on gives 32, and setting it off again gives 0.
    if (typeCode < 1 || typeCode > 24) return;
    uint64_t bits = BlendModeBypass.GetUInt64();
    if (typeCode == 24) bits = on ? kAllTypes : 0;
    else if (on) bits |= uint64_t(1) << typeCode;
    else bits &= ~(uint64_t(1) << typeCode);
    BlendModeBypass.SetUInt64(bits);
}

void FbxAnimLayer::Reset()
{
    // Restores, through setters, the same values ConstructProperties gives.
    Weight.SetDouble(100.0);
    Mute.SetBool(false);
    Solo.SetBool(false);
    Lock.SetBool(false);
    FbxVector3D grey;
    grey[0] = grey[1] = grey[2] = 0.8;
    Color.SetDouble3(grey);
    const int zero = 0;
    BlendMode.Set(&zero, eFbxEnum);
    RotationAccumulationMode.Set(&zero, eFbxEnum);
    ScaleAccumulationMode.Set(&zero, eFbxEnum);
    BlendModeBypass.SetUInt64(0);
}
