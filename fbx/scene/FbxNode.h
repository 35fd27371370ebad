#pragma once

#include "fbx/base/FbxAffineMatrix.h"
#include "fbx/base/FbxArray.h"
#include "fbx/base/FbxStatus.h"
#include "fbx/base/FbxTime.h"
#include "fbx/base/FbxVector4.h"
#include "fbx/object/FbxObject.h"
#include "fbx/object/FbxProperty.h"
#include "fbx/scene/FbxNodeTransform.h"
#include "fbx/scene/FbxPivotConversion.h"

class FbxCachedEffect;
class FbxCamera;
class FbxCameraStereo;
class FbxCameraSwitcher;
class FbxGeometry;
class FbxLight;
class FbxLine;
class FbxLODGroup;
class FbxMarker;
class FbxMesh;
class FbxNodeAttribute;
class FbxNull;
class FbxNurbs;
class FbxNurbsCurve;
class FbxNurbsSurface;
class FbxOpticalReference;
class FbxPatch;
class FbxSkeleton;
class FbxSubDiv;
class FbxTrimNurbsSurface;

// One link of a node into a character.
struct FbxCharacterLinkRecord
{
    FbxObject* mCharacter;
    int mKind;
    int mIndex;
    int mSubIndex;

    bool operator==(const FbxCharacterLinkRecord& other) const
    {
        return mCharacter == other.mCharacter && mKind == other.mKind && mIndex == other.mIndex &&
               mSubIndex == other.mSubIndex;
    }
};

// The element of the scene graph: a local transform, the attributes it
// places, the materials of its geometry, its targets, and the transform
// record and pivot sets the evaluator builds matrices from. Children are
// sources of the node's root property; the parent is its first node
// destination.
class FbxNode : public FbxObject
{
    FBX_OBJECT_DECLARE(FbxNode, FbxObject);

public:
    enum EPivotSet
    {
        eSourcePivot = 0,
        eDestinationPivot = 1
    };
    enum EPivotState
    {
        ePivotActive = 0,
        ePivotReference = 1
    };
    enum EShadingMode
    {
        eHardShading = 1,
        eWireFrame = 2,
        eFlatShading = 3,
        eLightShading = 4,
        eTextureShading = 5,
    };
    enum ECullingType
    {
        eCullingOff = 0,
        eCullingOnCCW = 1,
        eCullingOnCW = 2
    };

    FbxPropertyT<FbxDouble3> LclTranslation;
    FbxPropertyT<FbxDouble3> LclRotation;
    FbxPropertyT<FbxDouble3> LclScaling;
    FbxPropertyT<double> Visibility;
    FbxPropertyT<bool> VisibilityInheritance;
    FbxPropertyEnum QuaternionInterpolate;
    FbxPropertyT<FbxDouble3> RotationOffset;
    FbxPropertyT<FbxDouble3> RotationPivot;
    FbxPropertyT<FbxDouble3> ScalingOffset;
    FbxPropertyT<FbxDouble3> ScalingPivot;
    FbxPropertyT<bool> TranslationActive;
    FbxPropertyT<FbxDouble3> TranslationMin;
    FbxPropertyT<FbxDouble3> TranslationMax;
    FbxPropertyT<bool> TranslationMinX;
    FbxPropertyT<bool> TranslationMinY;
    FbxPropertyT<bool> TranslationMinZ;
    FbxPropertyT<bool> TranslationMaxX;
    FbxPropertyT<bool> TranslationMaxY;
    FbxPropertyT<bool> TranslationMaxZ;
    FbxPropertyEnum RotationOrder;
    FbxPropertyT<bool> RotationSpaceForLimitOnly;
    FbxPropertyT<double> RotationStiffnessX;
    FbxPropertyT<double> RotationStiffnessY;
    FbxPropertyT<double> RotationStiffnessZ;
    FbxPropertyT<double> AxisLen;
    FbxPropertyT<FbxDouble3> PreRotation;
    FbxPropertyT<FbxDouble3> PostRotation;
    FbxPropertyT<bool> RotationActive;
    FbxPropertyT<FbxDouble3> RotationMin;
    FbxPropertyT<FbxDouble3> RotationMax;
    FbxPropertyT<bool> RotationMinX;
    FbxPropertyT<bool> RotationMinY;
    FbxPropertyT<bool> RotationMinZ;
    FbxPropertyT<bool> RotationMaxX;
    FbxPropertyT<bool> RotationMaxY;
    FbxPropertyT<bool> RotationMaxZ;
    FbxPropertyEnum InheritType;
    FbxPropertyT<bool> ScalingActive;
    FbxPropertyT<FbxDouble3> ScalingMin;
    FbxPropertyT<FbxDouble3> ScalingMax;
    FbxPropertyT<bool> ScalingMinX;
    FbxPropertyT<bool> ScalingMinY;
    FbxPropertyT<bool> ScalingMinZ;
    FbxPropertyT<bool> ScalingMaxX;
    FbxPropertyT<bool> ScalingMaxY;
    FbxPropertyT<bool> ScalingMaxZ;
    FbxPropertyT<FbxDouble3> GeometricTranslation;
    FbxPropertyT<FbxDouble3> GeometricRotation;
    FbxPropertyT<FbxDouble3> GeometricScaling;
    FbxPropertyT<double> MinDampRangeX;
    FbxPropertyT<double> MinDampRangeY;
    FbxPropertyT<double> MinDampRangeZ;
    FbxPropertyT<double> MaxDampRangeX;
    FbxPropertyT<double> MaxDampRangeY;
    FbxPropertyT<double> MaxDampRangeZ;
    FbxPropertyT<double> MinDampStrengthX;
    FbxPropertyT<double> MinDampStrengthY;
    FbxPropertyT<double> MinDampStrengthZ;
    FbxPropertyT<double> MaxDampStrengthX;
    FbxPropertyT<double> MaxDampStrengthY;
    FbxPropertyT<double> MaxDampStrengthZ;
    FbxPropertyT<double> PreferedAngleX;
    FbxPropertyT<double> PreferedAngleY;
    FbxPropertyT<double> PreferedAngleZ;
    FbxProperty LookAtProperty;
    FbxProperty UpVectorProperty;
    FbxPropertyT<bool> Show;
    FbxPropertyT<bool> NegativePercentShapeSupport;
    FbxPropertyT<int> DefaultAttributeIndex;
    FbxPropertyT<bool> Freeze;
    FbxPropertyT<bool> LODBox;

