// Documents, document info, take records and libraries.
#include "DocumentTestSupport.h"

#include "fbx/anim/FbxAnimEvaluator.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"

#include "fbx/scene/FbxDocumentInfo.h"
#include "fbx/scene/FbxLibrary.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSurfaceMaterial.h"
#include "fbx/scene/FbxTakeInfo.h"
#include "fbx/scene/FbxTexture.h"
#include "tests/fixtures/Rows.h"
#include "tests/fixtures/SmallStack.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Searches both manager lists, plain objects and documents, so it can show that an object is
// registered in neither.
bool InManagerLists(FbxManager* manager, const FbxObject* object)
{
    for (int i = 0; i < manager->GetObjectCount(); ++i)
        if (manager->GetObject(i) == object) return true;
    for (int i = 0; i < manager->GetDocumentCount(); ++i)
        if (manager->GetDocumentObject(i) == object) return true;
    return false;
}

}  // namespace


using Flags = FbxPropertyFlags;

// ---------------------------------------------------------------- document info

TEST_F(DocumentTest, DocumentInfoHasFifteenPropertiesInOrder)
{
    FbxDocumentInfo* info = FbxDocumentInfo::Create(manager, "SceneInfo");
    ASSERT_NE(info, nullptr);
    // Flags are compared as a whole value, so an extra or missing flag fails, not only a missing
    // eClassDefined.
    struct Row { const char* name; const char* type; uint32_t flags; };
    const Row rows[] = {
        {"DocumentUrl", "Url", Flags::eClassDefined},
        {"SrcDocumentUrl", "Url", Flags::eClassDefined},
        {"Original", "Compound", 0},
        {"Original|ApplicationVendor", "KString", Flags::eClassDefined},
        {"Original|ApplicationName", "KString", Flags::eClassDefined},
        {"Original|ApplicationVersion", "KString", Flags::eClassDefined},
        {"Original|DateTime_GMT", "DateTime", Flags::eClassDefined},
        {"Original|FileName", "KString", Flags::eClassDefined},
        {"LastSaved", "Compound", 0},
        {"LastSaved|ApplicationVendor", "KString", Flags::eClassDefined},
        {"LastSaved|ApplicationName", "KString", Flags::eClassDefined},
        {"LastSaved|ApplicationVersion", "KString", Flags::eClassDefined},
        {"LastSaved|DateTime_GMT", "DateTime", Flags::eClassDefined},
        {"DocumentEmbeddedUrl", "Url", Flags::eClassDefined | Flags::eNotSavable},
        {"SceneThumbnail", "object", Flags::eClassDefined | Flags::eNotSavable},
    };
    // i counts the properties visited; the ASSERT_LT stops the loop before rows is read past its
    // 15 entries if the info has more properties.
    int i = 0;
    for (FbxProperty p = info->GetFirstProperty(); p.IsValid(); p = info->GetNextProperty(p), ++i) {
        ASSERT_LT(i, 15);
        EXPECT_EQ(std::string(p.GetHierarchicalName().Buffer()), rows[i].name);
        EXPECT_STREQ(p.GetPropertyDataType().GetName(), rows[i].type) << rows[i].name;
        EXPECT_EQ(p.GetFlags(), rows[i].flags) << rows[i].name;
    }
    // Exactly 15: the walk must end right after SceneThumbnail.
    EXPECT_EQ(i, 15);
}

TEST_F(DocumentTest, DocumentInfoClearKeepsTheUrls)
{
    FbxDocumentInfo* info = FbxDocumentInfo::Create(manager, "SceneInfo");
    FbxThumbnail* thumbnail = FbxThumbnail::Create(manager, "T");
    // Text fields, property values and the thumbnail are all set so that Copy and Clear can each
    // be checked for what they keep.
    info->mTitle = "t";
    info->mComment = "c";
    info->Url.Set(FbxString("a.fbx"));
    info->LastSavedUrl.Set(FbxString("b.fbx"));
    info->Original_ApplicationName.Set(FbxString("veldrun"));
    info->LastSaved_ApplicationVersion.Set(FbxString("1"));
    info->SetSceneThumbnail(thumbnail);
    EXPECT_EQ(info->GetSceneThumbnail(), thumbnail);

    FbxDocumentInfo* copy = FbxDocumentInfo::Create(manager, "Copy");
    copy->Copy(*info);
    EXPECT_STREQ(copy->mTitle.Buffer(), "t");
    EXPECT_STREQ(copy->Original_ApplicationName.Get().Buffer(), "veldrun");
    EXPECT_EQ(copy->GetSceneThumbnail(), nullptr);  // references are not copied

    // Clear empties the texts, the application properties and the thumbnail link, but leaves both
    // URL properties as they were.
    info->Clear();
    EXPECT_TRUE(info->mTitle.IsEmpty());
    EXPECT_TRUE(info->mComment.IsEmpty());
    EXPECT_TRUE(info->Original_ApplicationName.Get().IsEmpty());
    EXPECT_TRUE(info->LastSaved_ApplicationVersion.Get().IsEmpty());
    EXPECT_EQ(info->GetSceneThumbnail(), nullptr);
    EXPECT_STREQ(info->Url.Get().Buffer(), "a.fbx");
    EXPECT_STREQ(info->LastSavedUrl.Get().Buffer(), "b.fbx");
}

// ---------------------------------------------------------------- document

TEST_F(DocumentTest, NewDocumentOwnsAnUnlistedInfo)
{
    FbxDocument* document = FbxDocument::Create(manager, "D");
    ASSERT_NE(document, nullptr);
    FbxDocumentInfo* info = document->GetDocumentInfo();
    ASSERT_NE(info, nullptr);
    // The info a new document makes has an empty name and is in neither manager list.
    EXPECT_STREQ(info->GetName(), "");
    EXPECT_FALSE(InManagerLists(manager, info));
    EXPECT_EQ(document->GetTakeInfoCount(), 0);
    EXPECT_TRUE(document->ActiveAnimStackName.Get().IsEmpty());
    EXPECT_EQ(document->GetPeripheral(), nullptr);
    // The flags are exactly eClassDefined, with nothing else added.
    EXPECT_EQ(document->SourceObject.GetFlags(), Flags::eClassDefined);
}

