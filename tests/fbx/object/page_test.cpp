#include "fbx/base/FbxGlobals.h"
#include "fbx/base/FbxString.h"
#include "fbx/base/FbxMemory.h"
#include "fbx/base/FbxTime.h"
#include "fbx/base/FbxValueType.h"
#include "fbx/base/FbxVectorTypes.h"
#include "fbx/object/FbxConnectionPoint.h"
#include "fbx/object/FbxPropertyPage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace page_test {

// Pages need interned names: a symbol table for each test.
class PageTest : public ::testing::Test
{
protected:
    FbxPropertyPage* classRoot = nullptr;  // a class root: no template
    void SetUp() override
    {
        ASSERT_NE(FbxSymbolTable::Create(), nullptr);
        classRoot = FbxPropertyPage::Create("TestClass", 0);
        ASSERT_NE(classRoot, nullptr);
    }
    void TearDown() override
    {
        if (classRoot) classRoot->Destroy();
        FbxSymbolTable::Destroy();
    }
    int Add(FbxPropertyPage* page, const char* name, int code, int parent = 0)
    {
        return page->AddChild(parent, name, code);
    }
};

// One value type: a default stored on the class root and another value.
struct ValueCase
{
    int code;
    std::string name;
    void* fallback;
    void* other;
};

template <class T>
ValueCase Case(int code, const char* name, T fallback, T other)
{
    void* a = FbxValueCreate(code);
    void* b = FbxValueCreate(code);
    *static_cast<T*>(a) = fallback;
    *static_cast<T*>(b) = other;
    return ValueCase{code, name, a, b};
}

TEST_F(PageTest, ValuesAreCopiedOnTheFirstDifferingWrite)
{
    std::vector<ValueCase> cases = {
        Case<bool>(eFbxBool, "Bool", false, true),
        Case<int>(eFbxInteger, "Int", 3, -7),
        Case<float>(eFbxFloat, "Float", 0.5f, 0.25f),
        Case<double>(eFbxNumber, "Double", 0.0, 1.0),
        Case<FbxVector3D>(eFbxVector, "Vector", FbxVector3D{{1, 2, 3}}, FbxVector3D{{1, 2, 4}}),
        Case<FbxString>(eFbxKString, "String", FbxString("a"), FbxString("b")),
        Case<FbxTime>(eFbxTime, "Time", FbxTime(0), FbxTime(46186158000LL)),
        Case<int>(eFbxEnum, "Enum", 0, 2),
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        int id = Add(classRoot, c.name.c_str(), c.code);
        ASSERT_TRUE(classRoot->SetValue(id, c.fallback, c.code, false));
        FbxPropertyPage* object = FbxPropertyPage::CreateInstance(classRoot);
        FbxPropertyPage* sibling = FbxPropertyPage::CreateInstance(classRoot);
        void* read = FbxValueCreate(c.code);

        // Setting the value the object already shows stores nothing.
        EXPECT_FALSE(object->SetValue(id, c.fallback, c.code, true));
        EXPECT_EQ(object->GetValueInheritType(id, false), 1);
        EXPECT_EQ(object->GetLocalEntryCount(), 0);

        // A different value becomes the object's own; the template and the
        // sibling keep reading the default.
        EXPECT_TRUE(object->SetValue(id, c.other, c.code, true));
        EXPECT_EQ(object->GetValueInheritType(id, false), 0);
        ASSERT_TRUE(object->GetValue(id, read, c.code));
        EXPECT_TRUE(FbxValuesEqual(read, c.other, c.code));
        for (FbxPropertyPage* unchanged : {classRoot, sibling}) {
            ASSERT_TRUE(unchanged->GetValue(id, read, c.code));
            EXPECT_TRUE(FbxValuesEqual(read, c.fallback, c.code));
        }
        EXPECT_EQ(sibling->GetLocalEntryCount(), 0);

        // Setting the default back drops the own value again.
        EXPECT_TRUE(object->SetValue(id, c.fallback, c.code, true));
        EXPECT_EQ(object->GetValueInheritType(id, false), 1);
        EXPECT_EQ(object->GetLocalEntryCount(), 0);

        // Without the check the default is stored as the page's own value.
        EXPECT_TRUE(object->SetValue(id, c.fallback, c.code, false));
        EXPECT_EQ(object->GetValueInheritType(id, false), 0);

        FbxValueDestroy(c.code, read);
        FbxValueDestroy(c.code, c.fallback);
        FbxValueDestroy(c.code, c.other);
        object->Destroy();
        sibling->Destroy();
    }
}

