#pragma once

#include "fbx/object/FbxManager.h"
#include "fbx/object/FbxObject.h"
#include "fbx/object/FbxProperty.h"
#include "tests/fixtures/FbxManagerTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Small classes registered by a test module: a thing with a few properties
// that records what it is told, and a derived thing.
class TestThing : public FbxObject
{
    FBX_OBJECT_DECLARE(TestThing, FbxObject);

public:
    FbxPropertyT<double> Weight;
    FbxPropertyT<FbxDouble3> Position;
    FbxPropertyEnum Mode;
    FbxPropertyT<FbxString> Label;

    // What the owner was told, as "set-request Weight", "connect 2/0" ...
    std::vector<std::string> log;
    bool recording = false;
    int refuseNotify = -1;   // a PropertyNotify code to refuse
    int refuseConnect = -1;  // a ConnectNotify kind to refuse

    static int sForcedConstructions;
    static int sConstructions;
    static bool sRecordFromStart;  // record while the properties are made
    static int sOwnPartsDestroyed;  // times a thing's own parts were destroyed

    bool PropertyNotify(int type, FbxProperty& property) override;
    bool ConnectNotify(const FbxConnectEvent& event) override;

protected:
    TestThing(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
    void ConstructProperties(bool forceSet) override;
    void DestructOwnParts(bool recursive) override
    {
        ++sOwnPartsDestroyed;
        FbxObject::DestructOwnParts(recursive);
    }
};

class TestDerivedThing : public TestThing
{
    FBX_OBJECT_DECLARE(TestDerivedThing, TestThing);

protected:
    TestDerivedThing(FbxManager* manager, const char* name) : TestThing(manager, name) {}
};

// An object whose content is a text, for the off-load peripherals.
class ContentThing : public FbxObject
{
    FBX_OBJECT_DECLARE(ContentThing, FbxObject);

public:
    std::string content;
    bool failWrite = false;
    bool WriteContent(FbxStream& stream) const override;
    bool ReadContent(FbxStream& stream) override;

protected:
    ContentThing(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
};

// Stand-ins registered under the names of the scene classes whose owner
// rules the manager applies.
#define VELDRUN_STAND_IN(Name, Parent)                                             \
    class Name : public Parent                                                    \
    {                                                                             \
        FBX_OBJECT_DECLARE(Name, Parent);                                         \
                                                                                  \
    protected:                                                                    \
        Name(FbxManager* manager, const char* name) : Parent(manager, name) {}    \
    };
VELDRUN_STAND_IN(StandInDocument, FbxObject)
VELDRUN_STAND_IN(StandInScene, StandInDocument)
VELDRUN_STAND_IN(StandInNode, FbxObject)
VELDRUN_STAND_IN(StandInAttribute, FbxObject)
VELDRUN_STAND_IN(StandInGeometry, StandInAttribute)
VELDRUN_STAND_IN(StandInDeformer, FbxObject)
VELDRUN_STAND_IN(StandInSkin, StandInDeformer)
VELDRUN_STAND_IN(StandInSubDeformer, FbxObject)
VELDRUN_STAND_IN(StandInCluster, StandInSubDeformer)

// Registers the test classes (places after every real one).
const FbxManagerModule& TestModule();

// A manager with the test classes, made and destroyed around each test.
class ManagerTest : public FbxManagerTest<TestModule>
{
protected:
    // The name the object tests know the manager by.
    FbxManager*& manager = mManager;
};
