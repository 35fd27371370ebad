// The classic evaluator's maths: a property's value over the layers of the
// active stack, and a node's local and global transform at a time.
#include "fbx/anim/FbxAnimEvaluator.h"

#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/base/FbxMathConstants.h"
#include "fbx/base/FbxMemory.h"
#include "fbx/base/FbxValueType.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kEvalClassicEpsilon = 2.220446049250313e-16;

// The type code in which n components are read and stored.
int EvalClassicTypeForCount(int n)
{
    // Any count above 4 is read and stored as a matrix.
    switch (n) {
    case 1:
        return eFbxNumber;
    case 2:
        return eFbxVector2;
    case 3:
        return eFbxVector;
    case 4:
        return eFbxVector4;
    default:
        return eFbxMatrix;
    }
}

// The Euler angles are turned into a quaternion through a rotation matrix built in the given
// order; angles[3] is never read.
FbxQuaternion EvalClassicEulerToQuaternion(const double* angles, int order)
{
    FbxAffineMatrix m;
    m.SetRotationInOrder(FbxVector4(angles[0], angles[1], angles[2], 0.0), order);
    return m.RotationPartToQuaternion();
}

FbxVector4 EvalClassicProperty3(const FbxProperty& property)
{
    double v[3] = {0.0, 0.0, 0.0};
    // The property is read as a three-component vector, and the fourth component of the result is
    // 0.
    property.Get(v, eFbxVector);
    return FbxVector4(v[0], v[1], v[2], 0.0);
}

bool EvalClassicLayerMuted(FbxAnimLayer* layer)
{
    return layer->Mute.GetBool();
}

} // namespace

// ---------------------------------------------------------------- quaternions

FbxQuaternion FbxAnimQuaternionPower(const FbxQuaternion& q, double x)
{
    // w is clamped so that acos stays in its domain despite rounding. Example: w = 0.7071 gives an
    // angle of pi/4; with x = 0.5, the new w is cos(pi/8) = 0.924 and s = sin(pi/8)/sin(pi/4) =
    // 0.541.
    double w = q[3] < -1.0 ? -1.0 : (q[3] > 1.0 ? 1.0 : q[3]);
    double angle = std::acos(w);
    // A near-zero angle returns q unchanged, which avoids dividing by sin(0).
    if (std::fabs(angle) <= kEvalClassicEpsilon) return q;
    double s = std::sin(angle * x) / std::sin(angle);
    return FbxQuaternion(q[0] * s, q[1] * s, q[2] * s, std::cos(angle * x));
}

FbxQuaternion FbxAnimQuaternionSlerp(const FbxQuaternion& q1, const FbxQuaternion& q2, double t)
{
    double d = q1.DotProduct(q2);
    // This branch handles every case except two nearly opposite quaternions.
    if (d + 1.0 > 1e-6) {
        double a = std::fabs(d);
        double s1, s2;
        // When the quaternions are nearly parallel, sin(angle) is close to zero, so linear weights
        // are used instead.
        if (1.0 - a > 1e-6) {
            double c = a < -1.0 ? -1.0 : (a > 1.0 ? 1.0 : a);
            double angle = std::acos(c);
            s1 = std::sin((1.0 - t) * angle) / std::sin(angle);
            s2 = std::sin(t * angle) / std::sin(angle);
        } else {
            s1 = 1.0 - t;
            s2 = t;
        }
        // A negative dot product flips the second weight, so the interpolation takes the shorter
        // arc.
        if (d < 0.0) s2 = -s2;
        return FbxQuaternion(q1[0] * s1 + q2[0] * s2, q1[1] * s1 + q2[1] * s2, q1[2] * s1 + q2[2] * s2,
                             q1[3] * s1 + q2[3] * s2);
    }
    // For opposite quaternions, an identity q1 whose partner has w near -1 returns q2 as is.
    if (std::fabs(q2[3] + q1[3]) < kEvalClassicEpsilon && std::fabs(q1[3] - 1.0) < kEvalClassicEpsilon &&
        std::fabs(q1[0]) < kEvalClassicEpsilon && std::fabs(q1[1]) < kEvalClassicEpsilon &&
        std::fabs(q1[2]) < kEvalClassicEpsilon)
        return q2;
    // Otherwise q1 swings through a quaternion perpendicular to it. t = 0 gives q1, t = 0.5 gives
    // the perpendicular, and t = 1 gives -q1, the same rotation as the opposite q2.
    double u = std::sin((0.5 - t) * FbxPi), v = std::sin(t * FbxPi);
    return FbxQuaternion(q1[0] * u - q1[1] * v, q1[1] * u + q1[0] * v, q1[2] * u - q1[3] * v,
                         q1[3] * u + q1[2] * v);
}

