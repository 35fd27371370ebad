// The manager's services: messages, user notification, localization, the
// external-reference manager, bind poses and implementation queries, the
// property iterator, and the registered data types by name.
#include "ObjectTestClasses.h"

#include "fbx/object/FbxManagerServices.h"

#include <map>
#include <string>
#include <vector>

// A pose class whose bind-pose answer comes from its own type field, so one scene can hold bind
// and non-bind poses; only 'b' counts as bind.
class ServicesPose : public FbxObject
{
    FBX_OBJECT_DECLARE(ServicesPose, FbxObject);

public:
    // Defaults to 'b', so a pose made without setting the field counts as a bind pose.
    char type = 'b';
    bool IsBindPose() const override { return type == 'b'; }

protected:
    ServicesPose(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
};

// An object class registered under the implementation class name below, so the manager's
// implementation queries count its instances and skip plain objects.
class ServicesImplementation : public FbxObject
{
    FBX_OBJECT_DECLARE(ServicesImplementation, FbxObject);

protected:
    ServicesImplementation(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
};

FBX_OBJECT_IMPLEMENT(ServicesPose)
FBX_OBJECT_IMPLEMENT(ServicesImplementation)

namespace services_test {

// Both classes derive from FbxObject and are registered under the pose and implementation class
// names that the bind-pose and implementation queries look for.
const FbxClassRegistration kServiceClasses[] = {
    {5, "FbxPose", &FbxObject::ClassId, &ServicesPose::ClassId, &ServicesPose::Allocate, "Pose", nullptr, "Pose::",
     nullptr},
    {80, "FbxImplementation", &FbxObject::ClassId, &ServicesImplementation::ClassId,
     &ServicesImplementation::Allocate, "Implementation", nullptr, "Implementation::", nullptr},
};
// The class count 2 must match the length of kServiceClasses; every hook after it is left null.
const FbxManagerModule kServiceModule = {kServiceClasses, 2, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr};

// The pose and implementation classes exist only while this fixture runs.
class Services : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FbxManager::AddModule(&TestModule());
        FbxManager::AddModule(&kServiceModule);
        manager = FbxManager::Create();
        ASSERT_NE(manager, nullptr);
    }
    // The manager is destroyed before the module is removed, and only when a test has not already
    // destroyed it and set the pointer to null, as the notification test does.
    void TearDown() override
    {
        if (manager) manager->Destroy();
        FbxManager::RemoveModule(&kServiceModule);
    }
    FbxManager* manager = nullptr;
    // Bound by reference into each LoggingNotification, so destructors run by manager->Destroy()
    // in TearDown still append to a live string.
    std::string log;  // outlives the notifications the manager destroys
};

// Records what the manager does to it in a log that outlives it.
class LoggingNotification : public FbxUserNotification
{
public:
    // Keeps a reference to the log, so the log must outlive this notification.
    LoggingNotification(std::string& log, const char* name) : mLog(log), mName(name) {}
    // The user-notification test checks this entry comes after the "closed" entry, showing
    // close-before-destroy order.
    ~LoggingNotification() override { mLog += mName + " destroyed; "; }
    // Logs first and then runs the base Close, so the base closing still happens.
    void Close() override
    {
        mLog += mName + " closed; ";
        FbxUserNotification::Close();
    }

private:
    std::string& mLog;
    std::string mName;
};

// A localization source with in-memory tables per locale.
class TableLocalization : public FbxLocalization
{
public:
    using Table = std::map<std::string, std::string>;
    explicit TableLocalization(std::map<std::string, Table> tables) : mTables(std::move(tables)) {}
    // A null text is looked up as the empty string; returning nullptr on a miss lets the manager
    // try the next source, then the fallback. The pointer lives in mCurrent and is valid until the
    // next successful LoadLocale.
    const char* Translate(const char* text) const override
    {
        auto it = mCurrent.find(text ? text : "");
        return it == mCurrent.end() ? nullptr : it->second.c_str();
    }
    // Counts every LoadLocale call, failed ones included; the localization test uses it to show
    // that a case-only locale change does not reload.
    int loads = 0;

protected:
    // An unknown locale returns false and leaves mCurrent as it was: after SetLocale("de"), extra
    // still holds its "fr" table, which is why it answers "Salut" once french is removed.
    bool LoadLocale(const char* locale) override
    {
        ++loads;
        // The map lookup is case-sensitive, so "FR" would miss here; the manager never passes it
        // on, as loads stays 1.
        auto it = mTables.find(locale);
        if (it == mTables.end()) return false;
        mCurrent = it->second;
        return true;
    }

private:
    std::map<std::string, Table> mTables;
    Table mCurrent;
};

TEST_F(Services, MessagesGoToTheManagersEmitterAndMoveWithIt)
{
    TestThing* thing = TestThing::Create(manager, "thing");
    // The registry reports this "FbxLogMsg:Warning" type as "WARNING", as checked below.
    thing->EmitMessage(new FbxMessage("FbxLogMsg:Warning", "first"));
    // A null message is ignored: the emitter ends up holding one item.
    thing->EmitMessage(nullptr);
    // The emitter is made on first request and the same one is returned after.
    FbxMessageEmitter* made = &manager->GetMessageEmitter();
    EXPECT_EQ(&manager->GetMessageEmitter(), made);  // made once
    ASSERT_EQ(made->GetItemCount(), 1);
    EXPECT_STREQ(made->GetItem(0)->GetText(), "first");
    EXPECT_STREQ(FbxMessageTypeRegistry::Find(made->GetItem(0)->GetType()), "WARNING");

    // A new emitter takes the messages over and reaches the notification.
    FbxUserNotification* notification = new LoggingNotification(log, "one");
    // The notification is installed first, so the test can see it rebound to each new emitter.
    manager->SetUserNotification(notification);
    FbxMessageEmitter* replacement = new FbxMessageEmitter();
    replacement->AddItem(new FbxMessage("FbxLogMsg", "own"));
    // The old emitter's messages are appended after the replacement's own, which puts "first" at
    // index 1.
    EXPECT_TRUE(manager->SetMessageEmitter(replacement));
    EXPECT_EQ(&manager->GetMessageEmitter(), replacement);
    EXPECT_EQ(notification->GetMessageEmitter(), replacement);
    ASSERT_EQ(replacement->GetItemCount(), 2);
    EXPECT_STREQ(replacement->GetItem(1)->GetText(), "first");
    EXPECT_TRUE(manager->SetMessageEmitter(replacement));  // the same one: nothing moves
    EXPECT_EQ(replacement->GetItemCount(), 2);
    // Null makes a fresh emitter that still receives the two held messages, and the notification
    // follows it.
    EXPECT_TRUE(manager->SetMessageEmitter(nullptr));     // a fresh one, messages kept
    EXPECT_EQ(manager->GetMessageEmitter().GetItemCount(), 2);
    EXPECT_EQ(notification->GetMessageEmitter(), &manager->GetMessageEmitter());

    // Without a manager the message is destroyed (the leak check sees it).
    FbxObject* loose = FbxObject::Allocate(nullptr, "loose", nullptr);
    ASSERT_NE(loose, nullptr);
    // With no manager, the message has no emitter to go to and the count stays 2.
    loose->EmitMessage(new FbxMessage("FbxLogMsg:Info", "dropped"));
    loose->Destroy();
    EXPECT_EQ(manager->GetMessageEmitter().GetItemCount(), 2);
}

TEST_F(Services, TheUserNotificationIsClosedAndDestroyedWithItsManager)
{
    EXPECT_EQ(manager->GetUserNotification(), nullptr);
    // Creating a notification for the manager installs it as the manager's notification.
    FbxUserNotification* made = FbxUserNotification::Create(*manager);
    EXPECT_EQ(manager->GetUserNotification(), made);

    // A replacement closes (when open) and destroys the one held before.
    auto* first = new LoggingNotification(log, "first");
    manager->SetUserNotification(first);
    // Opening it is what makes the later replacement close it before destroying it.
    first->Open();
    // Setting the one already held neither closes nor destroys it: the log below shows only events
    // from the replacement.
    manager->SetUserNotification(first);  // the same one stays
    auto* second = new LoggingNotification(log, "second");
    manager->SetUserNotification(second);
    EXPECT_EQ(log, "first closed; first destroyed; ");
    log.clear();
    // Destroying the manager destroys the held notification; the pointer is cleared so TearDown
    // does not destroy it again.
    manager->Destroy();
    manager = nullptr;
    EXPECT_EQ(log, "second destroyed; ");  // never opened, so not closed
}

TEST_F(Services, LocalizationSourcesAnswerInOrder)
{
    // With no source, Localize returns the text itself, or the fallback when one is given.
    EXPECT_STREQ(manager->Localize("Hello"), "Hello");
    EXPECT_STREQ(manager->Localize("Hello", "Default"), "Default");
    EXPECT_FALSE(manager->SetLocale("fr"));  // no source

    TableLocalization french({{"fr", {{"Hello", "Bonjour"}}}, {"de", {{"Hello", "Hallo"}}}});
    TableLocalization extra({{"fr", {{"Hello", "Salut"}, {"Bye", "Au revoir"}}}});
    // Sources are asked in the order added, so french answers before extra.
    manager->AddLocalization(&french);
    manager->AddLocalization(&extra);
    // Succeeds because both sources hold "fr".
    EXPECT_TRUE(manager->SetLocale("fr"));
    EXPECT_STREQ(french.GetLocale(), "fr");
    struct Row { const char* text; const char* fallback; const char* expected; };
    // "Bye" comes from extra since french lacks it; a miss everywhere gives the fallback, or the
    // text when the fallback is null.
    const Row rows[] = {
        {"Hello", nullptr, "Bonjour"},  // the first source that holds it
        {"Bye", "x", "Au revoir"},
        {"Missing", "Default", "Default"},
        {"Missing", nullptr, "Missing"},
    };
    for (const Row& row : rows) EXPECT_STREQ(manager->Localize(row.text, row.fallback), row.expected) << row.text;
    TestThing* thing = TestThing::Create(manager, "thing");
    // An object's Localize answers through its manager's sources.
    EXPECT_STREQ(thing->Localize("Hello"), "Bonjour");

    // The same locale in other letters keeps the tables; a locale one
    // source lacks fails the switch, though the others switch.
    EXPECT_TRUE(manager->SetLocale("FR"));
    EXPECT_EQ(french.loads, 1);
    // Fails because extra lacks "de", yet french switches, so "Hello" now gives "Hallo".
    EXPECT_FALSE(manager->SetLocale("de"));
    EXPECT_STREQ(manager->Localize("Hello"), "Hallo");
    manager->RemoveLocalization(&french);
    EXPECT_STREQ(manager->Localize("Hello"), "Salut");
    manager->RemoveLocalization(&extra);
    // With both sources removed, the text comes back unchanged.
    EXPECT_STREQ(manager->Localize("Bye"), "Bye");
    EXPECT_EQ(manager->GetXRefManager().GetUrlCount(), 0);
}

TEST_F(Services, BindPosesAndImplementationsAreSourceQueries)
{
    FbxObject* scene = StandInScene::Create(manager, "scene");
    struct PoseRow { const char* name; char type; };
    // The scene is passed to Create for each pose; with "rest" typed 'r', two of the three count
    // as bind poses.
    for (const PoseRow& row : {PoseRow{"bind", 'b'}, PoseRow{"rest", 'r'}, PoseRow{"bind2", 'b'}})
        ServicesPose::Create(scene, row.name)->type = row.type;
    // Each pose answers for itself: nothing to install before the count is right.
    EXPECT_EQ(manager->GetBindPoseCount(scene), 2);
    // A null scene and a scene with no poses both count zero.
    EXPECT_EQ(manager->GetBindPoseCount(nullptr), 0);
    EXPECT_EQ(manager->GetBindPoseCount(TestThing::Create(manager, "no poses")), 0);

    // Accepts an implementation only when its name starts with 'a', so a1 and a2 pass and b1 does
    // not.
    struct StartsWithA : FbxImplementationFilter
    {
        bool IsValid(const FbxObject* implementation) const override { return implementation->GetName()[0] == 'a'; }
    } startsWithA;
    FbxObject* material = TestThing::Create(manager, "material");
    std::vector<FbxObject*> made;
    for (const char* name : {"a1", "b1", "a2"}) made.push_back(ServicesImplementation::Create(material, name));
    // A source that is not of the implementation class is not counted: three, not four.
    material->ConnectSrcObject(TestThing::Create(manager, "a plain source"));
    EXPECT_EQ(material->GetImplementationCount(), 3);
    EXPECT_EQ(material->GetImplementationCount(&startsWithA), 2);
    // Unfiltered indexes follow creation order, so index 1 is b1.
    EXPECT_EQ(material->GetImplementation(1), made[1]);
    // The filter skips b1, so filtered index 1 is a2; with only two passing, index 2 is null, as
    // is any negative index.
    EXPECT_EQ(material->GetImplementation(1, &startsWithA), made[2]);
    EXPECT_EQ(material->GetImplementation(2, &startsWithA), nullptr);
    EXPECT_EQ(material->GetImplementation(-1), nullptr);
    // Connecting the scene as a source of a1 makes a1 the scene's first destination
    // implementation.
    made[0]->ConnectSrcObject(scene);
    EXPECT_EQ(scene->GetDstImplementation(0), made[0]);
    EXPECT_EQ(scene->GetDstImplementation(1), nullptr);
}

TEST_F(ManagerTest, QueriesOfUnregisteredClassesAnswerNothing)
{
    FbxObject* scene = StandInScene::Create(manager, "scene");
    scene->ConnectSrcObject(TestThing::Create(manager, "thing"));
    // Under this fixture the pose and implementation class names are not registered, so each query
    // finds nothing.
    EXPECT_EQ(manager->GetBindPoseCount(scene), 0);
    EXPECT_EQ(scene->GetImplementationCount(), 0);
    EXPECT_EQ(scene->GetImplementation(0), nullptr);
    EXPECT_EQ(scene->GetDstImplementation(0), nullptr);
    EXPECT_EQ(scene->GetCurrentWritableVersions(), nullptr);
}

TEST_F(ManagerTest, ThePropertyIteratorWalksLikeTheObject)
{
    TestThing* thing = TestThing::Create(manager, "thing");
    // The child added under Position is also visited by the walk, giving five properties in all.
    FbxProperty::CreateChild(thing->Position, FbxNumberDT, "Child");
    std::vector<std::string> expected, walked;
    for (FbxProperty p = thing->GetFirstProperty(); p.IsValid(); p = thing->GetNextProperty(p))
        expected.push_back(p.GetName().Buffer());
    ASSERT_EQ(expected.size(), 5u);
    // The iterator starts on the object's first property, and Reset returns it there, so both
    // passes must match the object's own walk.
    FbxPropertyIterator it(thing);
    for (int pass = 0; pass < 2; ++pass) {
        walked.clear();
        // Records the current property and then advances; a walk starts only when the first
        // property is valid.
        for (bool more = it.GetProperty().IsValid(); more; more = it.Next()) walked.push_back(it.GetProperty().GetName().Buffer());
        EXPECT_EQ(walked, expected);
        // Once past the end, Next keeps returning false.
        EXPECT_FALSE(it.Next());
        it.Reset();
    }
    // With a null object, the current property is invalid from the start.
    FbxPropertyIterator none(nullptr);
    EXPECT_FALSE(none.GetProperty().IsValid());
    EXPECT_FALSE(none.Next());
}

TEST(ManagerLifecycle, RegistersEveryDataTypeInOrderAndTheOlderNames)
{
    struct Row { const char* name; int code; };
    // Rows follow registration order by index; names may share a code, as Vector, Color and
    // Translation all give 14.
    const Row rows[] = {
        {"Byte", 1}, {"UByte", 2}, {"Short", 3}, {"UShort", 4}, {"UInteger", 5}, {"LongLong", 6}, {"ULongLong", 7},
        {"HalfFloat", 8}, {"Bool", 9}, {"Integer", 10}, {"Float", 11}, {"Number", 12}, {"Vector2", 13},
        {"Vector", 14}, {"Vector4", 15}, {"Matrix", 16}, {"Enum", 17}, {"stringlist", 17}, {"Time", 19},
        {"TimeCode", 14}, {"Reference", 20}, {"KString", 18}, {"charptr", 18}, {"Action", 9}, {"event", 0},
        {"Compound", 0}, {"Blob", 21}, {"Distance", 22}, {"DateTime", 23}, {"Color", 14}, {"ColorAndAlpha", 15},
        {"object", 20}, {"ReferenceProperty", 20}, {"Real", 12}, {"Translation", 14}, {"Rotation", 14},
        {"Scaling", 14}, {"Quaternion", 15}, {"Lcl Translation", 14}, {"Lcl Rotation", 14}, {"Lcl Scaling", 14},
        {"Lcl Quaternion", 15}, {"Matrix Transformation", 16}, {"Matrix Translation", 16}, {"Matrix Rotation", 16},
        {"Matrix Scaling", 16}, {"Emissive", 14}, {"EmissiveFactor", 12}, {"Ambient", 14}, {"AmbientFactor", 12},
        {"Diffuse", 14}, {"DiffuseFactor", 12}, {"NormalMap", 14}, {"Bump", 12}, {"Transparent", 14},
        {"TransparencyFactor", 12}, {"Specular", 14}, {"SpecularFactor", 12}, {"Shininess", 12}, {"Reflection", 14},
        {"ReflectionFactor", 12}, {"Displacement", 14}, {"VectorDisplacement", 14}, {"Unknown Factor", 12},
        {"Unknown texture", 14}, {"Url", 18}, {"XRefUrl", 18}, {"LayerElementUndefined", 0},
        {"LayerElementNormal", 15}, {"LayerElementBinormal", 15}, {"LayerElementTangent", 15},
        {"LayerElementMaterial", 20}, {"LayerElementTexture", 20}, {"LayerElementPolygonGroup", 10},
        {"LayerElementUV", 13}, {"LayerElementVertexColor", 15}, {"LayerElementSmoothing", 10},
        {"LayerElementCrease", 12}, {"LayerElementHole", 9}, {"LayerElementUserData", 20},
        {"LayerElementVisibility", 9}, {"Intensity", 12}, {"Cone angle", 12}, {"Fog", 12}, {"Shape", 12},
        {"FieldOfView", 12}, {"FieldOfViewX", 12}, {"FieldOfViewY", 12}, {"OpticalCenterX", 12},
        {"OpticalCenterY", 12}, {"Roll", 12}, {"Camera Index", 10}, {"TimeWarp", 12}, {"Visibility", 12},
        {"Visibility Inheritance", 9}, {"Translation UV", 14}, {"Scaling UV", 14}, {"TextureRotation", 14},
        {"HSB", 14}, {"Orientation", 14}, {"Look at", 14}, {"Occlusion", 12}, {"Weight", 12},
        {"IK Reach Translation", 12}, {"IK Reach Rotation", 12}, {"Presets", 17}, {"Statistics", 18}, {"Units", 18},
        {"Warning", 18}, {"Web", 18}, {"TextLine", 18}, {"Alias", 17},
    };
    // Keeps the table in step with the 112 types the loop checks.
    static_assert(sizeof(rows) / sizeof(rows[0]) == 112);
    // Each older name resolves to its target's type, reporting the target's name: "double" yields
    // "Number" with code 12.
    const Row older[] = {
        {"bool", 9},     {"int", 10},      {"ColorRGB", 14}, {"ColorRGBA", 15}, {"KTime", 19},
        {"KTimeCode", 14}, {"enum", 17},   {"double", 12},   {"Vector2D", 13},  {"Vector3D", 14},
        {"Vector4D", 15}, {"float", 11},   {"matrix4x4", 16},
    };
    const char* olderTargets[] = {"Bool",    "Integer", "Color",   "ColorAndAlpha", "Time",  "TimeCode", "Enum",
                                  "Number",  "Vector2", "Vector",  "Vector4",       "Float", "Matrix"};
    FbxManager::AddModule(&TestModule());
    FbxManager* manager = FbxManager::Create();
    ASSERT_EQ(FbxManager::GetDataTypeCount(), 112);
    for (int i = 0; i < 112; ++i) {
        FbxDataType type = FbxManager::GetDataType(i);
        EXPECT_STREQ(type.GetName(), rows[i].name) << i;
        EXPECT_EQ(type.GetType(), rows[i].code) << rows[i].name;
        // Lookup by each name returns the type at that index, so even types sharing a code, such
        // as "Enum" and "stringlist", stay distinct.
        EXPECT_EQ(FbxManager::FindDataType(rows[i].name), type) << rows[i].name;
    }
    for (int i = 0; i < 13; ++i) {
        FbxDataType type = FbxManager::FindDataType(older[i].name);
        EXPECT_STREQ(type.GetName(), olderTargets[i]) << older[i].name;
        EXPECT_EQ(type.GetType(), older[i].code) << older[i].name;
        EXPECT_EQ(type, FbxManager::FindDataType(olderTargets[i]));
    }
    EXPECT_EQ(FbxManager::FindDataType("Int"), FbxUndefinedDT);  // older names keep their case too
    manager->Destroy();
}

}  // namespace services_test
