#pragma once

// What a node's pivot conversion hands the curve filter: the values of the
// two pivot sets, the limits to bake and the sampling step, with the
// per-sample maths that re-expresses a local translation, rotation and
// scaling under the destination pivots. The filter itself walks the curves
// (fbx/anim/FbxPivotCurveFilter.h).

#include "fbx/base/FbxMap.h"
#include "fbx/base/FbxTime.h"
#include "fbx/base/FbxVector4.h"
#include "fbx/scene/FbxNodeTransform.h"

class FbxGeometry;
class FbxNode;
class FbxObject;

// The geometries whose pivot a conversion already moved.
using FbxPivotGeometryMap = FbxMap<FbxGeometry*, int>;

class FbxPivotConversionSetup
{
public:
    // Kinds of the three local transform properties, in this order.
    enum
    {
        eTranslation = 0,
        eRotation = 1,
        eScaling = 2,
        eKindCount = 3
    };

    // Rotation space, rotation pivot, scaling pivot and scaling offset of
    // each set, and the node's limits (in the source). Rotation offsets are
    // left out: their difference is the constant shift below.
    FbxNodeTransform mSource;
    FbxNodeTransform mDestination;
    // Source minus destination rotation offset, added to every translation.
    FbxVector4 mRotationOffsetShift;
    // The source set's limit-space flag, as the evaluator reads it.
    bool mRotationLimitOnly = false;
    // Limits the evaluator applies now and the conversion bakes in.
    bool mTranslationLimited = false;
    bool mRotationLimited = false;
    bool mScalingLimited = false;
    bool mOffsetsDiffer = false;
    bool mRotationDiffers = false;
    int mSourceInterpolation = 0;
    int mDestinationInterpolation = 0;
    // Spacing of the frames sampled between keys; 0 samples key times only.
    FbxTime mStep;
    int mOption = 0;

    bool ChangesTranslation() const { return mOffsetsDiffer || mTranslationLimited; }
    bool ChangesRotation() const { return mRotationDiffers || mRotationLimited; }
    bool ChangesScaling() const { return mScalingLimited; }
    bool Changes() const { return ChangesTranslation() || ChangesRotation() || ChangesScaling(); }
    // Whether the converted kind reads the source kind.
    bool Reads(int convertedKind, int sourceKind) const;

    // Converts one sample in place: trs holds translation, rotation
    // (degrees, X Y Z whatever the order) and scaling. The destination
    // angles are the equivalent triple nearest reference. The rotation
    // offset shift is not added.
    void Convert(FbxVector4 trs[eKindCount], const FbxVector4& reference) const;
    // Rate of change of the converted sample when the source moves at
    // rates: slopes of the converted values, in the rates' unit of time.
    void ConvertRates(FbxVector4 slopes[eKindCount], const FbxVector4 source[eKindCount],
                      const FbxVector4 rates[eKindCount], const FbxVector4& convertedRotation) const;
};