// ---------------------------------------------------------------- classic evaluator

void FbxAnimEvalClassic::DestructOwnParts(bool recursive)
{
    // Both scratch buffers are freed and their capacities zeroed before the base class's teardown.
    FbxMemFree(mValueBuffer);
    FbxMemFree(mLayerBuffer);
    mValueBuffer = mLayerBuffer = nullptr;
    mValueCapacity = mLayerCapacity = 0;
    FbxAnimEvaluator::DestructOwnParts(recursive);
}

bool FbxAnimEvalClassic::GrowScratch(double*& buffer, int& capacity, int n)
{
    // Buffers only grow. If the resize fails, the old buffer and capacity stay as they were and
    // the method returns false.
    if (n <= capacity) return true;
    void* grown = FbxMemResize(buffer, sizeof(double) * static_cast<size_t>(n));
    if (!grown) return false;
    buffer = static_cast<double*>(grown);
    capacity = n;
    return true;
}

FbxObject* FbxAnimEvalClassic::ActiveStack(FbxTime time) const
{
    // An infinite time yields no stack, so callers fall back to static property values.
    if (time == FbxTime(FbxTimeInfinite)) return nullptr;
    FbxScene* scene = GetScene();
    return scene ? scene->GetActiveAnimStack() : nullptr;
}

