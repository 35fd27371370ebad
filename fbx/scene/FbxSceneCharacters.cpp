// The scene's creation and destruction of characters, control-set plugs and
// character poses.
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxCharacter.h"
#include "fbx/scene/FbxPose.h"
#include "fbx/scene/FbxScene.h"

namespace {

int AddSceneMember(FbxScene& scene, FbxObject* object, const FbxClassId& classId)
{
    // A failed Create reaches here as null and is reported as -1.
    if (!object) return -1;
    FbxProperty& root = scene.RootProperty();
    // A pose made in the scene may already be connected; connecting it twice is avoided.
    if (!root.IsConnectedSrcObject(object)) root.ConnectSrcObject(object, 0);
    // The index assumes the new object is the last source of its class. With two characters
    // already present, the answer is 2.
    return root.GetSrcObjectCount(classId) - 1;
}

void DestroySceneMember(const FbxScene& scene, const FbxClassId& classId, int index)
{
    // An index with no object does nothing.
    if (FbxObject* object = scene.RootProperty().GetSrcObject(classId, index)) object->Destroy(false);
}

}  // namespace

int FbxScene::CreateCharacter(const char* name)
{
    return AddSceneMember(*this, FbxCharacter::Create(GetFbxManager(), name), FbxCharacter::ClassId);
}

int FbxScene::CreateControlSetPlug(const char* name)
{
    return AddSceneMember(*this, FbxControlSetPlug::Create(GetFbxManager(), name), FbxControlSetPlug::ClassId);
}

int FbxScene::CreateCharacterPose(const char* name)
{
    // Unlike the character and plug, which are made in the manager, the pose is made in the scene
    // itself.
    return AddSceneMember(*this, FbxCharacterPose::Create(this, name), FbxCharacterPose::ClassId);
}

void FbxScene::DestroyCharacter(int index) { DestroySceneMember(*this, FbxCharacter::ClassId, index); }

void FbxScene::DestroyControlSetPlug(int index) { DestroySceneMember(*this, FbxControlSetPlug::ClassId, index); }

void FbxScene::DestroyCharacterPose(int index) { DestroySceneMember(*this, FbxCharacterPose::ClassId, index); }
