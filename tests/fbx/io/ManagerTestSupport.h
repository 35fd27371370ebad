#pragma once

#include <gtest/gtest.h>

#include "fbx/io/FbxIOModule.h"
#include "fbx/io/FbxIOPluginRegistry.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxSceneModule.h"
#include "tests/fixtures/FbxManagerTest.h"

// A manager with the scene, animation and file-output classes, made for
// each test and destroyed after it.
class FbxIOManagerTest : public FbxManagerTest<FbxSceneModule, FbxIOModule>
{
protected:
    void SetUp() override
    {
        FbxManagerTest::SetUp();
        if (HasFatalFailure()) return;
        registry = manager->GetIOPluginRegistry();
        ASSERT_NE(registry, nullptr);
        textFormat = registry->FindWriterIDByDescription("FBX ascii (*.fbx)");
    }

    // The name the file tests know the manager by.
    FbxManager*& manager = mManager;
    FbxIOPluginRegistry* registry = nullptr;
    // The converter's writer.
    int textFormat = -1;
};