TEST_F(DocumentTest, SetDocumentInfoOwnsOnceAndRefusesAnotherDocumentsInfo)
{
    // Taken before anything is made; destroying both documents must bring the count back to it, so
    // each document's info goes with its document.
    const int baseline = manager->GetObjectCount();
    FbxDocument* a = FbxDocument::Create(manager, "A");
    FbxDocument* b = FbxDocument::Create(manager, "B");
    // Made standalone in the manager; A takes it over and destroys the info it had.
    FbxDocumentInfo* info = FbxDocumentInfo::Create(manager, "SceneInfo");
    EXPECT_TRUE(a->SetDocumentInfo(info));
    EXPECT_EQ(a->GetDocumentInfo(), info);
    // The current info again: nothing is destroyed.
    EXPECT_TRUE(a->SetDocumentInfo(info));
    EXPECT_STREQ(a->GetDocumentInfo()->GetName(), "SceneInfo");
    // Another document's info would get a second owner.
    FbxDocumentInfo* own = b->GetDocumentInfo();
    // Refused because A already owns this info; B keeps its own unchanged.
    EXPECT_FALSE(b->SetDocumentInfo(info));
    EXPECT_EQ(b->GetDocumentInfo(), own);
    // Null destroys the current info; the document is left without one.
    const int withInfo = manager->GetObjectCount();
    EXPECT_TRUE(a->SetDocumentInfo(nullptr));
    EXPECT_EQ(a->GetDocumentInfo(), nullptr);
    // The count drops by exactly one: the info is destroyed, not just disconnected.
    EXPECT_EQ(manager->GetObjectCount(), withInfo - 1);
    a->Destroy();
    b->Destroy();
    EXPECT_EQ(manager->GetObjectCount(), baseline);
}

TEST_F(DocumentTest, AnimStacksAndTakes)
{
    FbxDocument* document = FbxDocument::Create(manager, "D");
    // Filled with string pointers that are deleted with DeleteStringsAndClear once they are no
    // longer needed.
    FbxArray<FbxString*> names;
    document->FillAnimStackNameArray(names);
    EXPECT_EQ(names.GetCount(), 0);

    FbxStatus status;
    // CreateAnimStack makes the stack with one layer named Layer0, and that layer is connected to
    // the document as well as to the stack.
    ASSERT_TRUE(document->CreateAnimStack("Walk", &status));
    FbxObject* stack = document->FindSrcObject(FbxAnimStack::ClassId, "Walk");
    ASSERT_NE(stack, nullptr);
    FbxObject* layer = stack->GetSrcObject(FbxAnimLayer::ClassId, 0);
    ASSERT_NE(layer, nullptr);
    EXPECT_STREQ(layer->GetName(), "Layer0");
    EXPECT_TRUE(document->IsConnectedSrcObject(layer));
    // A duplicate name is refused with code 1 and a message that ends with the name.
    EXPECT_FALSE(document->CreateAnimStack("Walk", &status));
    EXPECT_EQ(status.GetCode(), 1);
    EXPECT_STREQ(status.GetMessage().Buffer(), "An AnimStack with this name already exists: Walk");

    ASSERT_TRUE(document->CreateAnimStack("Run"));
    document->FillAnimStackNameArray(names);
    // The names come out in creation order.
    ASSERT_EQ(names.GetCount(), 2);
    EXPECT_STREQ(names[0]->Buffer(), "Walk");
    EXPECT_STREQ(names[1]->Buffer(), "Run");
    names.DeleteStringsAndClear();

    FbxTakeInfo take;
    take.mName = "Jump";
    // Refused because no anim stack is named Jump; a take needs a stack of the same name, as the
    // Walk case below shows.
    EXPECT_FALSE(document->SetTakeInfo(take));
    EXPECT_EQ(document->GetTakeInfoCount(), 0);
    take.mName = "Walk";
    take.mDescription = "first";
    EXPECT_TRUE(document->SetTakeInfo(take));
    take.mDescription = "second";
    // A second take with the same name replaces the first, so the count stays 1 and the later
    // description wins.
    EXPECT_TRUE(document->SetTakeInfo(take));
    ASSERT_EQ(document->GetTakeInfoCount(), 1);
    EXPECT_STREQ(document->FindTakeInfo("Walk")->mDescription.Buffer(), "second");

    EXPECT_TRUE(document->RemoveAnimStack("Walk"));
    // A second removal of the same name fails, since the stack is already gone.
    EXPECT_FALSE(document->RemoveAnimStack("Walk"));
}

TEST_F(DocumentTest, MemberContentNeedsAPeripheral)
{
    FbxDocument* document = FbxDocument::Create(manager, "D");
    FbxStatus status;
    // Preset to 3 to tell a status that is left untouched from one that is overwritten.
    status.SetCode(3);
    EXPECT_EQ(document->UnloadMembersContent(&status), 0);
    EXPECT_EQ(status.GetCode(), 3);  // no members: untouched
    document->AddMember(FbxObject::Create(manager, "M"));
    // With a member and no peripheral, nothing can go out: 0 is returned and the status gets code
    // 1 with the message below.
    EXPECT_EQ(document->UnloadMembersContent(&status), 0);
    EXPECT_EQ(status.GetCode(), 1);
    EXPECT_STREQ(status.GetMessage().Buffer(), "There is no Off-load peripheral associated to the Document");
}

TEST_F(DocumentTest, NestingPathsAndDuplicateMembers)
{
    FbxDocument* a = FbxDocument::Create(manager, "A");
    FbxDocument* b = FbxDocument::Create(a, "B");
    ASSERT_NE(b, nullptr);
    // The path joins the document names from the root down with "::".
    EXPECT_STREQ(b->GetPathName().Buffer(), "A::B");

    FbxDocument* x = FbxDocument::Create(manager, "X");
    FbxArray<FbxDocument*> path;
    // With false the array is not cleared: the path, root first, goes in front of what it already
    // held, so X ends up last.
    path.Add(x);
    b->GetDocumentPathToRoot(path, false);
    ASSERT_EQ(path.GetCount(), 3);
    EXPECT_EQ(path[0], a);
    EXPECT_EQ(path[1], b);
    EXPECT_EQ(path[2], x);

    FbxObject* member = FbxObject::Create(manager, "M");
    EXPECT_TRUE(a->AddMember(member));
    // A second connection of the same member through the root property is refused.
    EXPECT_FALSE(a->RootProperty().ConnectSrcObject(member));
    // Two sources: the inner document B and the member M.
    EXPECT_EQ(a->GetSrcObjectCount(), 2);
    EXPECT_TRUE(a->IsMember(member));
    a->SetMarkedAll(true);
    EXPECT_TRUE(member->GetMarked());
    // Calls the FbxCollection version of Clear explicitly; it removes every source, B as well as
    // M.
    a->FbxCollection::Clear();
    EXPECT_EQ(a->GetSrcObjectCount(), 0);
    EXPECT_FALSE(a->IsMember(nullptr));
}

