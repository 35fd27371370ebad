// The manager's object slots (the three libraries, the default evaluator,
// the IO settings) with one object in two of them: taken out of one slot it
// stays in the other, and however it ends no slot keeps the freed object
// (the sanitizer build and valgrind read none here, the manager's end
// included).
#include "ObjectTestClasses.h"

#include "tests/fixtures/Rows.h"

#include <functional>

namespace manager_slots_test {

// Stands in for the animation evaluator the manager makes by that name.
VELDRUN_STAND_IN(StandInEvaluator, FbxObject)
FBX_OBJECT_IMPLEMENT(StandInEvaluator)

const FbxClassRegistration kEvaluatorClasses[] = {
    {32, "FbxAnimEvalClassic", &FbxObject::ClassId, &StandInEvaluator::ClassId, &StandInEvaluator::Allocate,
     "AnimationEvaluator", nullptr, nullptr, nullptr},
};
const FbxManagerModule kEvaluatorModule = {kEvaluatorClasses, 1, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr};
const FbxManagerModule& EvaluatorModule() { return kEvaluatorModule; }

// The manager keeps its option tree as an object: the tree class belongs to
// a layer above, so an object of this one stands in for it.
FbxIOSettings* AsTree(FbxObject* object) { return reinterpret_cast<FbxIOSettings*>(object); }
FbxObject* TreeObject(FbxManager* manager) { return reinterpret_cast<FbxObject*>(manager->GetIOSettings()); }
FbxObject* RootLibrary(FbxManager* manager) { return reinterpret_cast<FbxObject*>(manager->GetRootLibrary()); }
FbxObject* SystemLibraries(FbxManager* manager)
{
    return reinterpret_cast<FbxObject*>(manager->GetSystemLibraries());
}

struct Row
{
    const char* name;
    // Puts an object in two slots, takes it out of one, and answers it.
    std::function<FbxObject*(FbxManager*)> share;
    // The slot that still keeps it.
    std::function<FbxObject*(FbxManager*)> kept;
};

const Row kRows[] = {
    {"the IO settings also a library, the libraries replaced",
     [](FbxManager* manager) {
         FbxObject* tree = TestThing::Create(manager, "tree");
         EXPECT_TRUE(manager->SetIOSettings(AsTree(tree)));
         EXPECT_TRUE(manager->SetLibraries(tree, nullptr, nullptr));
         EXPECT_TRUE(manager->SetLibraries(nullptr, nullptr, nullptr));
         return tree;
     },
     TreeObject},
    {"the default evaluator also a library, the libraries replaced",
     [](FbxManager* manager) {
         manager->GetDefaultAnimEvaluator();
         FbxObject* evaluator = manager->GetDefaultEvaluatorObject();
         EXPECT_NE(evaluator, nullptr);
         EXPECT_TRUE(manager->SetLibraries(nullptr, evaluator, nullptr));
         EXPECT_TRUE(manager->SetLibraries(nullptr, nullptr, nullptr));
         return evaluator;
     },
     [](FbxManager* manager) { return manager->GetDefaultEvaluatorObject(); }},
    {"a library also the IO settings, the IO settings replaced",
     [](FbxManager* manager) {
         FbxObject* library = TestThing::Create(manager, "library");
         EXPECT_TRUE(manager->SetLibraries(library, nullptr, nullptr));
         EXPECT_TRUE(manager->SetIOSettings(AsTree(library)));
         EXPECT_TRUE(manager->SetIOSettings(AsTree(TestThing::Create(manager, "another tree"))));
         return library;
     },
     RootLibrary},
    {"a library also the IO settings, the IO settings let go",
     [](FbxManager* manager) {
         FbxObject* library = TestThing::Create(manager, "library");
         EXPECT_TRUE(manager->SetLibraries(nullptr, library, nullptr));
         EXPECT_TRUE(manager->SetIOSettings(AsTree(library)));
         EXPECT_TRUE(manager->SetIOSettings(nullptr));
         return library;
     },
     SystemLibraries},
    {"the default evaluator also the IO settings, the IO settings let go",
     [](FbxManager* manager) {
         manager->GetDefaultAnimEvaluator();
         FbxObject* evaluator = manager->GetDefaultEvaluatorObject();
         EXPECT_NE(evaluator, nullptr);
         EXPECT_TRUE(manager->SetIOSettings(AsTree(evaluator)));
         EXPECT_TRUE(manager->SetIOSettings(nullptr));
         return evaluator;
     },
     [](FbxManager* manager) { return manager->GetDefaultEvaluatorObject(); }},
    {"a library moved to another library slot with the IO settings on it",
     [](FbxManager* manager) {
         FbxObject* library = TestThing::Create(manager, "library");
         EXPECT_TRUE(manager->SetLibraries(library, nullptr, nullptr));
         EXPECT_TRUE(manager->SetIOSettings(AsTree(library)));
         EXPECT_TRUE(manager->SetLibraries(nullptr, library, nullptr));
         EXPECT_TRUE(manager->SetIOSettings(nullptr));
         return library;
     },
     SystemLibraries},
};

// Each object stays in the slot that still keeps it; destroyed, it leaves
// that slot, and left to the manager's end it is destroyed with the rest
// and never read afterwards.
TEST(ManagerSlots, AnObjectTakenOutOfOneSlotStaysInTheOther)
{
    ASSERT_TRUE(FbxManager::AddModule(&TestModule()));
    ASSERT_TRUE(FbxManager::AddModule(&EvaluatorModule()));
    for (const bool destroyed : {true, false}) {
        SCOPED_TRACE(destroyed ? "the object destroyed" : "left to the manager's end");
        VELDRUN::Testing::ForEachRow(kRows, [&](const Row& row) {
            FbxManager* manager = FbxManager::Create();
            ASSERT_NE(manager, nullptr);
            FbxObject* object = row.share(manager);
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(row.kept(manager), object);
            EXPECT_EQ(object->GetHolder(), manager) << "no longer told of its end";
            if (destroyed) {
                object->Destroy();
                EXPECT_EQ(row.kept(manager), nullptr);
                for (FbxObject* slot : {TreeObject(manager), RootLibrary(manager), SystemLibraries(manager),
                                        manager->GetDefaultEvaluatorObject()})
                    EXPECT_NE(slot, object);
            }
            manager->Destroy();
        });
    }
    FbxManager::RemoveModule(&EvaluatorModule());
    FbxManager::RemoveModule(&TestModule());
}

}  // namespace manager_slots_test
