#pragma once

// A manager with the scene classes and stand-ins for the classes of other
// parts of the model that documents and scenes look up by name.

#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxDocument.h"
#include "NodeTestManager.h"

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

const FbxManagerModule& StandInModule();

class DocumentTest : public NodeManagerTest
{
protected:
    void SetUp() override
    {
        FbxManager::AddModule(&StandInModule());
        NodeManagerTest::SetUp();
    }
    void TearDown() override
    {
        NodeManagerTest::TearDown();
        FbxManager::RemoveModule(&StandInModule());
    }
};