// ---------------------------------------------------------------- references

namespace document_test {

template <class T>
std::vector<T*> Listed(const FbxArray<T*>& array)
{
    // Copies the array into a vector so EXPECT_EQ can compare whole sequences in one check and
    // print them on failure.
    return std::vector<T*>(array.begin(), array.end());
}

}  // namespace document_test

using document_test::Listed;

// Each answer lists a document's own objects and those of the documents
// inside it depth first: what a document holds comes before its next sibling.
TEST_F(DocumentTest, ReferenceAnswersTakeInnerDocumentsInPlace)
{
    // Makes a node in container with original as its reference object through CreateObject's last
    // argument, and checks that the reference took.
    auto instance = [&](const char* name, FbxObject* container, FbxObject* original) {
        FbxObject* made = manager->CreateObject(FbxNode::ClassId, name, container, original);
        EXPECT_EQ(made ? made->GetReferenceObject() : nullptr, original) << name;
        return made;
    };
    // Library L holds o1, Sub (with o2), o3, o4; M and N hold one original each.
    FbxDocument* library = FbxDocument::Create(manager, "L");
    FbxNode* o1 = FbxNode::Create(library, "o1");
    FbxDocument* sub = FbxDocument::Create(library, "Sub");
    FbxNode* o2 = FbxNode::Create(sub, "o2");
    FbxNode* o3 = FbxNode::Create(library, "o3");
    FbxNode* o4 = FbxNode::Create(library, "o4");
    FbxDocument* m = FbxDocument::Create(manager, "M");
    FbxNode* m1 = FbxNode::Create(m, "m1");
    FbxDocument* n = FbxDocument::Create(manager, "N");
    FbxNode* n1 = FbxNode::Create(n, "n1");
    // The user S holds a, D (with b, e, g), f, h.
    FbxDocument* user = FbxDocument::Create(manager, "S");
    FbxObject* a = instance("a", user, o3);
    FbxDocument* d = FbxDocument::Create(user, "D");
    instance("b", d, o2);
    instance("e", d, m1);
    FbxObject* g = instance("g", d, o1);
    instance("f", user, n1);
    FbxObject* h = instance("h", user, o4);
    FbxDocument* y = FbxDocument::Create(manager, "Y");
    instance("y", y, o2);

    FbxArray<FbxDocument*> documents;
    // Walking S depth first: a refers to L, then D's b, e and g refer to Sub, M and L again, then
    // f to N and h to L; duplicates are dropped, which gives L, Sub, M, N.
    EXPECT_EQ(user->GetReferencedDocuments(documents), 4);
    EXPECT_EQ(Listed(documents), (std::vector<FbxDocument*>{library, sub, m, n}));
    // L's objects depth first: o1 is used by g in D, Sub's o2 by b in D and by y in Y, o3 and o4
    // by a and h in S; the first sighting of each user gives D, Y, S.
    EXPECT_EQ(library->GetReferencingDocuments(documents), 3);
    EXPECT_EQ(Listed(documents), (std::vector<FbxDocument*>{d, y, user}));
    FbxArray<FbxObject*> objects;
    // Only originals whose own document is L count: o2 lives in Sub, so b's reference is left out,
    // which leaves o3, o1, o4 in the order S is walked.
    EXPECT_EQ(user->GetReferencingObjects(library, objects), 3);
    EXPECT_EQ(Listed(objects), (std::vector<FbxObject*>{o3, o1, o4}));
    // The users in S, D's g included, whose originals lie directly in L: a, g, h; b is left out
    // because its original lies in Sub.
    EXPECT_EQ(library->GetObjectsReferencingDocument(user, objects), 3);
    EXPECT_EQ(Listed(objects), (std::vector<FbxObject*>{a, g, h}));
    // A null document gives an empty answer.
    EXPECT_EQ(user->GetReferencingObjects(nullptr, objects), 0);
}

// A document used as the template of a document inside it is referenced
// from within itself: it is not listed among its own referencing documents,
// while the inner document is among the objects of it that reference it.
TEST_F(DocumentTest, ADocumentReferencedFromWithinItselfIsNotItsOwnUser)
{
    FbxDocument* library = FbxDocument::Create(manager, "L");
    // Inner is made inside L with L itself as its reference object, so L is referenced from inside
    // itself.
    FbxObject* inner = manager->CreateObject(FbxDocument::ClassId, "inner", library, library);
    ASSERT_NE(inner, nullptr);
    ASSERT_EQ(inner->GetReferenceObject(), library);
    ASSERT_EQ(inner->GetDocument(), library);
    FbxDocument* user = FbxDocument::Create(manager, "S");
    FbxObject* outer = manager->CreateObject(FbxDocument::ClassId, "outer", user, library);
    ASSERT_NE(outer, nullptr);

    FbxArray<FbxDocument*> documents;
    EXPECT_EQ(library->GetReferencingDocuments(documents), 1);
    EXPECT_EQ(Listed(documents), (std::vector<FbxDocument*>{user}));
    FbxArray<FbxObject*> objects;
    // Asked of L about L, the answer is the inner document, the one object in L that refers to L.
    EXPECT_EQ(library->GetObjectsReferencingDocument(library, objects), 1);
    EXPECT_EQ(Listed(objects), (std::vector<FbxObject*>{inner}));
    EXPECT_EQ(library->GetObjectsReferencingDocument(user, objects), 1);
    EXPECT_EQ(Listed(objects), (std::vector<FbxObject*>{outer}));

    // With the outer user gone, nothing is left but the library itself.
    outer->Destroy();
    // With outer destroyed, S no longer refers to L and no referencing document is left; the inner
    // self-reference is not counted.
    EXPECT_EQ(library->GetReferencingDocuments(documents), 0);
    EXPECT_EQ(library->GetObjectsReferencingDocument(user, objects), 0);
}

