/*
 * Describes the file-IO module a manager loads. It holds a table of four class registrations, each
 * naming its parent class and allocator, and two hooks that create and destroy the manager's
 * plug-in registry. The registry is built in place in memory from FbxMemAlloc. For that reason
 * DestroyRegistry runs the destructor itself before freeing the memory.
 */
#include "fbx/io/FbxIOModule.h"

#include "fbx/io/FbxExporter.h"
#include "fbx/io/FbxIOBase.h"
#include "fbx/io/FbxImporter.h"
#include "fbx/io/FbxIOPluginRegistry.h"
#include "fbx/io/FbxIOSettings.h"
#include "fbx/object/FbxManager.h"

#include <new>

namespace {

const FbxClassRegistration kIOClasses[] = {
    {8, "FbxIOSettings", &FbxObject::ClassId, &FbxIOSettings::ClassId, &FbxIOSettings::Allocate, nullptr, nullptr,
     nullptr, nullptr},
    {11, "FbxIOBase", &FbxObject::ClassId, &FbxIOBase::ClassId, &FbxIOBase::Allocate, nullptr, nullptr, nullptr,
     nullptr},
    {33, "FbxImporter", &FbxIOBase::ClassId, &FbxImporter::ClassId, &FbxImporter::Allocate, nullptr, nullptr,
     nullptr, nullptr},
    {34, "FbxExporter", &FbxIOBase::ClassId, &FbxExporter::ClassId, &FbxExporter::Allocate, nullptr, nullptr,
     nullptr, nullptr},
};

void CreateRegistry(FbxManager& manager)
{
    void* memory = FbxMemAlloc(sizeof(FbxIOPluginRegistry));
    // A failed allocation leaves the manager with a null registry, which the lookups in this layer
    // check for.
    manager.SetIOPluginRegistry(memory ? new (memory) FbxIOPluginRegistry() : nullptr);
}

void DestroyRegistry(FbxManager& manager)
{
    FbxIOPluginRegistry* registry = manager.GetIOPluginRegistry();
    // The manager's pointer is cleared before teardown, so the manager no longer holds a registry
    // being destroyed. With no registry, the hook just returns.
    manager.SetIOPluginRegistry(nullptr);
    if (!registry) return;
    registry->~FbxIOPluginRegistry();
    FbxMemFree(registry);
}

// The class count comes from the array size, so adding a row needs no other change.
const FbxManagerModule kIOModule = {kIOClasses,
                                    static_cast<int>(sizeof kIOClasses / sizeof kIOClasses[0]),
                                    nullptr,
                                    nullptr,
                                    &CreateRegistry,
                                    &DestroyRegistry,
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    nullptr};

}  // namespace

const FbxManagerModule& FbxIOModule() { return kIOModule; }
