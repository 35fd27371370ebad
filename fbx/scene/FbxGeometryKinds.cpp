// Class records of the geometry kinds only files carry.
#include "fbx/scene/FbxGeometryKinds.h"

FBX_OBJECT_IMPLEMENT(FbxNurbs)
FBX_OBJECT_IMPLEMENT(FbxPatch)
FBX_OBJECT_IMPLEMENT(FbxNurbsSurface)
FBX_OBJECT_IMPLEMENT(FbxNurbsCurve)
FBX_OBJECT_IMPLEMENT(FbxLine)
FBX_OBJECT_IMPLEMENT(FbxTrimNurbsSurface)
FBX_OBJECT_IMPLEMENT(FbxBoundary)
FBX_OBJECT_IMPLEMENT(FbxSubDiv)
FBX_OBJECT_IMPLEMENT(FbxProceduralGeometry)
