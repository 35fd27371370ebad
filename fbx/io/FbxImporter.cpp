// Class record of the importer.
#include "fbx/io/FbxImporter.h"

FBX_OBJECT_IMPLEMENT(FbxImporter)
