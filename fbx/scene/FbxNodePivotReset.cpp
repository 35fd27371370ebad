// A node's pivot conversion: the two pivot sets compared, the geometric
// difference moved into the geometry, the static values converted and the
// curves handed to the curve filter; and the limit reset.
#include "fbx/anim/FbxPivotCurveFilter.h"
#include "fbx/scene/FbxNode.h"

#include "fbx/scene/FbxGeometry.h"
#include "fbx/scene/FbxPivotConversion.h"

#include <cmath>

namespace {

// Per-component tolerance of PivotResetDiffers: differences up to this count as equal.
constexpr double kPivotResetTolerance = 1e-6;

// A set in the reference state takes no part: it reads as the defaults.
const FbxNodePivot& PivotSetTakingPart(FbxNode& node, int set)
{
    FbxNodePivots& pivots = node.GetPivots();
    return pivots.GetState(set) == FbxNode::ePivotActive ? pivots.Read(set) : FbxNodePivots::DefaultRecord();
}

// Compares x, y and z only. The negated <= makes a NaN difference count as differing, where a
// plain > would call it equal.
bool PivotResetDiffers(const FbxVector4& a, const FbxVector4& b)
{
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(a[i] - b[i]) <= kPivotResetTolerance)) return true;
    return false;
}

// What of a set the filter converts between (rotation offsets aside).
void PivotResetToTransform(const FbxNodePivot& set, FbxNodeTransform& out)
{
    out.GetRotationOrder().SetOrder(set.GetRotationOrder());
    out.SetRotationSpaceForLimitOnly(set.GetRotationSpaceForLimitOnly());
    out.SetRotationPivot(set.GetValue(FbxPivotRotationPivot));
    out.SetPreRotation(set.GetValue(FbxPivotPreRotation));
    out.SetPostRotation(set.GetValue(FbxPivotPostRotation));
    out.SetScalingOffset(set.GetValue(FbxPivotScalingOffset));
    out.SetScalingPivot(set.GetValue(FbxPivotScalingPivot));
}

// Unset slots give zero translation, zero rotation and unit scaling, so a set with no record
// yields the identity.
FbxAffineMatrix PivotResetGeometric(const FbxNodePivot& set)
{
    FbxAffineMatrix geometric;
    geometric.SetTRS(set.GetValue(FbxPivotGeometricTranslation), set.GetValue(FbxPivotGeometricRotation),
                     set.GetValue(FbxPivotGeometricScaling));
    return geometric;
}

FbxVector4 PivotResetVector(const FbxDouble3& v) { return FbxVector4(v[0], v[1], v[2], 0.0); }
FbxDouble3 PivotResetDouble3(const FbxVector4& v) { return FbxDouble3{{v[0], v[1], v[2]}}; }

// The node and its descendants, each once, parents before children.
void PivotResetSubtree(FbxNode* root, FbxArray<FbxNode*>& nodes)
{
    nodes.Add(root);
    for (int i = 0; i < nodes.GetCount(); ++i) {
        FbxNode* node = nodes[i];
        for (int c = 0, n = node->GetChildCount(); c < n; ++c)
            if (FbxNode* child = node->GetChild(c)) nodes.Add(child);
    }
}

// Set 0 takes the values of the given set (a copy: it may be set 1's record).
void PivotResetAdopt(FbxNode& node, const FbxNodePivot& from)
{
    static const FbxPivotSlot kSlots[] = {FbxPivotRotationOffset,       FbxPivotRotationPivot,
                                          FbxPivotPreRotation,          FbxPivotPostRotation,
                                          FbxPivotScalingOffset,        FbxPivotScalingPivot,
                                          FbxPivotGeometricTranslation, FbxPivotGeometricRotation,
                                          FbxPivotGeometricScaling};
    FbxVector4 values[FbxPivotSlotCount];
    for (FbxPivotSlot slot : kSlots) values[slot] = from.GetValue(slot);
    const int order = from.GetRotationOrder();
    const bool limitOnly = from.GetRotationSpaceForLimitOnly();
    const int mode = from.GetQuaternionInterpolation();

    FbxNodePivots& pivots = node.GetPivots();
    const FbxNodePivot& unset = FbxNodePivots::DefaultRecord();
    // A set without a record stays without one while it only gets defaults.
    const bool owned = &pivots.Read(FbxNode::eSourcePivot) != &unset;
    // A record is made only if set 0 already owns one or something to adopt is not default.
    // Example: adopting an all-default set into a node whose set 0 has no record only sets the
    // rotation order and returns.
    bool differs = owned || limitOnly || mode != 0;
    for (FbxPivotSlot slot : kSlots) differs = differs || PivotResetDiffers(values[slot], unset.GetValue(slot));
    // The rotation order goes through the node on every path, including the early return below.
    node.SetRotationOrder(FbxNode::eSourcePivot, order);
    if (!differs) return;
    FbxNodePivot* target = pivots.Get(FbxNode::eSourcePivot);
    // Get fails here only when no storage can be had; the adopted values are then dropped.
    if (!target) return;
    for (FbxPivotSlot slot : kSlots) target->SetSlot(slot, values[slot]);
    target->SetRotationOrder(order);
    target->SetRotationSpaceForLimitOnly(limitOnly);
    target->SetQuaternionInterpolation(mode);
}