TEST_F(PageTest, FlagsInheritUntilChangedWithTheCheck)
{
    const uint32_t kNotSavable = 0x40, kHidden = 0x20;
    int id = Add(classRoot, "Flagged", eFbxNumber);
    ASSERT_TRUE(classRoot->SetFlag(id, kNotSavable, true, true));
    FbxPropertyPage* object = FbxPropertyPage::CreateInstance(classRoot);

    // Asking for what is inherited stores nothing.
    EXPECT_TRUE(object->SetFlag(id, kNotSavable, true, true));
    EXPECT_EQ(object->GetLocalEntryCount(), 0);
    EXPECT_TRUE(object->GetFlagInheritType(id, kNotSavable, false));

    // Clearing it gives the object its own record without the bit.
    EXPECT_TRUE(object->SetFlag(id, kNotSavable, false, true));
    EXPECT_EQ(object->GetFlags(id) & kNotSavable, 0u);
    EXPECT_FALSE(object->GetFlagInheritType(id, kNotSavable, false));
    EXPECT_NE(classRoot->GetFlags(id) & kNotSavable, 0u);

    // Setting it back agrees with the template: the record goes away.
    EXPECT_TRUE(object->SetFlag(id, kNotSavable, true, true));
    EXPECT_NE(object->GetFlags(id) & kNotSavable, 0u);
    EXPECT_EQ(object->GetLocalEntryCount(), 0);

    // An own bit follows the template no more; dropping the own setting
    // lets the template's state show through again.
    EXPECT_TRUE(object->SetFlag(id, kHidden, true, true));
    EXPECT_NE(object->GetFlags(id) & kHidden, 0u);
    EXPECT_TRUE(object->SetFlagInheritType(id, kHidden, 1));
    EXPECT_EQ(object->GetFlags(id) & kHidden, 0u);
    EXPECT_EQ(object->GetLocalEntryCount(), 0);

    // Mode 0 freezes what is shown: a later template change does not reach it.
    EXPECT_TRUE(object->SetFlagInheritType(id, kNotSavable, 0));
    ASSERT_TRUE(classRoot->SetFlag(id, kNotSavable, false, true));
    EXPECT_NE(object->GetFlags(id) & kNotSavable, 0u);
    object->Destroy();
}

// A value holder answers its size and component count by its type code.
TEST(PropertyValueTest, SizeAndComponentsFollowTheTypeCode)
{
    struct Case
    {
        int type;
        size_t size;
        int components;
    } cases[] = {
        {eFbxBool, 1, 1}, {eFbxNumber, 8, 1}, {eFbxVector, 24, 3}, {eFbxVector4, 32, 4}, {eFbxMatrix, 128, 16},
    };
    for (const Case& c : cases) {
        FbxPropertyValue* value = FbxPropertyValue::Create(nullptr, c.type);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->GetSize(), c.size) << c.type;
        EXPECT_EQ(value->GetComponentCount(), c.components) << c.type;
        value->Destroy();
    }
}

// Two flag records agree under a mask when their value bits inside it do.
TEST(PropertyFlagRecordTest, EqualUnderAMaskLooksOnlyInsideIt)
{
    FbxPropertyFlagRecord a, b;
    a.SetValues(0x60, 0x60);
    b.SetValues(0x20, 0x60);
    EXPECT_TRUE(a.EqualUnder(b, 0x20));
    EXPECT_FALSE(a.EqualUnder(b, 0x40));
    EXPECT_FALSE(a.EqualUnder(b, 0x60));
    EXPECT_TRUE(a.EqualUnder(b, 0x1));
}