    // Hierarchy.
    FbxNode* GetParent() const;
    // Refuses null, the node itself and any of its ancestors; a child of
    // another node moves here, a child of this node moves to the end.
    bool AddChild(FbxNode* child);
    FbxNode* RemoveChild(FbxNode* child);
    int GetChildCount(bool recursive = false) const;
    FbxNode* GetChild(int index) const;
    // Depth first: a child before its descendants, they before its younger siblings.
    FbxNode* FindChild(const char* name, bool recursive = true, bool useInitialName = false) const;
    int GetPendingChildNameCount() const { return mPendingChildNames.GetCount(); }
    const char* GetPendingChildName(int index) const;

    // Attributes.
    FbxNodeAttribute* SetNodeAttribute(FbxNodeAttribute* attribute);
    FbxNodeAttribute* GetNodeAttribute() const;
    int GetNodeAttributeCount() const;
    int GetDefaultNodeAttributeIndex() const;
    bool SetDefaultNodeAttributeIndex(int index, FbxStatus* status = nullptr);
    FbxNodeAttribute* GetNodeAttributeByIndex(int index) const;
    bool AddNodeAttribute(FbxNodeAttribute* attribute, FbxStatus* status = nullptr);
    FbxNodeAttribute* RemoveNodeAttributeByIndex(int index);
    // The default attribute when it has the type and is an instance of the
    // class; with searchAll, otherwise the first attribute of that type.
    FbxNodeAttribute* GetTypedNodeAttribute(int type, const FbxClassId& classId, bool searchAll) const;
    FbxSkeleton* GetSkeleton() const;
    // Any geometry type (mesh, NURBS, patch, curves, boundary, subdivision, line).
    FbxGeometry* GetGeometry() const;
    FbxMesh* GetMesh() const;
    FbxCamera* GetCamera() const;
    FbxCameraSwitcher* GetCameraSwitcher() const;
    FbxNull* GetNull() const;
    FbxMarker* GetMarker() const;
    FbxNurbs* GetNurbs() const;
    FbxPatch* GetPatch() const;
    FbxCameraStereo* GetCameraStereo() const;
    FbxLight* GetLight() const;
    FbxOpticalReference* GetOpticalReference() const;
    FbxNurbsCurve* GetNurbsCurve() const;
    FbxTrimNurbsSurface* GetTrimNurbsSurface() const;
    FbxNurbsSurface* GetNurbsSurface() const;
    FbxLODGroup* GetLodGroup() const;
    FbxSubDiv* GetSubdiv() const;
    FbxCachedEffect* GetCachedEffect() const;
    FbxLine* GetLine() const;