// Switches one kind of limit off: the active flag and every per-axis min and max flag are cleared,
// and both bounds are set to bound on every axis.
void PivotResetLimits(FbxTransformLimits& limits, FbxPropertyT<bool>& active, FbxPropertyT<bool>* minBits,
                      FbxPropertyT<FbxDouble3>& min, FbxPropertyT<bool>* maxBits, FbxPropertyT<FbxDouble3>& max,
                      double bound)
{
    active.Set(false);
    for (int i = 0; i < 3; ++i) {
        minBits[i].Set(false);
        maxBits[i].Set(false);
    }
    min.Set(FbxDouble3{{bound, bound, bound}});
    max.Set(FbxDouble3{{bound, bound, bound}});
    // The record follows the properties, so that writing the node (which
    // copies the record back into them) keeps the reset.
    limits.SetActive(active.Get());
    limits.SetMinActive(minBits[0].Get(), minBits[1].Get(), minBits[2].Get());
    limits.SetMaxActive(maxBits[0].Get(), maxBits[1].Get(), maxBits[2].Get());
    const FbxDouble3 low = min.Get(), high = max.Get();
    limits.SetMin(FbxVector4(low[0], low[1], low[2], 0.0));
    limits.SetMax(FbxVector4(high[0], high[1], high[2], 0.0));
}

} // namespace

// Fills converter from the two sets as they take part, the node's current limits and the frame
// rate, and as a side effect moves the geometric difference into the geometry. Returns whether
// pivots, scaling offset, pre- or post-rotation, rotation order or quaternion interpolation
// differ; a rotation offset difference alone returns false and is left to the caller through
// mRotationOffsetShift.
bool FbxNode::SetupPivotConversion(FbxPivotConversionSetup& converter, int sourceSet, int destinationSet,
                                   double frameRate, int option, FbxPivotGeometryMap* visited)
{
    const FbxNodePivot& source = PivotSetTakingPart(*this, sourceSet);
    const FbxNodePivot& destination = PivotSetTakingPart(*this, destinationSet);
    // Cleared first so that nothing from an earlier use of converter survives.
    converter.mSource = FbxNodeTransform();
    converter.mDestination = FbxNodeTransform();
    PivotResetToTransform(source, converter.mSource);
    PivotResetToTransform(destination, converter.mDestination);
    converter.mSource.GetTranslationLimits() = mTransform.GetTranslationLimits();
    converter.mSource.GetRotationLimits() = mTransform.GetRotationLimits();
    converter.mSource.GetScalingLimits() = mTransform.GetScalingLimits();
    converter.mRotationLimitOnly = source.GetRotationSpaceForLimitOnly();
    // A kind counts as limited only when its property is on and its record has some min or max
    // flag on.
    converter.mTranslationLimited = TranslationActive.Get() && mTransform.GetTranslationLimits().GetAnyMinMaxActive();
    converter.mRotationLimited = RotationActive.Get() && mTransform.GetRotationLimits().GetAnyMinMaxActive();
    converter.mScalingLimited = ScalingActive.Get() && mTransform.GetScalingLimits().GetAnyMinMaxActive();

    const FbxVector4 shift = source.GetValue(FbxPivotRotationOffset) - destination.GetValue(FbxPivotRotationOffset);
    converter.mRotationOffsetShift = FbxVector4(shift[0], shift[1], shift[2], 0.0);
    converter.mOffsetsDiffer =
        PivotResetDiffers(source.GetValue(FbxPivotRotationPivot), destination.GetValue(FbxPivotRotationPivot)) ||
        PivotResetDiffers(source.GetValue(FbxPivotScalingPivot), destination.GetValue(FbxPivotScalingPivot)) ||
        PivotResetDiffers(source.GetValue(FbxPivotScalingOffset), destination.GetValue(FbxPivotScalingOffset));
    // Pre- and post-rotation always count: the evaluator applies them
    // whether or not rotation limits are on.
    converter.mRotationDiffers =
        source.GetRotationOrder() != destination.GetRotationOrder() ||
        PivotResetDiffers(source.GetValue(FbxPivotPreRotation), destination.GetValue(FbxPivotPreRotation)) ||
        PivotResetDiffers(source.GetValue(FbxPivotPostRotation), destination.GetValue(FbxPivotPostRotation));
    converter.mSourceInterpolation = source.GetQuaternionInterpolation();
    converter.mDestinationInterpolation = destination.GetQuaternionInterpolation();
    converter.mStep = FbxTime(0);
    // The step is one frame in ticks, rounded: for a rate of 30 it is FbxTicksPerSecond / 30,
    // rounded. A non-finite, zero or negative rate, or one so high that the step rounds below one
    // tick, leaves it at zero.
    if (std::isfinite(frameRate) && frameRate > 0.0) {
        const double ticks = std::round(static_cast<double>(FbxTicksPerSecond) / frameRate);
        if (ticks >= 1.0) converter.mStep = FbxTime(static_cast<int64_t>(ticks));
    }
    converter.mOption = option;
    // Runs whatever the return value, so the geometry moves even when nothing else needs
    // converting.
    ComputeGeometricPivot(sourceSet, destinationSet, visited);
    return converter.mOffsetsDiffer || converter.mRotationDiffers ||
           converter.mSourceInterpolation != converter.mDestinationInterpolation;
}

