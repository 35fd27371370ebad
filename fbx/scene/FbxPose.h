#pragma once

// Poses: a bind pose or a rest pose, one matrix per node, and the pose of a
// character. Every live pose is known, so a node that dies leaves none of
// them holding it.

#include "fbx/base/FbxMatrix.h"
#include "fbx/object/FbxObject.h"

#include <vector>

class FbxNode;

class FbxPose : public FbxObject
{
    FBX_OBJECT_DECLARE(FbxPose, FbxObject);

public:
    void SetIsBindPose(bool isBindPose) { mIsBindPose = isBindPose; }
    bool IsBindPose() const override { return mIsBindPose; }

    int GetCount() const { return static_cast<int>(mEntries.size()); }
    // Adds the node's matrix, global unless `local`, and answers its index.
    // A node already in the pose keeps one entry: the same matrix answers
    // that entry; another matrix replaces it in a rest pose and is refused
    // (-1) in a bind pose, where a node has one bind matrix. Null: -1.
    int Add(FbxNode* node, const FbxMatrix& matrix, bool local = false);
    void Remove(int index);
    FbxNode* GetNode(int index) const;
    // The identity outside the entries.
    const FbxMatrix& GetMatrix(int index) const;
    bool IsLocalMatrix(int index) const;
    // The entry of the node, -1 when it has none.
    int Find(const FbxNode* node) const;

    // The live poses of every manager.
    static const std::vector<FbxPose*>& GetLivePoses();

    FbxObject& Copy(const FbxObject& other) override;

protected:
    FbxPose(FbxManager* manager, const char* name);
    ~FbxPose() override;

private:
    struct Entry
    {
        FbxNode* mNode;
        FbxMatrix mMatrix;
        bool mLocal;
    };
    std::vector<Entry> mEntries;
    bool mIsBindPose = true;
};

// The pose a character takes for its characterisation.
class FbxCharacterPose : public FbxObject
{
    FBX_OBJECT_DECLARE(FbxCharacterPose, FbxObject);

protected:
    FbxCharacterPose(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
};