// Nesting deeper than a small stack holds one frame per document: each
// answer runs on such a stack and still reaches the bottom.
TEST_F(DocumentTest, ReferenceAnswersReachTheBottomOfADeepNest)
{
    // A 128 KiB stack with 2000 levels of nesting.
    constexpr size_t stackBytes = 128 * 1024;
    constexpr int depth = 2000;
    FbxDocument* library = FbxDocument::Create(manager, "Library");
    FbxNode* original = FbxNode::Create(library, "Original");
    FbxDocument* top = FbxDocument::Create(manager, "Top");
    FbxDocument* bottom = top;
    // Each new document is made inside the previous one, so bottom ends 2000 levels below top.
    for (int i = 0; i < depth; ++i) bottom = FbxDocument::Create(bottom, "Inner");
    // References run both ways across the full depth: User at the bottom refers to Original in
    // Library, and Instance in Library refers to Used at the bottom.
    FbxObject* user = manager->CreateObject(FbxNode::ClassId, "User", bottom, original);
    FbxNode* used = FbxNode::Create(bottom, "Used");
    ASSERT_NE(manager->CreateObject(FbxNode::ClassId, "Instance", library, used), nullptr);

    struct Case
    {
        const char* name;
        std::function<std::vector<void*>()> answer;
        std::vector<void*> expected;
    };
    // Turns a const member-function query into a callable with no arguments that returns a vector
    // of void*, so both kinds of query fit the same Case.
    auto documents = [](int (FbxDocument::*query)(FbxArray<FbxDocument*>&) const, const FbxDocument* of) {
        return [=] {
            FbxArray<FbxDocument*> found;
            (of->*query)(found);
            return std::vector<void*>(found.begin(), found.end());
        };
    };
    auto objects = [](int (FbxDocument::*query)(const FbxDocument*, FbxArray<FbxObject*>&) const,
                      const FbxDocument* of, const FbxDocument* argument) {
        return [=] {
            FbxArray<FbxObject*> found;
            (of->*query)(argument, found);
            return std::vector<void*>(found.begin(), found.end());
        };
    };
    // Each answer is asked of one end of the nest and is found only at the other: Top's answers
    // come from the bottom document, and Library's answer about Top is User at the bottom.
    const Case cases[] = {
        {"referenced documents", documents(&FbxDocument::GetReferencedDocuments, top), {library}},
        {"referencing documents", documents(&FbxDocument::GetReferencingDocuments, top), {library}},
        {"referencing objects", objects(&FbxDocument::GetReferencingObjects, top, library), {original}},
        {"objects referencing", objects(&FbxDocument::GetObjectsReferencingDocument, library, top), {user}},
    };
    VELDRUN::Testing::ForEachRow(cases, [&](const Case& c) {
        std::vector<void*> found;
        // Only the query runs on the small stack; the assertion fails if the run reports failure.
        ASSERT_TRUE(RunOnSmallStack(stackBytes, [&] { found = c.answer(); }));
        EXPECT_EQ(found, c.expected);
    });
}

// A nest deeper than a small stack holds one frame per document: each call
// runs on such a stack and reaches the bottom (destroying it comes last).
TEST_F(DocumentTest, ADeepNestIsNamedCompactedAndDestroyedOnASmallStack)
{
    constexpr size_t stackBytes = 128 * 1024;
    // 4000 levels, twice the depth used for the reference answers.
    constexpr int depth = 4000;
    FbxDocument* top = FbxDocument::Create(manager, "Top");
    FbxDocument* bottom = top;
    for (int i = 0; i < depth; ++i) bottom = FbxDocument::Create(bottom, "In");
    FbxNode* node = FbxNode::Create(bottom, "Node");
    // Counted after the nest is built; destroying Top must remove it and all 4000 inner documents,
    // depth + 1 in all.
    const int documentsBefore = manager->GetDocumentCount();
    std::string path = "Top";
    // Expected path, for example with depth 2 it would be "Top::In::In".
    for (int i = 0; i < depth; ++i) path += "::In";

    struct Case
    {
        const char* name;
        std::function<std::string()> answer;
        std::string expected;
    };
    // Destroy comes last because the other cases need the nest to still exist.
    const Case cases[] = {
        {"path name", [&] { return std::string(bottom->GetPathName().Buffer()); }, path},
        {"path to the root",
         [&] {
             FbxArray<FbxDocument*> documents;
             bottom->GetDocumentPathToRoot(documents);
             std::string names;
             for (const FbxDocument* document : documents)
                 names += (names.empty() ? "" : "::") + std::string(document->GetName());
             return names;
         },
         path},
        {"root document", [&] { return std::string(bottom->GetRootDocument()->GetName()); }, "Top"},
        {"compact",
         [&] {
             top->Compact();
             return std::string("compacted");
         },
         "compacted"},
        {"destroy",
         [&] {
             top->Destroy(true);
             // Returns, as text, how many documents left the manager's list.
             return std::to_string(documentsBefore - manager->GetDocumentCount());
         },
         std::to_string(depth + 1)},
    };
    VELDRUN::Testing::ForEachRow(cases, [&](const Case& c) {
        std::string found;
        ASSERT_TRUE(RunOnSmallStack(stackBytes, [&] { found = c.answer(); }));
        EXPECT_EQ(found, c.expected);
    });
    // The node at the bottom goes with the nest, since it was destroyed with Destroy(true).
    EXPECT_FALSE(IsAlive(node));
}

