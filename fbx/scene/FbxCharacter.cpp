// Character properties and the node links of a character, kept consistent
// from both ends.
#include "fbx/scene/FbxCharacter.h"

#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxNode.h"

FBX_OBJECT_IMPLEMENT(FbxCharacter)
FBX_OBJECT_IMPLEMENT(FbxControlSetPlug)

namespace {

// The roll settings come with a link ratio and a mode switch each.
const char* const kRollSettings[] = {"LeftUpLegRollEx",  "LeftLegRollEx",     "RightUpLegRollEx",
                                     "RightLegRollEx",   "LeftArmRollEx",     "LeftForeArmRollEx",
                                     "RightArmRollEx",   "RightForeArmRollEx"};

// Each name becomes an animatable number property that starts at 0.
const char* const kNumberSettings[] = {
    "CollarStiffnessX",          "CollarStiffnessY",         "CollarStiffnessZ",         "ExtraCollarRatio",
    "LeftLegMaxExtensionAngle",  "RightLegMaxExtensionAngle", "LeftArmMaxExtensionAngle", "RightArmMaxExtensionAngle",
    "StretchStartArmsAndLegs",   "StretchStopArmsAndLegs",   "SnSScaleArmsAndLegs",      "SnSReachLeftWrist",
    "SnSReachRightWrist",        "SnSReachLeftAnkle",        "SnSReachRightAnkle",       "SnSScaleSpine",
    "SnSScaleSpineChildren",     "SnSSpineFreedom",          "SnSReachChestEnd",         "SnSScaleNeck",
    "SnSNeckFreedom",            "SnSReachHead"};

void DefineCharacterNumber(FbxCharacter* owner, const char* name, bool forceSet)
{
    FbxProperty property;
    // The local handle is discarded; only the property defined on owner is wanted.
    FbxProperty::InitDouble(property, owner, name, FbxNumberDT, 0.0, forceSet, FbxPropertyFlags::eAnimatable);
}

void DefineCharacterBool(FbxCharacter* owner, const char* name, bool forceSet)
{
    FbxProperty property;
    FbxProperty::InitBool(property, owner, name, FbxBoolDT, false, forceSet);
}

}  // namespace

void FbxCharacter::ConstructProperties(bool forceSet)
{
    // The base properties are defined first, then this class's own.
    FbxConstraint::ConstructProperties(forceSet);
    // Each roll name yields three properties, e.g. "LeftArmRollEx" and "LeftArmRollExLink" as
    // numbers and "LeftArmRollExMode" as a bool, which makes 24 from the 8 names.
    for (const char* roll : kRollSettings) {
        DefineCharacterNumber(this, roll, forceSet);
        DefineCharacterNumber(this, (FbxString(roll) + "Link").Buffer(), forceSet);
        DefineCharacterBool(this, (FbxString(roll) + "Mode").Buffer(), forceSet);
    }
    DefineCharacterBool(this, "RealisticShoulder", forceSet);
    for (const char* name : kNumberSettings) DefineCharacterNumber(this, name, forceSet);
}

// Linear search for the first link with the same kind, index and sub-index; returns -1 if there is
// none.
int FbxCharacter::FindLink(int kind, int index, int subIndex) const
{
    for (size_t i = 0; i < mLinks.size(); ++i)
        if (mLinks[i].mKind == kind && mLinks[i].mIndex == index && mLinks[i].mSubIndex == subIndex)
            return static_cast<int>(i);
    return -1;
}

// A null node only clears the slot. Any old link is removed from its node and from this list
// before the new one is added, so a failed insert returns false with the slot left empty.
bool FbxCharacter::SetNodeLink(int kind, int index, int subIndex, FbxNode* node)
{
    if (kind < eCharacterLink || kind > eControlSetEffectorAux) return false;
    const int at = FindLink(kind, index, subIndex);
    if (at >= 0) {
        // Stored links always have a node, because the null case returns before anything is
        // pushed.
        mLinks[at].mNode->RemoveCharacterLink(this, kind, index, subIndex);
        mLinks.erase(mLinks.begin() + at);
    }
    if (!node) return true;
    const FbxCharacterLinkRecord record{this, kind, index, subIndex};
    // Appends the record at the end of the node's own list; a negative answer means the node
    // refused it.
    if (node->InsertCharacterLink(node->GetCharacterLinkCount(), record, false) < 0) return false;
    mLinks.push_back(Link{kind, index, subIndex, node});
    return true;
}

void FbxCharacter::ClearNodeReference(int kind, int index, int subIndex)
{
    // Touches only this character's list; the node's own record is left as it is.
    const int at = FindLink(kind, index, subIndex);
    if (at >= 0) mLinks.erase(mLinks.begin() + at);
}

void FbxCharacter::DestructOwnParts(bool recursive)
{
    // The character's own list is cleared before the scan below.
    mLinks.clear();
    // Records naming this character may also have been put on nodes
    // directly; none may outlive it.
    if (FbxManager* manager = GetFbxManager()) {
        // Scans every object the manager holds, because nodes may carry records that are missing
        // from mLinks.
        for (int i = 0; i < manager->GetObjectCount(); ++i) {
            FbxNode* node = FbxCast<FbxNode>(manager->GetObject(i));
            if (!node) continue;
            FbxObject* character = nullptr;
            int kind = 0, index = 0, subIndex = 0;
            // Walks backwards so removing a record does not shift the ones not yet visited.
            for (int link = node->GetCharacterLinkCount() - 1; link >= 0; --link)
                if (node->GetCharacterLink(link, &character, &kind, &index, &subIndex) && character == this)
                    node->RemoveCharacterLink(this, kind, index, subIndex);
        }
    }
    // The base class is torn down last, after all node records naming this character are gone.
    FbxConstraint::DestructOwnParts(recursive);
}