TEST_F(PageTest, DestroyingATemplateLeavesDerivedPagesSelfContained)
{
    int weight = Add(classRoot, "Weight", eFbxNumber);
    int mode = Add(classRoot, "Mode", eFbxEnum);
    double one = 1.0, two = 2.0;
    classRoot->SetValue(weight, &one, eFbxNumber, false);
    classRoot->SetFlag(weight, 0x40, true, false);
    classRoot->FindInfo(mode)->AddEnumValue("Off");
    classRoot->SetLabel(weight, "The weight");

    FbxPropertyPage* plain = FbxPropertyPage::CreateInstance(classRoot);
    FbxPropertyPage* changed = FbxPropertyPage::CreateInstance(classRoot);
    changed->SetValue(weight, &two, eFbxNumber, true);
    changed->SetFlag(weight, 0x40, false, true);
    ASSERT_EQ(classRoot->GetDerivedCount(), 2);

    classRoot->Destroy();
    classRoot = nullptr;
    for (FbxPropertyPage* page : {plain, changed}) {
        EXPECT_EQ(page->GetTemplate(), nullptr);
        EXPECT_STREQ(page->GetName(weight), "Weight");
        EXPECT_EQ(page->GetTypeCode(mode), eFbxEnum);
        EXPECT_EQ(page->GetParentId(mode), 0);
        EXPECT_STREQ(page->GetLabel(weight), "");  // a copied description keeps name and type only
        EXPECT_EQ(page->Find(0, "Mode", nullptr, true), mode);
    }
    double value = 0.0;
    ASSERT_TRUE(plain->GetValue(weight, &value, eFbxNumber));
    EXPECT_EQ(value, 1.0);
    ASSERT_TRUE(changed->GetValue(weight, &value, eFbxNumber));
    EXPECT_EQ(value, 2.0);
    EXPECT_NE(plain->GetFlags(weight) & 0x40, 0u);
    EXPECT_EQ(changed->GetFlags(weight) & 0x40, 0u);  // the derived page's own flag survives
    plain->Destroy();
    changed->Destroy();
}

TEST_F(PageTest, CreationBatchesCacheNamesCaseSensitively)
{
    int weight = Add(classRoot, "Weight", eFbxNumber);
    Add(classRoot, "X", eFbxNumber, weight);
    FbxPropertyPage* object = FbxPropertyPage::CreateInstance(classRoot);
    EXPECT_EQ(object->Find(0, "weight", nullptr, false), weight);  // no batch: a walk

    object->BeginCreateBatch();
    object->BeginCreateBatch();
    EXPECT_EQ(object->Find(0, "Weight", nullptr, true), weight);
    EXPECT_EQ(object->Find(0, "weight", nullptr, false), -1);  // the cache is case-sensitive
    EXPECT_EQ(object->Find(0, "X", nullptr, true), -1);        // X is a child of Weight
    int added = object->AddChild(0, "Added", eFbxInteger);
    EXPECT_EQ(object->Find(0, "Added", nullptr, true), added);
    object->EndCreateBatch();
    EXPECT_EQ(object->Find(0, "weight", nullptr, false), -1);  // one batch still open
    object->EndCreateBatch();
    EXPECT_EQ(object->Find(0, "weight", nullptr, false), weight);
    EXPECT_EQ(object->FindHierarchical(0, "Weight|X", nullptr, true), object->GetFirstChild(weight));
    object->Destroy();
}

TEST_F(PageTest, IdsAndHierarchyAcrossTheChain)
{
    int a = Add(classRoot, "A", eFbxNumber);
    int b = Add(classRoot, "B", eFbxNumber, a);
    FbxPropertyPage* object = FbxPropertyPage::CreateInstance(classRoot);
    int c = Add(object, "C", eFbxNumber);  // ids continue across the shared generator
    EXPECT_EQ(c, b + 1);
    EXPECT_EQ(object->GetNextId(-1), a);  // never the root
    EXPECT_EQ(object->GetFirstChild(-1), -1);
    EXPECT_EQ(object->GetFirstChild(0), a);
    EXPECT_EQ(object->GetSibling(a), c);
    EXPECT_EQ(object->GetFirstDescendent(0), a);
    EXPECT_EQ(object->GetNextDescendent(0, a), b);
    EXPECT_EQ(object->GetNextDescendent(a, b), -1);
    EXPECT_TRUE(object->IsDescendentOf(b, a));
    EXPECT_FALSE(object->IsDescendentOf(a, a));
    EXPECT_TRUE(object->IsDescendentOf(c, 0));
    EXPECT_EQ(classRoot->GetFirstChild(0), a);  // the template never sees C
    EXPECT_EQ(classRoot->GetSibling(a), -1);
    object->Destroy();
}

