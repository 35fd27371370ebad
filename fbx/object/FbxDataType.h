// The data-type handle, the process-wide data types and the type names
// written into files.
#pragma once

#include "fbx/base/FbxValueType.h"
#include "fbx/object/FbxPropertyHandle.h"

// Names a type: a value type code plus a registered name. A handle onto a
// data-type page of the registry; copies share the page and destroying a
// handle releases nothing.
class FbxDataType
{
public:
    constexpr FbxDataType() : mHandle() {}
    FbxDataType(const FbxDataType&) = default;
    constexpr FbxDataType(FbxPropertyPage* page, int id) : mHandle(page, id) {}
    explicit constexpr FbxDataType(const FbxPropertyHandle& handle) : mHandle(handle) {}
    ~FbxDataType() = default;
    FbxDataType& operator=(const FbxDataType&) = default;

    // A new data-type page of that name and code in the registry.
    static FbxDataType Create(const char* name, int typeCode);
    // Releases the page; the handle becomes invalid.
    void Destroy();

    bool Valid() const { return !mHandle.IsEmpty(); }
    const FbxPropertyHandle& GetTypeInfoHandle() const { return mHandle; }

    // The code and name read from the page: 0 and the empty text for an
    // empty handle.
    int GetType() const;
    const char* GetName() const;

    // Identity: the same page and id.
    bool operator==(const FbxDataType& other) const { return mHandle == other.mHandle; }
    bool operator!=(const FbxDataType& other) const { return mHandle != other.mHandle; }

private:
    FbxPropertyHandle mHandle;
};

// The predefined data type of a code 1..23; the undefined type otherwise.
FbxDataType FbxDataTypeFromValueType(int code);

// A new data-type page whose parent is the given data type's page.
FbxDataType FbxDataTypeCreateDerived(const char* name, const FbxDataType& parent);
// The type name written into FBX files; "unknown" when nothing matches.
const char* FbxDataTypeFileName(const FbxDataType& dataType);

// Process-wide data types: empty until the first manager registers the data
// types and fills them; the undefined type always stays empty.
extern FbxDataType FbxUndefinedDT;
extern FbxDataType FbxByteDT;
extern FbxDataType FbxUByteDT;
extern FbxDataType FbxShortDT;
extern FbxDataType FbxUShortDT;
extern FbxDataType FbxUIntegerDT;
extern FbxDataType FbxLongLongDT;
extern FbxDataType FbxULongLongDT;
extern FbxDataType FbxHalfFloatDT;
extern FbxDataType FbxBoolDT;
extern FbxDataType FbxIntegerDT;
extern FbxDataType FbxFloatDT;
extern FbxDataType FbxNumberDT;
extern FbxDataType FbxVector2DT;
extern FbxDataType FbxVectorDT;
extern FbxDataType FbxVector4DT;
extern FbxDataType FbxMatrixDT;
extern FbxDataType FbxEnumDT;
extern FbxDataType FbxKStringDT;
extern FbxDataType FbxTimeDT;
extern FbxDataType FbxReferenceDT;
extern FbxDataType FbxBlobDT;
extern FbxDataType FbxDistanceDT;
extern FbxDataType FbxDateTimeDT;

// Further registered types named by the file-name table.
extern FbxDataType FbxActionDT;                 // "Action" (9)
extern FbxDataType FbxColorDT;                  // "Color" (14)
extern FbxDataType FbxColorAndAlphaDT;          // "ColorAndAlpha" (15)
extern FbxDataType FbxTimeCodeDT;               // "TimeCode" (14)
extern FbxDataType FbxReferencePropertyDT;      // "ReferenceProperty" (20)
extern FbxDataType FbxObjectDT;                 // "object" (20)
extern FbxDataType FbxEventDT;                  // "event" (0)
extern FbxDataType FbxStringListDT;             // "stringlist" (17)
extern FbxDataType FbxCharPtrDT;                // "charptr" (18)
extern FbxDataType FbxCompoundDT;               // "Compound" (0)
extern FbxDataType FbxPresetsDT;                // "Presets" (17)
extern FbxDataType FbxStatisticsDT;             // "Statistics" (18)
extern FbxDataType FbxUnitsDT;                  // "Units" (18)
extern FbxDataType FbxWarningDT;                // "Warning" (18)
extern FbxDataType FbxWebDT;                    // "Web" (18)
extern FbxDataType FbxTextLineDT;               // "TextLine" (18)
extern FbxDataType FbxAliasDT;                  // "Alias" (17)
extern FbxDataType FbxVisibilityInheritanceDT;  // "Visibility Inheritance" (9)