    // Materials (objects of the surface material class).
    int AddMaterial(FbxObject* material);
    int GetMaterialCount() const;
    FbxObject* GetMaterial(int index) const;

    // Targets and display.
    void SetTarget(FbxNode* node);
    FbxNode* GetTarget() const;
    void SetTargetUp(FbxNode* node);
    FbxNode* GetTargetUp() const;
    void SetPostTargetRotation(const FbxVector4& rotation) { mPostTargetRotation = rotation; }
    FbxVector4 GetPostTargetRotation() const { return mPostTargetRotation; }
    void SetUpTargetRotation(const FbxVector4& rotation) { mUpTargetRotation = rotation; }
    FbxVector4 GetUpTargetRotation() const { return mUpTargetRotation; }
    void SetVisibility(bool visible);
    bool GetVisibility() const;
    void SetShadingMode(int mode) { mShadingMode = mode; }
    int GetShadingMode() const { return mShadingMode; }
    int GetCullingType() const { return mCullingType; }
    void SetCullingType(int type) { mCullingType = type; }
    bool IsCreatedByReader() const { return mCreatedByReader; }
    // File readers mark the nodes they make.
    void SetCreatedByReader(bool value) { mCreatedByReader = value; }

    // Evaluation through the curves. The evaluator is the node's scene's,
    // else the manager's default one.
    FbxObject* GetAnimationEvaluator() const;
    const FbxAffineMatrix& EvaluateGlobalTransform(const FbxTime& time = FbxTime(), int pivotSet = eSourcePivot,
                                                   bool applyTarget = false, bool forceEval = false);
    const FbxAffineMatrix& EvaluateLocalTransform(const FbxTime& time = FbxTime(), int pivotSet = eSourcePivot,
                                                  bool applyTarget = false, bool forceEval = false);
    FbxVector4 EvaluateLocalTranslation(const FbxTime& time = FbxTime(), int pivotSet = eSourcePivot,
                                        bool applyTarget = false, bool forceEval = false);
    FbxVector4 EvaluateLocalRotation(const FbxTime& time = FbxTime(), int pivotSet = eSourcePivot,
                                     bool applyTarget = false, bool forceEval = false);
    FbxVector4 EvaluateLocalScaling(const FbxTime& time = FbxTime(), int pivotSet = eSourcePivot,
                                    bool applyTarget = false, bool forceEval = false);
    // The span of the keys on this node, its default attribute and its
    // descendants in one layer of a stack (the scene's first stack when null).
    bool GetAnimationInterval(FbxTimeSpan& interval, FbxObject* stack = nullptr, int layerIndex = 0);

    // Transform record and pivot sets.
    FbxNodeTransform& GetTransform() { return mTransform; }
    const FbxNodeTransform& GetTransform() const { return mTransform; }
    FbxNodePivots& GetPivots() { return mPivots; }
    FbxTransformLimits& GetTranslationLimits() { return mTransform.GetTranslationLimits(); }
    FbxTransformLimits& GetRotationLimits() { return mTransform.GetRotationLimits(); }
    FbxTransformLimits& GetScalingLimits() { return mTransform.GetScalingLimits(); }
    const FbxVector4& GetRotationOffset(int set) const;
    const FbxVector4& GetRotationPivot(int set) const;
    const FbxVector4& GetPreRotation(int set) const;
    const FbxVector4& GetPostRotation(int set) const;
    const FbxVector4& GetScalingOffset(int set) const;
    const FbxVector4& GetScalingPivot(int set) const;
    FbxVector4 GetGeometricTranslation(int set) const;
    FbxVector4 GetGeometricRotation(int set) const;
    FbxVector4 GetGeometricScaling(int set) const;
    // Writing a value into a set gives the set its own record.
    void SetRotationOffset(int set, const FbxVector4& value);
    void SetRotationPivot(int set, const FbxVector4& value);
    void SetPreRotation(int set, const FbxVector4& value);
    void SetPostRotation(int set, const FbxVector4& value);
    void SetScalingOffset(int set, const FbxVector4& value);
    void SetScalingPivot(int set, const FbxVector4& value);
    void SetGeometricTranslation(int set, const FbxVector4& value);
    void SetGeometricRotation(int set, const FbxVector4& value);
    void SetGeometricScaling(int set, const FbxVector4& value);
    void GetRotationOrder(int set, int& order) const;
    // Order 0 on a default set leaves it default; set 0 also drives the record.
    void SetRotationOrder(int set, int order);
    bool GetRotationSpaceForLimitOnly(int set) const;
    int GetQuaternionInterpolation(int set) const;
    void GetPivotState(int set, int& state) const;
    // Only a state other than 1 (reference) is taken.
    void SetPivotState(int set, int state);
    static void SetPivotStateRecursive(FbxNode* node, int set, int state);
    // Copies pivot set 0 and the record's limits into the properties.
    void UpdatePropertiesFromPivots();
    void UpdateTransformFromPivots(int set);
    bool SetRotationActive(bool active);
    bool SetRotationActiveProperty(bool active);

