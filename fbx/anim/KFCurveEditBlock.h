#pragma once

#include "fbx/anim/KFCurve.h"

// Holds a curve's modification block open for a scope.
class KFCurveEditBlock
{
public:
    explicit KFCurveEditBlock(KFCurve& curve) : mCurve(curve) { mCurve.BeginKeyEdit(); }
    ~KFCurveEditBlock() { mCurve.EndKeyEdit(); }
    KFCurveEditBlock(const KFCurveEditBlock&) = delete;
    KFCurveEditBlock& operator=(const KFCurveEditBlock&) = delete;

private:
    KFCurve& mCurve;
};
