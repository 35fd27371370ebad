#pragma once

// The reading counterpart of the exporter. This system reads no FBX files;
// the class is registered so the class table is whole, and holds only what
// every IO object has (file name and status).

#include "fbx/io/FbxIOBase.h"

class FbxImporter : public FbxIOBase
{
    FBX_OBJECT_DECLARE(FbxImporter, FbxIOBase);

protected:
    FbxImporter(FbxManager* manager, const char* name) : FbxIOBase(manager, name) {}
};