// A connection that would put a document inside itself is refused, whichever
// end is asked and however many memberships the loop would pass through; a
// second membership that closes no loop is made. The answers that climb the
// nest then still end.
TEST_F(DocumentTest, ADocumentIsNeverPutInsideItself)
{
    FbxDocument* a = FbxDocument::Create(manager, "A");
    // A holds B, which holds C; O starts unrelated.
    FbxDocument* b = FbxDocument::Create(a, "B");
    FbxDocument* c = FbxDocument::Create(b, "C");
    FbxDocument* other = FbxDocument::Create(manager, "O");
    struct Case
    {
        const char* name;
        FbxDocument* source;
        FbxDocument* destination;
        bool askedOfSource;
        bool made;
    };
    // In order: the rows that are made change what later rows would close.
    // (Asked of the destination, a connection moves a document out of the
    // one it was in; asked of the source, it keeps both.)
    const Case cases[] = {
        {"into its member", a, b, false, false},
        {"into its member, asked of the source", a, b, true, false},
        {"into its member's member", a, c, false, false},
        {"a member into its own member", b, c, true, false},
        {"a member into a second document", c, other, true, true},
        {"into its member's second document", other, c, false, false},
        {"beside its member in that document", a, other, true, true},
        {"into the document it is in second", other, a, false, false},
    };
    // Each case records counts at both ends first, so a refused connection must leave both
    // unchanged and a made one must add exactly one at each end.
    for (const Case& k : cases) {
        const int sources = k.destination->GetSrcObjectCount();
        const int destinations = k.source->GetDstObjectCount();
        // The same connection asked from either end: ConnectDstObject on the source's root
        // property or ConnectSrcObject on the destination's.
        const bool made = k.askedOfSource ? k.source->RootProperty().ConnectDstObject(k.destination)
                                          : k.destination->RootProperty().ConnectSrcObject(k.source);
        ASSERT_EQ(made, k.made) << k.name;
        EXPECT_EQ(k.destination->GetSrcObjectCount(), sources + (k.made ? 1 : 0)) << k.name;
        EXPECT_EQ(k.source->GetDstObjectCount(), destinations + (k.made ? 1 : 0)) << k.name;
    }
    // The made rows leave C in B and in O, and A in O as well, so climbing from C through B and A
    // reaches O as the root.
    EXPECT_EQ(c->GetRootDocument(), other);
    EXPECT_STREQ(c->GetPathName().Buffer(), "O::A::B::C");
    FbxArray<FbxDocument*> path;
    c->GetDocumentPathToRoot(path);
    EXPECT_EQ(Listed(path), (std::vector<FbxDocument*>{other, a, b, c}));
}

// An object connected into a document brings its sources in, and theirs,
// depth first: each source, before its own sources, joins when it has no
// document yet. What the document lists, in order, is that walk. A source of
// another document and its sources stay out; a document joins without what
// is connected to it; a mesh's textures join before the mesh, with their
// sources.
TEST_F(DocumentTest, SourcesJoinTheDocumentDepthFirstInTheOrderTheyAreFound)
{
    auto make = [this](const char* name) { return FbxObject::Create(manager, name); };
    FbxNode* top = FbxNode::Create(manager, "top");
    FbxObject* a = make("a");
    FbxObject* a1 = make("a1");
    FbxObject* a2 = make("a2");
    FbxObject* shared = make("shared");
    FbxNode* b = FbxNode::Create(manager, "b");
    FbxDocument* inner = FbxDocument::Create(manager, "inner");
    FbxObject* onInner = make("onInner");
    FbxMesh* mesh = FbxMesh::Create(manager, "mesh");
    FbxFileTexture* texture = FbxFileTexture::Create(manager, "texture");
    FbxObject* textureSource = make("textureSource");
    FbxObject* meshSource = make("meshSource");
    FbxDocument* elsewhere = FbxDocument::Create(manager, "elsewhere");
    FbxObject* held = make("held");
    FbxObject* stranded = make("stranded");
    FbxObject* onProperty = make("onProperty");
    FbxObject* onPropertySource = make("onPropertySource");

    // Top's direct sources, in this order: a, b, mesh, held.
    for (FbxObject* source : {a, static_cast<FbxObject*>(b), static_cast<FbxObject*>(mesh), held})
        ASSERT_TRUE(top->ConnectSrcObject(source));
    ASSERT_TRUE(a->ConnectSrcObject(a1));
    ASSERT_TRUE(a->ConnectSrcObject(a2));
    ASSERT_TRUE(a1->ConnectSrcObject(shared));
    // Shared is reached again here after a1, and b also points back at top, so the walk must meet
    // objects a second time without listing them twice.
    for (FbxObject* source : {shared, static_cast<FbxObject*>(top), static_cast<FbxObject*>(inner)})
        ASSERT_TRUE(b->ConnectSrcObject(source));
    // a2 also hangs on a property of b; it is still listed once, right after a1's branch.
    ASSERT_TRUE(b->LclTranslation.ConnectSrcObject(a2));
    // Connected on a property of the inner document; the check near the end shows that inner joins
    // without it.
    ASSERT_TRUE(inner->ActiveAnimStackName.ConnectSrcObject(onInner));
    ASSERT_TRUE(texture->ConnectSrcObject(textureSource));
    ASSERT_TRUE(mesh->ConnectSrcObject(meshSource));
    mesh->CreateLayer();
    FbxLayerElementTexture* textures = FbxLayerElementTexture::Create(mesh, "");
    textures->SetReferenceMode(FbxLayerElement::eDirect);
    // The texture reaches the mesh only through a layer element, not through a plain connection
    // from top.
    textures->GetDirectArray().Add(texture);
    mesh->GetLayer(0)->SetTextures(FbxLayerElement::eTextureDiffuse, textures);
    ASSERT_TRUE(held->ConnectSrcObject(stranded));
    // Asked of the source, the connection takes no source along.
    ASSERT_TRUE(held->ConnectDstObject(elsewhere));
    // Connected on top's property, not on top itself; the expected order below puts onProperty and
    // its source after every object source.
    ASSERT_TRUE(top->LclRotation.ConnectSrcObject(onProperty));
    ASSERT_TRUE(onProperty->ConnectSrcObject(onPropertySource));

    FbxDocument* document = FbxDocument::Create(manager, "document");
    // One connection sets off the whole walk that pulls the sources in.
    ASSERT_TRUE(document->ConnectSrcObject(top));

    std::vector<std::string> listed;
    for (int i = 0; i < document->GetSrcObjectCount(); ++i) listed.push_back(document->GetSrcObject(i)->GetName());
    // Trace: top, a's branch (a, a1, shared, a2), b and inner (shared and top already in), the
    // texture with its source before mesh and meshSource, then the property sources; held is
    // absent because it already belongs to elsewhere.
    EXPECT_EQ(listed, (std::vector<std::string>{"top", "a", "a1", "shared", "a2", "b", "inner", "texture",
                                                "textureSource", "mesh", "meshSource", "onProperty",
                                                "onPropertySource"}));
    EXPECT_EQ(onInner->GetDocument(), nullptr);
    EXPECT_EQ(held->GetDocument(), elsewhere);
    // Stranded stays out because the walk stops at held, which already belongs to another
    // document.
    EXPECT_EQ(stranded->GetDocument(), nullptr);
}