void FbxAnimEvalClassic::BlendLayer(double* accumulated, int n, FbxAnimLayer* layer, const FbxProperty& property,
                                    FbxTime time, BlendKind kind, int rotationOrder)
{
    // A layer with no curve node for the property leaves accumulated untouched.
    FbxAnimCurveNode* node = property.GetCurveNode(layer, false);
    if (!node) return;
    int channels = node->GetChannelsCount();
    if (channels <= 0 || !GrowScratch(mLayerBuffer, mLayerCapacity, channels)) return;
    node->Evaluate(mLayerBuffer, time);
    const double* q = mLayerBuffer;

    int mode = layer->BlendMode.GetInt();
    // A bypass for this data type forces mode 1, so the layer overrides instead of blending.
    if (layer->GetBlendModeBypass(property.GetPropertyDataType().GetType())) mode = 1;
    double weight = layer->Weight.GetDouble();
    // An animated weight replaces the static one. It is read from channel 0, and only when the
    // weight node has no more than 16 channels, the size of the local buffer.
    if (FbxAnimCurveNode* weightNode = layer->Weight.GetCurveNode(layer, false)) {
        if (weightNode->GetChannelsCount() > 0) {
            double animated[16] = {};
            if (weightNode->GetChannelsCount() <= 16) {
                weightNode->Evaluate(animated, time);
                weight = animated[0];
            }
        }
    }
    // The weight is a percentage, so 50 becomes 0.5.
    const double w = weight / 100.0;
    // Only the components that both sides have are blended.
    const int m = n < channels ? n : channels;

    // Example with w = 0.5, accumulated 10 and layer value 20: mode 0 (additive) gives 20, mode 1
    // (override) gives 10, and mode 2 gives 20*0.5 + 0.5*10 = 15. Any other mode leaves
    // accumulated unchanged.
    auto plain = [&]() {
        for (int i = 0; i < m; ++i) {
            double& p = accumulated[i];
            if (mode == 0)
                p = q[i] * w + p;
            else if (mode == 1)
                p = q[i] * w;
            else if (mode == 2)
                p = q[i] * w + (1.0 - w) * p;
        }
    };

    if (kind == eScaling) {
        int accumulation = layer->ScaleAccumulationMode.GetInt();
        if (accumulation == 1) {
            plain();
        } else if (accumulation == 0 && mode >= 0 && mode <= 2) {
            // Multiplicative accumulation applies the same modes as exponents: additive keeps the
            // old value whole, override drops it, and blend weights it by 1 - w.
            double e = mode == 0 ? 1.0 : (mode == 1 ? 0.0 : 1.0 - w);
            for (int i = 0; i < m; ++i)
                accumulated[i] = std::pow(std::fabs(q[i]), w) * std::pow(std::fabs(accumulated[i]), e);
        }
        return;
    }
    if (kind == eRotation) {
        int accumulation = layer->RotationAccumulationMode.GetInt();
        if (accumulation == 1) {
            plain();
        } else if (accumulation == 0 && m >= 3 && mode >= 0 && mode <= 2) {
            FbxQuaternion P = EvalClassicEulerToQuaternion(accumulated, rotationOrder);
            FbxQuaternion Q = EvalClassicEulerToQuaternion(q, rotationOrder);
            // Additive composes the weighted layer rotation after the accumulated one, override
            // keeps only the weighted layer rotation, and blend slerps from accumulated to layer
            // by w.
            FbxQuaternion R = mode == 0 ? P * FbxAnimQuaternionPower(Q, w)
                              : mode == 1 ? FbxAnimQuaternionPower(Q, w)
                                          : FbxAnimQuaternionSlerp(P, Q, w);
            FbxAffineMatrix matrix;
            matrix.SetQuaternionPart(R);
            // The result goes back to Euler angles in the node's rotation order; only the first
            // three components are written.
            FbxVector4 angles = matrix.GetRotationInOrder(rotationOrder);
            for (int i = 0; i < 3; ++i) accumulated[i] = angles[i];
        }
        return;
    }
    plain();
}

void FbxAnimEvalClassic::EvaluatePropertyValue(FbxPropertyEvaluationEntry& entry, const FbxProperty& property,
                                               FbxTime time)
{
    const int n = FbxValueComponentCount(property.GetPropertyDataType().GetType());
    // A type with no components, or a failed grow, leaves the entry untouched and not marked
    // valid.
    if (n == 0 || !GrowScratch(mValueBuffer, mValueCapacity, n)) return;
    const int type = EvalClassicTypeForCount(n);
    std::memset(mValueBuffer, 0, sizeof(double) * static_cast<size_t>(n));
    // The static value is read first and stands when no layer animates the property.
    property.Get(mValueBuffer, type);

    if (auto* stack = FbxCast<FbxAnimStack>(ActiveStack(time))) {
        const int layers = stack->GetSrcObjectCount<FbxAnimLayer>();
        bool animated = false;
        // Looks for any unmuted layer that has a curve node for the property.
        for (int i = 0; i < layers && !animated; ++i) {
            FbxAnimLayer* layer = stack->GetSrcObject<FbxAnimLayer>(i);
            animated = !EvalClassicLayerMuted(layer) && property.GetCurveNode(layer, false);
        }
        if (animated) {
            // Once animated, the static value is dropped and the layers blend onto zeros. Example:
            // a single additive layer at weight 100 gives exactly its curve's value.
            std::memset(mValueBuffer, 0, sizeof(double) * static_cast<size_t>(n));
            for (int i = 0; i < layers; ++i) {
                FbxAnimLayer* layer = stack->GetSrcObject<FbxAnimLayer>(i);
                if (!EvalClassicLayerMuted(layer)) BlendLayer(mValueBuffer, n, layer, property, time, ePlain, 0);
            }
        }
    }
    entry.SetValue(mValueBuffer, type);
    entry.mValid = true;
}

