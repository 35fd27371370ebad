// Legacy curve-node tree and its quaternion evaluation of rotations.
#include "fbx/anim/KFCurveNode.h"

#include "fbx/anim/KFCurve.h"
#include "fbx/base/FbxAffineMatrix.h"
#include "fbx/base/FbxQuaternion.h"
#include "fbx/base/FbxVector4.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

FbxQuaternion LegacyQuatFromEuler(const double angles[3])
{
    FbxAffineMatrix m;
    m.SetRotation(FbxVector4(angles[0], angles[1], angles[2]));
    FbxQuaternion q = m.GetQuaternion();
    q.Normalize();
    return q;
}

// Unit quaternion logarithm (w = 0) and exponential, for the cubic form.
FbxQuaternion LegacyQuatLog(const FbxQuaternion& q)
{
    // The clamp keeps acos inside its domain when rounding pushes w past 1. Near the identity
    // rotation s is about 0, and k = 1 avoids a division by zero.
    double w = std::clamp(q[3], -1.0, 1.0);
    double angle = std::acos(w);
    double s = std::sin(angle);
    double k = std::fabs(s) < 1e-12 ? 1.0 : angle / s;
    return FbxQuaternion(q[0] * k, q[1] * k, q[2] * k, 0.0);
}

FbxQuaternion LegacyQuatExp(const FbxQuaternion& v)
{
    double angle = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    double k = angle < 1e-12 ? 1.0 : std::sin(angle) / angle;
    return FbxQuaternion(v[0] * k, v[1] * k, v[2] * k, std::cos(angle));
}

FbxQuaternion LegacyQuatInverse(const FbxQuaternion& q)
{
    // The conjugate equals the inverse only for unit quaternions, which every caller here passes
    // after Normalize.
    return FbxQuaternion(-q[0], -q[1], -q[2], q[3]);
}

FbxQuaternion LegacyQuatSlerp(const FbxQuaternion& a, FbxQuaternion b, double u)
{
    // Flipping b takes the shorter arc. Below 1e-9 the function returns a to avoid dividing by a
    // sine close to 0.
    if (a.DotProduct(b) < 0) b = -b;
    double dot = std::clamp(a.DotProduct(b), -1.0, 1.0);
    double angle = std::acos(dot);
    if (angle < 1e-9) return a;
    double s = std::sin(angle);
    FbxQuaternion r = a * (std::sin((1 - u) * angle) / s) + b * (std::sin(u * angle) / s);
    r.Normalize();
    return r;
}

// The inner control point of the cubic form at q with neighbours.
FbxQuaternion LegacyQuatControl(const FbxQuaternion& before, const FbxQuaternion& q, const FbxQuaternion& after)
{
    FbxQuaternion inverse = LegacyQuatInverse(q);
    FbxQuaternion a = LegacyQuatLog(inverse * after);
    FbxQuaternion b = LegacyQuatLog(inverse * before);
    // The control point is q x exp(-(log(q^-1 after) + log(q^-1 before)) / 4).
    FbxQuaternion sum((a[0] + b[0]) * -0.25, (a[1] + b[1]) * -0.25, (a[2] + b[2]) * -0.25, 0.0);
    FbxQuaternion r = q * LegacyQuatExp(sum);
    r.Normalize();
    return r;
}

double LegacyWrapNear(double angle, double target)
{
    // Shifts by whole turns to land within 180 of the target. For example, angle 350 with target
    // 10 gives round(-0.944) = -1, so the result is -10.
    return angle + 360.0 * std::round((target - angle) / 360.0);
}

} // namespace

KFCurveNode::KFCurveNode(const char* name, int type) : mName(name ? name : ""), mType(type) {}

KFCurveNode::~KFCurveNode()
{
    // Children are owned and deleted here; FCurveSet(nullptr) then frees the engine only if this
    // node owns it.
    for (int i = 0; i < mChildren.GetCount(); ++i) delete mChildren[i];
    FCurveSet(nullptr, false);
}

void KFCurveNode::Add(KFCurveNode* child)
{
    if (child) mChildren.Add(child);
}

KFCurveNode* KFCurveNode::Get(int index) const
{
    return index >= 0 && index < mChildren.GetCount() ? mChildren[index] : nullptr;
}

KFCurveNode* KFCurveNode::GetLeaf(int index)
{
    // A node with no children is its own single leaf; otherwise the leaves are only its direct
    // children, with no recursion.
    if (mChildren.GetCount() == 0) return index == 0 ? this : nullptr;
    return Get(index);
}

void KFCurveNode::FCurveSet(KFCurve* engine, bool owned)
{
    // The old engine is destroyed only when it is owned and differs from the new one, so setting
    // the same pointer again keeps it alive.
    if (mEngine && mOwnsEngine && mEngine != engine) KFCurve::Destroy(mEngine);
    mEngine = engine;
    mOwnsEngine = engine && owned;
}

void KFCurveNode::DetachBorrowed()
{
    // Clears borrowed engine pointers through the whole subtree; owned engines stay attached.
    if (mEngine && !mOwnsEngine) mEngine = nullptr;
    for (int i = 0; i < mChildren.GetCount(); ++i) mChildren[i]->DetachBorrowed();
}

void KFCurveNode::EvaluateEach(double* values, FbxTime time)
{
    // values must hold GetLeafCount entries, and a leaf without an engine yields 0.
    for (int i = 0, n = GetLeafCount(); i < n; ++i) {
        KFCurve* engine = GetLeaf(i)->FCurveGet();
        values[i] = engine ? engine->Evaluate(time) : 0.0;
    }
}

