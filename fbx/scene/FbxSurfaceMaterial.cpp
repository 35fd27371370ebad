/*
 * Builds the material properties in inheritance order: each ConstructProperties runs its parent's
 * first, so a Phong material holds ShadingModel and MultiLayer, every Lambert property, then its
 * specular and reflection ones. Colours and their factors are animatable; bump, normal-map and
 * displacement properties are not. Each derived level ends by writing its name into ShadingModel,
 * and the deepest call runs last, so a Phong material ends with "Phong" over "Lambert".
 */
#include "fbx/scene/FbxSurfaceMaterial.h"

#include "fbx/object/FbxDataType.h"

FBX_OBJECT_IMPLEMENT(FbxSurfaceMaterial)
FBX_OBJECT_IMPLEMENT(FbxSurfaceLambert)
FBX_OBJECT_IMPLEMENT(FbxSurfacePhong)

namespace {

constexpr uint32_t kNone = 0;
// Colour and factor properties take this flag so they can be animated.
constexpr uint32_t kMaterialAnimatable = FbxPropertyFlags::eAnimatable;
constexpr FbxDouble3 kBlack{{0.0, 0.0, 0.0}};
constexpr FbxDouble3 kGrey{{0.2, 0.2, 0.2}};
constexpr FbxDouble3 kLight{{0.8, 0.8, 0.8}};

}  // namespace

void FbxSurfaceMaterial::ConstructProperties(bool forceSet)
{
    FbxObject::ConstructProperties(forceSet);
    // "Unknown" stays only for a plain FbxSurfaceMaterial; both derived classes overwrite it.
    FbxProperty::DefineString(ShadingModel, this, "ShadingModel", FbxKStringDT, "Unknown", forceSet, kNone);
    FbxProperty::InitBool(MultiLayer, this, "MultiLayer", FbxBoolDT, false, forceSet, kNone);
}

void FbxSurfaceLambert::ConstructProperties(bool forceSet)
{
    FbxSurfaceMaterial::ConstructProperties(forceSet);
    // The member names differ from the property names in files, e.g. Emissive is stored as
    // "EmissiveColor".
    FbxProperty::InitDouble3(Emissive, this, "EmissiveColor", FbxColorDT, kBlack, forceSet, kMaterialAnimatable);
    FbxProperty::InitDouble(EmissiveFactor, this, "EmissiveFactor", FbxNumberDT, 1.0, forceSet, kMaterialAnimatable);
    FbxProperty::InitDouble3(Ambient, this, "AmbientColor", FbxColorDT, kGrey, forceSet, kMaterialAnimatable);
    FbxProperty::InitDouble(AmbientFactor, this, "AmbientFactor", FbxNumberDT, 1.0, forceSet, kMaterialAnimatable);
    FbxProperty::InitDouble3(Diffuse, this, "DiffuseColor", FbxColorDT, kLight, forceSet, kMaterialAnimatable);
    FbxProperty::InitDouble(DiffuseFactor, this, "DiffuseFactor", FbxNumberDT, 1.0, forceSet, kMaterialAnimatable);
    // Files list "Bump" before "NormalMap".
    FbxProperty::InitDouble3(Bump, this, "Bump", FbxVectorDT, kBlack, forceSet, kNone);
    FbxProperty::InitDouble3(NormalMap, this, "NormalMap", FbxVectorDT, kBlack, forceSet, kNone);
    FbxProperty::InitDouble(BumpFactor, this, "BumpFactor", FbxNumberDT, 1.0, forceSet, kNone);
    FbxProperty::InitDouble3(TransparentColor, this, "TransparentColor", FbxColorDT, kBlack, forceSet,
                             kMaterialAnimatable);
    // Unlike the other factors, transparency defaults to 0.0.
    FbxProperty::InitDouble(TransparencyFactor, this, "TransparencyFactor", FbxNumberDT, 0.0, forceSet,
                            kMaterialAnimatable);
    FbxProperty::InitDouble3(DisplacementColor, this, "DisplacementColor", FbxColorDT, kBlack, forceSet, kNone);
    FbxProperty::InitDouble(DisplacementFactor, this, "DisplacementFactor", FbxNumberDT, 1.0, forceSet, kNone);
    FbxProperty::InitDouble3(VectorDisplacementColor, this, "VectorDisplacementColor", FbxColorDT, kBlack, forceSet,
                             kNone);
    FbxProperty::InitDouble(VectorDisplacementFactor, this, "VectorDisplacementFactor", FbxNumberDT, 1.0, forceSet,
                            kNone);
    // Runs after the properties exist; ApplyShadingModel is not virtual, so this is always
    // Lambert's version.
    ApplyShadingModel();
}

void FbxSurfaceLambert::ApplyShadingModel() { ShadingModel.Set(FbxString("Lambert")); }

void FbxSurfacePhong::ConstructProperties(bool forceSet)
{
    FbxSurfaceLambert::ConstructProperties(forceSet);
    FbxProperty::InitDouble3(Specular, this, "SpecularColor", FbxColorDT, kGrey, forceSet, kMaterialAnimatable);
    FbxProperty::InitDouble(SpecularFactor, this, "SpecularFactor", FbxNumberDT, 1.0, forceSet, kMaterialAnimatable);
    // The Shininess member is kept in files as "ShininessExponent", defaulting to 20.0.
    FbxProperty::InitDouble(Shininess, this, "ShininessExponent", FbxNumberDT, 20.0, forceSet, kMaterialAnimatable);
    FbxProperty::InitDouble3(Reflection, this, "ReflectionColor", FbxColorDT, kBlack, forceSet, kMaterialAnimatable);
    FbxProperty::InitDouble(ReflectionFactor, this, "ReflectionFactor", FbxNumberDT, 1.0, forceSet,
                            kMaterialAnimatable);
    // Runs after Lambert's call, so "Phong" replaces "Lambert".
    ApplyShadingModel();
}

void FbxSurfacePhong::ApplyShadingModel() { ShadingModel.Set(FbxString("Phong")); }
