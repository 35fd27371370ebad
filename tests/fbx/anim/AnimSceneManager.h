#pragma once

// A manager with the scene and animation classes and one scene named
// "scene", made and destroyed around each test.

#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSceneModule.h"

#include <gtest/gtest.h>

class AnimSceneManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FbxManager::AddModule(&FbxSceneModule());
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        mScene = FbxScene::Create(mManager, "scene");
        ASSERT_NE(mScene, nullptr);
    }
    void TearDown() override
    {
        if (mManager) mManager->Destroy();
        mManager = nullptr;
        FbxManager::RemoveModule(&FbxSceneModule());
    }

    FbxManager* mManager = nullptr;
    FbxScene* mScene = nullptr;
};