    // Pivot conversion: the animation of the sub-tree is re-expressed so
    // that every node keeps its global transform once its pivots, offsets
    // and pre/post rotation move from set 0 to set 1. Only sets in the
    // active state take part; an inactive one counts as all defaults. With
    // keepSource set 0 keeps its values (evaluate with set 1 afterwards),
    // otherwise it takes set 1's. A null stack means every stack of the scene.
    void ResetPivotSetAndConvertAnimation(double frameRate = 30.0, int option = 0, bool keepSource = false,
                                          bool resetLimits = false);
    void ConvertPivotAnimation(FbxObject* stack, bool keepSource, double frameRate = 30.0, int option = 0);
    void ConvertPivotAnimationRecursive(FbxObject* stack, bool keepSource, double frameRate, int option,
                                        FbxPivotGeometryMap* visited);
    void ConvertPivotAnimationNode(FbxObject* stack, bool keepSource, double frameRate, int option,
                                   FbxPivotGeometryMap* visited);
    // Fills the converter from the two sets; true when their pivots, pre/post
    // rotations, orders or interpolation modes differ.
    bool SetupPivotConversion(FbxPivotConversionSetup& converter, int sourceSet, int destinationSet,
                              double frameRate, int option, FbxPivotGeometryMap* visited);
    // Moves the difference of the sets' geometric transforms into the pivot
    // of the node's geometry, once per geometry.
    void ComputeGeometricPivot(int sourceSet, int destinationSet, FbxPivotGeometryMap* visited);
    static void ResetLimitsRecursive(FbxNode* node);

    // Character links.
    int GetCharacterLinkCount() const { return mCharacterLinks.GetCount(); }
    bool GetCharacterLink(int index, FbxObject** character, int* kind, int* linkIndex, int* subIndex) const;
    int FindCharacterLink(const FbxObject* character, int kind, int linkIndex, int subIndex) const;
    int RemoveCharacterLink(const FbxObject* character, int kind, int linkIndex, int subIndex);
    int InsertCharacterLink(int position, const FbxCharacterLinkRecord& record, bool growByOne);

    FbxNode* CloneWithTargets() const;

    // The box of the geometry's control points after its blend shapes and
    // skins at the time, for the node. Answers 1 when a skin deformed it,
    // plus 2 for target shapes; 0 leaves the box unmeasured.
    static int GetDeformedBoundingBox(FbxVector4& min, FbxVector4& max, const FbxTime& time, FbxNode* node,
                                      FbxGeometry* geometry);

    FbxObject& Copy(const FbxObject& other) override;
    const char* GetTypeName() const override;
    FbxStringList GetTypeFlags() const override;
    bool PropertyNotify(int notifyType, FbxProperty& property) override;

protected:
    FbxNode(FbxManager* manager, const char* name);
    ~FbxNode() override;
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool forceSet) override;
    void DestructOwnParts(bool recursive) override;

private:
    // Destruction steps: no character slot and no pose entry keeps naming
    // this node.
    void ReleaseCharacterLinks();
    void LeavePoses();
    int FindNodeAttribute(const FbxNodeAttribute* attribute) const;
    void SetPivotSlot(int set, FbxPivotSlot slot, const FbxVector4& value);
    void CopyPivotSet(const FbxNode& other, int set);
    bool AccumulateAnimationInterval(FbxTimeSpan& interval, FbxObject* layer);
    FbxNode* TargetOf(const FbxProperty& property) const;

    int mCullingType = eCullingOff;
    bool mCreatedByReader = false;
    FbxNodeTransform mTransform;
    FbxNodePivots mPivots;
    FbxArray<FbxString*> mPendingChildNames;
    FbxVector4 mPostTargetRotation;
    FbxVector4 mUpTargetRotation;
    int mShadingMode = 0;
    FbxArray<FbxCharacterLinkRecord> mCharacterLinks;
};

// The node layer's classes as one registration module (nodes, node
// attributes, skeletons).
