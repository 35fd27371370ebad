#include "fbx/scene/FbxDeformer.h"

FBX_OBJECT_IMPLEMENT(FbxDeformer)
