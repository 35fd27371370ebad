#pragma once

#include <gtest/gtest.h>

#include "fbx/io/FbxIOModule.h"
#include "fbx/io/FbxIOPluginRegistry.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxSceneModule.h"

// A manager with the scene, animation and file-output classes, made for
// each test and destroyed after it.
class FbxIOManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FbxManager::AddModule(&FbxSceneModule());
        FbxManager::AddModule(&FbxIOModule());
        manager = FbxManager::Create();
        ASSERT_NE(manager, nullptr);
        registry = manager->GetIOPluginRegistry();
        ASSERT_NE(registry, nullptr);
        textFormat = registry->FindWriterIDByDescription("FBX ascii (*.fbx)");
    }
    void TearDown() override
    {
        if (manager) manager->Destroy();
        manager = nullptr;
        FbxManager::RemoveModule(&FbxIOModule());
        FbxManager::RemoveModule(&FbxSceneModule());
    }

    FbxManager* manager = nullptr;
    FbxIOPluginRegistry* registry = nullptr;
    // The converter's writer.
    int textFormat = -1;
};