// A chain of sources deeper than the stack holds a frame per object joins
// the document it is connected into, on a thread with a stack of 1 MB:
// every object once, the deepest last. In the chain of meshes, where each
// mesh's texture holds the next mesh, a mesh's textures join before it: the
// top mesh joins last. The chains leave the stack at most
// 56 bytes an object, less than a call per object takes in any build; the
// same ratio on the default 8 MB stack would only cost time (seconds here,
// minutes under a sanitizer or at -O0). (Its own suite: CTest runs it
// beside the rest.)
using DocumentDepthTest = DocumentTest;
TEST_F(DocumentDepthTest, ADeepChainOfSourcesJoinsItsDocumentOnASmallStack)
{
    // A 1 MiB stack for the join.
    constexpr size_t stackBytes = size_t{1} << 20;
    struct Case
    {
        const char* name;
        int length;
        std::function<FbxDocument*()> document;
        std::function<FbxObject*(int at)> link;
        std::function<bool(FbxObject* outer, FbxObject* inner)> connect;
        std::function<bool(FbxDocument*, FbxObject* top)> join;
        bool topLast;
    };
    const Case cases[] = {
        {"objects made without a document, connected into one", 18750,
         [&] { return FbxDocument::Create(manager, "document"); }, [&](int) { return FbxObject::Create(manager, "o"); },
         [](FbxObject* outer, FbxObject* inner) { return outer->ConnectSrcObject(inner); },
         [](FbxDocument* document, FbxObject* top) { return document->ConnectSrcObject(top); }, false},
        {"nodes made in the manager, added under a scene's root", 37500,
         [&] { return FbxScene::Create(manager, "scene"); }, [&](int) { return FbxNode::Create(manager, "n"); },
         [](FbxObject* outer, FbxObject* inner) {
             return static_cast<FbxNode*>(outer)->AddChild(static_cast<FbxNode*>(inner));
         },
         [](FbxDocument* document, FbxObject* top) {
             return static_cast<FbxScene*>(document)->GetRootNode()->AddChild(static_cast<FbxNode*>(top));
         },
         false},
        {"meshes and textures made in the manager, the top mesh put on a node of a scene", 18750,
         [&] { return FbxScene::Create(manager, "scene"); },
         [&](int at) -> FbxObject* {
             // Odd positions are textures and even positions meshes, so the chain runs mesh,
             // texture, mesh, texture and so on.
             if (at % 2) return FbxFileTexture::Create(manager, "t");
             return FbxMesh::Create(manager, "m");
         },
         [](FbxObject* outer, FbxObject* inner) {
             FbxMesh* mesh = FbxCast<FbxMesh>(outer);
             // A texture holds the next mesh as a plain source; only a mesh puts its texture into
             // diffuse layer 0.
             if (!mesh) return outer->ConnectSrcObject(inner);
             // Success here is taken to be a return of 0.
             return mesh->AddTextureToLayer(FbxCast<FbxTexture>(inner), 0, FbxLayerElement::eTextureDiffuse) == 0;
         },
         [](FbxDocument* document, FbxObject* top) {
             FbxNode* node = FbxNode::Create(document, "node");
             // Putting the top mesh on a node of the scene is what pulls the chain into the scene.
             node->SetNodeAttribute(FbxCast<FbxMesh>(top));
             return node->GetNodeAttribute() == top;
         },
         true},
    };
    VELDRUN::Testing::ForEachRow(cases, [&](const Case& c) {
        FbxDocument* document = c.document();
        std::vector<FbxObject*> chain;
        // Reserved up front because the chain can reach 37500 links.
        chain.reserve(static_cast<size_t>(c.length));
        for (int i = 0; i < c.length; ++i) {
            FbxObject* link = c.link(i);
            ASSERT_NE(link, nullptr);
            // The first link has nothing above it; each later link becomes a source of the one
            // made before it.
            if (!chain.empty()) {
                ASSERT_TRUE(c.connect(chain.back(), link));
            }
            chain.push_back(link);
        }
        bool joined = false;
        // Only the join runs on the small stack; the chain is built on the normal stack.
        ASSERT_TRUE(RunOnSmallStack(stackBytes, [&] { joined = c.join(document, chain.front()); }));
        EXPECT_TRUE(joined);
        int members = 0;
        // Counts the links that ended up in the document; each must have joined.
        for (const FbxObject* link : chain) members += link->GetDocument() == document ? 1 : 0;
        EXPECT_EQ(members, c.length);
        const int sources = document->GetSrcObjectCount();
        ASSERT_GT(sources, 0);
        // Last listed is the deepest link, or the top mesh when textures join before their meshes.
        EXPECT_EQ(document->GetSrcObject(sources - 1), c.topLast ? chain.front() : chain.back());
        // Destroyed per case, so the cases do not pile up in the manager.
        document->Destroy();
    });
}

TEST_F(DocumentTest, CopyAppendsTakesAndInfo)
{
    FbxDocument* a = FbxDocument::Create(manager, "A");
    FbxDocument* b = FbxDocument::Create(manager, "B");
    // Both documents get stacks S1 and S2, so takes of those names are accepted.
    for (FbxDocument* d : {a, b}) {
        d->CreateAnimStack("S1");
        d->CreateAnimStack("S2");
    }
    FbxTakeInfo take;
    take.mName = "S1";
    a->SetTakeInfo(take);
    b->SetTakeInfo(take);
    take.mName = "S2";
    a->SetTakeInfo(take);
    a->GetDocumentInfo()->mAuthor = "me";
    a->ActiveAnimStackName.Set(FbxString("S2"));
    b->Copy(*a);
    // B's one take plus A's two: the takes are appended, not merged by name, so S1 appears twice.
    EXPECT_EQ(b->GetTakeInfoCount(), 3);
    EXPECT_STREQ(b->GetDocumentInfo()->mAuthor.Buffer(), "me");
    EXPECT_STREQ(b->ActiveAnimStackName.Get().Buffer(), "S2");

    // Clear on the document removes its info but leaves its takes.
    a->Clear();
    EXPECT_EQ(a->GetDocumentInfo(), nullptr);
    EXPECT_EQ(a->GetTakeInfoCount(), 2);
}

