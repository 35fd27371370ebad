#pragma once

// The shared manager with the scene and animation classes, and one scene
// named "scene" made in it for each test.

#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSceneModule.h"
#include "tests/fixtures/FbxManagerTest.h"

class AnimSceneManagerTest : public FbxManagerTest<FbxSceneModule>
{
protected:
    void SetUp() override
    {
        FbxManagerTest::SetUp();
        ASSERT_NE(mManager, nullptr);
        mScene = FbxScene::Create(mManager, "scene");
        ASSERT_NE(mScene, nullptr);
    }

    FbxScene* mScene = nullptr;
};
