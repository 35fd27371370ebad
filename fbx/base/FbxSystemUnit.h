#pragma once

#include "fbx/base/FbxString.h"

class FbxNode;
class FbxScene;

// A unit of length: how many centimetres one unit is, and an extra
// multiplier.
class FbxSystemUnit
{
public:
    constexpr FbxSystemUnit() : mScaleFactor(1.0), mMultiplier(1.0) {}
    constexpr FbxSystemUnit(double scaleFactor, double multiplier = 1.0) : mScaleFactor(scaleFactor), mMultiplier(multiplier) {}
    constexpr FbxSystemUnit(const FbxSystemUnit&) = default;
    ~FbxSystemUnit() = default;
    FbxSystemUnit& operator=(const FbxSystemUnit&) = default;

    double GetScaleFactor() const { return mScaleFactor; }
    double GetMultiplier() const { return mMultiplier; }

    // Equal when both fields differ by at most 1e-6.
    bool operator==(const FbxSystemUnit& other) const;
    bool operator!=(const FbxSystemUnit& other) const { return !(*this == other); }

    // This unit's scale factor over the target's: a length in this unit
    // times the factor is the length in the target unit.
    double GetConversionFactorTo(const FbxSystemUnit& target) const;
    // The source's scale factor over this unit's.
    double GetConversionFactorFrom(const FbxSystemUnit& source) const;
    // dividend / divisor, with the dividend kept away from zero.
    static double ScaleRatio(double divisor, double dividend);

    // "cm" or "centimeter" for a predefined unit, else "custom unit".
    FbxString GetScaleFactorAsString(bool abbreviated = true) const;
    // "Centimeters" for a predefined unit, else "Custom unit".
    FbxString GetScaleFactorAsStringPlural() const;

    // defined in fbx/scene
    // Steps of rescaling a whole scene: multiply the lengths a node keeps
    // outside its properties' values by the factor. A null node is left
    // alone. They need the scene classes and are defined with them
    // (fbx/scene), which a caller links.
    // Translation and scaling limit bounds of the node's transform record.
    static void AdjustLimits(FbxNode* node, double factor);
    // Transform, link and associate-model matrices M of every cluster of
    // every skin of the node's geometry become S x M, S scaling by factor.
    static void AdjustClusters(FbxNode* node, double factor);
    // "NearPlane" and "FarPlane" of the node's camera.
    static void AdjustCameraClipPlanes(FbxNode* node, double factor);
    // Every pose entry M of the scene becomes the global matrix S x M, except
    // local matrices of nodes not directly under the root node.
    static void AdjustPoses(FbxScene* scene, double factor);

    // The nine predefined units, in the order of FbxUnitTable.
    static const FbxSystemUnit* const PredefinedUnits;

private:
    double mScaleFactor;
    double mMultiplier;
};

// The nine predefined units: mm, cm, dm, m, km, inch, foot, yard, mile.
extern const FbxSystemUnit FbxUnitTable[9];
