// The process-wide data types, the registry's lists and the lookup of a
// predefined data type by its value-type code.
#include "fbx/object/FbxDataType.h"

#include "fbx/object/FbxDataTypeRegistry.h"

// Every handle is constant-initialized to empty before any dynamic initialization runs, so code
// that reads one during another file's static initialization sees an empty handle rather than
// uninitialized memory.
constinit FbxDataType FbxUndefinedDT;
constinit FbxDataType FbxByteDT;
constinit FbxDataType FbxUByteDT;
constinit FbxDataType FbxShortDT;
constinit FbxDataType FbxUShortDT;
constinit FbxDataType FbxUIntegerDT;
constinit FbxDataType FbxLongLongDT;
constinit FbxDataType FbxULongLongDT;
constinit FbxDataType FbxHalfFloatDT;
constinit FbxDataType FbxBoolDT;
constinit FbxDataType FbxIntegerDT;
constinit FbxDataType FbxFloatDT;
constinit FbxDataType FbxNumberDT;
constinit FbxDataType FbxVector2DT;
constinit FbxDataType FbxVectorDT;
constinit FbxDataType FbxVector4DT;
constinit FbxDataType FbxMatrixDT;
constinit FbxDataType FbxEnumDT;
constinit FbxDataType FbxKStringDT;
constinit FbxDataType FbxTimeDT;
constinit FbxDataType FbxReferenceDT;
constinit FbxDataType FbxBlobDT;
constinit FbxDataType FbxDistanceDT;
constinit FbxDataType FbxDateTimeDT;

// These follow the header's grouping: the types named by the file-name table first, then the
// semantic types.
constinit FbxDataType FbxActionDT;
constinit FbxDataType FbxColorDT;
constinit FbxDataType FbxColorAndAlphaDT;
constinit FbxDataType FbxTimeCodeDT;
constinit FbxDataType FbxReferencePropertyDT;
constinit FbxDataType FbxObjectDT;
constinit FbxDataType FbxEventDT;
constinit FbxDataType FbxStringListDT;
constinit FbxDataType FbxCharPtrDT;
constinit FbxDataType FbxCompoundDT;
constinit FbxDataType FbxPresetsDT;
constinit FbxDataType FbxStatisticsDT;
constinit FbxDataType FbxUnitsDT;
constinit FbxDataType FbxWarningDT;
constinit FbxDataType FbxWebDT;
constinit FbxDataType FbxTextLineDT;
constinit FbxDataType FbxAliasDT;
constinit FbxDataType FbxVisibilityInheritanceDT;

