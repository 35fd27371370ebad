// The FBX 7 writer's object header, "P" entries, "Properties70" filters and
// blob data, each checked on the text lines they write.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "fbx/base/FbxDistance.h"
#include "fbx/base/FbxHalfFloat.h"
#include "fbx/io/Fbx7Writer.h"
#include "fbx/io/FbxIOBase.h"
#include "fbx/io/FbxIOModule.h"
#include "fbx/io/FbxIOPluginRegistry.h"
#include "fbx/io/FbxIOSettings.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSceneModule.h"
#include "tests/fbx/io/FieldTestSupport.h"
#include "tests/fbx/io/ManagerTestSupport.h"
#include "tests/fixtures/Rows.h"

namespace fbx7_properties_test {

// Passed to SetClock so every writer stamps the same time; the two captures in Capture then write
// identical heads, and the head can be cut off by length.
void FixedClock(FbxLocalTime& time)
{
    time = FbxLocalTime();
    time.mYear = 2024;
}

// Each test gets a fresh exporter and one object, "Thing", and Make adds every property to that
// object, so properties pile up on it for the rest of the test.
class Fbx7PropertiesTest : public FbxIOManagerTest
{
protected:
    void SetUp() override
    {
        FbxIOManagerTest::SetUp();
        // The exporter is the second argument to Fbx7WriterCreate in every capture.
        exporter = FbxIOBase::Create(manager, "Exporter");
        object = FbxObject::Create(manager, "Thing");
        ASSERT_NE(object, nullptr);
    }

    // The text a writer makes of what `body` writes, without the file head.
    std::string Capture(const std::function<void(Fbx7Writer&)>& body)
    {
        // Writing once with an empty body gives the head alone; the second write must start with
        // exactly that text, so the body's output is whatever follows it.
        const std::string head = CaptureInSection([](Fbx7Writer&) {});
        const std::string all = CaptureInSection(body);
        // This fails if the body changed anything before its own output, or if the two heads
        // differ, for example when the clock was not fixed.
        EXPECT_EQ(all.compare(0, head.size(), head), 0);
        return all.substr(head.size());
    }

    // Inside the first section, as the object writers run.
    std::string CaptureInSection(const std::function<void(Fbx7Writer&)>& body)
    {
        // A new writer for each capture, so nothing one write records carries into the next.
        Fbx7Writer* writer = static_cast<Fbx7Writer*>(Fbx7WriterCreate(*manager, exporter, 1, 0));
        // The clock must be set before FileCreateOnStream, since the head is written from the
        // point the file is created.
        writer->SetClock(&FixedClock);
        MemoryStream stream;
        EXPECT_TRUE(writer->FileCreateOnStream(&stream, nullptr));
        // The header and the start of the first section come before the body, as for the object
        // writers; a body run without them would not write in the position this test checks.
        writer->GetFieldIO()->WriteHeader();
        writer->GetFieldIO()->BeginSection();
        body(*writer);
        // The bytes are read only after FileClose and the deletion of the writer, so anything
        // written on close is part of the returned text.
        writer->FileClose();
        delete writer;
        return stream.Bytes();
    }

    std::string Entry(FbxProperty property)
    {
        // Exactly the text one WritePropertyEntry call adds, usually a single "P:" line.
        return Capture([&](Fbx7Writer& writer) { writer.WritePropertyEntry(property); });
    }

    FbxProperty Make(const FbxDataType& type, const char* name, uint32_t flags = 0)
    {
        // Every property is created on the fixture's object, so names must be unique within a
        // test.
        FbxProperty property = FbxProperty::Create(object, type, name);
        // Zero keeps the flags a new property has; any other value turns the given bits on.
        if (flags) property.ModifyFlag(flags, true);
        return property;
    }

