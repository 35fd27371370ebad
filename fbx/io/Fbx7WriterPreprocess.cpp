/*
 * Prepares a scene to be written in an older FBX 7 form and restores it afterwards.
 * PreprocessScene reads the export version. Up to 201100 it moves blend-shape animation onto
 * geometry properties, marks objects the old form cannot hold as not savable, and hides some node
 * and video properties. Up to 201200 it also hides character roll and stretch properties, then
 * passes the same version to PreprocessSceneKinds. HideProperty and SetSavableForWrite record each
 * flag they change, so PostprocessScene must run after the write to restore exactly those flags
 * and empty the lists; it does not reverse the blend-shape conversion.
 */
#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/io/Fbx7Writer.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxDeformer.h"
#include "fbx/scene/FbxGeometry.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"

#include <algorithm>

namespace {

// Classes of the older forms are found by name: a model that does not
// register them has none of their objects to convert.
bool IsOfClass(const FbxObject* object, const char* className)
{
    // An unregistered name gives an invalid id, and then no object matches.
    const FbxClassId id = FbxManager::FindClass(className);
    return id.IsValid() && object->Is(id);
}

// Objects the FBX 2011 form cannot hold.
bool IsUnsavedInLegacyForm(const FbxObject* object)
{
    // Is also matches subclasses, so objects derived from any of these five classes are left out
    // as well.
    for (const char* name : {"FbxBlendShape", "FbxBlendShapeChannel", "FbxShape", "FbxLine", "FbxProceduralTexture"})
        if (IsOfClass(object, name)) return true;
    return false;
}

// Each roll name is hidden together with its "Link" and "Mode" variants, so these eight names
// cover up to 24 properties.
const char* const kCharacterRollProperties[] = {
    "LeftUpLegRollEx", "LeftLegRollEx",  "RightUpLegRollEx",  "RightLegRollEx",
    "LeftArmRollEx",   "LeftForeArmRollEx", "RightArmRollEx", "RightForeArmRollEx",
};

// These are hidden by their exact names only, with no variants.
const char* const kCharacterProperties[] = {
    "RealisticShoulder",        "CollarStiffnessX",         "CollarStiffnessY",        "CollarStiffnessZ",
    "ExtraCollarRatio",         "LeftLegMaxExtensionAngle", "RightLegMaxExtensionAngle",
    "LeftArmMaxExtensionAngle", "RightArmMaxExtensionAngle", "StretchStartArmsAndLegs", "StretchStopArmsAndLegs",
    "SnSScaleArmsAndLegs",      "SnSReachLeftWrist",        "SnSReachRightWrist",      "SnSReachLeftAnkle",
    "SnSReachRightAnkle",       "SnSScaleSpine",            "SnSScaleSpineChildren",   "SnSSpineFreedom",
    "SnSReachChestEnd",         "SnSScaleNeck",             "SnSNeckFreedom",          "SnSReachHead",
};

}  // namespace

void Fbx7Writer::HideProperty(FbxObject* object, const FbxProperty& property)
{
    // A missing property, or one that is already not savable, is neither recorded nor changed, so
    // PostprocessScene never makes it savable.
    if (!object || !property.IsValid() || property.GetFlag(FbxPropertyFlags::eNotSavable)) return;
    // Only the object and the name are kept; the property is looked up again on restore.
    mHiddenProperties.push_back(HiddenProperty{object, property.GetName()});
    FbxProperty(property).ModifyFlag(FbxPropertyFlags::eNotSavable, true);
}

void Fbx7Writer::SetSavableForWrite(FbxObject* object, bool savable)
{
    // Only clearing is handled: passing true does nothing. An object that is already not savable
    // is not recorded, so PostprocessScene leaves it that way.
    if (!savable) {
        if (!object->GetObjectFlags(FbxObject::eFlagSavable)) return;
        object->SetObjectFlags(FbxObject::eFlagSavable, false);
        mUnsavedObjects.push_back(object);
    }
}

