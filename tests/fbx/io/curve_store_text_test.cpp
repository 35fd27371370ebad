/*
 * Checks what KFCurve::StoreToFile writes through FbxCurveFieldWriter into an in-memory field
 * file: key times and values, attribute flags and data with their ';' comment lines, reference
 * counts, then the extrapolation blocks. Each test calls KFCurve::InitGlobals before creating
 * curves and ReleaseGlobals after destroying them. Text output is compared byte for byte against
 * strings built with Repeat and Array, while the binary check only looks for field names. Curves
 * built key by key inside BeginKeyEdit/EndKeyEdit show how equal key attributes merge into runs.
 */
#include <gtest/gtest.h>

#include "fbx/anim/KFCurve.h"
#include "fbx/io/FbxCurveFieldWriter.h"
#include "tests/fbx/io/FieldTestSupport.h"

namespace {

// The second key lies at 46186158000, which is thirty of the 1539538600-tick frame steps used
// below. The Repetition post-extrapolation with count 3 becomes the "Type: R" block. The caller
// must destroy the curve.
KFCurve* TwoDefaultKeys()
{
    KFCurve* curve = KFCurve::Create();
    curve->KeyAppendFast(FbxTime(0), 0.5f);
    curve->KeyAppendFast(FbxTime(46186158000LL), -2.0f);
    curve->SetPostExtrapolation(KFCurveExtrapolation::Repetition);
    curve->SetPostExtrapolationCount(3);
    return curve;
}

} // namespace

TEST(CurveStoreText, BodyOfAnAnimationCurve)
{
    KFCurve::InitGlobals();
    KFCurve* curve = TwoDefaultKeys();
    for (int version : {4008, 4007})
    {
        MemoryFieldFile f(false);
        // Only what StoreToFile appends is compared, leaving out whatever the file held when it
        // was created.
        size_t before = f.Bytes().size();
        FbxCurveFieldWriter out(f.io);
        EXPECT_TRUE(curve->StoreToFile(out, false, false, version));
        std::string words = version == 4008 ? "0,0,218434821,0" : "0,0,4.099946e-31,0";
        std::string expected = "Default: 0\n"
                               "KeyVer: " + std::to_string(version) + "\n"
                               "KeyTime: *2 {\n\ta: 0,46186158000\n} \n"
                               "KeyValueFloat: *2 {\n\ta: 0.5,-2\n} \n"
                               ";KeyAttrFlags: Cubic|TangeantAuto|GenericTimeIndependent\n"
                               "KeyAttrFlags: *1 {\n\ta: 8456\n} \n" +
                               std::string(version == 4008 ? ";KeyAttrDataFloat: RightAuto:0, NextLeftAuto:0\n" : "") +
                               "KeyAttrDataFloat: *4 {\n\ta: " + words + "\n} \n"
                               "KeyAttrRefCount: *1 {\n\ta: 2\n} \n"
                               "Post-Extrapolation:  {\n\tType: R\n\tRepetition: 3\n}\n";
        EXPECT_EQ(f.Bytes().substr(before), expected) << version;
        EXPECT_EQ(f.status.GetCode(), 0);
    }
    KFCurve::Destroy(curve);
    KFCurve::ReleaseGlobals();
}

TEST(CurveStoreText, BinaryBodyHasNoComments)
{
    KFCurve::InitGlobals();
    KFCurve* curve = TwoDefaultKeys();
    MemoryFieldFile f(true);
    size_t before = f.Bytes().size();
    FbxCurveFieldWriter out(f.io);
    curve->StoreToFile(out);
    std::string body = f.Bytes().substr(before);
    // Neither the ';' comment line nor a text record for the flags may appear, yet the other two
    // field names must.
    EXPECT_EQ(body.find("KeyAttrFlags:"), std::string::npos);
    EXPECT_NE(body.find("KeyAttrDataFloat"), std::string::npos);
    EXPECT_NE(body.find("KeyAttrRefCount"), std::string::npos);
    EXPECT_EQ(f.status.GetCode(), 0);
    KFCurve::Destroy(curve);
    KFCurve::ReleaseGlobals();
}

