/*
 * Declares a three-level material hierarchy: the base with a shading-model name and a multi-layer
 * flag, Lambert with emissive, ambient, diffuse, bump, normal-map, transparency and displacement
 * properties, and Phong adding specular, shininess and reflection. Constructors are protected, so
 * outside code cannot make instances directly, and every default comes from ConstructProperties.
 */
#pragma once

#include "fbx/object/FbxObject.h"
#include "fbx/object/FbxProperty.h"

// Materials are plain objects whose whole content is their properties. A
// node holds its materials as connected sources; a mesh's material element
// indexes into that list.
class FbxSurfaceMaterial : public FbxObject
{
    FBX_OBJECT_DECLARE(FbxSurfaceMaterial, FbxObject);

public:
    // Holds "Unknown", "Lambert" or "Phong", as written by the classes' ConstructProperties.
    FbxPropertyT<FbxString> ShadingModel;
    FbxPropertyT<bool> MultiLayer;

protected:
    FbxSurfaceMaterial(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
    void ConstructProperties(bool forceSet) override;
};

class FbxSurfaceLambert : public FbxSurfaceMaterial
{
    FBX_OBJECT_DECLARE(FbxSurfaceLambert, FbxSurfaceMaterial);

public:
    FbxPropertyT<FbxDouble3> Emissive;
    FbxPropertyT<double> EmissiveFactor;
    FbxPropertyT<FbxDouble3> Ambient;
    FbxPropertyT<double> AmbientFactor;
    FbxPropertyT<FbxDouble3> Diffuse;
    FbxPropertyT<double> DiffuseFactor;
    // Declared before Bump, yet ConstructProperties sets up Bump first.
    FbxPropertyT<FbxDouble3> NormalMap;
    FbxPropertyT<FbxDouble3> Bump;
    FbxPropertyT<double> BumpFactor;
    FbxPropertyT<FbxDouble3> TransparentColor;
    FbxPropertyT<double> TransparencyFactor;
    FbxPropertyT<FbxDouble3> DisplacementColor;
    FbxPropertyT<double> DisplacementFactor;
    FbxPropertyT<FbxDouble3> VectorDisplacementColor;
    FbxPropertyT<double> VectorDisplacementFactor;

    // Not virtual: Phong's version hides this one, so which runs depends on the static type it is
    // called through.
    void ApplyShadingModel();

protected:
    FbxSurfaceLambert(FbxManager* manager, const char* name) : FbxSurfaceMaterial(manager, name) {}
    void ConstructProperties(bool forceSet) override;
};

class FbxSurfacePhong : public FbxSurfaceLambert
{
    FBX_OBJECT_DECLARE(FbxSurfacePhong, FbxSurfaceLambert);

public:
    FbxPropertyT<FbxDouble3> Specular;
    FbxPropertyT<double> SpecularFactor;
    FbxPropertyT<double> Shininess;
    FbxPropertyT<FbxDouble3> Reflection;
    FbxPropertyT<double> ReflectionFactor;

    void ApplyShadingModel();

protected:
    FbxSurfacePhong(FbxManager* manager, const char* name) : FbxSurfaceLambert(manager, name) {}
    void ConstructProperties(bool forceSet) override;
};
