// Class records of the attribute kinds only files carry.
#include "fbx/scene/FbxAttributeKinds.h"

FBX_OBJECT_IMPLEMENT(FbxMarker)
FBX_OBJECT_IMPLEMENT(FbxOpticalReference)
FBX_OBJECT_IMPLEMENT(FbxLODGroup)
FBX_OBJECT_IMPLEMENT(FbxCachedEffect)
FBX_OBJECT_IMPLEMENT(FbxCameraStereo)