bool Fbx7Writer::PreprocessScene(FbxScene& scene)
{
    const int version = GetWritableVersionNumber(mFileExportVersion.Buffer());
    // A non-positive version stops before any change, so PostprocessScene has nothing of this
    // file's to restore.
    if (version <= 0) return false;

    // The thresholds add up: 201100 passes this block and the 201200 block, while 201200 passes
    // only the second.
    if (version <= 201100) {
        // This works on the blend-shape channels and shapes that the loop below then marks not
        // savable.
        ConvertBlendShapeAnimationLegacy(scene);
        for (int i = 0; i < scene.GetSrcObjectCount(); ++i) {
            FbxObject* object = scene.GetSrcObject(i);
            if (!object) continue;
            if (IsUnsavedInLegacyForm(object)) {
                SetSavableForWrite(object, false);
            } else if (object->Is(FbxNode::ClassId)) {
                HideProperty(object, object->FindProperty("Visibility Inheritance"));
            } else if (IsOfClass(object, "FbxVideo")) {
                HideProperty(object, object->FindProperty("ImageSequence"));
                HideProperty(object, object->FindProperty("ImageSequenceOffset"));
            }
        }
    }

    if (version <= 201200) {
        for (int i = 0; i < scene.GetSrcObjectCount(); ++i) {
            FbxObject* object = scene.GetSrcObject(i);
            if (!object || !IsOfClass(object, "FbxCharacter")) continue;
            for (const char* name : kCharacterRollProperties) {
                HideProperty(object, object->FindProperty(name));
                // For example, "LeftLegRollEx" also gives "LeftLegRollExLink" and
                // "LeftLegRollExMode"; any that do not exist are skipped by HideProperty.
                HideProperty(object, object->FindProperty((FbxString(name) + "Link").Buffer()));
                HideProperty(object, object->FindProperty((FbxString(name) + "Mode").Buffer()));
            }
            for (const char* name : kCharacterProperties) HideProperty(object, object->FindProperty(name));
        }
    }
    // It gets the same version, so its thresholds line up with the ones above.
    PreprocessSceneKinds(scene, version);
    return false;
}

bool Fbx7Writer::PostprocessScene(FbxScene& scene)
{
    // Only what this write changed goes back, so an object or a property
    // that was not savable before stays so.
    for (FbxObject* object : mUnsavedObjects) object->SetObjectFlags(FbxObject::eFlagSavable, true);
    // Emptied so the next write starts with no records.
    mUnsavedObjects.clear();
    // The version is worked out again from the same export version string, so it matches the one
    // used in preprocessing.
    PostprocessSceneKinds(scene, GetWritableVersionNumber(mFileExportVersion.Buffer()));
    for (const HiddenProperty& hidden : mHiddenProperties) {
        // A property recorded by name that no longer exists is skipped.
        FbxProperty property = hidden.mObject->FindProperty(hidden.mName.Buffer());
        if (property.IsValid()) property.ModifyFlag(FbxPropertyFlags::eNotSavable, false);
    }
    mHiddenProperties.clear();
    return false;
}

// Only the first animation stack and its first layer are used, and without a stack nothing
// changes. For every blend-shape channel of every geometry, the value and curve of DeformPercent
// move to a double property on the geometry, named after the channel's first shape; then
// DeformPercent and its curve node are destroyed.
void Fbx7Writer::ConvertBlendShapeAnimationLegacy(FbxScene& scene)
{
    FbxAnimStack* stack = scene.GetSrcObject<FbxAnimStack>(0);
    if (!stack) return;
    FbxAnimLayer* layer = stack->GetSrcObject<FbxAnimLayer>(0);
    const FbxClassId channelClass = FbxManager::FindClass("FbxBlendShapeChannel");
    const FbxClassId shapeClass = FbxManager::FindClass("FbxShape");
    // With the channel class unregistered there are no channels to convert. An invalid shape class
    // is handled per channel below.
    if (!channelClass.IsValid()) return;

    for (int g = 0; g < scene.GetSrcObjectCount(FbxGeometry::ClassId); ++g) {
        FbxGeometry* geometry = static_cast<FbxGeometry*>(scene.GetSrcObject(FbxGeometry::ClassId, g));
        const int blendShapes = geometry->GetDeformerCount(FbxDeformer::eBlendShape);
        for (int d = 0; d < blendShapes; ++d) {
            FbxDeformer* blendShape = geometry->GetDeformer(d, FbxDeformer::eBlendShape);
            if (!blendShape) continue;
            for (int c = 0; c < blendShape->GetSrcObjectCount(channelClass); ++c) {
                FbxObject* channel = blendShape->GetSrcObject(channelClass, c);
                if (!channel) continue;
                FbxProperty percent = channel->FindProperty("DeformPercent");
                if (!percent.IsValid()) continue;
                const FbxString percentName = percent.GetName();
                FbxAnimCurveNode* node = percent.GetCurveNode(layer);
                // With false, an existing curve is only looked up and none is created.
                FbxAnimCurve* curve = percent.GetCurve(layer, percentName.Buffer(), nullptr, false);
                FbxObject* shape = shapeClass.IsValid() ? channel->GetSrcObject(shapeClass, 0) : nullptr;
                if (shape) {
                    geometry->AddDoubleProperty(shape->GetName());
                    FbxProperty target = geometry->FindProperty(shape->GetName());
                    if (target.IsValid()) {
                        target.CopyValue(percent);
                        if (curve) {
                            // With true, a curve is created on the new property in the same layer;
                            // its keys are copied before the source curve is destroyed.
                            FbxAnimCurve* copy = target.GetCurve(layer, shape->GetName(), nullptr, true);
                            if (copy) copy->CopyFrom(*curve, true);
                            curve->Destroy();
                        }
                    }
                }
                // This runs even when the channel has no shape, so the percent value and its
                // animation are then dropped.
                if (node) node->Destroy();
                percent.Destroy();
            }
        }
    }
}
