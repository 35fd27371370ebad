// Implementation and binding-table classes.
#include "fbx/scene/FbxImplementation.h"

// Each class gets the object-system definitions that match its declaration macro; the
// binding-table base uses the abstract form, matching its abstract declaration.
FBX_OBJECT_IMPLEMENT(FbxImplementation)
FBX_ABSTRACT_OBJECT_IMPLEMENT(FbxBindingTableBase)
FBX_OBJECT_IMPLEMENT(FbxBindingTable)
FBX_OBJECT_IMPLEMENT(FbxBindingOperator)

void FbxBindingTable::ConstructProperties(bool forceSet)
{
    // Base properties come first, then the two URL strings, each with URL data type and an empty
    // default; forceSet is passed through unchanged.
    FbxBindingTableBase::ConstructProperties(forceSet);
    FbxProperty::DefineString(DescAbsoluteURL, this, "DescAbsoluteURL", FbxUrlDT, "", forceSet);
    FbxProperty::DefineString(DescRelativeURL, this, "DescRelativeURL", FbxUrlDT, "", forceSet);
}
