#pragma once

// Constraints: objects that drive a node from other nodes. The base answers
// the constraint type; each kind names the property that holds the object
// it constrains.

#include "fbx/object/FbxObject.h"

class FbxConstraint : public FbxObject
{
    FBX_OBJECT_DECLARE(FbxConstraint, FbxObject);

public:
    enum EType : int
    {
        eUnknown = 0,
        ePosition = 1,
        eRotation = 2,
        eScale = 3,
        eParent = 4,
        eSingleChainIK = 5,
        eAim = 6,
        eCharacter = 7,
        eCustom = 8,
    };

    FbxPropertyT<bool> Active;
    FbxPropertyT<bool> Lock;
    FbxPropertyT<double> Weight;

    virtual EType GetConstraintType() const { return eUnknown; }

protected:
    FbxConstraint(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
    void ConstructProperties(bool forceSet) override;
};

// The positional kinds (position, rotation, scale, aim): the constrained
// object is the source of "Constrained Object", and the kinds differ only in
// their type.
template <FbxConstraint::EType Kind>
class FbxPositionalConstraint : public FbxConstraint
{
public:
    FbxProperty ConstrainedObject;
    EType GetConstraintType() const override { return Kind; }

protected:
    FbxPositionalConstraint(FbxManager* manager, const char* name) : FbxConstraint(manager, name) {}
    void ConstructProperties(bool forceSet) override
    {
        FbxConstraint::ConstructProperties(forceSet);
        FbxProperty::InitReference(ConstrainedObject, this, "Constrained Object", FbxObjectDT, nullptr, forceSet);
    }
};

class FbxConstraintPosition : public FbxPositionalConstraint<FbxConstraint::ePosition>
{
    FBX_OBJECT_DECLARE(FbxConstraintPosition, FbxConstraint);

protected:
    FbxConstraintPosition(FbxManager* manager, const char* name) : FbxPositionalConstraint(manager, name) {}
};

class FbxConstraintRotation : public FbxPositionalConstraint<FbxConstraint::eRotation>
{
    FBX_OBJECT_DECLARE(FbxConstraintRotation, FbxConstraint);

protected:
    FbxConstraintRotation(FbxManager* manager, const char* name) : FbxPositionalConstraint(manager, name) {}
};

class FbxConstraintScale : public FbxPositionalConstraint<FbxConstraint::eScale>
{
    FBX_OBJECT_DECLARE(FbxConstraintScale, FbxConstraint);

protected:
    FbxConstraintScale(FbxManager* manager, const char* name) : FbxPositionalConstraint(manager, name) {}
};

class FbxConstraintAim : public FbxPositionalConstraint<FbxConstraint::eAim>
{
    FBX_OBJECT_DECLARE(FbxConstraintAim, FbxConstraint);

protected:
    FbxConstraintAim(FbxManager* manager, const char* name) : FbxPositionalConstraint(manager, name) {}
};

// The child is the source of "Constrained object (Child)".
class FbxConstraintParent : public FbxConstraint
{
    FBX_OBJECT_DECLARE(FbxConstraintParent, FbxConstraint);

public:
    FbxProperty ConstrainedObject;
    EType GetConstraintType() const override { return eParent; }

protected:
    FbxConstraintParent(FbxManager* manager, const char* name) : FbxConstraint(manager, name) {}
    void ConstructProperties(bool forceSet) override;
};

// The chain runs from the source of "First Joint" to that of "End Joint".
class FbxConstraintSingleChainIK : public FbxConstraint
{
    FBX_OBJECT_DECLARE(FbxConstraintSingleChainIK, FbxConstraint);

public:
    FbxProperty FirstJoint;
    FbxProperty EndJoint;
    EType GetConstraintType() const override { return eSingleChainIK; }

protected:
    FbxConstraintSingleChainIK(FbxManager* manager, const char* name) : FbxConstraint(manager, name) {}
    void ConstructProperties(bool forceSet) override;
};

class FbxConstraintCustom : public FbxConstraint
{
    FBX_OBJECT_DECLARE(FbxConstraintCustom, FbxConstraint);

public:
    EType GetConstraintType() const override { return eCustom; }

protected:
    FbxConstraintCustom(FbxManager* manager, const char* name) : FbxConstraint(manager, name) {}
};
