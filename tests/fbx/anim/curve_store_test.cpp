/*
 * Each test stores a curve through RecordingWriter, which turns every field call into one text
 * line, and then compares those lines with the lines it expects. Writes become strings: a field is
 * framed by "begin NAME" and "end", blocks by braces, typed values by a letter, and arrays by a
 * prefix, a count and a comma list. The tests cover a curve with no keys, the attribute-run arrays
 * of a newer key version, extrapolation blocks, comment line splitting, and the old per-key list
 * with its letters. OldKeyLines cuts the old list's "Key" field out of the output so the row test
 * can compare only that part.
 */
#include "tests/fbx/anim/curve_support.h"

#include <string>
#include <vector>

#include "fbx/anim/KFCurveFieldWriter.h"
#include "tests/fixtures/Rows.h"

using namespace curve_test;

namespace {

// Records every field call as one line of text.
class RecordingWriter : public KFCurveFieldWriter
{
public:
    // The flag only feeds IsBinary; tests pass true to see what the store leaves out of binary
    // output.
    explicit RecordingWriter(bool binary = false) : mBinary(binary) {}

    bool IsBinary() const override { return mBinary; }
    void FieldWriteBegin(const char* name) override { Add(std::string("begin ") + name); }
    void FieldWriteEnd() override { Add("end"); }
    void FieldWriteBlockBegin() override { Add("{"); }
    void FieldWriteBlockEnd() override { Add("}"); }
    // The char is appended as it is, so a 'C' argument records "c C".
    void FieldWriteC(char value) override { Add(std::string("c ") + value); }
    // Doubles go through Number's %g formatting, so 2.5 records "d 2.5" and one third records "d
    // 0.333333".
    void FieldWriteD(double value) override { Add("d " + Number(value)); }
    void FieldWriteT(FbxTime value) override { Add("t " + std::to_string(value.Get())); }
    void FieldWriteNamedC(const char* name, char value) override { Add(std::string(name) + " c " + value); }
    void FieldWriteNamedI(const char* name, int value) override { Add(std::string(name) + " i " + std::to_string(value)); }
    void FieldWriteNamedD(const char* name, double value) override { Add(std::string(name) + " d " + Number(value)); }
    // Arrays record as the prefix, a space, the count, a colon and the values: two floats 1 and 2
    // give "F 2:1,2".
    void FieldWriteArrayLL(int count, const long long* data) override { Add("LL" + List(count, data)); }
    void FieldWriteArrayF(int count, const float* data) override { Add("F" + List(count, data)); }
    void FieldWriteArrayUI(int count, const unsigned int* data) override { Add("UI" + List(count, data)); }
    void FieldWriteArrayI(int count, const int* data) override { Add("I" + List(count, data)); }
    void WriteComment(const char* text) override { Add(std::string(";") + text); }

    // One entry per call, in call order; tests compare the whole vector, single indexes or counts.
    std::vector<std::string> lines;

    bool Has(const std::string& line) const
    {
        for (const std::string& l : lines)
            if (l == line)
                return true;
        return false;
    }
    // A line shorter than the prefix fails the compare rather than reading past its end; an empty
    // prefix counts every line.
    int CountPrefix(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& l : lines)
            n += l.compare(0, prefix.size(), prefix) == 0;
        return n;
    }

private:
    // %g keeps six significant digits and drops trailing zeros, so expected strings must be
    // written the same way.
    static std::string Number(double v)
    {
        char buffer[64];
        snprintf(buffer, sizeof buffer, "%g", v);
        return buffer;
    }
    template <class T>
    static std::string List(int count, const T* data)
    {
        // The leading space and colon frame the count, for example " 3:" before the first element.
        std::string s = " " + std::to_string(count) + ":";
        for (int i = 0; i < count; ++i)
            s += (i ? "," : "") + (std::is_floating_point_v<T> ? Number(data[i]) : std::to_string(data[i]));
        return s;
    }
    void Add(std::string line) { lines.push_back(std::move(line)); }

    bool mBinary;
};

} // namespace

