#pragma once

// Node attributes this system registers but never fills: markers, optical
// references, level-of-detail groups, cached effects and stereo cameras.
// Each answers its attribute type; their contents are read from files only.

#include "fbx/scene/FbxCamera.h"
#include "fbx/scene/FbxNodeAttribute.h"

class FbxMarker : public FbxNodeAttribute
{
    FBX_OBJECT_DECLARE(FbxMarker, FbxNodeAttribute);

public:
    FbxNodeAttribute::EType GetAttributeType() const override { return FbxNodeAttribute::eMarker; }

protected:
    FbxMarker(FbxManager* manager, const char* name) : FbxNodeAttribute(manager, name) {}
};

class FbxOpticalReference : public FbxNodeAttribute
{
    FBX_OBJECT_DECLARE(FbxOpticalReference, FbxNodeAttribute);

public:
    FbxNodeAttribute::EType GetAttributeType() const override { return FbxNodeAttribute::eOpticalReference; }

protected:
    FbxOpticalReference(FbxManager* manager, const char* name) : FbxNodeAttribute(manager, name) {}
};

class FbxLODGroup : public FbxNodeAttribute
{
    FBX_OBJECT_DECLARE(FbxLODGroup, FbxNodeAttribute);

public:
    FbxNodeAttribute::EType GetAttributeType() const override { return FbxNodeAttribute::eLODGroup; }

protected:
    FbxLODGroup(FbxManager* manager, const char* name) : FbxNodeAttribute(manager, name) {}
};

class FbxCachedEffect : public FbxNodeAttribute
{
    FBX_OBJECT_DECLARE(FbxCachedEffect, FbxNodeAttribute);

public:
    FbxNodeAttribute::EType GetAttributeType() const override { return FbxNodeAttribute::eCachedEffect; }

protected:
    FbxCachedEffect(FbxManager* manager, const char* name) : FbxNodeAttribute(manager, name) {}
};

// A camera pair; the stereo rig's own settings are not modelled.
class FbxCameraStereo : public FbxCamera
{
    FBX_OBJECT_DECLARE(FbxCameraStereo, FbxCamera);

public:
    FbxNodeAttribute::EType GetAttributeType() const override { return FbxNodeAttribute::eCameraStereo; }

protected:
    FbxCameraStereo(FbxManager* manager, const char* name) : FbxCamera(manager, name) {}
};
