// Pose entries and the list of live poses.
#include "fbx/scene/FbxPose.h"

#include <algorithm>

FBX_OBJECT_IMPLEMENT(FbxPose)
FBX_OBJECT_IMPLEMENT(FbxCharacterPose)

namespace {

// A function-local static, so the list exists before the first pose is built; it holds pointers
// only, added by each pose's constructor and removed by its destructor.
std::vector<FbxPose*>& LivePoses()
{
    static std::vector<FbxPose*> poses;
    return poses;
}

// Exact comparison with no tolerance: a matrix that differs by rounding alone is another matrix,
// which a bind pose then refuses.
bool SameMatrix(const FbxMatrix& a, const FbxMatrix& b)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            if (a.Get(row, column) != b.Get(row, column)) return false;
    return true;
}

}  // namespace

FbxPose::FbxPose(FbxManager* manager, const char* name) : FbxObject(manager, name) { LivePoses().push_back(this); }

FbxPose::~FbxPose()
{
    std::vector<FbxPose*>& poses = LivePoses();
    // Erase-remove drops every occurrence of this pose, so the list never keeps a pointer to a
    // destroyed one.
    poses.erase(std::remove(poses.begin(), poses.end(), this), poses.end());
}

const std::vector<FbxPose*>& FbxPose::GetLivePoses() { return LivePoses(); }

// Linear scan; Add keeps at most one entry per node, so the first match is the only one.
int FbxPose::Find(const FbxNode* node) const
{
    for (size_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].mNode == node) return static_cast<int>(i);
    return -1;
}

int FbxPose::Add(FbxNode* node, const FbxMatrix& matrix, bool local)
{
    if (!node) return -1;
    const int existing = Find(node);
    if (existing >= 0) {
        Entry& entry = mEntries[existing];
        // The identical matrix and flag are accepted in both kinds of pose and answer the existing
        // index.
        if (SameMatrix(entry.mMatrix, matrix) && entry.mLocal == local) return existing;
        if (mIsBindPose) return -1;
        entry.mMatrix = matrix;
        entry.mLocal = local;
        return existing;
    }
    mEntries.push_back(Entry{node, matrix, local});
    // The new entry is last, so after two earlier entries it answers 2.
    return GetCount() - 1;
}

void FbxPose::Remove(int index)
{
    if (index >= 0 && index < GetCount()) mEntries.erase(mEntries.begin() + index);
}

FbxNode* FbxPose::GetNode(int index) const { return index >= 0 && index < GetCount() ? mEntries[index].mNode : nullptr; }

const FbxMatrix& FbxPose::GetMatrix(int index) const
{
    static const FbxMatrix identity;
    return index >= 0 && index < GetCount() ? mEntries[index].mMatrix : identity;
}

bool FbxPose::IsLocalMatrix(int index) const { return index >= 0 && index < GetCount() && mEntries[index].mLocal; }

FbxObject& FbxPose::Copy(const FbxObject& other)
{
    // A refused copy returns at once, leaving the entries untouched; otherwise the entries, node
    // pointers included, and the bind flag are taken before the base copy runs.
    if (!CanCopyFrom(other)) return *this;
    const auto& source = static_cast<const FbxPose&>(other);
    mEntries = source.mEntries;
    mIsBindPose = source.mIsBindPose;
    return FbxObject::Copy(other);
}
