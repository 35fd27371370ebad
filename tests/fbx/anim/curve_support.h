#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "fbx/anim/KFCurve.h"
#include "fbx/anim/KFCurvePools.h"

namespace curve_test {

inline FbxTime Sec(double seconds)
{
    FbxTime t;
    t.SetSeconds(seconds);
    return t;
}

struct CurveDeleter
{
    void operator()(KFCurve* curve) const { KFCurve::Destroy(curve); }
};
using CurvePtr = std::unique_ptr<KFCurve, CurveDeleter>;

inline CurvePtr NewCurve()
{
    return CurvePtr(KFCurve::Create());
}

// A key as the bake makes it: the default cubic auto key switched to an
// interpolation afterwards.
inline int AddKey(KFCurve& curve, double seconds, float value, int interpolation = KFCurveFlag::Linear)
{
    KFCurveKey key;
    key.Set(Sec(seconds), 0.0f);
    int index = curve.KeyAdd(Sec(seconds), key);
    curve.KeySetValue(index, value);
    curve.KeySetInterpolation(index, interpolation);
    return index;
}

// A cubic key with user tangents of the given slopes.
inline int AddUserKey(KFCurve& curve, double seconds, float value, float rightSlope, float nextLeftSlope)
{
    KFCurveKey key;
    key.Set(Sec(seconds), value, KFCurveFlag::Cubic, KFCurveFlag::TangeantUser, rightSlope, nextLeftSlope);
    return curve.KeyAdd(Sec(seconds), key);
}

// Records every delivered change record.
struct ChangeLog
{
    std::vector<KFCurveChangeRecord> records;
    static void Callback(KFCurve*, KFCurveChangeRecord* change, void* data)
    {
        static_cast<ChangeLog*>(data)->records.push_back(*change);
    }
};

// The pools live for the whole test program, as they do for a manager.
class PoolEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { KFCurve::InitGlobals(); }
    void TearDown() override { KFCurve::ReleaseGlobals(); }
};

} // namespace curve_test
