#pragma once

#include <gtest/gtest.h>

#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxSceneModule.h"

// A manager with the node classes registered, made and destroyed around each test.
class NodeManagerTest : public ::testing::Test
{
protected:
    FbxManager* manager = nullptr;

    void SetUp() override
    {
        FbxManager::AddModule(&FbxSceneModule());
        manager = FbxManager::Create();
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override
    {
        if (manager) manager->Destroy();
        manager = nullptr;
        FbxManager::RemoveModule(&FbxSceneModule());
    }

    bool IsAlive(const FbxObject* object) const
    {
        for (int i = 0; i < manager->GetObjectCount(); ++i)
            if (manager->GetObject(i) == object) return true;
        return false;
    }
};