void FbxNode::ComputeGeometricPivot(int sourceSet, int destinationSet, FbxPivotGeometryMap* visited)
{
    FbxGeometry* geometry = GetGeometry();
    if (!geometry) return;
    // The second value of Insert reports whether the geometry was new, so a geometry shared by
    // several nodes is shifted only by the first of them. Without a map, every call shifts it.
    if (visited && !visited->Insert(geometry, 1).second) return;
    // The matrices are compared exactly below: any difference, however small, rewrites the pivot.
    const FbxAffineMatrix before = PivotResetGeometric(PivotSetTakingPart(*this, sourceSet));
    const FbxAffineMatrix after = PivotResetGeometric(PivotSetTakingPart(*this, destinationSet));
    // Points keep their place: after(new pivot(p)) = before(old pivot(p)).
    if (before != after) geometry->SetPivot(after.Inverse() * before * geometry->GetPivot());
}

void FbxNode::ConvertPivotAnimationNode(FbxObject* stack, bool keepSource, double frameRate, int option,
                                        FbxPivotGeometryMap* visited)
{
    UpdatePropertiesFromPivots();
    FbxPivotConversionSetup converter;
    const bool differs = SetupPivotConversion(converter, eSourcePivot, eDestinationPivot, frameRate, option, visited);
    const FbxVector4& shift = converter.mRotationOffsetShift;
    // Curves are converted when anything differs (interpolation included), when the converter
    // reports changes or when the shift is non-zero. The static values below need Changes() or a
    // shift, so an interpolation difference alone reaches only the curves.
    if (differs || converter.Changes() || FbxHasNonZeroXYZ(shift))
        FbxConvertPivotCurves(this, stack, converter);
    if (converter.Changes() || FbxHasNonZeroXYZ(shift)) {
        FbxVector4 trs[FbxPivotConversionSetup::eKindCount] = {
            PivotResetVector(LclTranslation.Get()), PivotResetVector(LclRotation.Get()),
            PivotResetVector(LclScaling.Get())};
        // A copy of the rotation from before conversion, since Convert receives trs to rewrite in
        // place.
        const FbxVector4 rotation = trs[FbxPivotConversionSetup::eRotation];
        converter.Convert(trs, rotation);
        // The rotation offset difference is added to the converted translation, on x, y and z
        // only.
        for (int i = 0; i < 3; ++i) trs[0][i] += shift[i];
        LclTranslation.Set(PivotResetDouble3(trs[0]));
        LclRotation.Set(PivotResetDouble3(trs[1]));
        LclScaling.Set(PivotResetDouble3(trs[2]));
    }
    // The limits now live in the values; the record follows the properties
    // so that writing the node does not switch them back on.
    if (converter.mTranslationLimited) {
        TranslationActive.Set(false);
        mTransform.GetTranslationLimits().SetActive(false);
    }
    // Rotation and scaling limits go off in every case; translation limits go off only when they
    // were in effect.
    RotationActive.Set(false);
    mTransform.GetRotationLimits().SetActive(false);
    ScalingActive.Set(false);
    mTransform.GetScalingLimits().SetActive(false);
    // With keepSource, set 0 keeps its old values. Otherwise it adopts the destination set as that
    // set takes part, and the transform and then the properties are rebuilt from it.
    if (keepSource) return;
    PivotResetAdopt(*this, PivotSetTakingPart(*this, eDestinationPivot));
    UpdateTransformFromPivots(eSourcePivot);
    UpdatePropertiesFromPivots();
}

