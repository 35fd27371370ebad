#pragma once

// Characters (the constraint that maps a rig's nodes onto body parts) and
// the control-set plugs that drive them. This system writes characters it
// is given but builds none.

#include "fbx/scene/FbxConstraint.h"

#include <vector>

class FbxNode;

class FbxCharacter : public FbxConstraint
{
    FBX_OBJECT_DECLARE(FbxCharacter, FbxConstraint);

public:
    // What a node link of the character stands for.
    enum ELinkKind : int
    {
        eCharacterLink = 0,
        eControlSetLink = 1,
        eControlSetEffector = 2,
        eControlSetEffectorAux = 3,
    };

    EType GetConstraintType() const override { return eCharacter; }

    // Links a node into the slot (kind, index, sub-index) and records the
    // link on the node; a node already in the slot loses its record first.
    // A null node empties the slot. False for a kind outside 0 to 3.
    bool SetNodeLink(int kind, int index, int subIndex, FbxNode* node);
    // Empties the slot without touching the node: the node's destruction
    // calls it while it drops its own records.
    void ClearNodeReference(int kind, int index, int subIndex);

    // After a write in a version older than the roll and stretch settings:
    // the settings hidden for the write are ignored by older readers, so
    // nothing of the character changes.
    void UpdateAfterLegacyWrite() {}

protected:
    FbxCharacter(FbxManager* manager, const char* name) : FbxConstraint(manager, name) {}
    void ConstructProperties(bool forceSet) override;
    void DestructOwnParts(bool recursive) override;

private:
    struct Link
    {
        int mKind;
        int mIndex;
        int mSubIndex;
        FbxNode* mNode;
    };
    int FindLink(int kind, int index, int subIndex) const;

    std::vector<Link> mLinks;
};

// A plug through which a control rig drives a character.
class FbxControlSetPlug : public FbxObject
{
    FBX_OBJECT_DECLARE(FbxControlSetPlug, FbxObject);

protected:
    FbxControlSetPlug(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
};