// Semantic types registered by the first manager (value type code in brackets).
extern FbxDataType FbxRealDT;                   // "Real" (12)
extern FbxDataType FbxTranslationDT;            // "Translation" (14)
extern FbxDataType FbxRotationDT;               // "Rotation" (14)
extern FbxDataType FbxScalingDT;                // "Scaling" (14)
extern FbxDataType FbxQuaternionDT;             // "Quaternion" (15)
extern FbxDataType FbxLocalTranslationDT;       // "Lcl Translation" (14)
extern FbxDataType FbxLocalRotationDT;          // "Lcl Rotation" (14)
extern FbxDataType FbxLocalScalingDT;           // "Lcl Scaling" (14)
extern FbxDataType FbxLocalQuaternionDT;        // "Lcl Quaternion" (15)
extern FbxDataType FbxTransformMatrixDT;        // "Matrix Transformation" (16)
extern FbxDataType FbxTranslationMatrixDT;      // "Matrix Translation" (16)
extern FbxDataType FbxRotationMatrixDT;         // "Matrix Rotation" (16)
extern FbxDataType FbxScalingMatrixDT;          // "Matrix Scaling" (16)
extern FbxDataType FbxMaterialEmissiveDT;       // "Emissive" (14)
extern FbxDataType FbxMaterialEmissiveFactorDT; // "EmissiveFactor" (12)
extern FbxDataType FbxMaterialAmbientDT;        // "Ambient" (14)
extern FbxDataType FbxMaterialAmbientFactorDT;  // "AmbientFactor" (12)
extern FbxDataType FbxMaterialDiffuseDT;        // "Diffuse" (14)
extern FbxDataType FbxMaterialDiffuseFactorDT;  // "DiffuseFactor" (12)
extern FbxDataType FbxMaterialNormalMapDT;      // "NormalMap" (14)
extern FbxDataType FbxMaterialBumpDT;           // "Bump" (12)
extern FbxDataType FbxMaterialTransparentColorDT;// "Transparent" (14)
extern FbxDataType FbxMaterialTransparencyFactorDT;// "TransparencyFactor" (12)
extern FbxDataType FbxMaterialSpecularDT;       // "Specular" (14)
extern FbxDataType FbxMaterialSpecularFactorDT; // "SpecularFactor" (12)
extern FbxDataType FbxMaterialShininessDT;      // "Shininess" (12)
extern FbxDataType FbxMaterialReflectionDT;     // "Reflection" (14)
extern FbxDataType FbxMaterialReflectionFactorDT;// "ReflectionFactor" (12)
extern FbxDataType FbxMaterialDisplacementDT;   // "Displacement" (14)
extern FbxDataType FbxMaterialVectorDisplacementDT;// "VectorDisplacement" (14)
extern FbxDataType FbxUnknownFactorDT;          // "Unknown Factor" (12)
extern FbxDataType FbxUnknownTextureDT;         // "Unknown texture" (14)
extern FbxDataType FbxUrlDT;                    // "Url" (18)
extern FbxDataType FbxXRefUrlDT;                // "XRefUrl" (18)
extern FbxDataType FbxLayerElementUndefinedDT;  // "LayerElementUndefined" (0)
extern FbxDataType FbxLayerElementNormalDT;     // "LayerElementNormal" (15)
extern FbxDataType FbxLayerElementBinormalDT;   // "LayerElementBinormal" (15)
extern FbxDataType FbxLayerElementTangentDT;    // "LayerElementTangent" (15)
extern FbxDataType FbxLayerElementMaterialDT;   // "LayerElementMaterial" (20)
extern FbxDataType FbxLayerElementTextureDT;    // "LayerElementTexture" (20)
extern FbxDataType FbxLayerElementPolygonGroupDT;// "LayerElementPolygonGroup" (10)
extern FbxDataType FbxLayerElementUVDT;         // "LayerElementUV" (13)
extern FbxDataType FbxLayerElementVertexColorDT;// "LayerElementVertexColor" (15)
extern FbxDataType FbxLayerElementSmoothingDT;  // "LayerElementSmoothing" (10)
extern FbxDataType FbxLayerElementCreaseDT;     // "LayerElementCrease" (12)
extern FbxDataType FbxLayerElementHoleDT;       // "LayerElementHole" (9)
extern FbxDataType FbxLayerElementUserDataDT;   // "LayerElementUserData" (20)
extern FbxDataType FbxLayerElementVisibilityDT; // "LayerElementVisibility" (9)
extern FbxDataType FbxIntensityDT;              // "Intensity" (12)
extern FbxDataType FbxConeAngleDT;              // "Cone angle" (12)
extern FbxDataType FbxFogDT;                    // "Fog" (12)
extern FbxDataType FbxShapeDT;                  // "Shape" (12)
extern FbxDataType FbxFieldOfViewDT;            // "FieldOfView" (12)
extern FbxDataType FbxFieldOfViewXDT;           // "FieldOfViewX" (12)
extern FbxDataType FbxFieldOfViewYDT;           // "FieldOfViewY" (12)
extern FbxDataType FbxOpticalCenterXDT;         // "OpticalCenterX" (12)
extern FbxDataType FbxOpticalCenterYDT;         // "OpticalCenterY" (12)
extern FbxDataType FbxRollDT;                   // "Roll" (12)
extern FbxDataType FbxCameraIndexDT;            // "Camera Index" (10)
extern FbxDataType FbxTimeWarpDT;               // "TimeWarp" (12)
extern FbxDataType FbxVisibilityDT;             // "Visibility" (12)
extern FbxDataType FbxTranslationUVDT;          // "Translation UV" (14)
extern FbxDataType FbxScalingUVDT;              // "Scaling UV" (14)
extern FbxDataType FbxTextureRotationDT;        // "TextureRotation" (14)
extern FbxDataType FbxHSBDT;                    // "HSB" (14)
extern FbxDataType FbxOrientationDT;            // "Orientation" (14)
extern FbxDataType FbxLookAtDT;                 // "Look at" (14)
extern FbxDataType FbxOcclusionDT;              // "Occlusion" (12)
extern FbxDataType FbxWeightDT;                 // "Weight" (12)
extern FbxDataType FbxIKReachTranslationDT;     // "IK Reach Translation" (12)
extern FbxDataType FbxIKReachRotationDT;        // "IK Reach Rotation" (12)