void FbxAnimEvalClassic::EvaluateLocalTRS(FbxNodeEvaluationEntry& entry, FbxNode* node, FbxTime time, int pivotSet)
{
    // The index into properties is cast to a BlendKind below, so this order must stay in step with
    // that enumeration.
    FbxProperty properties[3] = {node->LclTranslation, node->LclRotation, node->LclScaling};
    double values[3][4];
    for (int k = 0; k < 3; ++k) {
        FbxVector4 v = EvalClassicProperty3(properties[k]);
        for (int c = 0; c < 4; ++c) values[k][c] = v[c];
    }
    const int order = node->GetTransform().GetRotationOrder().GetOrder();
    if (auto* stack = FbxCast<FbxAnimStack>(ActiveStack(time))) {
        const int layers = stack->GetSrcObjectCount<FbxAnimLayer>();
        for (int k = 0; k < 3; ++k) {
            for (int i = 0; i < layers; ++i) {
                FbxAnimLayer* layer = stack->GetSrcObject<FbxAnimLayer>(i);
                if (!EvalClassicLayerMuted(layer) && properties[k].GetCurveNode(layer, false)) {
                    // An animated component starts from zero, with a fourth component of 1 that is
                    // never read after the blend.
                    values[k][0] = values[k][1] = values[k][2] = 0.0;
                    values[k][3] = 1.0;
                    break;
                }
            }
        }
        for (int i = 0; i < layers; ++i) {
            FbxAnimLayer* layer = stack->GetSrcObject<FbxAnimLayer>(i);
            if (EvalClassicLayerMuted(layer)) continue;
            for (int k = 0; k < 3; ++k) {
                // Stack index 0 copies its curve values directly, ignoring its weight and blend
                // mode. If that layer is muted it is skipped, and later layers blend onto the
                // zeros.
                if (i == 0) {
                    FbxAnimCurveNode* curveNode = properties[k].GetCurveNode(layer, false);
                    int channels = curveNode ? curveNode->GetChannelsCount() : 0;
                    if (channels > 0 && GrowScratch(mLayerBuffer, mLayerCapacity, channels)) {
                        curveNode->Evaluate(mLayerBuffer, time);
                        for (int c = 0; c < 3 && c < channels; ++c) values[k][c] = mLayerBuffer[c];
                    }
                } else {
                    // Each later layer blends into the first three components with the node's
                    // rotation order, which rotation blending uses.
                    BlendLayer(values[k], 3, layer, properties[k], time, static_cast<BlendKind>(k), order);
                }
            }
        }
    }
    FbxVector4 t(values[0][0], values[0][1], values[0][2], 1.0);
    FbxVector4 r(values[1][0], values[1][1], values[1][2], 0.0);
    FbxVector4 s(values[2][0], values[2][1], values[2][2], 0.0);
    FbxNodeTransform& transform = node->GetTransform();
    // Limits are applied to the blended values before they are stored in the entry.
    transform.ApplyLimits(t, r, s, node->TranslationActive.Get(), node->RotationActive.Get(),
                          node->GetRotationSpaceForLimitOnly(pivotSet), node->ScalingActive.Get());
    entry.mLocalTranslation = t;
    entry.mLocalRotation = r;
    entry.mLocalScaling = s;
}

