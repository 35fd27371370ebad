#include "fbx/base/FbxStatics.h"

constinit const FbxVector4 FbxVector4One(1.0, 1.0, 1.0, 1.0);
constinit const FbxVector4 FbxVector4Origin(0.0, 0.0, 0.0, 1.0);
constinit const FbxVector4 FbxVector4Zero(0.0, 0.0, 0.0, 0.0);
constinit const FbxAffineMatrix FbxIdentityMatrix;

// Their destructors free whatever a manager left in them at exit.
FbxArray<FbxDataType> FbxDataTypeList;
FbxNameMap FbxDataTypeNameMap(20);
