// Class property definitions and the referenced-object shortcut.
#include "ObjectTestClasses.h"
#include "tests/fixtures/FbxPrint.h"
#include "tests/fixtures/Rows.h"

#include <cstdint>
#include <functional>

namespace property_define_test {

using Flags = FbxPropertyFlags;

// The class's default without force, the definition's new default forced.
template <class T>
void ExpectOldOrNew(bool forced, const T& value, const T& old, const T& forcedValue)
{
    // Picks the class default when not forced and the definition's new default when forced, so one
    // call checks either half of a case; the streamed text names the half that failed.
    EXPECT_EQ(value, forced ? forcedValue : old) << (forced ? "forced" : "not forced");
}

// Test class that defines one property through each Init or Define helper, one per value type, so
// the tests can read back the defaults, flags and value types a class definition gives.
class DefineThing : public FbxObject
{
    FBX_OBJECT_DECLARE(DefineThing, FbxObject);

public:
    FbxPropertyT<FbxDouble3> Offset;
    FbxPropertyT<double> Gain;
    FbxPropertyT<bool> Visible;
    FbxPropertyT<int> Count;
    // Mode is set up by InitEnum with default index 1 and then given its two texts, so a new
    // object reads 1, and the text at index 1 is "On".
    FbxPropertyEnum Mode;
    FbxProperty Target;
    FbxPropertyT<FbxString> Note;
    FbxPropertyT<FbxTime> Start;

protected:
    DefineThing(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
    // Runs the base class's properties first, then defines eight in order; forceSet is passed
    // unchanged to every helper, and the tests below show what it changes when a property already
    // exists.
    void ConstructProperties(bool forceSet) override
    {
        FbxObject::ConstructProperties(forceSet);
        FbxProperty::InitDouble3(Offset, this, "Offset", FbxLocalTranslationDT, FbxDouble3{{1, 2, 3}}, forceSet,
                                 Flags::eAnimatable);
        FbxProperty::InitDouble(Gain, this, "Gain", FbxNumberDT, 0.5, forceSet, Flags::eHidden);
        FbxProperty::InitBool(Visible, this, "Visible", FbxBoolDT, true, forceSet, Flags::eNone);
        FbxProperty::InitInt(Count, this, "Count", FbxIntegerDT, 7, forceSet, Flags::eNotSavable);
        FbxProperty::InitEnum(Mode, this, "Mode", FbxEnumDT, 1, forceSet, Flags::eNone);
        Mode.AddEnumValue("Off");
        Mode.AddEnumValue("On");
        // A null default connects no source, so Target starts with no referenced object, which the
        // first test checks as zero sources.
        FbxProperty::InitReference(Target, this, "Target", FbxReferenceDT, nullptr, forceSet, Flags::eNone);
        FbxProperty::DefineString(Note, this, "Note", FbxKStringDT, "hello", forceSet, Flags::eNone);
        // The FbxTime holds the raw count 42, which the tests read back with Get.
        FbxTime start;
        start.Set(42);
        FbxProperty::DefineTime(Start, this, "Start", FbxTimeDT, start, forceSet, Flags::eNone);
    }
};

FBX_OBJECT_IMPLEMENT(DefineThing)

const FbxClassRegistration kDefineClasses[] = {
    {1100, "DefineThing", &FbxObject::ClassId, &DefineThing::ClassId, &DefineThing::Allocate, "DefineThing",
     nullptr, "Define::", nullptr},
};
// One module holding the single DefineThing registration; the count 1 matches the length of
// kDefineClasses.
const FbxManagerModule kDefineModule = {kDefineClasses, 1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr};

class PropertyDefine : public ManagerTest
{
protected:
    // The module is added before the base SetUp, which sets up the fixture's manager, so each test
    // can create a DefineThing.
    void SetUp() override
    {
        FbxManager::AddModule(&kDefineModule);
        ManagerTest::SetUp();
    }
};

TEST_F(PropertyDefine, DefaultsAndFlagsOfANewClass)
{
    DefineThing* a = DefineThing::Create(manager, "A");
    ASSERT_NE(a, nullptr);
    // Each row pairs a class property with the flags it should carry: eClassDefined plus the flags
    // its helper was given in ConstructProperties.
    struct Row { FbxProperty* property; uint32_t flags; };
    const Row rows[] = {
        {&a->Offset, Flags::eClassDefined | Flags::eAnimatable}, {&a->Gain, Flags::eClassDefined | Flags::eHidden},
        {&a->Visible, Flags::eClassDefined}, {&a->Count, Flags::eClassDefined | Flags::eNotSavable},
        {&a->Mode, Flags::eClassDefined}, {&a->Target, Flags::eClassDefined},
        {&a->Note, Flags::eClassDefined}, {&a->Start, Flags::eClassDefined},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.property->GetFlags(), r.flags) << r.property->GetNameAsCStr();
        // The defaults live in the class root page: an instance owns nothing.
        EXPECT_FALSE(r.property->Modified()) << r.property->GetNameAsCStr();
    }
    // Index 2 is the third component of the default {1, 2, 3}.
    EXPECT_EQ(a->Offset.Get()[2], 3.0);
    EXPECT_EQ(a->Gain.Get(), 0.5);
    EXPECT_TRUE(a->Visible.Get());
    EXPECT_EQ(a->Count.Get(), 7);
    EXPECT_EQ(a->Mode.Get(), 1);
    EXPECT_STREQ(a->Note.Get().Buffer(), "hello");
    EXPECT_EQ(a->Start.Get().Get(), 42);
    EXPECT_EQ(a->Target.GetSrcObjectCount(), 0);
    // The value type follows the data type: FbxLocalTranslationDT gives a vector, FbxEnumDT an
    // enumeration.
    EXPECT_EQ(a->Offset.GetValueType(), eFbxVector);
    EXPECT_EQ(a->Mode.GetValueType(), eFbxEnum);

