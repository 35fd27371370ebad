#pragma once

// The attribute of a node that lights the scene: its kind, spot cone, area
// shape, barn doors and the file of its gobo image.

#include "fbx/scene/FbxNodeAttribute.h"

class FbxLight : public FbxNodeAttribute
{
    FBX_OBJECT_DECLARE(FbxLight, FbxNodeAttribute);

public:
    enum EType : int
    {
        ePoint = 0,
        eDirectional = 1,
        eSpot = 2,
        eArea = 3,
        eVolume = 4,
    };
    enum EAreaLightShape : int
    {
        eRectangle = 0,
        eSphere = 1,
    };

    FbxPropertyEnum LightType;
    FbxPropertyT<double> Intensity;
    FbxPropertyT<double> InnerAngle;
    FbxPropertyT<double> OuterAngle;
    // The gobo image; media-path resolution gives it a video.
    FbxPropertyT<FbxString> FileName;
    FbxPropertyEnum AreaLightShape;
    FbxPropertyT<double> LeftBarnDoor;
    FbxPropertyT<double> RightBarnDoor;
    FbxPropertyT<double> TopBarnDoor;
    FbxPropertyT<double> BottomBarnDoor;
    FbxPropertyT<bool> EnableBarnDoor;

    FbxNodeAttribute::EType GetAttributeType() const override { return FbxNodeAttribute::eLight; }

protected:
    FbxLight(FbxManager* manager, const char* name) : FbxNodeAttribute(manager, name) {}
    void ConstructProperties(bool forceSet) override;
};
