// The scene's clone: every member but the global settings, and what they
// depend on, copied into a new scene; then the connections among the
// originals are made again among the copies.
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxGlobalSettings.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"

#include <unordered_set>

namespace fbx_scene_clone {

// The root property first, then every property below it.
template <class Visit>
void ForEachProperty(const FbxObject* object, Visit visit)
{
    visit(object->RootProperty());
    for (FbxProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property))
        visit(property);
}

// The sources of the objects already in the set join it, until nothing new
// turns up. The scene itself, its settings and what an earlier clone
// already made stay out.
void AddDependents(FbxArray<const FbxObject*>& set, std::unordered_set<const FbxObject*>& members,
                   const FbxCloneMap& map, const FbxScene* scene, const FbxObject* settings)
{
    for (int i = 0; i < set.GetCount(); ++i) {
        ForEachProperty(set[i], [&](const FbxProperty& property) {
            for (int s = 0, count = property.GetSrcObjectCount(); s < count; ++s) {
                const FbxObject* source = property.GetSrcObject(s);
                if (!source || source == scene || source == settings || map.count(source)) continue;
                if (members.insert(source).second) set.Add(source);
            }
        });
    }
}

// The copy's property that stands for `property` of the original.
FbxProperty Counterpart(FbxObject* clone, const FbxProperty& property)
{
    if (property.IsRoot()) return clone->RootProperty();
    return clone->FindPropertyHierarchical(property.GetHierarchicalName().Buffer());
}

}  // namespace fbx_scene_clone

FbxObject* FbxScene::Clone(int, FbxObject* container, FbxCloneMap* cloneMap) const
{
    using namespace fbx_scene_clone;
    FbxManager* manager = GetFbxManager();
    if (!manager) return nullptr;
    FbxScene* scene = FbxScene::Create(manager, GetName());
    if (!scene) return nullptr;
    scene->Copy(*this);
    if (scene->mRootNode) {
        scene->mRootNode->Destroy(false);
        scene->mRootNode = nullptr;
    }

    FbxCloneMap localMap;
    FbxCloneMap& map = cloneMap ? *cloneMap : localMap;
    const FbxObject* settings = GetGlobalSettings();
    FbxArray<const FbxObject*> set;
    std::unordered_set<const FbxObject*> members;
    for (int i = 0, count = RootProperty().GetSrcObjectCount(); i < count; ++i) {
        const FbxObject* source = RootProperty().GetSrcObject(i);
        if (source && source != settings && !map.count(source) && members.insert(source).second) set.Add(source);
    }
    AddDependents(set, members, map, this, settings);

    // Copies first, each made in the new scene. Parts that a class's Copy
    // would make itself are left to the connections below.
    bool failed = false;
    for (const FbxObject* original : set) {
        FbxObject* clone = manager->CreateObject(original->GetRuntimeClassId(), original->GetName(), scene);
        if (!clone) {
            failed = true;
            break;
        }
        clone->SetObjectFlags(eFlagCloning, true);
        clone->Copy(*original);
        clone->SetObjectFlags(eFlagCloning, false);
        FbxCloneMapRecord(&map, original, clone, FbxCloneEntry(2, 0, 0));
    }
    if (failed) {
        for (const FbxObject* original : set) map.erase(original);
        scene->Destroy(true);
        return nullptr;
    }

    auto cloneOf = [&](FbxObject* original) -> FbxObject* {
        if (original == this) return scene;
        if (original == settings) return scene->GetGlobalSettings();
        auto found = map.find(original);
        return found != map.end() && found->second.mClone ? found->second.mClone : original;
    };
    for (const FbxObject* original : set) {
        FbxObject* clone = map.find(original)->second.mClone;
        ForEachProperty(original, [&](const FbxProperty& property) {
            const int count = property.GetSrcObjectCount();
            if (count == 0) return;
            FbxProperty mine = Counterpart(clone, property);
            if (!mine.IsValid()) return;
            // What the copy linked to an original moves to that original's copy.
            for (int i = mine.GetSrcObjectCount() - 1; i >= 0; --i) {
                FbxObject* linked = mine.GetSrcObject(i);
                if (linked && linked != cloneOf(linked)) mine.DisconnectSrcObject(linked);
            }
            for (int i = 0; i < count; ++i) {
                FbxObject* target = cloneOf(property.GetSrcObject(i));
                if (target && !mine.IsConnectedSrcObject(target)) mine.ConnectSrcObject(target, 0);
            }
        });
    }

    if (container) container->RootProperty().ConnectSrcObject(scene, 0);
    // A node of that name that another scene holds as its root is not this one's.
    scene->mRootNode = scene->Hold(FbxCast<FbxNode>(scene->RootProperty().FindSrcObject("RootNode", 0)));
    return scene;
}