void FbxAnimEvalClassic::EvaluateNodeTransform(FbxNodeEvaluationEntry& entry, FbxNode* node, FbxTime time,
                                               int pivotSet, bool applyTarget)
{
    const bool destination = pivotSet == FbxNodePivots::DestinationSet;
    // For the destination pivot set, the transform is updated from those pivots first and switched
    // back to the source set at the end, so other evaluations see the source state.
    if (destination) node->UpdateTransformFromPivots(FbxNodePivots::DestinationSet);
    EvaluateLocalTRS(entry, node, time, pivotSet);
    FbxNodeTransform& transform = node->GetTransform();
    entry.mTransform = &transform;
    transform.SetInheritType(node->InheritType.Get());

    FbxAffineMatrix localRotation;
    transform.GetRotationSpace().VectorToMatrix(localRotation, entry.mLocalRotation);
    FbxAffineMatrix localScaling;
    localScaling.ScaleAxes(entry.mLocalScaling);
    FbxVector4 point;
    // point is the local translation carried through the rotation offsets, built from the local
    // rotation and scaling.
    transform.ComputeRotationOffsetVector(point, entry.mLocalTranslation, localRotation, localScaling);
    point[3] = 1.0;

    FbxAffineMatrix rotation, scaleShear;
    FbxVector4 translation;
    FbxNode* parent = node->GetParent();
    // The parent's entry comes through the evaluator, so the whole chain above is evaluated
    // recursively at the same time and pivot set.
    FbxNodeEvaluationEntry* parentEntry = parent ? GetNodeEntry(parent, time, pivotSet, applyTarget, false) : nullptr;
    if (parentEntry) {
        const FbxAffineMatrix& G = parentEntry->mGlobalTransform;
        FbxAffineMatrix parentRotation;
        parentRotation.SetRotationPart(G.GetRotation());
        rotation = parentRotation * localRotation;
        // The parent's scale and shear is its global matrix with the rotation part taken off.
        FbxAffineMatrix parentScaleShear = parentRotation.Inverse() * G;
        transform.ComputeLocalMatrix(scaleShear, parentScaleShear, localScaling, localRotation,
                                     parentEntry->mLocalScaling);
        // The node's position is the offset point carried through the parent's global matrix.
        translation = G.TransformPoint(point);
    } else {
        rotation = localRotation;
        scaleShear = localScaling;
        translation = point;
    }
    translation[3] = 1.0;

    if (applyTarget) {
        if (FbxNode* target = node->GetTarget()) {
            // Targets are placed without their own aim, so nodes aiming at
            // each other cannot recurse.
            FbxVector4 targetPosition = GetNodeGlobalTransform(target, time, pivotSet, false).GetTranslation();
            FbxVector4 up(0.0, 1.0, 0.0, 0.0);
            if (FbxNode* upNode = node->GetTargetUp())
                up = GetNodeGlobalTransform(upNode, time, pivotSet, false).GetTranslation() - translation;
            // The aim frame puts the X axis toward the target, Z perpendicular to X and up, and Y
            // perpendicular to both. Y is flipped if it points against up.
            FbxVector4 xAxis = targetPosition - translation;
            xAxis[3] = 0.0;
            up[3] = 0.0;
            xAxis.Normalize();
            FbxVector4 zAxis = xAxis.CrossProduct(up);
            zAxis.Normalize();
            FbxVector4 yAxis = zAxis.CrossProduct(xAxis);
            yAxis.Normalize();
            if (yAxis.DotProduct(up) < -1e-6) yAxis = -yAxis;
            FbxAffineMatrix aim;
            aim.SetRow(0, xAxis);
            aim.SetRow(1, yAxis);
            aim.SetRow(2, zAxis);
            FbxAffineMatrix post;
            post.SetRotationPart(node->GetPostTargetRotation());
            // The post-target rotation is applied on top of the aim, and the result replaces the
            // inherited rotation.
            rotation = post * aim;
        }
    }

    transform.ComputeGlobalMatrix(entry.mGlobalTransform, translation, rotation, scaleShear);
    entry.mLocalTransform =
        parentEntry ? parentEntry->mGlobalTransform.Inverse() * entry.mGlobalTransform : entry.mGlobalTransform;
    if (destination) node->UpdateTransformFromPivots(FbxNodePivots::SourceSet);
    entry.mValid = true;
}
