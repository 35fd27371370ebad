// Constraint properties: the common switches and the constrained-object
// references of each kind.
#include "fbx/scene/FbxConstraint.h"

// There is one implement line per declared class; the template FbxPositionalConstraint has none,
// since each of its four kinds declares itself.
FBX_OBJECT_IMPLEMENT(FbxConstraint)
FBX_OBJECT_IMPLEMENT(FbxConstraintPosition)
FBX_OBJECT_IMPLEMENT(FbxConstraintRotation)
FBX_OBJECT_IMPLEMENT(FbxConstraintScale)
FBX_OBJECT_IMPLEMENT(FbxConstraintAim)
FBX_OBJECT_IMPLEMENT(FbxConstraintParent)
FBX_OBJECT_IMPLEMENT(FbxConstraintSingleChainIK)
FBX_OBJECT_IMPLEMENT(FbxConstraintCustom)

namespace {

void DefineConstrainedReference(FbxProperty& property, FbxObject* owner, const char* name, bool forceSet)
{
    // Every constrained reference takes this form: object type, no default object, forceSet passed
    // through.
    FbxProperty::InitReference(property, owner, name, FbxObjectDT, nullptr, forceSet);
}

}  // namespace

void FbxConstraint::ConstructProperties(bool forceSet)
{
    FbxObject::ConstructProperties(forceSet);
    // A new constraint is active and unlocked.
    FbxProperty::InitBool(Active, this, "Active", FbxBoolDT, true, forceSet);
    FbxProperty::InitBool(Lock, this, "Lock", FbxBoolDT, false, forceSet);
    // Weight starts at 100.0 and is the only animatable one of the three switches.
    FbxProperty::InitDouble(Weight, this, "Weight", FbxWeightDT, 100.0, forceSet, FbxPropertyFlags::eAnimatable);
}

void FbxConstraintParent::ConstructProperties(bool forceSet)
{
    FbxConstraint::ConstructProperties(forceSet);
    // This name differs in case and suffix from the positional kinds' "Constrained Object", so the
    // two are separate properties.
    DefineConstrainedReference(ConstrainedObject, this, "Constrained object (Child)", forceSet);
}

void FbxConstraintSingleChainIK::ConstructProperties(bool forceSet)
{
    FbxConstraint::ConstructProperties(forceSet);
    // Each end of the chain gets its own reference, defined after the common switches.
    DefineConstrainedReference(FirstJoint, this, "First Joint", forceSet);
    DefineConstrainedReference(EndJoint, this, "End Joint", forceSet);
}
