#pragma once

// A manager with the scene classes and stand-ins for the classes of other
// parts of the model that documents and scenes look up by name.

#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxDocument.h"
#include "fbx/scene/FbxSceneModule.h"

#include <gtest/gtest.h>

class StandInEvaluator : public FbxObject
{
    FBX_OBJECT_DECLARE(StandInEvaluator, FbxObject);

protected:
    StandInEvaluator(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
};

class StandInStack : public FbxCollection
{
    FBX_OBJECT_DECLARE(StandInStack, FbxCollection);

protected:
    StandInStack(FbxManager* manager, const char* name) : FbxCollection(manager, name) {}
};

class StandInLayer : public FbxCollection
{
    FBX_OBJECT_DECLARE(StandInLayer, FbxCollection);

protected:
    StandInLayer(FbxManager* manager, const char* name) : FbxCollection(manager, name) {}
};

class StandInMaterial : public FbxObject
{
    FBX_OBJECT_DECLARE(StandInMaterial, FbxObject);

protected:
    StandInMaterial(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
};

const FbxManagerModule& StandInModule();

class DocumentTest : public ::testing::Test
{
protected:
    FbxManager* manager = nullptr;
    void SetUp() override
    {
        FbxManager::AddModule(&FbxSceneModule());
        FbxManager::AddModule(&StandInModule());
        manager = FbxManager::Create();
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override
    {
        if (manager) manager->Destroy();
        manager = nullptr;
        FbxManager::RemoveModule(&StandInModule());
        FbxManager::RemoveModule(&FbxSceneModule());
    }
};