// A property typed by a data-type page gets copies of that type's children:
// descriptions (name and type only) and values of their own, and a fresh,
// unconnected connection record where the type's child has one. A child
// typed by a page of its own brings that type's children in turn.
TEST_F(PageTest, TypedPropertyCopiesTheTypeChildren)
{
    FbxPropertyPage* inner = FbxPropertyPage::Create("Inner", eFbxInteger);
    FbxPropertyPage* type = FbxPropertyPage::Create("Pair", eFbxVector);
    FbxPropertyPage* other = FbxPropertyPage::Create("Other", 0);
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(type, nullptr);
    ASSERT_NE(other, nullptr);
    const int w = Add(inner, "W", eFbxBool);
    const int x = Add(type, "X", eFbxNumber);
    const int y = type->AddChild(0, "Y", inner);
    const double typeX = 1.5;
    ASSERT_TRUE(type->SetValue(x, &typeX, eFbxNumber, false));
    ASSERT_TRUE(type->SetLabel(x, "The X"));
    ASSERT_TRUE(type->Connect(x, other, Add(other, "Source", eFbxNumber), 0));
    ASSERT_EQ(type->GetSrcCount(x, nullptr), 1);

    const int prop = classRoot->AddChild(0, "Prop", type);
    ASSERT_NE(prop, -1);
    EXPECT_EQ(classRoot->GetTypeCode(prop), eFbxVector);
    const int copyX = classRoot->GetFirstChild(prop);
    const int copyY = classRoot->GetSibling(copyX);
    ASSERT_NE(copyX, -1);
    ASSERT_NE(copyY, -1);
    EXPECT_EQ(classRoot->GetSibling(copyY), -1);
    const int copyW = classRoot->GetFirstChild(copyY);
    ASSERT_NE(copyW, -1);
    EXPECT_EQ(classRoot->GetSibling(copyW), -1);
    const std::pair<FbxPropertyPage*, int> originals[] = {{type, x}, {type, y}, {inner, w}};
    const int copies[] = {copyX, copyY, copyW};
    for (int i = 0; i < 3; ++i) {
        const auto& [page, id] = originals[i];
        SCOPED_TRACE(page->GetName(id));
        EXPECT_STREQ(classRoot->GetName(copies[i]), page->GetName(id));
        EXPECT_EQ(classRoot->GetTypeCode(copies[i]), page->GetTypeCode(id));
        EXPECT_NE(classRoot->FindInfo(copies[i]), page->FindInfo(id));
        EXPECT_NE(classRoot->FindValue(copies[i]), nullptr);
        EXPECT_NE(classRoot->FindValue(copies[i]), page->FindValue(id));
    }
    EXPECT_EQ(classRoot->GetTypeCode(copyY), eFbxInteger);
    EXPECT_EQ(classRoot->Find(prop, "X", nullptr, true), copyX);
    EXPECT_STREQ(classRoot->GetLabel(copyX), "");

    // The copied value starts equal and then goes its own way.
    double read = 0.0;
    ASSERT_TRUE(classRoot->GetValue(copyX, &read, eFbxNumber));
    EXPECT_EQ(read, 1.5);
    const double changed = -4.0;
    ASSERT_TRUE(classRoot->SetValue(copyX, &changed, eFbxNumber, false));
    ASSERT_TRUE(type->GetValue(x, &read, eFbxNumber));
    EXPECT_EQ(read, 1.5);

    // Only X's type child had a connection record: the copy gets a new one,
    // naming the copy, with none of the type's links.
    FbxPropertyPage* holder = nullptr;
    FbxPropertyConnectionRecord* record = classRoot->FindConnectionRecord(copyX, &holder);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record, type->FindConnectionRecord(x));
    EXPECT_EQ(holder, classRoot);
    EXPECT_EQ(record->mPage, classRoot);
    EXPECT_EQ(record->mId, copyX);
    EXPECT_EQ(classRoot->GetSrcCount(copyX, nullptr), 0);
    EXPECT_EQ(classRoot->GetDstCount(copyX, nullptr), 0);
    EXPECT_EQ(classRoot->FindConnectionRecord(copyY), nullptr);
    EXPECT_EQ(classRoot->FindConnectionRecord(copyW), nullptr);
    EXPECT_EQ(type->GetSrcCount(x, nullptr), 1);

    classRoot->Destroy();
    classRoot = nullptr;
    type->Destroy();
    inner->Destroy();
    other->Destroy();
}