constinit FbxDataType FbxRealDT;
constinit FbxDataType FbxTranslationDT;
constinit FbxDataType FbxRotationDT;
constinit FbxDataType FbxScalingDT;
constinit FbxDataType FbxQuaternionDT;
constinit FbxDataType FbxLocalTranslationDT;
constinit FbxDataType FbxLocalRotationDT;
constinit FbxDataType FbxLocalScalingDT;
constinit FbxDataType FbxLocalQuaternionDT;
constinit FbxDataType FbxTransformMatrixDT;
constinit FbxDataType FbxTranslationMatrixDT;
constinit FbxDataType FbxRotationMatrixDT;
constinit FbxDataType FbxScalingMatrixDT;
constinit FbxDataType FbxMaterialEmissiveDT;
constinit FbxDataType FbxMaterialEmissiveFactorDT;
constinit FbxDataType FbxMaterialAmbientDT;
constinit FbxDataType FbxMaterialAmbientFactorDT;
constinit FbxDataType FbxMaterialDiffuseDT;
constinit FbxDataType FbxMaterialDiffuseFactorDT;
constinit FbxDataType FbxMaterialNormalMapDT;
constinit FbxDataType FbxMaterialBumpDT;
constinit FbxDataType FbxMaterialTransparentColorDT;
constinit FbxDataType FbxMaterialTransparencyFactorDT;
constinit FbxDataType FbxMaterialSpecularDT;
constinit FbxDataType FbxMaterialSpecularFactorDT;
constinit FbxDataType FbxMaterialShininessDT;
constinit FbxDataType FbxMaterialReflectionDT;
constinit FbxDataType FbxMaterialReflectionFactorDT;
constinit FbxDataType FbxMaterialDisplacementDT;
constinit FbxDataType FbxMaterialVectorDisplacementDT;
constinit FbxDataType FbxUnknownFactorDT;
constinit FbxDataType FbxUnknownTextureDT;
constinit FbxDataType FbxUrlDT;
constinit FbxDataType FbxXRefUrlDT;
constinit FbxDataType FbxLayerElementUndefinedDT;
constinit FbxDataType FbxLayerElementNormalDT;
constinit FbxDataType FbxLayerElementBinormalDT;
constinit FbxDataType FbxLayerElementTangentDT;
constinit FbxDataType FbxLayerElementMaterialDT;
constinit FbxDataType FbxLayerElementTextureDT;
constinit FbxDataType FbxLayerElementPolygonGroupDT;
constinit FbxDataType FbxLayerElementUVDT;
constinit FbxDataType FbxLayerElementVertexColorDT;
constinit FbxDataType FbxLayerElementSmoothingDT;
constinit FbxDataType FbxLayerElementCreaseDT;
constinit FbxDataType FbxLayerElementHoleDT;
constinit FbxDataType FbxLayerElementUserDataDT;
constinit FbxDataType FbxLayerElementVisibilityDT;
constinit FbxDataType FbxIntensityDT;
constinit FbxDataType FbxConeAngleDT;
constinit FbxDataType FbxFogDT;
constinit FbxDataType FbxShapeDT;
constinit FbxDataType FbxFieldOfViewDT;
constinit FbxDataType FbxFieldOfViewXDT;
constinit FbxDataType FbxFieldOfViewYDT;
constinit FbxDataType FbxOpticalCenterXDT;
constinit FbxDataType FbxOpticalCenterYDT;
constinit FbxDataType FbxRollDT;
constinit FbxDataType FbxCameraIndexDT;
constinit FbxDataType FbxTimeWarpDT;
constinit FbxDataType FbxVisibilityDT;
constinit FbxDataType FbxTranslationUVDT;
constinit FbxDataType FbxScalingUVDT;
constinit FbxDataType FbxTextureRotationDT;
constinit FbxDataType FbxHSBDT;
constinit FbxDataType FbxOrientationDT;
constinit FbxDataType FbxLookAtDT;
constinit FbxDataType FbxOcclusionDT;
constinit FbxDataType FbxWeightDT;
constinit FbxDataType FbxIKReachTranslationDT;
constinit FbxDataType FbxIKReachRotationDT;

// Unlike the data types above, these two are built by ordinary dynamic initialization.
FbxArray<FbxDataType> FbxDataTypeList;
FbxNameMap FbxDataTypeNameMap(20);

namespace {

// The table holds pointers rather than copies, so a lookup sees whatever handle registration has
// stored in a global by the time of the call. Entry n must be the type for value-type code n, and
// entry 0 is the undefined type.
FbxDataType* const kByCode[eFbxTypeCount] = {
    &FbxUndefinedDT, &FbxByteDT,     &FbxUByteDT,   &FbxShortDT,   &FbxUShortDT,  &FbxUIntegerDT,
    &FbxLongLongDT,  &FbxULongLongDT, &FbxHalfFloatDT, &FbxBoolDT, &FbxIntegerDT, &FbxFloatDT,
    &FbxNumberDT,    &FbxVector2DT,  &FbxVectorDT,  &FbxVector4DT, &FbxMatrixDT,  &FbxEnumDT,
    &FbxKStringDT,   &FbxTimeDT,     &FbxReferenceDT, &FbxBlobDT,  &FbxDistanceDT, &FbxDateTimeDT,
};

}  // namespace

FbxDataType FbxDataTypeFromValueType(int code)
{
    // Code 0, negative codes and codes at or past eFbxTypeCount all give the undefined type. For
    // example, code 11 reads entry 11, FbxFloatDT, and code 23 reads FbxDateTimeDT.
    if (code <= 0 || code >= eFbxTypeCount) return FbxUndefinedDT;
    // The result is a copy of the global's handle at call time, so a call made before registration
    // fills the globals returns an empty handle.
    return *kByCode[code];
}
