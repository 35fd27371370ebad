// Class tests of the object model against classes of higher layers, found
// by their registered names.
#include "fbx/object/FbxManager.h"
#include "fbx/object/FbxObject.h"

namespace fbx_object_shortcuts {

bool IsOfNamedClass(const FbxObject* object, const char* className)
{
    if (!object) return false;
    const FbxClassId id = FbxManager::FindClass(className);
    return id.IsValid() && object->GetClassId().Is(id);
}

}  // namespace fbx_object_shortcuts

bool FbxObject::IsMesh(const FbxObject* object) { return fbx_object_shortcuts::IsOfNamedClass(object, "FbxMesh"); }

bool FbxObject::IsNurbs(const FbxObject* object) { return fbx_object_shortcuts::IsOfNamedClass(object, "FbxNurbs"); }