void FbxNode::ConvertPivotAnimationRecursive(FbxObject* stack, bool keepSource, double frameRate, int option,
                                             FbxPivotGeometryMap* visited)
{
    FbxArray<FbxNode*> nodes;
    // One visited map is shared across the subtree, which is walked parents first.
    PivotResetSubtree(this, nodes);
    for (int i = 0; i < nodes.GetCount(); ++i)
        nodes[i]->ConvertPivotAnimationNode(stack, keepSource, frameRate, option, visited);
}

void FbxNode::ConvertPivotAnimation(FbxObject* stack, bool keepSource, double frameRate, int option)
{
    // The map lives only for this call, so a geometry shifted in one conversion can be shifted
    // again by the next.
    FbxPivotGeometryMap visited;
    ConvertPivotAnimationRecursive(stack, keepSource, frameRate, option, &visited);
    visited.ClearAll();
}

void FbxNode::ResetLimitsRecursive(FbxNode* node)
{
    // Translation and rotation bounds become zero and scaling bounds one, for the node and every
    // descendant.
    if (!node) return;
    FbxArray<FbxNode*> nodes;
    PivotResetSubtree(node, nodes);
    for (int i = 0; i < nodes.GetCount(); ++i) {
        FbxNode& n = *nodes[i];
        FbxPropertyT<bool> translationMin[] = {n.TranslationMinX, n.TranslationMinY, n.TranslationMinZ};
        FbxPropertyT<bool> translationMax[] = {n.TranslationMaxX, n.TranslationMaxY, n.TranslationMaxZ};
        PivotResetLimits(n.GetTranslationLimits(), n.TranslationActive, translationMin, n.TranslationMin,
                         translationMax, n.TranslationMax, 0.0);
        FbxPropertyT<bool> rotationMin[] = {n.RotationMinX, n.RotationMinY, n.RotationMinZ};
        FbxPropertyT<bool> rotationMax[] = {n.RotationMaxX, n.RotationMaxY, n.RotationMaxZ};
        PivotResetLimits(n.GetRotationLimits(), n.RotationActive, rotationMin, n.RotationMin, rotationMax,
                         n.RotationMax, 0.0);
        FbxPropertyT<bool> scalingMin[] = {n.ScalingMinX, n.ScalingMinY, n.ScalingMinZ};
        FbxPropertyT<bool> scalingMax[] = {n.ScalingMaxX, n.ScalingMaxY, n.ScalingMaxZ};
        PivotResetLimits(n.GetScalingLimits(), n.ScalingActive, scalingMin, n.ScalingMin, scalingMax, n.ScalingMax,
                         1.0);
    }
}

void FbxNode::ResetPivotSetAndConvertAnimation(double frameRate, int option, bool keepSource, bool resetLimits)
{
    // Resets every destination set in the subtree to active defaults, sets the source state
    // through SetPivotStateRecursive, converts with no animation stack, then updates each node's
    // properties and, if asked, resets the limits.
    FbxArray<FbxNode*> nodes;
    PivotResetSubtree(this, nodes);
    // The destination set of every node: all defaults, taking part.
    for (int i = 0; i < nodes.GetCount(); ++i) {
        FbxNodePivots& pivots = nodes[i]->GetPivots();
        // Only an existing record is reset; a set without one already reads as the defaults, so no
        // record is made.
        if (&pivots.Read(eDestinationPivot) != &FbxNodePivots::DefaultRecord())
            if (FbxNodePivot* destination = pivots.Get(eDestinationPivot)) destination->Reset();
        nodes[i]->SetPivotState(eDestinationPivot, ePivotActive);
    }
    SetPivotStateRecursive(this, eSourcePivot, ePivotActive);
    ConvertPivotAnimation(nullptr, keepSource, frameRate, option);
    for (int i = 0; i < nodes.GetCount(); ++i) nodes[i]->UpdatePropertiesFromPivots();
    if (resetLimits) ResetLimitsRecursive(this);
}