// A document made from a template takes the template info's texts and
// values and, explicitly, its thumbnail link (a plain info copy leaves it).
TEST_F(DocumentTest, TemplateDocumentCopiesInfoAndThumbnailLink)
{
    FbxDocument* model = FbxDocument::Create(manager, "Model");
    FbxThumbnail* thumbnail = FbxThumbnail::Create(manager, "T");
    model->GetDocumentInfo()->mSubject = "subject";
    model->GetDocumentInfo()->Original_FileName.Set(FbxString("made.fbx"));
    model->GetDocumentInfo()->SetSceneThumbnail(thumbnail);

    // Made with a null container and Model as its template.
    auto* made = FbxCast<FbxDocument>(manager->CreateObject(FbxDocument::ClassId, "Made", nullptr, model));
    ASSERT_NE(made, nullptr);
    FbxDocumentInfo* info = made->GetDocumentInfo();
    ASSERT_NE(info, nullptr);
    // The made document has its own info object, filled from the model's.
    EXPECT_NE(info, model->GetDocumentInfo());
    EXPECT_STREQ(info->mSubject.Buffer(), "subject");
    EXPECT_STREQ(info->Original_FileName.Get().Buffer(), "made.fbx");
    EXPECT_EQ(info->GetSceneThumbnail(), thumbnail);

    // A null thumbnail removes the link and leaves the other info alone.
    info->SetSceneThumbnail(nullptr);
    EXPECT_EQ(info->GetSceneThumbnail(), nullptr);
    // The property itself holds no source any more, not just a null answer from the getter.
    EXPECT_EQ(info->SceneThumbnail.GetSrcObjectCount(), 0);
    // The model's info keeps its link; only the made copy lost it.
    EXPECT_EQ(model->GetDocumentInfo()->GetSceneThumbnail(), thumbnail);
}

// ---------------------------------------------------------------- take info

TEST(TakeInfo, DefaultsAssignmentAndLayers)
{
    FbxTakeInfo fresh;
    EXPECT_TRUE(fresh.mSelected);
    EXPECT_EQ(fresh.mTimeOffsetKind, 1);
    EXPECT_EQ(fresh.mCurrentLayer, -1);
    EXPECT_TRUE(fresh.mName.IsEmpty() && fresh.mAuxiliaryName.IsEmpty() && fresh.mDescription.IsEmpty());
    EXPECT_EQ(fresh.mLocalTimeSpan, FbxTimeSpan());
    EXPECT_EQ(fresh.mReferenceTimeSpan, FbxTimeSpan());

    auto addLayers = [](FbxTakeInfo& take, int count, const char* prefix) {
        for (int i = 0; i < count; ++i) {
            // Each layer is allocated with FbxMemAlloc and built in place with placement new, then
            // added to the take.
            auto* layer = new (FbxMemAlloc(sizeof(FbxTakeLayerInfo))) FbxTakeLayerInfo;
            layer->mName = FbxString(prefix) + FbxString(std::to_string(i).c_str());
            layer->mId = i + 10;
            take.mLayers.Add(layer);
        }
    };
    FbxTakeInfo two, three;
    addLayers(two, 2, "a");
    two.mCurrentLayer = 1;
    two.mName = "two";
    addLayers(three, 3, "b");
    // Self-assignment keeps all three layers.
    three = three;
    EXPECT_EQ(three.mLayers.GetCount(), 3);
    three = two;
    ASSERT_EQ(three.mLayers.GetCount(), 2);
    // Assignment copies deeply: the layer pointers differ, while names, ids and the current layer
    // match the source.
    EXPECT_NE(three.mLayers[0], two.mLayers[0]);
    EXPECT_STREQ(three.mLayers[1]->mName.Buffer(), "a1");
    EXPECT_EQ(three.mLayers[1]->mId, 11);
    EXPECT_EQ(three.mCurrentLayer, 1);
    EXPECT_STREQ(three.mName.Buffer(), "two");

    FbxTakeInfo none;
    none.mCurrentLayer = 4;
    // Copy construction from a take with no layers keeps the other fields and gives no layers.
    FbxTakeInfo copy(none);
    EXPECT_EQ(copy.mCurrentLayer, 4);
    EXPECT_EQ(copy.mLayers.GetCount(), 0);
}

// ---------------------------------------------------------------- libraries

TEST_F(DocumentTest, ManagerHasThreeSystemLibraries)
{
    FbxLibrary* root = manager->GetRootLibrary();
    ASSERT_NE(root, nullptr);
    auto* rootObject = reinterpret_cast<FbxObject*>(root);
    EXPECT_STREQ(rootObject->GetName(), "Fbx Libraries");
    ASSERT_EQ(rootObject->GetSrcObjectCount(), 2);
    EXPECT_STREQ(rootObject->GetSrcObject(0)->GetName(), "Fbx System Libraries");
    // The expected name has exactly three spaces between User and Libraries.
    EXPECT_STREQ(rootObject->GetSrcObject(1)->GetName(), "Fbx User   Libraries");
    EXPECT_EQ(reinterpret_cast<FbxObject*>(manager->GetSystemLibraries()), rootObject->GetSrcObject(0));
    EXPECT_EQ(reinterpret_cast<FbxObject*>(manager->GetUserLibraries()), rootObject->GetSrcObject(1));
    for (FbxObject* library : {rootObject, rootObject->GetSrcObject(0), rootObject->GetSrcObject(1)})
        EXPECT_TRUE(library->GetObjectFlags(FbxObject::eFlagSystem));
    auto* system = static_cast<FbxLibrary*>(rootObject->GetSrcObject(0));
    EXPECT_EQ(system->GetParentLibrary(), static_cast<FbxLibrary*>(rootObject));
    // The system and user libraries are the root's two child libraries.
    EXPECT_EQ(static_cast<FbxLibrary*>(rootObject)->GetChildLibraryCount(), 2);
    // No type name of its own: the parent's.
    EXPECT_STREQ(FbxLibrary::ClassId.GetObjectTypeName(true), "Document");
}