// Whether a flag is inherited, read through reference objects: an object
// page O reading through two reference pages R2 and R1 up to the class root
// C. The walk starts at the page holding the record O sees; a bit defined by
// O itself, or by the second page of the walk (where a page without an
// entry shows the record further up), makes the flag O's own.
TEST(PageFlagInheritance, ThroughReferencesWalksUpTheTemplates)
{
    ASSERT_NE(FbxSymbolTable::Create(), nullptr);
    const uint32_t kBit = 0x20, kOther = 0x40;
    enum Record { kNone, kDefines, kDefinesOther };  // kDefines on C: as added; kDefinesOther: bit unset
    struct Row
    {
        const char* what;
        Record o, r2, r1, c;
        bool through, plain;
    } rows[] = {
        {"the object defines it", kDefines, kNone, kNone, kDefines, false, false},
        {"the second step meets the class root", kDefinesOther, kNone, kNone, kDefines, false, true},
        {"no page defines it", kDefinesOther, kNone, kNone, kDefinesOther, true, true},
        {"defined at the first and third steps", kNone, kDefines, kDefinesOther, kDefines, true, true},
        {"the second step shows the class root", kNone, kDefines, kNone, kDefines, false, true},
        {"only the class root", kNone, kNone, kNone, kDefines, true, true},
        {"defined at the second step", kNone, kDefinesOther, kDefines, kDefinesOther, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FbxPropertyPage* c = FbxPropertyPage::Create("Chain", 0);
        ASSERT_NE(c, nullptr);
        const int id = c->AddChild(0, "Flagged", eFbxNumber);
        FbxPropertyPage* r1 = FbxPropertyPage::CreateInstance(c);
        FbxPropertyPage* r2 = FbxPropertyPage::CreateInstance(r1);
        FbxPropertyPage* o = FbxPropertyPage::CreateInstance(r2);
        if (row.c == kDefinesOther) {
            ASSERT_TRUE(c->SetFlagInheritType(id, kBit, 1));
        }
        const std::pair<FbxPropertyPage*, Record> derived[] = {{r1, row.r1}, {r2, row.r2}, {o, row.o}};
        for (const auto& [page, record] : derived) {
            if (record != kNone) page->SetFlag(id, record == kDefines ? kBit : kOther, true, false);
        }
        EXPECT_EQ(o->GetFlagInheritType(id, kBit, true), row.through);
        EXPECT_EQ(o->GetFlagInheritType(id, kBit, false), row.plain);
        o->Destroy();
        r2->Destroy();
        r1->Destroy();
        c->Destroy();
    }
    FbxSymbolTable::Destroy();
}

TEST(PagePool, PropertiesAddedAfterDestroyedOnesAreFound)
{
    ASSERT_NE(FbxSymbolTable::Create(), nullptr);
    FbxPropertyPage* classRoot = FbxPropertyPage::Create("PooledClass", 0);
    ASSERT_NE(classRoot, nullptr);
    auto Add = [](FbxPropertyPage* page, const char* name, int code) { return page->AddChild(0, name, code); };
    // Past the id map's first chunk of 32 nodes.
    std::vector<int> ids;
    for (int i = 0; i < 32; ++i) ids.push_back(Add(classRoot, ("p" + std::to_string(i)).c_str(), eFbxInteger));
    // Destroyed properties leave their nodes to the next ones.
    for (int i = 0; i < 8; ++i) classRoot->DestroyProperty(ids[static_cast<size_t>(i)]);
    for (int i = 0; i < 8; ++i) {
        const std::string name = "q" + std::to_string(i);
        const int id = Add(classRoot, name.c_str(), eFbxInteger);
        EXPECT_EQ(classRoot->Find(0, name.c_str(), nullptr, true), id) << name;
    }
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(classRoot->Find(0, ("p" + std::to_string(i)).c_str(), nullptr, true),
                  i < 8 ? -1 : ids[static_cast<size_t>(i)]) << i;
    }
    classRoot->Destroy();
    FbxSymbolTable::Destroy();
}