    FbxIOBase* exporter = nullptr;
    FbxObject* object = nullptr;
};

// The four flags that each write one letter: A, +, U and H.
constexpr uint32_t kA = FbxPropertyFlags::eAnimatable;
constexpr uint32_t kPlus = FbxPropertyFlags::eAnimated;
constexpr uint32_t kU = FbxPropertyFlags::eUserDefined;
constexpr uint32_t kH = FbxPropertyFlags::eHidden;

TEST_F(Fbx7PropertiesTest, FlagLettersFollowTheFlagBits)
{
    struct Case
    {
        uint32_t flags;
        const char* letters;
    };
    // Each flag set with the letters it must produce. The lock field starts at bit 7 and the mute
    // field at bit 11; a partial value writes one digit after L or M, for example 10u << 7 gives
    // "La" and 3u << 11 gives "M3", while the all-set values write the bare letter.
    const Case cases[] = {
        {0, ""},
        {kA, "A"},
        {kA | kPlus, "A+"},
        {kPlus, ""},  // the + only ever follows an A
        {kU, "U"},
        {kH, "H"},
        {kA | kPlus | kU | kH, "A+UH"},
        {0x80, "L1"},
        {10u << 7, "La"},
        {14u << 7, "Le"},
        {FbxPropertyFlags::eLockedAll, "L"},
        {3u << 11, "M3"},
        {FbxPropertyFlags::eMutedAll, "M"},
        {kA | kPlus | kU | kH | FbxPropertyFlags::eLockedAll | FbxPropertyFlags::eMutedAll, "A+UHLM"},
        {kA | (9u << 7) | (12u << 11), "AL9Mc"},
    };
    // The index gives each case its own property name, since all cases share the fixture's object.
    int index = 0;
    for (const Case& c : cases) {
        std::string name = "p" + std::to_string(index++);
        FbxProperty property = Make(FbxBoolDT, name.c_str(), c.flags);
        // Animatable properties name their data type, others its file name;
        // bools take no limits.
        const char* type = (c.flags & kA) ? "Bool" : "bool";
        // A "P" line holds the name, type name, label and flag letters in quotes, then the value
        // after a bare comma; here the label is always empty and a bool's value is 0.
        EXPECT_EQ(Entry(property), "P: \"" + name + "\", \"" + type + "\", \"\", \"" + c.letters + "\",0\n")
            << c.letters;
    }
}

// The same color type is written two ways: "ColorRGB" with the label "Color" when not animatable,
// "Color" with no label when animatable.
TEST_F(Fbx7PropertiesTest, TypeNamesAndLabelsByAnimatability)
{
    FbxProperty plain = Make(FbxColorDT, "Plain");
    plain.SetDouble3(FbxVector3D{{0.5, 0.25, 1}});
    EXPECT_EQ(Entry(plain), "P: \"Plain\", \"ColorRGB\", \"Color\", \"\",0.5,0.25,1\n");

    FbxProperty animated = Make(FbxColorDT, "Animated", kA);
    animated.SetDouble3(FbxVector3D{{0.5, 0.25, 1}});
    EXPECT_EQ(Entry(animated), "P: \"Animated\", \"Color\", \"\", \"A\",0.5,0.25,1\n");

    // File name and type name the same but for case: no label.
    FbxProperty number = Make(FbxNumberDT, "Number");
    number.SetDouble(2.5);
    EXPECT_EQ(Entry(number), "P: \"Number\", \"double\", \"Number\", \"\",2.5\n");

    // Here the type name and the property name are the same text.
    FbxProperty translation = Make(FbxLocalTranslationDT, "Lcl Translation", kA);
    translation.SetDouble3(FbxVector3D{{1, -2, 3.25}});
    EXPECT_EQ(Entry(translation), "P: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",1,-2,3.25\n");
}

TEST_F(Fbx7PropertiesTest, ValuesByValueType)
{
    FbxProperty i = Make(FbxIntegerDT, "Int");
    i.SetInt(-7);
    EXPECT_EQ(Entry(i), "P: \"Int\", \"int\", \"Integer\", \"\",-7\n");

    FbxProperty s = Make(FbxKStringDT, "Text");
    s.SetString("hello");
    EXPECT_EQ(Entry(s), "P: \"Text\", \"KString\", \"\", \"\", \"hello\"\n");

    FbxProperty t = Make(FbxTimeDT, "When");
    // A time is written as its raw count, not in seconds.
    t.SetTime(FbxTime(46186158000LL));
    EXPECT_EQ(Entry(t), "P: \"When\", \"KTime\", \"Time\", \"\",46186158000\n");

    FbxProperty v4 = Make(FbxVector4DT, "Four");
    v4.SetDouble4(FbxVector4D{{1, 2, 3, 4}});
    EXPECT_EQ(Entry(v4), "P: \"Four\", \"Vector4D\", \"Vector4\", \"\",1,2,3,4\n");

    FbxProperty b = Make(FbxBoolDT, "Flag");
    b.SetBool(true);
    // A bool that is true is written as 1.
    EXPECT_EQ(Entry(b), "P: \"Flag\", \"bool\", \"\", \"\",1\n");

    // A reference writes its names and flags and no value.
    FbxProperty r = Make(FbxReferenceDT, "Link");
    EXPECT_EQ(Entry(r), "P: \"Link\", \"ReferenceProperty\", \"Reference\", \"\"\n");

    FbxProperty m = Make(FbxMatrixDT, "Matrix");
    FbxMatrix4x4 matrix;
    // Each cell holds row * 4 + col, so the expected 0 to 15 shows the matrix is written row by
    // row.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) matrix[row][col] = row * 4 + col;
    m.SetDouble4x4(matrix);
    EXPECT_EQ(Entry(m), "P: \"Matrix\", \"matrix4x4\", \"Matrix\", \"\",0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15\n");

    // Animatable user properties of the integer types and half floats add
    // their limits (truncated toward zero, or the value itself when there
    // are none); floats, pairs and distances never do.
    VELDRUN::Testing::RunRows({
        {"byte", [&] {
             // The limits -100.9 and 100.9 are written as -100 and 100, cut toward zero.
             FbxProperty p = Make(FbxByteDT, "Tiny", kA | kU);
             p.SetInt8(-7);
             p.SetLimits(-100.9, 100.9);
             EXPECT_EQ(Entry(p), "P: \"Tiny\", \"Byte\", \"\", \"AU\",-7,-100,100\n");
         }},
        {"short without limits", [&] {
             FbxProperty p = Make(FbxShortDT, "Small", kA | kU);
             p.SetInt16(-300);
             // Without limits the value -300 is written three times, and the limits on the
             // property itself become -300 as well.
             EXPECT_EQ(Entry(p), "P: \"Small\", \"Short\", \"\", \"AU\",-300,-300,-300\n");
             EXPECT_EQ(p.GetMinLimit(), -300.0);
             EXPECT_EQ(p.GetMaxLimit(), -300.0);
         }},
        {"ushort", [&] {
             FbxProperty p = Make(FbxUShortDT, "Wide", kA | kU);
             p.SetUInt16(65000);
             p.SetLimits(1.9, 65535.5);
             EXPECT_EQ(Entry(p), "P: \"Wide\", \"UShort\", \"\", \"AU\",65000,1,65535\n");
         }},
        {"uint above the int range, without limits", [&] {
             // 4000000000 is beyond a signed 32-bit int; it must be written unsigned, both as the
             // value and as the limits that take its place.
             FbxProperty p = Make(FbxUIntegerDT, "Many", kA | kU);
             p.SetUInt32(4000000000u);
             EXPECT_EQ(Entry(p), "P: \"Many\", \"UInteger\", \"\", \"AU\",4000000000,4000000000,4000000000\n");
             EXPECT_EQ(p.GetMinLimit(), 4e9);
         }},
        {"longlong", [&] {
             FbxProperty p = Make(FbxLongLongDT, "Ticks", kA | kU);
             p.SetInt64(-5000000000LL);
             p.SetLimits(-6e9, 7e9);
             EXPECT_EQ(Entry(p), "P: \"Ticks\", \"LongLong\", \"\", \"AU\",-5000000000,-6000000000,7000000000\n");
         }},
        {"half float: the value as a float, the limits as doubles", [&] {
             // 0.1 as a half float is 0.0999755859375: six decimals as a float.
             FbxProperty p = Make(FbxHalfFloatDT, "Soft", kA | kU);
             p.SetHalfFloat(FbxHalfFloat(0.1f));
             p.SetLimits(-2.75, 10.5);
             // The value is written at float precision (0.099976), while the limits keep their
             // double text.
             EXPECT_EQ(Entry(p), "P: \"Soft\", \"HalfFloat\", \"\", \"AU\",0.099976,-2.75,10.5\n");
         }},
        {"float", [&] {
             FbxProperty p = Make(FbxFloatDT, "Gain", kA | kU);
             p.SetFloat(0.25f);
             // An animatable user float writes "Float" and no limits; the plain one writes
             // "float".
             EXPECT_EQ(Entry(p), "P: \"Gain\", \"Float\", \"\", \"AU\",0.25\n");
             FbxProperty plain = Make(FbxFloatDT, "Level");
             plain.SetFloat(-3.5f);
             EXPECT_EQ(Entry(plain), "P: \"Level\", \"float\", \"\", \"\",-3.5\n");
         }},
        {"vector2", [&] {
             FbxProperty p = Make(FbxVector2DT, "Pair");
             p.SetDouble2(FbxVector2D{{0.5, -1.25}});
             EXPECT_EQ(Entry(p), "P: \"Pair\", \"Vector2D\", \"Vector2\", \"\",0.5,-1.25\n");
         }},
        {"distance: the value, then its unit", [&] {
             FbxProperty p = Make(FbxDistanceDT, "Reach", kA | kU);
             p.SetDistance(FbxDistance(2.5f, "m"));
             // The unit follows the value as a quoted string.
             EXPECT_EQ(Entry(p), "P: \"Reach\", \"Distance\", \"\", \"AU\",2.5, \"m\"\n");
         }},
    });
}

TEST_F(Fbx7PropertiesTest, EnumsAndLimitsOfUserProperties)
{
    // An enum that is not user defined writes only the index of its value.
    FbxProperty plainEnum = Make(FbxEnumDT, "Mode");
    plainEnum.AddEnumValue("Off");
    plainEnum.AddEnumValue("On");
    const int one = 1;
    // An enum value is set through the generic Set with eFbxEnum, here to index 1.
    plainEnum.Set(&one, eFbxEnum);
    EXPECT_EQ(Entry(plainEnum), "P: \"Mode\", \"enum\", \"\", \"\",1\n");

    FbxProperty userEnum = Make(FbxEnumDT, "UserMode", kU);
    userEnum.AddEnumValue("Off");
    userEnum.AddEnumValue("On");
    userEnum.AddEnumValue("Auto");
    const int two = 2;
    userEnum.Set(&two, eFbxEnum);
    // A user enum adds its items after the value, joined by "~" in the order they were added.
    EXPECT_EQ(Entry(userEnum), "P: \"UserMode\", \"enum\", \"\", \"U\",2, \"Off~On~Auto\"\n");

    FbxProperty emptyEnum = Make(FbxEnumDT, "NoItems", kU);
    // With no items the value is 0 and the item string is empty.
    EXPECT_EQ(Entry(emptyEnum), "P: \"NoItems\", \"enum\", \"\", \"U\",0, \"\"\n");

    // Without finite limits the value becomes both limits, on the property too.
    FbxProperty open = Make(FbxNumberDT, "Open", kA | kU);
    open.SetDouble(1.5);
    // The property had no finite limits, so 1.5 fills both limit slots and is also stored as the
    // property's own limits.
    EXPECT_EQ(Entry(open), "P: \"Open\", \"Number\", \"\", \"AU\",1.5,1.5,1.5\n");
    EXPECT_EQ(open.GetMinLimit(), 1.5);
    EXPECT_EQ(open.GetMaxLimit(), 1.5);

    FbxProperty bounded = Make(FbxIntegerDT, "Bounded", kA | kU);
    bounded.SetInt(3);
    bounded.SetLimits(-2.9, 10.7);
    // -2.9 and 10.7 become -2 and 10: cut toward zero, not rounded down.
    EXPECT_EQ(Entry(bounded), "P: \"Bounded\", \"Integer\", \"\", \"AU\",3,-2,10\n");

    FbxProperty small = Make(FbxUByteDT, "Small", kA | kU);
    small.SetUInt8(7);
    small.SetLimits(2, 200);
    // Integral limits on an unsigned byte are written unchanged.
    EXPECT_EQ(Entry(small), "P: \"Small\", \"UByte\", \"\", \"AU\",7,2,200\n");

    // Only animatable user properties carry limits.
    FbxProperty userOnly = Make(FbxNumberDT, "UserOnly", kU);
    userOnly.SetDouble(4);
    // U alone does not add limits, and the type is written as for a plain property: "double" with
    // the label "Number".
    EXPECT_EQ(Entry(userOnly), "P: \"UserOnly\", \"double\", \"Number\", \"U\",4\n");
}

TEST_F(Fbx7PropertiesTest, NotSavablePropertiesWriteNothing)
{
    FbxProperty hidden = Make(FbxNumberDT, "Gone", FbxPropertyFlags::eNotSavable);
    // A property marked not savable writes nothing, not even an empty line.
    EXPECT_EQ(Entry(hidden), "");
    // A default-constructed property writes nothing either.
    EXPECT_EQ(Entry(FbxProperty()), "");
}

TEST_F(Fbx7PropertiesTest, BlobsAreWrittenInBase64Chunks)
{
    // More than one text chunk of 2688 bytes.
    std::string bytes(6000, '\0');
    // i * 7 wraps when cast to char, so the data includes zero bytes and all byte values, and a
    // text-based write would lose them.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    FbxProperty blob = Make(FbxBlobDT, "Data");
    blob.SetBlob(FbxBlob(bytes.data(), static_cast<int>(bytes.size())));
    const std::string text = Entry(blob);
    // The size in bytes follows the names, then a block with a BinaryData line; rfind at position
    // 0 checks that the text starts with it.
    EXPECT_EQ(text.rfind("P: \"Data\", \"Blob\", \"\", \"\",6000 {\n\tBinaryData: \"", 0), 0u) << text.substr(0, 80);
    // The block must be closed on its own line.
    EXPECT_NE(text.find("\n}\n"), std::string::npos);

    // The chunks read back as the same bytes through the field reader.
    FbxBlobValueHolder holder(FbxBlob(bytes.data(), static_cast<int>(bytes.size())));
    std::string joined;
    const void* data = nullptr;
    int size = 0;
    while (holder.ReadChunk(data, size, 2688)) joined.append(static_cast<const char*>(data), size);
    EXPECT_EQ(joined, bytes);
    // A null pointer starts again at the first byte.
    data = nullptr;
    ASSERT_TRUE(holder.ReadChunk(data, size, 100));
    // A restart returns a chunk of the requested size, 100 bytes here.
    EXPECT_EQ(size, 100);
    EXPECT_EQ(std::string(static_cast<const char*>(data), 100), bytes.substr(0, 100));

    FbxProperty empty = Make(FbxBlobDT, "Empty");
    // An empty blob writes size 0 and an empty block.
    EXPECT_EQ(Entry(empty), "P: \"Empty\", \"Blob\", \"\", \"\",0 {\n}\n");
}

TEST_F(Fbx7PropertiesTest, HeaderCarriesIdPrefixedNameAndSubType)
{
    FbxNode* node = FbxNode::Create(manager, "Bone");
    // The header number is the node's unique id, so the expected text is built from it.
    const std::string id = std::to_string(node->GetUniqueID());
    std::string text = Capture([&](Fbx7Writer& writer) {
        // The class name "Model" is written both as the key and as the "Model::" prefix on the
        // node's name, followed by the subtype.
        EXPECT_TRUE(writer.WriteObjectHeader(node, "Model", "LimbNode"));
        // A header opens a line that the test ends by hand: an empty block and then FieldWriteEnd
        // give the " {" and "}" lines.
        writer.GetFieldIO()->FieldWriteBlockBegin();
        writer.GetFieldIO()->FieldWriteBlockEnd();
        writer.GetFieldIO()->FieldWriteEnd();
        // A written header records the node as written.
        EXPECT_TRUE(writer.WasObjectWritten(node));
        // This call and the next return false, and neither adds text: the expected output holds
        // one header only.
        EXPECT_FALSE(writer.WriteObjectHeader(node, nullptr, "x"));
        EXPECT_FALSE(writer.WriteObjectHeader(node, "Model", nullptr));
    });
    EXPECT_EQ(text, "Model: " + id + ", \"Model::Bone\", \"LimbNode\" {\n}\n");
}

TEST_F(Fbx7PropertiesTest, HexDigitsAndReferenceDepth)
{
    // 0 and 15 give no character, 1 to 9 give digits and 10 to 14 lowercase letters; these are the
    // digits after L and M in the flag letters.
    EXPECT_EQ(Fbx7Writer::HexDigit(0), 0);
    EXPECT_EQ(Fbx7Writer::HexDigit(1), '1');
    EXPECT_EQ(Fbx7Writer::HexDigit(9), '9');
    EXPECT_EQ(Fbx7Writer::HexDigit(10), 'a');
    EXPECT_EQ(Fbx7Writer::HexDigit(14), 'e');
    EXPECT_EQ(Fbx7Writer::HexDigit(15), 0);
    // A null object and a plain object both have depth 0.
    EXPECT_EQ(Fbx7Writer::GetReferenceDepth(nullptr), 0);
    EXPECT_EQ(Fbx7Writer::GetReferenceDepth(object), 0);
}

}  // namespace fbx7_properties_test

namespace fbx7_properties_test {

TEST_F(Fbx7PropertiesTest, Properties70HoldsTheSavableProperties)
{
    FbxObject* bare = FbxObject::Create(manager, "Bare");
    // A freshly created object writes no Properties70 block at all, not an empty one.
    EXPECT_EQ(Capture([&](Fbx7Writer& writer) { writer.WriteProperties(bare); }), "");

    Make(FbxNumberDT, "Hidden", FbxPropertyFlags::eNotSavable);
    // The object now holds only a property that is not savable, and that still gives no block.
    EXPECT_EQ(Capture([&](Fbx7Writer& writer) { writer.WriteProperties(object); }), "");

    // The hidden property is still on the object; only "Count" appears, each entry indented one
    // tab within the block, and the header is followed by two spaces.
    Make(FbxIntegerDT, "Count").SetInt(4);
    EXPECT_EQ(Capture([&](Fbx7Writer& writer) { writer.WriteProperties(object); }),
              "Properties70:  {\n\tP: \"Count\", \"int\", \"Integer\", \"\",4\n}\n");
}

}  // namespace fbx7_properties_test
