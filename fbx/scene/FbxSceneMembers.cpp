// The scene's member lookups over classes found by name, its shared pointer
// maps and the post-read skeleton fix.
#include "fbx/base/FbxMemory.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxNodeTransform.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSkeleton.h"

#include <new>

// Clearing first means the array holds only this call's results, so a zero or negative count
// leaves it empty rather than keeping the caller's old entries.
void FbxScene::FillMemberArray(const char* className, FbxArray<FbxObject*>& members) const
{
    members.Clear();
    const int count = GetMemberCount(className);
    if (count <= 0) return;
    // Each index is added without a null check, so the array's length always equals the count
    // reported for that class name.
    for (int i = 0; i < count; ++i) members.Add(GetMember(className, i));
}

bool FbxScene::RemovePose(int index)
{
    FbxObject* pose = GetPose(index);
    // Returns false when the index yields no pose. Otherwise the result is whether the pose's
    // connection as a source of the root property was removed.
    return pose && RootProperty().DisconnectSrcObject(pose);
}

int FbxScene::CountNurbsSurfaceNodeSources() const
{
    int sum = 0;
    // Sums node connections over every surface member, skipping null members. For example, three
    // surfaces linked to 1, 2 and 0 nodes give 3.
    for (int i = 0, count = GetMemberCount("FbxNurbsSurface"); i < count; ++i)
        if (const FbxObject* surface = GetMember("FbxNurbsSurface", i)) sum += surface->GetSrcObjectCount<FbxNode>();
    return sum;
}

FbxObject* FbxScene::AsCharacterPose(FbxObject* object)
{
    // The class is looked up by name on each call. If it is not registered, the id is invalid and
    // every object maps to nullptr.
    const FbxClassId pose = FbxManager::FindClass("FbxCharacterPose");
    return object && pose.IsValid() && object->GetClassId().Is(pose) ? object : nullptr;
}

// ---------------------------------------------------------------- named pointer maps

FbxSharedPointerMap* FbxScene::AddNamedPointerMap(const char* name)
{
    // The record is built in raw memory with placement new. It is therefore torn down by an
    // explicit destructor call and FbxMemFree, never by delete.
    void* memory = FbxMemAlloc(sizeof(FbxSharedPointerMap));
    if (!memory) return nullptr;
    auto* record = new (memory) FbxSharedPointerMap();
    // A count of 1 stands for this scene's own hold on the record.
    record->mRefCount = 1;
    // A null name is stored under the empty string, so null and "" reach one entry. When Add
    // fails, the record is destroyed and freed, and nullptr is returned.
    if (!mNamedPointerMaps.Add(name ? name : "", record)) {
        record->~FbxSharedPointerMap();
        FbxMemFree(record);
        return nullptr;
    }
    return record;
}

FbxSharedPointerMap* FbxScene::FindNamedPointerMap(const char* name) const
{
    return static_cast<FbxSharedPointerMap*>(mNamedPointerMaps.Find(name ? name : ""));
}

// Every entry leaves this scene's map, even when another scene still holds
// the record: an entry left behind would outlive the record once the other
// scene lets it go.
void FbxScene::ReleaseNamedPointerMaps()
{
    // Index 0 is re-read after each removal, so the loop ends once the map is empty. A record
    // shared by two scenes drops from 2 to 1 and survives.
    while (mNamedPointerMaps.GetCount() > 0) {
        auto* record = static_cast<FbxSharedPointerMap*>(mNamedPointerMaps.GetAt(0));
        mNamedPointerMaps.RemoveAt(0);
        if (record && --record->mRefCount <= 0) {
            record->~FbxSharedPointerMap();
            FbxMemFree(record);
        }
    }
    mNamedPointerMaps.Clear();
}

void FbxScene::ShareNamedPointerMaps(const FbxScene& other)
{
    // Own entries are released before sharing. If other is this scene, that release also empties
    // other, and nothing is copied.
    ReleaseNamedPointerMaps();
    for (int i = 0; i < other.mNamedPointerMaps.GetCount(); ++i) {
        const char* name = nullptr;
        auto* record = static_cast<FbxSharedPointerMap*>(other.mNamedPointerMaps.GetAt(i, &name));
        // The count rises only when Add succeeds, so it keeps matching the number of maps that
        // hold the record.
        if (record && mNamedPointerMaps.Add(name, record)) ++record->mRefCount;
    }
}

// ---------------------------------------------------------------- skeleton fix

void FbxScene::FixSkeletonInheritType(FbxNode* node)
{
    if (!node) return;
    for (int i = 0; i < node->GetChildCount(); ++i) {
        FbxNode* child = node->GetChild(i);
        if (!child) continue;
        FbxNode* parent = child->GetParent();
        // The parent is taken from the child itself. The fix applies only to reader-made skeleton
        // nodes with inherit type Rrs under a parent without a skeleton.
        if (child->IsCreatedByReader() && child->GetSkeleton() && child->InheritType.Get() == FbxInheritRrs &&
            parent && !parent->GetSkeleton()) {
            child->InheritType.Set(FbxInheritRSrs);
            // The property and the transform are both set, so the two inherit-type values stay
            // equal.
            child->GetTransform().SetInheritType(FbxInheritRSrs);
        }
        // Recursion runs depth-first on every child, whether fixed or not, so the whole subtree
        // below the first node is visited.
        FixSkeletonInheritType(child);
    }
}