// With no keys, the store writes only the default value; the pre-extrapolation set here does not
// appear in the output.
TEST(CurveStore, EmptyCurveStoresOnlyTheDefault)
{
    CurvePtr curve = NewCurve();
    curve->SetDefaultValue(2.5f);
    curve->SetPreExtrapolation(KFCurveExtrapolation::Mirror);
    RecordingWriter out;
    EXPECT_TRUE(curve->StoreToFile(out));
    // ASSERT ends the test on a size mismatch, so the following lines[0] read never goes out of
    // range.
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_EQ(out.lines[0], "Default d 2.5");
    RecordingWriter colored;
    // With true as the third argument, a Color field of three doubles follows the default.
    curve->StoreToFile(colored, false, true);
    EXPECT_EQ(colored.lines, (std::vector<std::string>{"Default d 2.5", "begin Color", "d 1", "d 1", "d 1", "end"}));
}

TEST(CurveStore, BakedKeysInATextFile)
{
    // The bake's linear keys, merged into one run by their edit block.
    CurvePtr curve = NewCurve();
    curve->BeginKeyEdit();
    for (int i = 0; i < 20; ++i)
        AddKey(*curve, i, static_cast<float>(i));
    curve->EndKeyEdit();
    RecordingWriter out;
    // The fourth argument is the key version, recorded as "KeyVer i 4008".
    curve->StoreToFile(out, false, false, 4008);
    // The empty string stands for the KeyTime array line, whose elements are checked separately
    // below.
    std::vector<std::string> expected = {
        "Default d 0",
        "KeyVer i 4008",
        "begin KeyTime",
        "",
        "end",
        "begin KeyValueFloat",
        "F 20:0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19",
        "end",
        ";KeyAttrFlags: Linear",
        "begin KeyAttrFlags",
        "UI 1:8452",
        "end",
        ";KeyAttrDataFloat: RightAuto:0, NextLeftAuto:0",
        "begin KeyAttrDataFloat",
        "I 4:0,0,218434821,0",
        "end",
        "begin KeyAttrRefCount",
        "UI 1:20",
        "end",
    };
    ASSERT_EQ(out.lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // Empty expected entries are skipped, so only the KeyTime line goes unchecked here.
        if (!expected[i].empty())
        {
            // Streaming i names the failing index in the failure message.
            EXPECT_EQ(out.lines[i], expected[i]) << i;
        }
    }
    EXPECT_EQ(out.lines[3].substr(0, 6), "LL 20:");
    // The commas on both sides make the search match one whole middle element and not part of a
    // longer number.
    EXPECT_NE(out.lines[3].find(",46186158000,"), std::string::npos);

    // Key version 4007: the same words as floats and no data comment.
    RecordingWriter legacy;
    // Key version 4007 writes the data words as a four-element float array and drops the data
    // comment, but keeps the flags comment.
    curve->StoreToFile(legacy, false, false, 4007);
    EXPECT_EQ(legacy.CountPrefix(";KeyAttrDataFloat"), 0);
    EXPECT_EQ(legacy.CountPrefix(";KeyAttrFlags"), 1);
    EXPECT_EQ(legacy.CountPrefix("F 4:"), 1);
    // Binary files: no comments, float words.
    RecordingWriter binary(true);
    curve->StoreToFile(binary, false, false, 4008);
    // The binary writer receives no comment calls at all.
    EXPECT_EQ(binary.CountPrefix(";"), 0);
    EXPECT_EQ(binary.CountPrefix("F 4:"), 1);
}

// Three constant keys with equal contents; the runs follow shared attribute pointers, not equal
// values.
TEST(CurveStore, RunsFollowAttributeIdentity)
{
    CurvePtr curve = NewCurve();
    for (int i = 0; i < 3; ++i)
        AddKey(*curve, i, 0.0f, KFCurveFlag::Constant);
    // Keys 0 and 1 equal but separate; key 2 shares key 1's attribute.
    KFCurveKeyEntry& e2 = curve->KeyGetEntry(2);
    // Key 2 releases its own attribute before taking key 1's, and AddRef afterwards keeps key 1's
    // count right for two users.
    KFCurveAttrRelease(e2.mAttr);
    e2.mAttr = curve->KeyGetEntry(1).mAttr;
    KFCurveAttrAddRef(e2.mAttr);
    RecordingWriter out;
    curve->StoreToFile(out);
    // Two runs give two flag words, reference counts 1 and 2, and eight data words (four per run).
    EXPECT_TRUE(out.Has("UI 2:8450,8450"));
    EXPECT_TRUE(out.Has("UI 2:1,2"));
    EXPECT_TRUE(out.Has("I 8:0,0,218434821,0,0,0,218434821,0"));
    EXPECT_TRUE(out.Has(";KeyAttrFlags: Constant|ConstantNext, Constant|ConstantNext"));
    EXPECT_TRUE(out.Has(";KeyAttrDataFloat: RightAuto:0, NextLeftAuto:0; RightAuto:0, NextLeftAuto:0"));
}