void KFCurveNode::Evaluate(double* values, FbxTime time)
{
    const bool quaternion = mQuaternionInterpolation >= eQuatClassic && mQuaternionInterpolation <= eQuatTangentDependent;
    // The per-curve result is used whenever the rotation path returns false.
    if (quaternion && mType == eRotation && EvaluateAsRotation(values, time)) return;
    EvaluateEach(values, time);
}

bool KFCurveNode::EvaluateAsRotation(double* values, FbxTime time)
{
    // Requires exactly three leaves, each with an engine.
    if (GetLeafCount() != 3) return false;
    KFCurve* engines[3];
    for (int c = 0; c < 3; ++c)
        if (!(engines[c] = GetLeaf(c)->FCurveGet())) return false;
    // The keys of the three angles together mark the rotation's keys.
    std::vector<long long> times;
    for (KFCurve* engine : engines)
        for (int k = 0; k < engine->KeyGetCount(); ++k) times.push_back(engine->KeyGetTime(k).Get());
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    const long long t = time.Get();
    // With fewer than two distinct key times, or with t on or outside the first and last key, each
    // curve is evaluated on its own.
    if (times.size() < 2 || t <= times.front() || t >= times.back()) return false;
    // k is the key at or before t; because t lies strictly inside the span, k + 1 is valid.
    const size_t k = static_cast<size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin()) - 1;
    auto anglesAt = [&](long long at, double out[3]) {
        for (int c = 0; c < 3; ++c) out[c] = engines[c]->Evaluate(FbxTime(at));
    };
    double e0[3], e1[3], plain[3];
    anglesAt(times[k], e0);
    anglesAt(times[k + 1], e1);
    anglesAt(t, plain);
    // Example: keys at 0 and 100 with t = 25 give u = 0.25.
    double u = static_cast<double>(t - times[k]) / static_cast<double>(times[k + 1] - times[k]);
    if (mQuaternionInterpolation == eQuatTangentDependent) {
        // The curves' own shape between the keys sets the pace: the angle
        // that moves most tells how far along the rotation is.
        int most = 0;
        for (int c = 1; c < 3; ++c)
            if (std::fabs(e1[c] - e0[c]) > std::fabs(e1[most] - e0[most])) most = c;
        double span = e1[most] - e0[most];
        // When no angle moves across the span, the time-based u is kept.
        if (std::fabs(span) > 1e-12) u = std::clamp((plain[most] - e0[most]) / span, 0.0, 1.0);
    }
    const FbxQuaternion q0 = LegacyQuatFromEuler(e0);
    FbxQuaternion q1 = LegacyQuatFromEuler(e1);
    // Flipping q1 keeps the blend on the shorter path.
    if (q0.DotProduct(q1) < 0) q1 = -q1;
    FbxQuaternion q;
    switch (mQuaternionInterpolation) {
    case eQuatClassic:
        q = q0 * (1 - u) + q1 * u;
        q.Normalize();
        break;
    case eQuatCubic: {
        // Inner control points from the neighbouring keys; at the first and
        // last key the path leaves straight (the key itself).
        FbxQuaternion s0 = q0, s1 = q1;
        if (k > 0) {
            double eb[3];
            anglesAt(times[k - 1], eb);
            FbxQuaternion before = LegacyQuatFromEuler(eb);
            if (before.DotProduct(q0) < 0) before = -before;
            s0 = LegacyQuatControl(before, q0, q1);
        }
        if (k + 2 < times.size()) {
            double ea[3];
            anglesAt(times[k + 2], ea);
            FbxQuaternion after = LegacyQuatFromEuler(ea);
            if (after.DotProduct(q1) < 0) after = -after;
            s1 = LegacyQuatControl(q0, q1, after);
        }
        // The squad form blends the key path with the control path by 2u(1 - u), which is 0 at
        // both keys.
        q = LegacyQuatSlerp(LegacyQuatSlerp(q0, q1, u), LegacyQuatSlerp(s0, s1, u), 2 * u * (1 - u));
        break;
    }
    default:
        // The remaining quaternion modes, eQuatTangentDependent among them, use a plain slerp.
        q = LegacyQuatSlerp(q0, q1, u);
        break;
    }
    FbxAffineMatrix m;
    m.SetQuaternion(q);
    FbxVector4 r = m.GetRotation();
    // Of the two angle sets of one rotation, the one nearest the per-angle
    // interpolation keeps the curve free of jumps.
    double linear[3], first[3], second[3];
    for (int c = 0; c < 3; ++c) linear[c] = e0[c] + (e1[c] - e0[c]) * u;
    // The second Euler triple that describes the same rotation.
    const double other[3] = {r[0] + 180.0, 180.0 - r[1], r[2] + 180.0};
    double d1 = 0, d2 = 0;
    for (int c = 0; c < 3; ++c) {
        first[c] = LegacyWrapNear(r[c], linear[c]);
        second[c] = LegacyWrapNear(other[c], linear[c]);
        d1 += std::fabs(first[c] - linear[c]);
        d2 += std::fabs(second[c] - linear[c]);
    }
    // On a tie, the first angle set wins.
    for (int c = 0; c < 3; ++c) values[c] = d1 <= d2 ? first[c] : second[c];
    return true;
}