namespace curve_store_text_tables {

// The separator goes only between copies: Repeat("1", 3, ",") gives "1,1,1", and a count of 0
// gives an empty string.
std::string Repeat(const std::string& item, int count, const std::string& separator)
{
    std::string out;
    for (int i = 0; i < count; ++i) out += (i ? separator : "") + item;
    return out;
}

// Array("KeyAttrRefCount", 1, "17") gives "KeyAttrRefCount: *1 {\n\ta: 17\n} \n", the layout of
// every text array record.
std::string Array(const char* name, int count, const std::string& items)
{
    return std::string(name) + ": *" + std::to_string(count) + " {\n\ta: " + items + "\n} \n";
}

// N linear keys at 30 frames per second added one by one in one edit block,
// as the bake writes them.
KFCurve* BakedLinearKeys(int n)
{
    KFCurve* curve = KFCurve::Create();
    curve->BeginKeyEdit();
    for (int i = 0; i < n; ++i) {
        FbxTime time(1539538600LL * i);
        KFCurveKey key;
        key.Set(time, 0.0f);
        // The key is built with value 0, then set through the returned index, so the expected
        // values read 0,1,2,...
        int index = curve->KeyAdd(time, key);
        curve->KeySetValue(index, static_cast<float>(i));
        curve->KeySetInterpolation(index, KFCurveFlag::Linear);
    }
    curve->EndKeyEdit();
    return curve;
}

// Up to 16 keys every key keeps its own attribute; from 17 the edit block's
// end merges the equal attributes into one run.
TEST(CurveStoreText, SixteenKeysStoreSixteenRunsAndSeventeenOne)
{
    KFCurve::InitGlobals();
    struct Case
    {
        int keys;
        // The number of runs sets the count of flags and of reference counts, and each run adds
        // four KeyAttrDataFloat words.
        int runs;
    } cases[] = {{16, 16}, {17, 1}};
    for (const Case& c : cases) {
        KFCurve* curve = BakedLinearKeys(c.keys);
        MemoryFieldFile f(false);
        FbxCurveFieldWriter out(f.io);
        curve->StoreToFile(out, false, false, 4008);
        std::string times, values;
        for (int i = 0; i < c.keys; ++i) {
            times += (i ? "," : "") + std::to_string(1539538600LL * i);
            values += (i ? "," : "") + std::to_string(i);
        }
        std::string expected =
            "Default: 0\n"
            "KeyVer: 4008\n" +
            Array("KeyTime", c.keys, times) + Array("KeyValueFloat", c.keys, values) + ";KeyAttrFlags: " +
            Repeat("Linear", c.runs, ", ") + "\n" + Array("KeyAttrFlags", c.runs, Repeat("8452", c.runs, ",")) +
            ";KeyAttrDataFloat: " + Repeat("RightAuto:0, NextLeftAuto:0", c.runs, "; ") + "\n" +
            Array("KeyAttrDataFloat", 4 * c.runs, Repeat("0,0,218434821,0", c.runs, ",")) +
            Array("KeyAttrRefCount", c.runs, c.runs == 1 ? std::to_string(c.keys) : Repeat("1", c.runs, ","));
        // The whole file is compared, so a text file holds nothing before the body. One run of 17
        // keys has reference count 17, while sixteen runs of one key have 1 each.
        EXPECT_EQ(f.Bytes(), expected) << c.keys;
        EXPECT_EQ(f.status.GetCode(), 0);
        KFCurve::Destroy(curve);
    }
    KFCurve::ReleaseGlobals();
}

// The extrapolation blocks after the key arrays, and a keyless body.
TEST(CurveStoreText, ExtrapolationBlocksAndAKeylessBody)
{
    KFCurve::InitGlobals();
    auto block = [](const char* name, const char* letter, int count) {
        return std::string(name) + ":  {\n\tType: " + letter + "\n\tRepetition: " + std::to_string(count) + "\n}\n";
    };
    struct Case
    {
        int keys;
        int mode;
        int count;
        const char* letter;  // null: no blocks
    } cases[] = {{1, 1, 0, nullptr}, {1, 1, 2, "C"},  {1, 0, 3, nullptr}, {1, 2, 1, "R"},       {1, 3, 0, "M"},
                 {1, 4, -1, "K"},    {1, 5, 0, "0"},  {0, 2, 1, nullptr}, {0, 1, 2, nullptr}};
    for (const Case& c : cases) {
        KFCurve* curve = KFCurve::Create();
        curve->SetDefaultValue(2.5f);
        if (c.keys) curve->KeyAppendFast(FbxTime(0), 1.0f);
        curve->SetPreExtrapolation(c.mode);
        curve->SetPreExtrapolationCount(c.count);
        curve->SetPostExtrapolation(c.mode);
        curve->SetPostExtrapolationCount(c.count);
        MemoryFieldFile f(false);
        FbxCurveFieldWriter out(f.io);
        curve->StoreToFile(out);
        const std::string& bytes = f.Bytes();
        // 31 is the length of the one-run ref-count record searched for (16 for the name and
        // colon, 5 for " *1 {", then \n, \t, "a: 1", \n, "} " and \n). So tail starts right after
        // the key arrays.
        std::string tail = c.keys ? bytes.substr(bytes.find("KeyAttrRefCount: *1 {\n\ta: 1\n} \n") + 31) : bytes;
        std::string expected = !c.keys      ? "Default: 2.5\n"
                               : c.letter ? block("Pre-Extrapolation", c.letter, c.count) +
                                                block("Post-Extrapolation", c.letter, c.count)
                                          : "";
        EXPECT_EQ(tail, expected) << c.keys << " keys, mode " << c.mode << ", count " << c.count;
        KFCurve::Destroy(curve);
    }
    KFCurve::ReleaseGlobals();
}

} // namespace curve_store_text_tables