// ---------------------------------------------------------------- connection points

namespace {

// Points named by letters; lower-case letters pass the view filter.
struct Points
{
    std::map<char, FbxConnectionPoint*> byName;
    FbxConnectionPoint* operator[](char name)
    {
        FbxConnectionPoint*& point = byName[name];
        if (!point) point = FbxConnectionPoint::Create(nullptr);
        return point;
    }
    std::string NameOf(FbxConnectionPoint* point) const
    {
        for (auto& [name, p] : byName)
            if (p == point) return std::string(1, name);
        return "?";
    }
    std::string Sources(FbxConnectionPoint* point) const
    {
        std::string out;
        for (int i = 0; i < point->GetSrcCount(); ++i) out += NameOf(point->GetSrc(i));
        return out;
    }
    std::string Destinations(FbxConnectionPoint* point) const
    {
        std::string out;
        for (int i = 0; i < point->GetDstCount(); ++i) out += NameOf(point->GetDst(i));
        return out;
    }
    ~Points()
    {
        for (auto& [name, p] : byName) p->Destroy();
    }
};

struct LowerCaseFilter : FbxConnectionFilter
{
    Points* points;
    explicit LowerCaseFilter(Points* p) : points(p) {}
    bool Accepts(const FbxConnectionPoint* point) const override
    {
        std::string name = points->NameOf(const_cast<FbxConnectionPoint*>(point));
        return name[0] >= 'a' && name[0] <= 'z';
    }
    bool SameAs(const FbxConnectionFilter* other) const override { return other == this; }
};

}  // namespace

TEST(ConnectionPointTest, ListsAndViewsFollowEveryChange)
{
    Points p;
    LowerCaseFilter filter(&p);
    FbxConnectionPoint* D = p['D'];
    FbxConnectionPoint* view = D->GetView(&filter);
    ASSERT_NE(view, nullptr);

    // op: '+' link src to D, '-' unlink, 'm' MoveSrc(from, to), 's' SwapSrc,
    // 'i' ConnectSrcAt(index, src); then D's sources, the view's, and the
    // destinations of `a`.
    struct Step
    {
        char op;
        char src;
        int x, y;
        bool result;
        const char* sources;
        const char* viewSources;
        const char* aDestinations;
    };
    const Step steps[] = {
        {'+', 'a', 0, 0, true, "a", "a", "D"},
        {'+', 'B', 0, 0, true, "aB", "a", "D"},
        {'+', 'c', 0, 0, true, "aBc", "ac", "D"},
        {'+', 'a', 0, 0, true, "aBca", "aca", "DD"},   // a duplicate pair
        {'-', 'a', 0, 0, true, "Bca", "ca", "D"},      // the first pair goes
        {'i', 'e', 1, 0, true, "Beca", "eca", "D"},    // inserted before c: before c in the view too
        {'m', 0, 0, 2, true, "ecBa", "eca", "D"},
        {'s', 0, 0, 3, true, "acBe", "ace", "D"},
        {'m', 0, 1, 1, false, "acBe", "ace", "D"},     // no move
        {'-', 'x', 0, 0, false, "acBe", "ace", "D"},   // not linked
        {'+', 'D', 0, 0, false, "acBe", "ace", "D"},   // itself
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(1, s.op) + s.src);
        bool result = false;
        switch (s.op) {
            case '+': result = D->ConnectSrc(p[s.src]); break;
            case '-': result = D->DisconnectSrc(p[s.src]); break;
            case 'i': result = D->ConnectSrcAt(s.x, p[s.src]); break;
            case 'm': result = D->MoveSrc(s.x, s.y); break;
            case 's': result = D->SwapSrc(s.x, s.y); break;
        }
        EXPECT_EQ(result, s.result);
        EXPECT_EQ(p.Sources(D), s.sources);
        EXPECT_EQ(p.Sources(view), s.viewSources);
        EXPECT_EQ(p.Destinations(p['a']), s.aDestinations);
    }
    EXPECT_EQ(D->GetView(&filter), view);  // one view per filter
    EXPECT_EQ(D->GetSrcType(0), 0);
    EXPECT_EQ(D->GetSrc(99), nullptr);

    // A destroyed point leaves every list it was in.
    FbxConnectionPoint* c = p['c'];
    c->Destroy();
    p.byName.erase('c');
    EXPECT_EQ(p.Sources(D), "aBe");
    EXPECT_EQ(p.Sources(view), "ae");
    D->Destroy();
    p.byName.erase('D');
    EXPECT_EQ(p.Destinations(p['a']), "");
    EXPECT_EQ(p.Destinations(p['e']), "");
}

