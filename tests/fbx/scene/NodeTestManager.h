#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "fbx/base/FbxVector4.h"
#include "fbx/object/FbxManager.h"
#include "fbx/object/FbxProperty.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxSceneModule.h"
#include "tests/fixtures/FbxManagerTest.h"

// Whether the manager still lists the object among its objects or its
// documents (compared by address: a freed object is never read).
inline bool ManagerLists(const FbxManager* manager, const FbxObject* object)
{
    for (int i = 0; i < manager->GetObjectCount(); ++i)
        if (manager->GetObject(i) == object) return true;
    for (int i = 0; i < manager->GetDocumentCount(); ++i)
        if (manager->GetDocumentObject(i) == object) return true;
    return false;
}

// A three-value property as the vector the node's setters take (w 0).
inline FbxVector4 Xyz(const FbxDouble3& v) { return FbxVector4(v[0], v[1], v[2], 0.0); }

// A manager with the node classes registered, made and destroyed around each test.
class NodeManagerTest : public FbxManagerTest<FbxSceneModule>
{
protected:
    // The name the scene tests know the manager by.
    FbxManager*& manager = mManager;

    bool IsAlive(const FbxObject* object) const { return ManagerLists(manager, object); }

    // One class's registration record: its parent, the type and sub-type it
    // is written under, its name prefix, and that the file lookup finds it.
    struct ClassRecordRow
    {
        FbxClassId* id;
        FbxClassId* parent;
        const char* type;
        const char* subType;
        const char* prefix;
    };
    void ExpectClassRecords(std::initializer_list<ClassRecordRow> rows, bool fileLookup = true) const
    {
        for (const ClassRecordRow& row : rows) {
            SCOPED_TRACE(row.id->GetName());
            ASSERT_TRUE(row.id->IsValid());
            EXPECT_EQ(row.id->GetParent(), *row.parent);
            EXPECT_STREQ(row.id->GetObjectTypeName(true), row.type);
            const char* subType = row.id->GetObjectSubTypeName();
            EXPECT_STREQ(subType ? subType : "", row.subType);
            EXPECT_STREQ(row.id->GetNamePrefix(), row.prefix);
            if (fileLookup) { EXPECT_EQ(manager->FindFbxFileClass(row.type, row.subType), *row.id); }
        }
    }
};
