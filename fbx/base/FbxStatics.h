/*
 * Declares shared read-only vectors and a matrix, defined in FbxStatics.cpp; being const, no code
 * may write through them.
 */
#pragma once

#include "fbx/base/FbxAffineMatrix.h"
#include "fbx/base/FbxVector4.h"

// Process-wide constants, set before main.
extern const FbxVector4 FbxVector4One;     // (1, 1, 1, 1)
extern const FbxVector4 FbxVector4Origin;  // (0, 0, 0, 1)
extern const FbxVector4 FbxVector4Zero;    // (0, 0, 0, 0)
extern const FbxAffineMatrix FbxIdentityMatrix;
