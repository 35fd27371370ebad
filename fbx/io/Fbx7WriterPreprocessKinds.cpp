// Scene preparation for older FBX 7 versions beyond meshes and nodes: light
// kinds and angles, the constraint links every FBX 7 version expects, and
// characters after a write.
#include "fbx/io/Fbx7Writer.h"

#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/scene/FbxCharacter.h"
#include "fbx/scene/FbxConstraint.h"
#include "fbx/scene/FbxLight.h"
#include "fbx/scene/FbxScene.h"

namespace fbx7_preprocess_kinds {

const char* const kBarnDoorProperties[] = {"AreaLightShape", "LeftBarnDoor",   "RightBarnDoor",
                                           "TopBarnDoor",    "BottomBarnDoor", "EnableBarnDoor"};

// The older name of a cone angle, with the angle it stands for.
struct AngleName
{
    const char* legacy;
    const char* current;
};
const AngleName kAngleNames[] = {{"HotSpot", "InnerAngle"}, {"Cone angle", "OuterAngle"}};

}  // namespace fbx7_preprocess_kinds

using namespace fbx7_preprocess_kinds;

bool Fbx7Writer::IsCharacterConstraint(const FbxObject* object)
{
    return object && object->Is(FbxConstraint::ClassId) &&
           static_cast<const FbxConstraint*>(object)->GetConstraintType() == FbxConstraint::eCharacter;
}

void Fbx7Writer::PrepareLegacyLight(FbxLight& light)
{
    // FBX 2011 knows no area lights: they go out as point lights, without
    // the area shape and the barn doors.
    if (light.LightType.Get() == FbxLight::eArea) {
        light.LightType.Set(FbxLight::ePoint);
        mLegacyAreaLights.push_back(&light);
    }
    for (const char* name : kBarnDoorProperties) HideProperty(&light, light.FindProperty(name));
}

void Fbx7Writer::CopyLightAngles(FbxScene& scene, FbxLight& light)
{
    for (const AngleName& angle : kAngleNames) {
        FbxProperty current = light.FindProperty(angle.current);
        if (!current.IsValid()) continue;
        FbxProperty legacy = light.FindProperty(angle.legacy);
        if (!legacy.IsValid()) {
            legacy = FbxProperty::Create(&light, FbxNumberDT, angle.legacy, "");
            if (!legacy.IsValid()) continue;
            legacy.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
            mCreatedAngleProperties.push_back(HiddenProperty{&light, FbxString(angle.legacy)});
        }
        legacy.CopyValue(current);

        // The animation of the angle, stack by stack and layer by layer.
        for (int s = 0; s < scene.GetSrcObjectCount<FbxAnimStack>(); ++s) {
            FbxAnimStack* stack = scene.GetSrcObject<FbxAnimStack>(s);
            for (int l = 0; stack && l < stack->GetSrcObjectCount<FbxAnimLayer>(); ++l) {
                FbxAnimLayer* layer = stack->GetSrcObject<FbxAnimLayer>(l);
                FbxAnimCurveNode* from = current.GetCurveNode(layer);
                if (!from) continue;
                const bool existed = legacy.GetCurveNode(layer) != nullptr;
                FbxAnimCurveNode* to = legacy.GetCurveNode(layer, true);
                if (!to) continue;
                if (!existed) mCreatedAngleObjects.push_back(to);
                to->SetChannelValueDouble(0, from->GetChannelValueFloat(0, 0.0f));
                FbxAnimCurve* curve = from->GetCurve(0);
                if (!curve) continue;
                FbxAnimCurve* copy = to->GetCurve(0);
                if (!copy) {
                    copy = legacy.GetCurve(layer, angle.legacy, nullptr, true);
                    if (copy) mCreatedAngleObjects.push_back(copy);
                }
                if (copy) copy->CopyFrom(*curve, true);
            }
        }
        HideProperty(&light, current);
    }
}

void Fbx7Writer::RelinkConstraints(FbxScene& scene)
{
    // Every FBX 7 version names a constrained object as a destination of
    // the constraint's property, not as its source; the scene keeps the
    // new form.
    for (int i = 0; i < scene.GetSrcObjectCount<FbxConstraint>(); ++i) {
        FbxConstraint* constraint = scene.GetSrcObject<FbxConstraint>(i);
        if (!constraint) continue;
        FbxProperty gathered[2];
        int count = 0;
        switch (constraint->GetConstraintType()) {
        case FbxConstraint::ePosition:
        case FbxConstraint::eRotation:
        case FbxConstraint::eScale:
        case FbxConstraint::eAim: gathered[count++] = constraint->FindProperty("Constrained Object"); break;
        case FbxConstraint::eParent: gathered[count++] = constraint->FindProperty("Constrained object (Child)"); break;
        case FbxConstraint::eSingleChainIK:
            gathered[count++] = constraint->FindProperty("First Joint");
            gathered[count++] = constraint->FindProperty("End Joint");
            break;
        default: break;
        }
        for (int p = 0; p < count; ++p) {
            FbxProperty& property = gathered[p];
            FbxObject* constrained = property.IsValid() ? property.GetSrcObject(0) : nullptr;
            if (!constrained) continue;
            property.DisconnectSrcObject(constrained);
            property.DisconnectAllDstObject();
            property.ConnectDstObject(constrained, 0);
        }
    }
}

void Fbx7Writer::PreprocessSceneKinds(FbxScene& scene, int version)
{
    if (version <= 0) return;
    if (version <= 201100) {
        for (int i = 0; i < scene.GetSrcObjectCount<FbxLight>(); ++i)
            if (FbxLight* light = scene.GetSrcObject<FbxLight>(i)) PrepareLegacyLight(*light);
    }
    if (version <= 201200) {
        for (int i = 0; i < scene.GetSrcObjectCount<FbxLight>(); ++i)
            if (FbxLight* light = scene.GetSrcObject<FbxLight>(i)) CopyLightAngles(scene, *light);
    }
    if (version <= 201400) RelinkConstraints(scene);
}

void Fbx7Writer::PostprocessSceneKinds(FbxScene& scene, int version)
{
    for (FbxLight* light : mLegacyAreaLights) light->LightType.Set(FbxLight::eArea);
    mLegacyAreaLights.clear();
    mLegacyAreaLights.shrink_to_fit();

    // Only what the write made goes: an angle property the light had
    // before stays, and the curve nodes and curves made for the copies go
    // with the properties, so the layers keep nothing that drives nothing.
    for (FbxObject* object : mCreatedAngleObjects) object->Destroy();
    mCreatedAngleObjects.clear();
    for (const HiddenProperty& created : mCreatedAngleProperties) {
        FbxProperty property = created.mObject->FindProperty(created.mName.Buffer());
        if (property.IsValid()) property.Destroy();
    }
    mCreatedAngleProperties.clear();

    if (version > 0 && version < 201300) {
        for (int i = 0; i < scene.GetSrcObjectCount<FbxCharacter>(); ++i)
            if (FbxCharacter* character = scene.GetSrcObject<FbxCharacter>(i)) character->UpdateAfterLegacyWrite();
    }
}
