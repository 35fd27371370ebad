/*
 * Registers the node classes with the manager: a table of three class registrations, each with two
 * class-id getters and an allocator, packed into one module that FbxNodeModule returns by
 * reference.
 */
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxNodeAttribute.h"
#include "fbx/scene/FbxSkeleton.h"

namespace {

// Places in the process-wide registration order.
const FbxClassRegistration kNodeClasses[] = {
    {35, "FbxNode", &FbxObject::ClassId, &FbxNode::ClassId, &FbxNode::Allocate, "Model", nullptr, "Model::",
     nullptr},
    {42, "FbxNodeAttribute", &FbxObject::ClassId, &FbxNodeAttribute::ClassId, &FbxNodeAttribute::Allocate,
     "NodeAttribute", "NodeAttribute", "NodeAttribute::", nullptr},
    {64, "FbxSkeleton", &FbxNodeAttribute::ClassId, &FbxSkeleton::ClassId, &FbxSkeleton::Allocate, nullptr, nullptr,
     nullptr, nullptr},
};

// The count must match the table's length.
const FbxManagerModule kNodeModule = {kNodeClasses, 3, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr};

}  // namespace

const FbxManagerModule& FbxNodeModule() { return kNodeModule; }
