// Object and property-handle operations that only other writers and the
// readers call: the run-time class test, the whole flag word, the test for
// objects instanced by others, the handle copy that may drop its property
// and the date-time setter. Each row checks what else the operation moves.
#include "fbx/base/FbxDateTime.h"
#include "fbx/object/FbxProperty.h"
#include "tests/fbx/object/ObjectTestClasses.h"
#include "tests/fixtures/Rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace object_identity_rows_test {

using VELDRUN::Testing::RunRows;

// Each row pairs a description with a lambda that captures the fixture's manager by reference.
// RunRows takes the rows in the order listed.
TEST_F(ManagerTest, ObjectIdentityFlagWordAndReferences)
{
    RunRows({
        {"RuntimeClassDiffers: false for an object made as its class, true when the class's allocator makes "
         "another",
         [&] {
             // An object made through its own class's allocator records the class that was asked
             // for, and that is the class it is.
             TestThing* plain = TestThing::Create(manager, "plain");
             EXPECT_FALSE(plain->RuntimeClassDiffers());

             // With TestDerivedThing's allocator installed for TestThing's class id, asking for a
             // TestThing yields a TestDerivedThing.
             manager->OverrideClassAllocator(TestThing::ClassId, &TestDerivedThing::Allocate);
             FbxObject* substitute = manager->CreateObject(TestThing::ClassId, "substitute");
             // The allocator is put back before any ASSERT. A failing ASSERT returns from the
             // lambda, and it would otherwise leave the override in place for later rows.
             manager->OverrideClassAllocator(TestThing::ClassId, &TestThing::Allocate);
             ASSERT_NE(substitute, nullptr);
             EXPECT_EQ(substitute->GetClassId(), TestDerivedThing::ClassId);
             // GetClassId reports the class actually made, while the runtime class id keeps the
             // one requested. RuntimeClassDiffers compares the two.
             EXPECT_EQ(substitute->GetRuntimeClassId(), TestThing::ClassId) << "the class asked for";
             EXPECT_TRUE(substitute->RuntimeClassDiffers());
             // Once the runtime id is set to the made class, the two ids agree and the difference
             // is gone.
             substitute->SetRuntimeClassId(substitute->GetClassId());
             EXPECT_FALSE(substitute->RuntimeClassDiffers());
         }},
        {"SetObjectFlagsWord replaces every flag; without FlagInitialized the owner hears of no property write",
         [&] {
             TestThing* thing = TestThing::Create(manager, "flags");
             const uint32_t saved = thing->GetObjectFlagsWord();
             thing->recording = true;

             // A word holding only eFlagMarked clears every other bit: savable, content-loaded and
             // initialized all read false afterwards.
             thing->SetObjectFlagsWord(FbxObject::eFlagMarked);
             EXPECT_EQ(thing->GetObjectFlagsWord(), uint32_t(FbxObject::eFlagMarked));
             EXPECT_TRUE(thing->GetMarked());
             EXPECT_FALSE(thing->GetObjectFlags(FbxObject::eFlagSavable)) << "the writer would skip it";
             EXPECT_FALSE(thing->IsContentLoaded());
             // The write still succeeds, but the log stays empty. Without the initialized bit, the
             // owner is told of nothing.
             EXPECT_TRUE(thing->Weight.Set(4.0));
             EXPECT_TRUE(thing->log.empty());

             thing->SetObjectFlagsWord(saved);  // the old writer's save and restore
             EXPECT_EQ(thing->GetObjectFlagsWord(), saved);
             EXPECT_FALSE(thing->GetMarked());
             EXPECT_TRUE(thing->IsContentLoaded());
             // After the restore, one write is heard twice: a "set-request" before it and a "set"
             // after it.
             EXPECT_TRUE(thing->Weight.Set(5.0));
             EXPECT_EQ(thing->log, (std::vector<std::string>{"set-request Weight", "set Weight"}));
         }},
        {"IsReferenced: while another object's page instances this one's",
         [&] {
             TestThing* reference = TestThing::Create(manager, "reference");
             EXPECT_FALSE(reference->IsReferenced());
             // Passing reference as the last argument makes the new object an instance of it. From
             // then on, reference answers IsReferenced.
             FbxObject* instance = manager->CreateObject(TestThing::ClassId, "instance", nullptr, reference);
             ASSERT_NE(instance, nullptr);
             EXPECT_TRUE(reference->IsReferenced());
             EXPECT_FALSE(instance->IsReferenced()) << "the instancing goes one way";
             // Destroying the only instance ends the referencing, so reference answers false
             // again.
             instance->Destroy();
             EXPECT_FALSE(reference->IsReferenced());
         }},
    });
}

