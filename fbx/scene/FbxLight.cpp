// The light's class properties.
#include "fbx/scene/FbxLight.h"

#include <initializer_list>

FBX_OBJECT_IMPLEMENT(FbxLight)

namespace {

// Enumeration texts are class information: they go in only when the
// property is new.
void DefineLightEnum(FbxPropertyEnum& property, FbxLight* owner, const char* name, int value, bool forceSet,
                     std::initializer_list<const char*> texts)
{
    // Whether the property is new is checked before InitEnum runs, because afterwards the property
    // would always be found.
    const bool isNew = !owner->FindProperty(name).IsValid();
    FbxProperty::InitEnum(property, owner, name, FbxEnumDT, value, forceSet);
    // The texts are added in order, so their positions 0 to 4 match the values of EType and
    // AreaLightShape.
    if (isNew)
        for (const char* text : texts) property.AddEnumValue(text);
}

}  // namespace

void FbxLight::ConstructProperties(bool forceSet)
{
    // Base attribute properties come first, then this class's own ones.
    FbxNodeAttribute::ConstructProperties(forceSet);
    constexpr uint32_t animatable = FbxPropertyFlags::eAnimatable;
    // New lights default to a point light; Intensity defaults to 100 and the cone to inner 0 and
    // outer 45.
    DefineLightEnum(LightType, this, "LightType", ePoint, forceSet,
                    {"Point Light", "Directional Light", "Spot Light", "Area Light", "Volume Light"});
    FbxProperty::InitDouble(Intensity, this, "Intensity", FbxNumberDT, 100.0, forceSet, animatable);
    FbxProperty::InitDouble(InnerAngle, this, "InnerAngle", FbxNumberDT, 0.0, forceSet, animatable);
    FbxProperty::InitDouble(OuterAngle, this, "OuterAngle", FbxNumberDT, 45.0, forceSet, animatable);
    // FileName is defined without the animatable flag, unlike the numeric properties.
    FbxProperty::DefineString(FileName, this, "FileName", FbxKStringDT, "", forceSet);
    DefineLightEnum(AreaLightShape, this, "AreaLightShape", eRectangle, forceSet, {"Rectangle", "Sphere"});
    // The four barn doors default to 20 each and are off until EnableBarnDoor is set.
    FbxProperty::InitDouble(LeftBarnDoor, this, "LeftBarnDoor", FbxNumberDT, 20.0, forceSet, animatable);
    FbxProperty::InitDouble(RightBarnDoor, this, "RightBarnDoor", FbxNumberDT, 20.0, forceSet, animatable);
    FbxProperty::InitDouble(TopBarnDoor, this, "TopBarnDoor", FbxNumberDT, 20.0, forceSet, animatable);
    FbxProperty::InitDouble(BottomBarnDoor, this, "BottomBarnDoor", FbxNumberDT, 20.0, forceSet, animatable);
    FbxProperty::InitBool(EnableBarnDoor, this, "EnableBarnDoor", FbxBoolDT, false, forceSet);
}