// Each row sets the same mode and count on both sides; a null letter means no extrapolation block
// is expected.
TEST(CurveStore, ExtrapolationBlocks)
{
    struct Case
    {
        int mode;
        int count;
        const char* letter; // null: no block
    } cases[] = {{1, 0, nullptr}, {1, 2, "C"}, {0, 3, nullptr}, {2, 1, "R"}, {3, 0, "M"}, {4, -1, "K"}, {5, 0, "0"}};
    for (const Case& c : cases)
    {
        CurvePtr curve = NewCurve();
        AddKey(*curve, 0.0, 1.0f);
        curve->SetPreExtrapolation(c.mode);
        curve->SetPreExtrapolationCount(c.count);
        curve->SetPostExtrapolation(c.mode);
        curve->SetPostExtrapolationCount(c.count);
        RecordingWriter out;
        curve->StoreToFile(out);
        if (!c.letter)
        {
            // Only the pre block's absence is checked for rows without a letter.
            EXPECT_EQ(out.CountPrefix("begin Pre-Extrapolation"), 0) << c.mode;
            continue;
        }
        // The two extrapolation blocks are the last twelve lines, six per side.
        std::vector<std::string> tail(out.lines.end() - 12, out.lines.end());
        std::vector<std::string> expected = {"begin Pre-Extrapolation", "{", std::string("Type c ") + c.letter,
                                             "Repetition i " + std::to_string(c.count), "}", "end",
                                             "begin Post-Extrapolation", "{", std::string("Type c ") + c.letter,
                                             "Repetition i " + std::to_string(c.count), "}", "end"};
        EXPECT_EQ(tail, expected) << c.mode;
    }
}

TEST(CurveStore, LongCommentsContinueWithoutPrefix)
{
    // Alternating flag words keep every key its own run.
    CurvePtr curve = NewCurve();
    const int keys = 300;
    // Interpolation alternates from key to key, so no two neighbours share flags and every key
    // forms its own run.
    for (int i = 0; i < keys; ++i)
        AddKey(*curve, i, 0.0f, i % 2 ? KFCurveFlag::Linear : KFCurveFlag::Cubic);
    RecordingWriter out;
    curve->StoreToFile(out);
    int flagLines = 0;
    int dataLines = 0;
    for (size_t i = 0; i < out.lines.size(); ++i)
    {
        const std::string& l = out.lines[i];
        if (l[0] != ';')
            continue;
        // A line is flushed once past 2048 characters: at most one entry more.
        if (l.size() > 1 + 2048 + 200)
            ADD_FAILURE() << "comment line of " << l.size() << " characters";
        // The label sits right after ';' only on the first line of each comment; continuation
        // lines begin directly with an entry.
        if (l.find("KeyAttrFlags: ") == 1)
            ++flagLines;
        else if (l.find("KeyAttrDataFloat: ") == 1)
            ++dataLines;
        else
            EXPECT_TRUE(l.compare(0, 6, ";Cubic") == 0 || l.compare(0, 7, ";Linear") == 0 ||
                        l.compare(0, 10, ";RightAuto") == 0)
                << l.substr(0, 30);
    }
    EXPECT_EQ(flagLines, 1);
    EXPECT_EQ(dataLines, 1);
    // More than four comment lines shows that both comments were split.
    EXPECT_GT(out.CountPrefix(";"), 4);
    // Three hundred single-key runs give a reference-count array of 300 ones.
    EXPECT_TRUE(out.Has("UI " + std::to_string(keys) + ":" + [&] {
        std::string s;
        for (int i = 0; i < keys; ++i)
            s += i ? ",1" : "1";
        return s;
    }()));
}