// A link asked of a view is made between the plain points under it: the
// view's filter decides first, then the parent takes the entry and its
// views show it. No list ever names a view ("?").
TEST(ConnectionPointTest, AViewAtOneEndLinksThePointUnderIt)
{
    Points p;
    LowerCaseFilter filter(&p);
    FbxConnectionPoint* destinationView = p['D']->GetView(&filter);
    FbxConnectionPoint* sourceView = p['a']->GetView(&filter);
    ASSERT_TRUE(destinationView && sourceView);
    struct Row
    {
        const char* name;
        FbxConnectionPoint* source;
        FbxConnectionPoint* destination;
        bool linked;
        const char* dSources;
        const char* dViewSources;
        const char* aDestinations;
        const char* aViewDestinations;
    };
    const Row rows[] = {
        {"the destination's view takes a source it accepts", p['b'], destinationView, true, "b", "b", "", ""},
        {"the destination's view refuses another", p['C'], destinationView, false, "b", "b", "", ""},
        {"the source's view takes a destination it accepts", sourceView, p['e'], true, "b", "b", "e", "e"},
        {"the source's view refuses another", sourceView, p['D'], false, "b", "b", "e", "e"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FbxConnectionPoint::Connect(row.source, row.destination, 0), row.linked);
        EXPECT_EQ(p.Sources(p['D']), row.dSources);
        EXPECT_EQ(p.Sources(destinationView), row.dViewSources);
        EXPECT_EQ(p.Destinations(p['a']), row.aDestinations);
        EXPECT_EQ(p.Destinations(sourceView), row.aViewDestinations);
    }
    // The other ends name the plain points.
    EXPECT_EQ(p.Destinations(p['b']), "D");
    EXPECT_EQ(p.Sources(p['e']), "a");
    EXPECT_EQ(p.Destinations(p['C']), "");
    EXPECT_EQ(p.Sources(p['D']) + p.Destinations(p['D']), "b");
    EXPECT_EQ(destinationView->GetDstCount() + sourceView->GetSrcCount(), 0);
    // Before the filter their views hold.
    for (char name : {'D', 'a'}) {
        p[name]->Destroy();
        p.byName.erase(name);
    }
}

namespace {

int gResizesLeft = -1;
void* FailingResize(void* memory, size_t size)
{
    if (gResizesLeft == 0) return nullptr;
    if (gResizesLeft > 0) --gResizesLeft;
    return realloc(memory, size);
}

}  // namespace

