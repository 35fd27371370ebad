#pragma once

#include "fbx/object/FbxClassId.h"

// Classes of higher layers that the object model itself asks about (owner
// rules, document lookups). Found by name once the classes are registered;
// null ids while a class is not registered.
struct FbxKnownClasses
{
    FbxClassId mDocument;
    FbxClassId mScene;
    FbxClassId mLibrary;
    FbxClassId mNode;
    FbxClassId mNodeAttribute;
    FbxClassId mConstraint;
    FbxClassId mDeformer;
    FbxClassId mGeometry;
    FbxClassId mGeometryWeightedMap;
    FbxClassId mSkin;
    FbxClassId mCluster;
    FbxClassId mCharacterPose;
    FbxClassId mImplementation;
};

const FbxKnownClasses& FbxGetKnownClasses();
