#pragma once

// Shading implementations and their binding tables: an implementation is a
// source of the objects it shades (FbxObject::GetImplementation finds it);
// a binding table names the files of its shader description.

#include "fbx/object/FbxObject.h"

class FbxImplementation : public FbxObject
{
    FBX_OBJECT_DECLARE(FbxImplementation, FbxObject);

protected:
    FbxImplementation(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
};

// Base of the two binding kinds; registered without allocator.
class FbxBindingTableBase : public FbxObject
{
    FBX_ABSTRACT_OBJECT_DECLARE(FbxBindingTableBase, FbxObject);

protected:
    FbxBindingTableBase(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
};

class FbxBindingTable : public FbxBindingTableBase
{
    FBX_OBJECT_DECLARE(FbxBindingTable, FbxBindingTableBase);

public:
    // Where the shader description lies, as given and relative to the
    // document; media-path resolution gives the first a video.
    FbxPropertyT<FbxString> DescAbsoluteURL;
    FbxPropertyT<FbxString> DescRelativeURL;

protected:
    FbxBindingTable(FbxManager* manager, const char* name) : FbxBindingTableBase(manager, name) {}
    void ConstructProperties(bool forceSet) override;
};

// An operator of a binding table; what it computes is its registered
// function's business.
class FbxBindingOperator : public FbxBindingTableBase
{
    FBX_OBJECT_DECLARE(FbxBindingOperator, FbxBindingTableBase);

protected:
    FbxBindingOperator(FbxManager* manager, const char* name) : FbxBindingTableBase(manager, name) {}
};