TEST(ConnectionPointTest, FailedGrowthLinksNothing)
{
    FbxMemoryHandlers saved = FbxMemHandlers;
    Points p;
    LowerCaseFilter filter(&p);
    FbxConnectionPoint* D = p['D'];
    FbxConnectionPoint* view = D->GetView(&filter);
    ASSERT_TRUE(D->ConnectSrc(p['a']));
    FbxMemSetResizeHandler(&FailingResize);
    bool linked = false;
    for (int allowed = 0; allowed <= 3 && !linked; ++allowed) {
        SCOPED_TRACE(allowed);
        gResizesLeft = allowed;  // the list of D, of b and of the view, in turn
        linked = D->ConnectSrc(p['b']);
        if (linked) {
            EXPECT_EQ(p.Sources(D), "ab");
            EXPECT_EQ(p.Sources(view), "ab");
            EXPECT_EQ(p.Destinations(p['b']), "D");
            break;
        }
        EXPECT_EQ(p.Sources(D), "a");
        EXPECT_EQ(p.Sources(view), "a");
        EXPECT_EQ(p.Destinations(p['b']), "");
    }
    gResizesLeft = -1;
    FbxMemHandlers = saved;
    EXPECT_TRUE(linked);
    D->Destroy();  // before the filter its view holds
    p.byName.erase('D');
}

namespace {

// Accepts everything; each instance is its own criteria, so each makes a view.
struct EveryPointFilter : FbxConnectionFilter
{
    bool Accepts(const FbxConnectionPoint*) const override { return true; }
    bool SameAs(const FbxConnectionFilter* other) const override { return other == this; }
};

int gAllocations = 0;
void* CountingAlloc(size_t size)
{
    ++gAllocations;
    return malloc(size);
}
void* CountingResize(void* memory, size_t size)
{
    ++gAllocations;
    return realloc(memory, size);
}

}  // namespace

TEST(ConnectionPointTest, LinksUpdateEveryViewBeyondTheTablesHeldInPlace)
{
    for (int viewCount : {3, 256, 300}) {
        SCOPED_TRACE(viewCount);
        Points p;
        FbxConnectionPoint* D = p['D'];
        FbxConnectionPoint* S = p['S'];
        std::vector<EveryPointFilter> dFilters(static_cast<size_t>(viewCount));
        std::vector<EveryPointFilter> sFilters(static_cast<size_t>(viewCount));
        std::vector<FbxConnectionPoint*> dViews, sViews;
        for (int v = 0; v < viewCount; ++v) {
            dViews.push_back(D->GetView(&dFilters[static_cast<size_t>(v)]));
            sViews.push_back(S->GetView(&sFilters[static_cast<size_t>(v)]));
        }
        ASSERT_TRUE(D->ConnectSrc(S));
        ASSERT_TRUE(D->ConnectSrc(p['a']));
        for (int v = 0; v < viewCount; ++v) {
            ASSERT_EQ(p.Sources(dViews[static_cast<size_t>(v)]), "Sa") << v;
            ASSERT_EQ(p.Destinations(sViews[static_cast<size_t>(v)]), "D") << v;
        }
        ASSERT_TRUE(D->DisconnectSrc(S));
        for (int v = 0; v < viewCount; ++v) {
            ASSERT_EQ(p.Sources(dViews[static_cast<size_t>(v)]), "a") << v;
            ASSERT_EQ(p.Destinations(sViews[static_cast<size_t>(v)]), "") << v;
        }

        // Once the lists have room, a link and an unlink allocate nothing,
        // up to the tables held in place.
        FbxMemoryHandlers saved = FbxMemHandlers;
        FbxMemSetAllocHandler(&CountingAlloc);
        FbxMemSetResizeHandler(&CountingResize);
        gAllocations = 0;
        const bool linked = D->ConnectSrc(S) && D->DisconnectSrc(S);
        const int allocations = gAllocations;
        FbxMemHandlers = saved;
        EXPECT_TRUE(linked);
        if (viewCount <= 256) {
            EXPECT_EQ(allocations, 0);
        }
        D->Destroy();
        S->Destroy();
        p.byName.erase('D');
        p.byName.erase('S');
    }
}
}  // namespace page_test