    // A second instance runs the definitions again: enum texts stay two.
    DefineThing* b = DefineThing::Create(manager, "B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Mode.GetEnumCount(), 2);
    // Index 1 still reads "On", so no text was put in front of it by the second run.
    EXPECT_STREQ(b->Mode.GetEnumValue(1), "On");
}

TEST_F(PropertyDefine, ExistingPropertyKeepsItsStateUnlessForced)
{
    DefineThing* a = DefineThing::Create(manager, "A");
    ASSERT_NE(a, nullptr);
    // ClassDefined is cleared first so that the define below can be seen to put it back.
    a->Gain.ModifyFlag(Flags::eClassDefined, false);

    FbxProperty p;
    // Not forced on an existing name: the handle is bound to the class's Gain, and the new default
    // 9.0 and eAnimatable are ignored.
    FbxProperty::InitDouble(p, a, "Gain", FbxNumberDT, 9.0, false, Flags::eAnimatable);
    EXPECT_EQ(p, a->Gain);
    EXPECT_EQ(p.GetDouble(), 0.5);
    // Only ClassDefined came back; eHidden is the flag ConstructProperties gave Gain.
    EXPECT_EQ(p.GetFlags(), Flags::eClassDefined | Flags::eHidden);

    // Forced: flags are added to those already set, and the default becomes
    // the object's own value even though it equals the inherited one.
    FbxProperty::InitDouble(p, a, "Gain", FbxNumberDT, 0.5, true, Flags::eAnimatable);
    EXPECT_EQ(p.GetFlags(), Flags::eClassDefined | Flags::eHidden | Flags::eAnimatable);
    EXPECT_TRUE(p.Modified());
    EXPECT_EQ(p.GetDouble(), 0.5);

    // A name the class does not have is created with its flags and default.
    FbxProperty extra;
    FbxProperty::InitInt(extra, a, "Extra", FbxIntegerDT, 3, false, Flags::eUserDefined);
    EXPECT_TRUE(extra.IsValid());
    EXPECT_EQ(extra.GetInt(), 3);
    // eClassDefined is added to the eUserDefined the call asked for.
    EXPECT_EQ(extra.GetFlags(), Flags::eClassDefined | Flags::eUserDefined);
}

TEST_F(PropertyDefine, ReferenceDefaults)
{
    DefineThing* a = DefineThing::Create(manager, "A");
    DefineThing* other = DefineThing::Create(manager, "Other");
    ASSERT_TRUE(a && other);
    FbxProperty ref;
    // An object default is connected as the property's one source.
    FbxProperty::InitReference(ref, a, "Link", FbxReferenceDT, other, false, Flags::eNone);
    ASSERT_EQ(ref.GetSrcObjectCount(), 1);
    EXPECT_EQ(ref.GetSrcObject(0), other);
    // Forced with null: the old source goes and none comes.
    FbxProperty::InitReference(ref, a, "Link", FbxReferenceDT, nullptr, true, Flags::eNone);
    EXPECT_EQ(ref.GetSrcObjectCount(), 0);
    // The forced redefinition still leaves the property marked as class-defined.
    EXPECT_TRUE(ref.GetFlag(Flags::eClassDefined));
}

TEST_F(ManagerTest, SetReferencedObjectNotifiesOnlyWhenItConnects)
{
    TestThing* owner = TestThing::Create(manager, "Owner");
    TestThing* first = TestThing::Create(manager, "First");
    TestThing* second = TestThing::Create(manager, "Second");
    ASSERT_TRUE(owner && first && second);
    FbxProperty ref = FbxProperty::Create(owner, FbxReferenceDT, "Ref");
    // The first set connects First as the single source; recording starts only afterwards, so the
    // log holds the notifications of the second set alone.
    ref.SetReferencedObject(first);
    ASSERT_EQ(ref.GetSrcObjectCount(), 1);

    owner->recording = true;
    owner->log.clear();
    // Replacing the source: First is swapped for Second, and the owner hears the set request first
    // and the set last.
    ref.SetReferencedObject(second);
    EXPECT_EQ(ref.GetSrcObjectCount(), 1);
    EXPECT_EQ(ref.GetSrcObject(0), second);
    EXPECT_EQ(owner->log.front(), "set-request Ref");
    EXPECT_EQ(owner->log.back(), "set Ref");

    owner->log.clear();
    // Clearing with null disconnects the source but sends the owner no set notification.
    ref.SetReferencedObject(nullptr);
    EXPECT_EQ(ref.GetSrcObjectCount(), 0);
    for (const std::string& line : owner->log) EXPECT_NE(line, "set Ref");

    // A refused set request changes nothing.
    ref.SetReferencedObject(first);
    // First was reconnected before the refusal was switched on, so the refused call must leave it
    // as the one source.
    owner->refuseNotify = FbxPropertyFlags::eSetRequest;
    ref.SetReferencedObject(second);
    ASSERT_EQ(ref.GetSrcObjectCount(), 1);
    EXPECT_EQ(ref.GetSrcObject(0), first);
}

// Each definition against a property the class already made: without force
// nothing changes but ClassDefined; forced, the flags are added and the new
// default becomes the object's own value.
TEST_F(PropertyDefine, EveryDefinitionTouchesAnExistingPropertyOnlyWhenForced)
{
    DefineThing* a = DefineThing::Create(manager, "A");
    DefineThing* other = DefineThing::Create(manager, "Other");
    ASSERT_TRUE(a && other);
    using Define = std::function<void(FbxProperty&, bool)>;
    // Checks the value: the class's default without force, the definition's
    // new default when forced.
    using Expect = std::function<void(const FbxProperty&, bool)>;
    // classFlags holds the flags ConstructProperties gave the member besides ClassDefined; define
    // runs one helper with a new default and the force taken as its argument; expectValue checks
    // the read.
    struct Case { const char* name; FbxProperty* member; uint32_t classFlags; Define define; Expect expectValue; };
    // Every definition adds this flag, and it shows up only after the forced call.
    const Flags::EFlags extra = Flags::eUserDefined;
    // 99 differs from the class's 42, so a forced and an unforced read of Start can be told apart.
    FbxTime later;
    later.Set(99);
    const Case cases[] = {
        {"Offset", &a->Offset, Flags::eAnimatable,
         [&](FbxProperty& p, bool f) { FbxProperty::InitDouble3(p, a, "Offset", FbxLocalTranslationDT, FbxDouble3{{4, 5, 6}}, f, extra); },
         [](const FbxProperty& p, bool f) { ExpectOldOrNew(f, p.GetDouble3(), FbxDouble3{{1, 2, 3}}, FbxDouble3{{4, 5, 6}}); }},
        {"Gain", &a->Gain, Flags::eHidden,
         [&](FbxProperty& p, bool f) { FbxProperty::InitDouble(p, a, "Gain", FbxNumberDT, 2.5, f, extra); },
         [](const FbxProperty& p, bool f) { ExpectOldOrNew(f, p.GetDouble(), 0.5, 2.5); }},
        {"Visible", &a->Visible, Flags::eNone,
         [&](FbxProperty& p, bool f) { FbxProperty::InitBool(p, a, "Visible", FbxBoolDT, false, f, extra); },
         [](const FbxProperty& p, bool f) { ExpectOldOrNew(f, p.GetBool(), true, false); }},
        {"Count", &a->Count, Flags::eNotSavable,
         [&](FbxProperty& p, bool f) { FbxProperty::InitInt(p, a, "Count", FbxIntegerDT, 9, f, extra); },
         [](const FbxProperty& p, bool f) { ExpectOldOrNew(f, p.GetInt(), 7, 9); }},
        {"Mode", &a->Mode, Flags::eNone,
         [&](FbxProperty& p, bool f) { FbxProperty::InitEnum(p, a, "Mode", FbxEnumDT, 0, f, extra); },
         [](const FbxProperty& p, bool f) { ExpectOldOrNew(f, FbxPropertyEnum(p).Get(), 1, 0); }},
        {"Note", &a->Note, Flags::eNone,
         [&](FbxProperty& p, bool f) { FbxProperty::DefineString(p, a, "Note", FbxKStringDT, "bye", f, extra); },
         [](const FbxProperty& p, bool f) { ExpectOldOrNew(f, p.GetString(), FbxString("hello"), FbxString("bye")); }},
        {"Start", &a->Start, Flags::eNone,
         [&](FbxProperty& p, bool f) { FbxProperty::DefineTime(p, a, "Start", FbxTimeDT, later, f, extra); },
         [](const FbxProperty& p, bool f) { ExpectOldOrNew(f, p.GetTime().Get(), int64_t{42}, int64_t{99}); }},
        {"Target", &a->Target, Flags::eNone,
         [&](FbxProperty& p, bool f) { FbxProperty::InitReference(p, a, "Target", FbxReferenceDT, other, f, extra); },
         [&](const FbxProperty& p, bool f) {
             // A reference's value is read as its single source object, or null when it has none.
             FbxObject* referenced = p.GetSrcObjectCount() == 1 ? p.GetSrcObject(0) : nullptr;
             // The template argument is given because nullptr and other would deduce different
             // types for T.
             ExpectOldOrNew<FbxObject*>(f, referenced, nullptr, other);
         }},
    };
    VELDRUN::Testing::ForEachRow(cases, [&](const Case& c) {
        // ClassDefined comes back whatever the force.
        c.member->ModifyFlag(Flags::eClassDefined, false);
        FbxProperty p;
        // Unforced: the same property comes back, its flags return to the class's set, and its
        // value is neither changed nor stored on the object.
        c.define(p, false);
        EXPECT_EQ(p, *c.member);
        EXPECT_EQ(p.GetFlags(), Flags::eClassDefined | c.classFlags);
        c.expectValue(p, false);
        EXPECT_FALSE(p.Modified());

        // Forced on the same handle: extra joins the flags and the new default becomes the
        // object's own value.
        c.define(p, true);
        EXPECT_EQ(p, *c.member);
        EXPECT_EQ(p.GetFlags(), Flags::eClassDefined | c.classFlags | extra);
        c.expectValue(p, true);
        // The reference case is left out of the Modified check; its default shows up as a source
        // connection, which is how Target's expectValue reads it.
        if (p.GetValueType() != eFbxReference) { EXPECT_TRUE(p.Modified()); }
    });
    // The enumeration texts were not added again by the definitions.
    EXPECT_EQ(a->Mode.GetEnumCount(), 2);
}

TEST_F(PropertyDefine, TypedShortcutsOnInvalidAndValidHandles)
{
    DefineThing* a = DefineThing::Create(manager, "A");
    ASSERT_NE(a, nullptr);
    const FbxProperty invalid;
    // An invalid handle reads the zero value of each type.
    EXPECT_EQ(invalid.GetDouble3(), FbxDouble3{});
    EXPECT_EQ(invalid.GetFloat(), 0.0f);
    FbxDouble3 buffer{{7, 8, 9}};
    // The buffer form answers the caller's own buffer and, on an invalid handle, overwrites its 7,
    // 8, 9 with zeros.
    EXPECT_EQ(&invalid.GetDouble3(buffer), &buffer);
    EXPECT_EQ(buffer, FbxDouble3{});

    // Refilled with values that differ from any default, so the valid read below is seen to write
    // Offset's 1, 2, 3.
    buffer = FbxDouble3{{7, 8, 9}};
    EXPECT_EQ(&a->Offset.GetDouble3(buffer), &buffer);
    EXPECT_EQ(buffer, (FbxDouble3{{1, 2, 3}}));
    // A float read of a double property converts it.
    EXPECT_EQ(a->Gain.GetFloat(), 0.5f);
    // The float is stored into the double property and reads back exactly as 0.25.
    EXPECT_TRUE(a->Gain.SetFloat(0.25f));
    EXPECT_EQ(a->Gain.GetDouble(), 0.25);

    // SetBool answers the handle; the inherited value is not stored again.
    EXPECT_EQ(a->Visible.SetBool(true), a->Visible);
    EXPECT_FALSE(a->Visible.Modified());
    // False differs from the inherited true, so this set stores an own value; the returned handle
    // lets the read be chained onto it.
    EXPECT_FALSE(a->Visible.SetBool(false).GetBool());
    EXPECT_TRUE(a->Visible.Modified());
}

}  // namespace property_define_test
