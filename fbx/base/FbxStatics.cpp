/*
 * Defines the shared constants; constinit forces compile-time initialisation, so no start-up code
 * fills them.
 */
#include "fbx/base/FbxStatics.h"

constinit const FbxVector4 FbxVector4One(1.0, 1.0, 1.0, 1.0);
constinit const FbxVector4 FbxVector4Origin(0.0, 0.0, 0.0, 1.0);
constinit const FbxVector4 FbxVector4Zero(0.0, 0.0, 0.0, 0.0);
constinit const FbxAffineMatrix FbxIdentityMatrix;
