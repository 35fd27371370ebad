#pragma once

#include "fbx/base/FbxAffineMatrix.h"
#include "fbx/base/FbxArray.h"
#include "fbx/base/FbxContainers.h"
#include "fbx/base/FbxDataType.h"
#include "fbx/base/FbxVector4.h"

// Process-wide constants, set before main.
extern const FbxVector4 FbxVector4One;     // (1, 1, 1, 1)
extern const FbxVector4 FbxVector4Origin;  // (0, 0, 0, 1)
extern const FbxVector4 FbxVector4Zero;    // (0, 0, 0, 0)
extern const FbxAffineMatrix FbxIdentityMatrix;

// Every registered data type, and each registered name mapped to its index
// in that list; filled by the data-type registration, emptied at exit.
extern FbxArray<FbxDataType> FbxDataTypeList;
extern FbxNameMap FbxDataTypeNameMap;
