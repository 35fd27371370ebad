// The registry's lists: every registered data type, and each registered name
// mapped to its index in that list.
#pragma once

#include "fbx/base/FbxArray.h"
#include "fbx/base/FbxContainers.h"
#include "fbx/object/FbxDataType.h"

// Filled by the data-type registration of the first manager, emptied by the
// last one; their destructors free whatever is left in them at exit.
extern FbxArray<FbxDataType> FbxDataTypeList;
extern FbxNameMap FbxDataTypeNameMap;