// Version 4005 writes KeyCount and then the old "Key" field: for each key a time, a value and
// letters that depend on its kind.
TEST(CurveStore, OldKeyList)
{
    CurvePtr curve = NewCurve();
    AddKey(*curve, 0.0, 1.0f, KFCurveFlag::Constant);
    AddKey(*curve, 1.0, 2.0f, KFCurveFlag::Linear);
    AddUserKey(*curve, 2.0, 3.0f, 0.5f, -0.5f);
    KFCurveKey tcb;
    tcb.SetTCB(Sec(3.0), 4.0f, 0.25f, 0.0f, -0.5f);
    curve->KeyAdd(Sec(3.0), tcb);
    AddKey(*curve, 4.0, 5.0f, KFCurveFlag::Cubic);
    // Weighting key 2's right side adds "c r" and a weight after its two slopes in the expected
    // list.
    curve->KeySetTangentWeightMode(2, KFCurveFlag::WeightedRight, KFCurveFlag::WeightedMask);
    RecordingWriter out;
    curve->StoreToFile(out, false, false, 4005);
    const std::string t1 = std::to_string(Sec(1.0).Get());
    std::vector<std::string> expected = {"Default d 0", "KeyVer i 4005", "KeyCount i 5", "begin Key",
                                         "t 0", "d 1", "c C", "c n",
                                         "t " + t1, "d 2", "c L",
                                         "t " + std::to_string(Sec(2.0).Get()), "d 3", "c U", "c s", "d 0.5", "d -0.5",
                                         "c r", "d 0.333333",
                                         "t " + std::to_string(Sec(3.0).Get()), "d 4", "c U", "c t", "d 0.25", "d 0",
                                         "d -0.5",
                                         "t " + std::to_string(Sec(4.0).Get()), "d 5", "c U", "c a", "c n", "end"};
    EXPECT_EQ(out.lines, expected);
}

namespace {

// The lines of the old list's "Key" field, between its begin and end.
std::vector<std::string> OldKeyLines(KFCurve& curve, int keyVersion)
{
    RecordingWriter out;
    curve.StoreToFile(out, false, false, keyVersion);
    std::vector<std::string> keys;
    bool inside = false;
    for (const std::string& line : out.lines) {
        if (line == "begin Key")
            inside = true;
        else if (inside && line == "end")
            break;
        else if (inside)
            keys.push_back(line);
    }
    return keys;
}

// Matches the writer's "d " plus %g format, so the expected doubles compare equal as strings.
std::string OldListDouble(double value)
{
    char buffer[64];
    snprintf(buffer, sizeof buffer, "d %g", value);
    return buffer;
}

// A key of the given interpolation, tangent mode and data words 0 and 1.
void AddShapedKey(KFCurve& curve, double seconds, float value, int interpolation, int mode, float word0, float word1)
{
    KFCurveKey key;
    // The key carries the given interpolation, tangent mode and two data words, and is added at
    // its own time.
    key.Set(Sec(seconds), value, interpolation, mode, word0, word1);
    curve.KeyAdd(Sec(seconds), key);
}

// Two keys at 0 and 1 s holding 1 and 2, shaped by the row; `expected`
// gives the "Key" field's lines after each key's time and value.
struct OldLetterRow
{
    const char* name;
    int keyVersion;
    std::function<void(KFCurve&)> shape;
    // The expected lines take the curve, so a row can read the derivatives the curve computes
    // instead of hard-coding them.
    std::function<std::vector<std::string>(KFCurve&)> expected;
};

} // namespace