// Both rows share one "When" property made on reference. The second row reads it through an
// instance's template.
TEST_F(ManagerTest, PropertyHandleCopyOrInvalidAndDateTimeSetter)
{
    TestThing* reference = TestThing::Create(manager, "reference");
    const FbxDateTime first(1, 2, 2003, 4, 5, 6, 7);
    const FbxDateTime second(31, 12, 2024, 23, 59, 58, 999);
    // The property is made on reference so that every instance created from reference later finds
    // it by name.
    FbxProperty made = FbxProperty::Create(reference, FbxDateTimeDT, "When");
    ASSERT_TRUE(made.IsValid());
    ASSERT_TRUE(made.SetDateTime(first));

    RunRows({
        {"CopyOrInvalid: the same property, or the invalid handle",
         [&] {
             // CopyOrInvalid(false) hands back a handle to the same property and owner. With true,
             // it hands back an invalid handle.
             const FbxProperty copy = reference->Weight.CopyOrInvalid(false);
             EXPECT_EQ(copy, reference->Weight);
             EXPECT_EQ(copy.GetOwnerObject(), reference);
             EXPECT_EQ(copy.GetDouble(), reference->Weight.Get());
             FbxProperty none = reference->Weight.CopyOrInvalid(true);
             EXPECT_FALSE(none.IsValid());
             EXPECT_EQ(none.GetName(), "");
             // Writes through the invalid handle fail.
             EXPECT_FALSE(none.SetDouble(1.0));
             // Starting from an invalid handle gives an invalid one even with false.
             EXPECT_FALSE(FbxProperty().CopyOrInvalid(false).IsValid());
         }},
        {"SetDateTime stores with the equality check: the template's value is inherited, not stored",
         [&] {
             // The instance's "When" is read through reference's page, so it shows first without
             // storing a value of its own.
             FbxObject* instance = manager->CreateObject(TestThing::ClassId, "instance", nullptr, reference);
             ASSERT_NE(instance, nullptr);
             FbxProperty when = instance->FindProperty("When");
             ASSERT_TRUE(when.IsValid());
             EXPECT_TRUE(when.GetDateTime() == first);

             // The equality check sees the inherited value, stores nothing and answers false.
             // Inherit type 1 means the value is still taken from the template.
             EXPECT_FALSE(when.SetDateTime(first)) << "already what it inherits";
             EXPECT_EQ(when.GetValueInheritType(), 1);
             // A differing value is stored on the instance itself (inherit type 0), and the
             // template's value stays untouched.
             EXPECT_TRUE(when.SetDateTime(second));
             EXPECT_TRUE(when.GetDateTime() == second);
             EXPECT_EQ(when.GetValueInheritType(), 0);
             EXPECT_TRUE(made.GetDateTime() == first) << "the template keeps its own";
             // Writing the template's value back answers true and drops the instance's own value,
             // so the inherit type returns to 1.
             EXPECT_TRUE(when.SetDateTime(first));
             EXPECT_EQ(when.GetValueInheritType(), 1) << "back to the template's value: inherited again";
         }},
    });
}

}  // namespace object_identity_rows_test
