// Null attributes: type 1, written with the single flag "Null".
#include "fbx/scene/FbxNull.h"

#include "fbx/base/FbxStringList.h"

FBX_OBJECT_IMPLEMENT(FbxNull)

FbxStringList FbxNull::GetTypeFlags() const
{
    FbxStringList flags;
    flags.Add("Null");
    return flags;
}