TEST_F(DocumentTest, LibrarySettingsAndAssets)
{
    FbxLibrary* library = FbxLibrary::Create(manager, "L");
    // The settings are plain dynamic properties of the library's info.
    struct Setting { const char* name; const char* type; };
    for (const Setting& setting : {Setting{"SystemLibrary", "Bool"}, Setting{"LocalizationPrefix", "KString"}}) {
        FbxProperty property = library->GetDocumentInfo()->FindProperty(setting.name, true);
        ASSERT_TRUE(property.IsValid()) << setting.name;
        EXPECT_STREQ(property.GetPropertyDataType().GetName(), setting.type);
        // Flags of 0: the settings are plain dynamic properties, not class-defined ones.
        EXPECT_EQ(property.GetFlags(), 0u) << setting.name;
    }
    EXPECT_FALSE(library->IsSystemLibrary());
    // The default prefix before any call to SetLocalizationPrefix.
    EXPECT_STREQ(library->GetLocalizationPrefix().Buffer(), "FBXASSET");
    library->SetLocalizationPrefix("MINE");
    EXPECT_STREQ(library->GetLocalizationPrefix().Buffer(), "MINE");
    library->SetSystemLibrary(true);
    EXPECT_TRUE(library->IsSystemLibrary());

    FbxObject* node = FbxNode::Create(manager, "N");
    FbxObject* material = FbxSurfaceMaterial::Create(manager, "M");
    // A node is refused as an asset and is not connected at all, while the material is accepted.
    EXPECT_FALSE(library->AddAsset(node));
    EXPECT_FALSE(library->IsConnectedSrcObject(node));
    EXPECT_TRUE(library->AddAsset(material));
    // Connecting the node directly still does not make it an asset: the count stays 1 and index 1
    // gives null.
    library->ConnectSrcObject(node);
    EXPECT_EQ(library->GetAssetCount(), 1);
    EXPECT_EQ(library->GetAsset(0), material);
    EXPECT_EQ(library->GetAsset(1), nullptr);

    FbxLibrary* target = FbxLibrary::Create(manager, "T");
    EXPECT_TRUE(target->ImportAssets(library));
    // After import, the library has no sources at all, the node included, and the material is now
    // in the target.
    EXPECT_EQ(library->GetSrcObjectCount(), 0);
    EXPECT_TRUE(target->IsConnectedSrcObject(material));
    // With no URL set on the library, no localization folder is found.
    EXPECT_TRUE(library->FindLocalizationFolder("../../etc").IsEmpty());

    library->Clear();
    library->SetSystemLibrary(true);
    // After Clear the settings are gone, so setting the system flag has no effect and the prefix
    // is empty.
    EXPECT_FALSE(library->IsSystemLibrary());
    EXPECT_TRUE(library->GetLocalizationPrefix().IsEmpty());
}

// Importing assets into a library whose document names a file makes its
// media folder beside it, and nothing else, even with no media to copy.
TEST_F(DocumentTest, ImportingAssetsMakesOnlyTheMediaFolderBesideTheLibraryUrl)
{
    char folderTemplate[] = "/tmp/veldrun-library-XXXXXX";
    // mkdtemp replaces the X characters in the buffer, giving a new empty folder.
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::filesystem::path folder(folderTemplate);
    FbxLibrary* target = FbxLibrary::Create(manager, "T");
    FbxLibrary* source = FbxLibrary::Create(manager, "S");
    const std::string url = (folder / "assets.fbx").string();
    // Both URLs point at assets.fbx inside the temporary folder.
    target->GetDocumentInfo()->LastSavedUrl.Set(FbxString(url.c_str()));
    target->GetDocumentInfo()->Url.Set(FbxString(url.c_str()));
    FbxObject* material = FbxSurfaceMaterial::Create(manager, "M");
    ASSERT_TRUE(source->AddAsset(material));

    EXPECT_TRUE(target->ImportAssets(source));
    EXPECT_TRUE(target->IsConnectedSrcObject(material));
    EXPECT_FALSE(source->IsConnectedSrcObject(material));
    // Lists everything under the folder recursively; only the empty assets.fbm folder may be
    // there.
    std::vector<std::filesystem::path> made(std::filesystem::recursive_directory_iterator(folder), {});
    EXPECT_EQ(made, std::vector<std::filesystem::path>{folder / "assets.fbm"});
    EXPECT_TRUE(target->FindLocalizationFolder("FBXASSET").IsEmpty());
    // Removes the temporary folder and everything made in it.
    std::filesystem::remove_all(folder);
}

// The object model hands out documents, scenes, libraries and evaluators of
// the classes above it as its own objects; each answer is the same object
// as the one the class itself names.
TEST_F(DocumentTest, ObjectModelAnswersAreTheTypedObjects)
{
    FbxScene* scene = FbxScene::Create(manager, "scene");
    FbxNode* node = FbxNode::Create(scene, "node");
    ASSERT_NE(node, nullptr);
    const FbxObject* sceneObject = scene;
    EXPECT_EQ(static_cast<FbxObject*>(node->GetScene()), sceneObject);
    EXPECT_EQ(static_cast<FbxObject*>(node->GetDstScene(0)), sceneObject);
    EXPECT_EQ(static_cast<FbxObject*>(node->GetDocument()), sceneObject);
    EXPECT_EQ(static_cast<FbxObject*>(node->GetRootDocument()), sceneObject);
    EXPECT_EQ(static_cast<FbxObject*>(FbxObject::AsDocument(scene)), sceneObject);
    // A node is not a document, so the cast gives null.
    EXPECT_EQ(FbxObject::AsDocument(node), nullptr);

    bool listed = false;
    for (int i = 0; i < manager->GetDocumentCount(); ++i) {
        // Index by index, the typed list and the object list give the same objects.
        EXPECT_EQ(static_cast<FbxObject*>(manager->GetDocument(i)), manager->GetDocumentObject(i));
        listed = listed || manager->GetDocumentObject(i) == sceneObject;
    }
    EXPECT_TRUE(listed);

    FbxLibrary* root = manager->GetRootLibrary();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(static_cast<FbxObject*>(root)->GetName(), "Fbx Libraries");
    FbxLibrary* system = manager->GetSystemLibraries();
    ASSERT_NE(system, nullptr);
    // The system libraries' library is the root library.
    EXPECT_EQ(static_cast<FbxObject*>(system->GetLibrary()), static_cast<FbxObject*>(root));

    FbxAnimEvaluator* evaluator = manager->GetDefaultAnimEvaluator();
    ASSERT_NE(evaluator, nullptr);
    EXPECT_EQ(static_cast<FbxObject*>(evaluator), manager->GetDefaultEvaluatorObject());
    // The cast of the manager's default evaluator object gives back the same typed evaluator.
    EXPECT_EQ(FbxCast<FbxAnimEvaluator>(manager->GetDefaultEvaluatorObject()), evaluator);
}