TEST(CurveStore, OldKeyListLettersOfEachKind)
{
    using F = KFCurveFlag;
    const OldLetterRow rows[] = {
        {"4004: flat auto keys write a",
         4004,
         [](KFCurve& c) {
             AddShapedKey(c, 0, 1, F::Cubic, F::TangeantAuto, 0, 0);
             AddShapedKey(c, 1, 2, F::Cubic, F::TangeantAuto, 0, 0);
         },
         [](KFCurve&) { return std::vector<std::string>{"c U", "c a", "c U", "c a"}; }},
        {"4004: a flat auto key before a user key writes d and that key's left derivative",
         4004,
         [](KFCurve& c) {
             AddShapedKey(c, 0, 1, F::Cubic, F::TangeantAuto, 0, 0.5f);
             AddShapedKey(c, 1, 2, F::Cubic, F::TangeantUser, 0.25f, 0);
         },
         [](KFCurve& c) {
             return std::vector<std::string>{"c U", "c d", OldListDouble(c.KeyGetLeftDerivative(1)), "c n",
                                             "c U", "c s", OldListDouble(0.25), OldListDouble(0), "c n"};
         }},
        {"4004: auto keys that are not flat write s, or b with a break, and their derivatives",
         4004,
         [](KFCurve& c) {
             AddShapedKey(c, 0, 1, F::Cubic, F::TangeantAuto, 20, 0);
             AddShapedKey(c, 1, 2, F::Cubic, F::TangeantAutoBreak, 10, 0);
         },
         [](KFCurve& c) {
             return std::vector<std::string>{"c U", "c s", OldListDouble(c.KeyGetRightDerivative(0)), OldListDouble(c.KeyGetLeftDerivative(1)),
                                             "c n", "c U", "c b", OldListDouble(c.KeyGetRightDerivative(1)), OldListDouble(0), "c n"};
         }},
        {"4005: auto keys with slopes write p, or q with a break, both slopes, weights and the clamp letter",
         4005,
         [](KFCurve& c) {
             AddShapedKey(c, 0, 1, F::Cubic, F::TangeantAuto | F::GenericClamp, 20, -10);
             AddShapedKey(c, 1, 2, F::Cubic, F::TangeantAutoBreak, 5, 0);
             c.KeySetTangentWeightMode(0, F::WeightedNextLeft, F::WeightedMask);
         },
         [](KFCurve&) {
             // The weight written for key 0 after "c l" is compared as the float 3333 / 9999.0f
             // printed with %g.
             return std::vector<std::string>{"c U", "c p", OldListDouble(20), OldListDouble(-10), "c l", OldListDouble(3333 / 9999.0f), "c c",
                                             "c U", "c q", OldListDouble(5), OldListDouble(0), "c n", "c n"};
         }},
        {"user keys write s, or b with a break, in every version",
         4002,
         [](KFCurve& c) {
             AddShapedKey(c, 0, 1, F::Cubic, F::TangeantUserBreak, 3, -3);
             AddShapedKey(c, 1, 2, F::Cubic, F::TangeantUser, 0.5f, 0);
             c.KeySetTangentWeightMode(0, F::WeightedMask, F::WeightedMask);
         },
         [](KFCurve&) {
             return std::vector<std::string>{"c U", "c b", OldListDouble(3), OldListDouble(-3), "c a", OldListDouble(3333 / 9999.0f), OldListDouble(3333 / 9999.0f),
                                             "c U", "c s", OldListDouble(0.5), OldListDouble(0), "c n"};
         }},
        {"another version writes nothing after an auto key's U; a constant key without 0x100 writes s",
         4003,
         [](KFCurve& c) {
             AddShapedKey(c, 0, 1, F::Cubic, F::TangeantAuto, 20, 0);
             AddShapedKey(c, 1, 2, F::Constant, F::TangeantUser, 0, 0);
         },
         [](KFCurve&) { return std::vector<std::string>{"c U", "c C", "c s"}; }},
    };
    VELDRUN::Testing::ForEachRow(rows, [](const OldLetterRow& row) {
        CurvePtr curve = NewCurve();
        row.shape(*curve);
        // Both keys must survive the shaping, or the time and value insertion below would be
        // wrong.
        ASSERT_EQ(curve->KeyGetCount(), 2);
        // Each key's lines start with its time and value.
        std::vector<std::string> expected = row.expected(*curve);
        std::vector<std::string> withTimes;
        int key = 0;
        for (const std::string& line : expected) {
            // Each key's letters begin with U, C or L; at each such letter the loop inserts that
            // key's time and value. Key k sits at k seconds holding k + 1, so the first "c U" is
            // preceded by "t 0" and "d 1".
            if (line == "c U" || line == "c C" || line == "c L") {
                withTimes.push_back("t " + std::to_string(Sec(key).Get()));
                withTimes.push_back(OldListDouble(key + 1));
                ++key;
            }
            withTimes.push_back(line);
        }
        // Only the Key field is compared, so KeyVer, KeyCount and Default lines do not affect
        // these rows.
        EXPECT_EQ(OldKeyLines(*curve, row.keyVersion), withTimes);
    });
}
