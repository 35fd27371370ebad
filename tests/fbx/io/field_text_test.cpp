/*
 * Writes through MemoryFieldFile and compares the produced bytes with exact expected strings,
 * mostly for text files, with a few binary checks at the end. The checks cover quoting and
 * escaping, number forms, line wrapping, blocks and comments, error reporting, raw values, times,
 * arrays, the head and header extension, and embedded files. Each check builds its own
 * MemoryFieldFile, so no field state carries from one check to the next. Where only part of the
 * output matters, the byte count taken before the field under test lets the comparison start at
 * that field.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbx/io/FbxFieldIO.h"
#include "fbx/io/FbxIOBase.h"
#include "tests/fbx/io/BareWriter.h"
#include "tests/fbx/io/FieldTestSupport.h"
#include "tests/fbx/io/ManagerTestSupport.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace {

// Expected indentation of a field name at depth n: one tab per open block.
std::string Tabs(int n)
{
    return std::string(static_cast<size_t>(n), '\t');
}

// Concatenates piece n times; n of zero or less gives an empty string. Builds the long runs of
// separators and values in the wrap expectations.
std::string Repeat(const std::string& piece, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

// A name is quoted when it has a blank, colon, at sign, semicolon, comma or tab. An empty name
// stays bare, giving ": 1". A quote already at either end is kept and only the missing side is
// added, so "\"both sides\"" gets no doubled quotes.
TEST(FieldText, NamesAreQuotedByTheirCharactersAndExistingQuotes)
{
    struct Case
    {
        const char* name;
        const char* written;
    } cases[] = {
        {"Plain", "Plain: 1\n"},
        {"", ": 1\n"},
        {"with blank", "\"with blank\": 1\n"},
        {"a:b", "\"a:b\": 1\n"},
        {"at@", "\"at@\": 1\n"},
        {"semi;", "\"semi;\": 1\n"},
        {"comma,", "\"comma,\": 1\n"},
        {"tab\t", "\"tab\t\": 1\n"},
        {"\"open", "\"open\": 1\n"},
        {"close\"", "\"close\": 1\n"},
        {"\"both sides\"", "\"both sides\": 1\n"},
    };
    // A fresh file per case keeps each comparison to one field. Code 0 shows none of these names
    // counts as an error.
    for (const Case& c : cases) {
        MemoryFieldFile f(false);
        f.io.FieldWriteNamedI(c.name, 1);
        EXPECT_EQ(f.Bytes(), c.written) << c.name;
        EXPECT_EQ(f.status.GetCode(), 0);
    }
}

// Quote, line feed and carriage return become &quot;, &lf; and &cr;. "%s" passes through unchanged
// rather than being read as a format. The empty string writes as "". Each string after the first
// is preceded by a comma and a blank.
TEST(FieldText, StringsAreEscapedAndSeparatedWithCommaBlank)
{
    MemoryFieldFile f(false);
    f.io.FieldWriteBegin("S");
    f.io.FieldWriteS("a\"b\nc\rd");
    f.io.FieldWriteS(FbxString("x%sy"));
    f.io.FieldWriteS("");
    f.io.FieldWriteEnd();
    EXPECT_EQ(f.Bytes(), "S: \"a&quot;b&lf;c&cr;d\", \"x%sy\", \"\"\n");
}

// Chars use the same escapes as strings but are not quoted, and their separator is a bare comma
// with no blank.
TEST(FieldText, CharsUseTheEscapeTextAndCommaAfterTheFirst)
{
    MemoryFieldFile f(false);
    f.io.FieldWriteBegin("C");
    f.io.FieldWriteC('x');
    f.io.FieldWriteC('"');
    f.io.FieldWriteC('\n');
    f.io.FieldWriteEnd();
    EXPECT_EQ(f.Bytes(), "C: x,&quot;,&lf;\n");
}

// Every kind gets its shortest decimal form: 2.0f writes as 2, the sign of -0 is kept, and double
// exponents get at least two digits (1e+20, -2.5e-07). Each integer type is tried at its extreme,
// and true writes as 1. All values are separated by bare commas.
TEST(FieldText, NumberFormsOfEveryValueKind)
{
    MemoryFieldFile f(false);
    f.io.FieldWriteBegin("N");
    f.io.FieldWriteF(2.0f);
    f.io.FieldWriteF(0.25f);
    f.io.FieldWriteF(1.5f);
    f.io.FieldWriteF(100.0f);
    f.io.FieldWriteF(0.1f);
    f.io.FieldWriteF(-0.0f);
    f.io.FieldWriteD(0.1);
    f.io.FieldWriteD(1e20);
    f.io.FieldWriteD(-2.5e-7);
    f.io.FieldWriteI(-2147483647 - 1);
    f.io.FieldWriteUI(4294967295u);
    f.io.FieldWriteLL(-9223372036854775807LL - 1);
    f.io.FieldWriteULL(18446744073709551615ULL);
    f.io.FieldWriteShort(-32768);
    f.io.FieldWriteUShort(65535);
    f.io.FieldWriteByte(-128);
    f.io.FieldWriteUByte(255);
    f.io.FieldWriteB(true);
    f.io.FieldWriteEnd();
    EXPECT_EQ(f.Bytes(), "N: 2,0.25,1.5,100,0.1,-0,0.1,1e+20,-2.5e-07,-2147483648,4294967295,"
                         "-9223372036854775808,18446744073709551615,-32768,65535,-128,255,1\n");
}

TEST(FieldText, NumbersKeepTheirDotUnderACommaLocale)
{
    // Switches the numeric locale to one with a comma decimal point for this scope. The test is
    // skipped when no such locale exists, since the check would then prove nothing.
    VELDRUN::Testing::ScopedCommaNumericLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale can be made here";
    MemoryFieldFile f(false);
    f.io.FieldWriteBegin("N");
    f.io.FieldWriteF(1.5f);
    f.io.FieldWriteD(0.125);
    f.io.FieldWriteD(1234567.25);
    f.io.FieldWriteEnd();
    float floats[] = {0.5f, 3.25f};
    double doubles[] = {2.75, -1e-9};
    f.io.FieldWriteBegin("A");
    f.io.FieldWriteArrayF(2, floats);
    f.io.FieldWriteEnd();
    f.io.FieldWriteBegin("B");
    f.io.FieldWriteArrayD(2, doubles);
    f.io.FieldWriteEnd();
    // Scalars, float arrays and double arrays all keep the dot, so their formatting does not
    // follow the C locale.
    EXPECT_EQ(f.Bytes(), "N: 1.5,0.125,1234567.25\n"
                         "A: *2 {\n\ta: 0.5,3.25\n} \n"
                         "B: *2 {\n\ta: 2.75,-1e-09\n} \n");
}

TEST(FieldText, ValuesWrapPastTheLineLimitWithTheSquareOfTheDepth)
{
    // Depth 3: column and wrap indent 13; the FBX 7 line limit is 256.
    MemoryFieldFile f(false);
    for (int i = 0; i < 3; ++i) {
        f.io.FieldWriteBegin("B");
        f.io.FieldWriteBlockBegin();
    }
    // Counts the bytes of the three open blocks so the comparison covers only the V line.
    size_t before = f.Bytes().size();
    f.io.FieldWriteBegin("V");
    for (int i = 0; i < 130; ++i) f.io.FieldWriteD(1.5);
    f.io.FieldWriteEnd();
    // Continuation lines are indented with blanks, not tabs. The separating comma opens the next
    // line instead of ending the full one. The three lines hold 62, 61 and 7 values, which add up
    // to 130.
    std::string indent(13, ' ');
    // 16 + 4 * 61 = 260 > 256 after the 62nd value; then 13 + 4 * 61 = 257.
    std::string expected = Tabs(3) + "V: 1.5" + Repeat(",1.5", 61) + "\n" + indent + Repeat(",1.5", 61) + "\n" +
                           indent + Repeat(",1.5", 7) + "\n";
    EXPECT_EQ(f.Bytes().substr(before), expected);
}

TEST(FieldText, WrapUsesTheOldLimitOutsideFbx7Mode)
{
    MemoryFieldFile f(false);
    // With FBX 7 mode off the limit is 120, and at depth 0 the continuation indent is four blanks.
    // The two lines hold 24 and 16 values, which add up to 40.
    f.io.SetFbx7Mode(false);
    f.io.FieldWriteBegin("V");
    for (int i = 0; i < 40; ++i) f.io.FieldWriteI(1000);
    f.io.FieldWriteEnd();
    // Column 4 + 4 + 5 * 23 = 123 > 120 after the 24th value.
    EXPECT_EQ(f.Bytes(), "V: 1000" + Repeat(",1000", 23) + "\n    " + Repeat(",1000", 16) + "\n");
}

TEST(FieldText, BlocksObjectsAndComments)
{
    MemoryFieldFile f(false);
    f.io.WriteComment("top");
    // An object begin writes its quoted object name, opens a block and writes the type as a Type
    // field inside it.
    f.io.FieldWriteObjectBegin("Model", "Model::Cube", "Mesh");
    f.io.FieldWriteBegin("Empty");
    // A field with no values before its block gives two blanks after the colon: "Empty:  {".
    f.io.FieldWriteBlockBegin();
    // An empty comment still writes the indentation and the line break. Non-empty comments write
    // ';' with no blank after it.
    f.io.WriteComment("");
    f.io.WriteComment("inner");
    f.io.FieldWriteBlockEnd();
    f.io.FieldWriteEnd();
    f.io.FieldWriteBegin("Values");
    f.io.FieldWriteI(1);
    f.io.FieldWriteS("s");
    // A block after values follows them with one blank, and the closing brace of a block sits at
    // the field's own depth.
    f.io.FieldWriteBlockBegin();
    f.io.FieldWriteNamedD("X", 0.5);
    f.io.FieldWriteBlockEnd();
    f.io.FieldWriteEnd();
    f.io.FieldWriteObjectEnd();
    EXPECT_EQ(f.Bytes(), ";top\n"
                         "Model: \"Model::Cube\" {\n"
                         "\tType: \"Mesh\"\n"
                         "\tEmpty:  {\n"
                         "\t\t\n"
                         "\t\t;inner\n"
                         "\t}\n"
                         "\tValues: 1, \"s\" {\n"
                         "\t\tX: 0.5\n"
                         "\t}\n"
                         "}\n");
    EXPECT_EQ(f.status.GetCode(), 0);
}

TEST(FieldText, ProtocolMisuseIsReportedAndSilencesTheRest)
{
    {
        MemoryFieldFile f(false);
        // Beginning a field while another is open sets code 1.
        f.io.FieldWriteBegin("A");
        f.io.FieldWriteBegin("B");
        f.io.FieldWriteI(1);
        EXPECT_EQ(f.status.GetCode(), 1);
        EXPECT_STREQ(f.status.GetMessage(), "Begin Field error: last field not closed");
        // The second begin is still written; the value after it is not.
        EXPECT_EQ(f.Bytes(), "A: B: ");
    }
    {
        MemoryFieldFile f(false);
        // A value with no field open sets code 3, yet the value itself is still written.
        f.io.FieldWriteI(7);
        EXPECT_EQ(f.status.GetCode(), 3);
        EXPECT_STREQ(f.status.GetMessage(), "Write field error : Field not opened");
        EXPECT_EQ(f.Bytes(), "7");
    }
    {
        MemoryFieldFile f(false);
        f.io.FieldWriteBegin("S");
        // A null string sets code 3 and adds nothing after "S: ".
        f.io.FieldWriteS(static_cast<const char*>(nullptr));
        EXPECT_EQ(f.status.GetCode(), 3);
        EXPECT_STREQ(f.status.GetMessage(), "Write field error : NULL value");
        EXPECT_EQ(f.Bytes(), "S: ");
    }
    {
        MemoryFieldFile f(false);
        // Closing a block when none is open sets code 3 and writes nothing.
        f.io.FieldWriteBlockEnd();
        EXPECT_EQ(f.status.GetCode(), 3);
        EXPECT_TRUE(f.Bytes().empty());
    }
}

TEST(FieldText, RawValuesAreBase64WithinTheModeLimit)
{
    std::vector<unsigned char> bytes(2689, 0xAB);
    {
        MemoryFieldFile f(false);
        f.io.FieldWriteBegin("R");
        // One byte over the FBX 7 text limit of 2688 is refused with a false return, and nothing
        // follows "R: ".
        EXPECT_FALSE(f.io.FieldWriteR(bytes.data(), 2689));
        EXPECT_STREQ(f.status.GetMessage(), "Raw data size too large for current file mode");
        EXPECT_EQ(f.Bytes(), "R: ");
    }
    {
        MemoryFieldFile f(false);
        EXPECT_EQ(f.io.GetMaxRawSize(), 2688);
        f.io.FieldWriteBegin("R");
        EXPECT_TRUE(f.io.FieldWriteR(bytes.data(), 2688));
        f.io.FieldWriteEnd();
        // Base64 turns each three bytes into four characters, so 2688 bytes give 896 groups inside
        // one pair of quotes.
        EXPECT_EQ(f.Bytes(), "R: \"" + Repeat("q6ur", 896) + "\"\n");
    }
    {
        MemoryFieldFile f(false);
        f.io.SetFbx7Mode(false);
        // Outside FBX 7 mode the limit drops to 762.
        EXPECT_EQ(f.io.GetMaxRawSize(), 762);
        const unsigned char two[] = {'a', 'b', 'c', 'd'};
        f.io.FieldWriteBegin("R");
        f.io.FieldWriteR(two, 1);
        f.io.FieldWriteR(two, 4);
        f.io.FieldWriteEnd();
        // Raw values after the first are separated by a comma, a line break and a blank. One byte
        // gives one padded group, and four bytes give two groups, the second padded.
        EXPECT_EQ(f.Bytes(), "R: \"YQ==\",\n \"YWJjZA==\"\n");
    }
}

TEST(FieldText, TimesAreTicksInModernSections)
{
    MemoryFieldFile f(false);
    f.io.FieldWriteNamedT("Before", FbxTime(FbxTicksPerSecond / 2));
    f.io.BeginSection();
    f.io.FieldWriteNamedTimeSpan("Span", FbxTimeSpan(FbxTime(0), FbxTime(FbxTicksPerSecond * 3)));
    // Before BeginSection a time is written in seconds. After it, times are written as ticks, and
    // a span is written as start and end. 138558474000 for three seconds puts FbxTicksPerSecond at
    // 46186158000.
    EXPECT_EQ(f.Bytes(), "Before: 0.5\nSpan: 0,138558474000\n");
}

// Arrays -------------------------------------------------------------------

TEST(FieldTextArray, ThreeIntsAtDepthOne)
{
    MemoryFieldFile f(false);
    f.io.FieldWriteBegin("Top");
    f.io.FieldWriteBlockBegin();
    // Skips the bytes of the enclosing Top field and its block.
    size_t before = f.Bytes().size();
    const int values[] = {1, 2, 3};
    f.io.FieldWriteBegin("Indexes");
    f.io.FieldWriteArrayI(3, values);
    f.io.FieldWriteEnd();
    // An array writes '*' and its element count, a block, an "a: " line one level deeper, then a
    // closing brace with a trailing blank.
    EXPECT_EQ(f.Bytes().substr(before), "\tIndexes: *3 {\n\t\ta: 1,2,3\n\t} \n");
}

TEST(FieldTextArray, TuplesOfDoublesAtDepthTwoAndAfterAnotherValue)
{
    MemoryFieldFile f(false);
    for (int i = 0; i < 2; ++i) {
        f.io.FieldWriteBegin("B");
        f.io.FieldWriteBlockBegin();
    }
    size_t before = f.Bytes().size();
    const double v[] = {1, 2, 3.5, 0.1, -4, 1e-20};
    f.io.FieldWriteBegin("Vertices");
    // Two tuples of three give "*6", so the header counts elements, not tuples.
    f.io.FieldWriteArrayD(2, v, 3);
    f.io.FieldWriteEnd();
    f.io.FieldWriteBegin("Mixed");
    f.io.FieldWriteI(5);
    // After an earlier value the array joins with a bare comma, as "5,*3".
    f.io.FieldWriteArrayD(1, v, 3);
    f.io.FieldWriteEnd();
    EXPECT_EQ(f.Bytes().substr(before), "\t\tVertices: *6 {\n\t\t\ta: 1,2,3.5,0.1,-4,1e-20\n\t\t} \n"
                                        "\t\tMixed: 5,*3 {\n\t\t\ta: 1,2,3.5\n\t\t} \n");
}

TEST(FieldTextArray, EveryElementTypeHasItsTextForm)
{
    MemoryFieldFile f(false);
    const signed char c[] = {-1, 2};
    const unsigned char uc[] = {255, 0};
    const bool b[] = {true, false};
    const short s[] = {-32768, 7};
    const unsigned short us[] = {65535, 7};
    const unsigned int ui[] = {4294967295u, 0};
    const long long ll[] = {-9223372036854775807LL - 1, 1};
    const unsigned long long ull[] = {18446744073709551615ULL, 2};
    const float fl[] = {0.1f, 16777216.0f};
    // The comma operator keeps each begin, write and end on one line.
    f.io.FieldWriteBegin("c"), f.io.FieldWriteArrayC(2, c), f.io.FieldWriteEnd();
    f.io.FieldWriteBegin("uc"), f.io.FieldWriteArrayUC(2, uc), f.io.FieldWriteEnd();
    f.io.FieldWriteBegin("b"), f.io.FieldWriteArrayB(2, b), f.io.FieldWriteEnd();
    f.io.FieldWriteBegin("s"), f.io.FieldWriteArrayS16(2, s), f.io.FieldWriteEnd();
    f.io.FieldWriteBegin("us"), f.io.FieldWriteArrayU16(2, us), f.io.FieldWriteEnd();
    f.io.FieldWriteBegin("ui"), f.io.FieldWriteArrayUI(2, ui), f.io.FieldWriteEnd();
    f.io.FieldWriteBegin("ll"), f.io.FieldWriteArrayLL(2, ll), f.io.FieldWriteEnd();
    f.io.FieldWriteBegin("ull"), f.io.FieldWriteArrayULL(2, ull), f.io.FieldWriteEnd();
    // Float arrays keep seven significant digits, so 16777216 becomes 1.677722e+07 while 0.1f
    // stays 0.1.
    f.io.FieldWriteBegin("f"), f.io.FieldWriteArrayF(2, fl), f.io.FieldWriteEnd();
    EXPECT_EQ(f.Bytes(), "c: *2 {\n\ta: -1,2\n} \n"
                         "uc: *2 {\n\ta: 255,0\n} \n"
                         "b: *2 {\n\ta: 1,0\n} \n"
                         "s: *2 {\n\ta: -32768,7\n} \n"
                         "us: *2 {\n\ta: 65535,7\n} \n"
                         "ui: *2 {\n\ta: 4294967295,0\n} \n"
                         "ll: *2 {\n\ta: -9223372036854775808,1\n} \n"
                         "ull: *2 {\n\ta: 18446744073709551615,2\n} \n"
                         "f: *2 {\n\ta: 0.1,1.677722e+07\n} \n");
}

TEST(FieldTextArray, EmptyArrayWithNullData)
{
    MemoryFieldFile f(false);
    f.io.FieldWriteBegin("E");
    // A count of zero accepts null data. It writes "*0" and an empty "a: " line without an error,
    // while a null pointer with count 2 is refused below.
    f.io.FieldWriteArrayD(0, nullptr);
    f.io.FieldWriteEnd();
    EXPECT_EQ(f.Bytes(), "E: *0 {\n\ta: \n} \n");
    EXPECT_EQ(f.status.GetCode(), 0);
}

TEST(FieldTextArray, LinesBreakAfterTheTupleThatPassesColumn2048)
{
    MemoryFieldFile f(false);
    // Each "1," takes two columns, and the second line holds 982 of them plus a final "1". The
    // elements add up to 1017 + 983 = 2000. The line after a break starts at column 0 with no
    // indentation.
    std::vector<int> ones(2000, 1);
    f.io.FieldWriteBegin("V");
    f.io.FieldWriteArrayI(2000, ones.data());
    f.io.FieldWriteEnd();
    // The line length starts at column 4, plus "*2000 {\n" (8) and "a: " (3):
    // 15 + 2 * 1017 = 2049 > 2048 after the 1017th element.
    std::string expected =
        "V: *2000 {\n\ta: " + Repeat("1,", 1017) + "\n" + Repeat("1,", 982) + "1\n} \n";
    EXPECT_EQ(f.Bytes(), expected);

    // Whole tuples stay on their line even when that passes 2048.
    MemoryFieldFile g(false);
    // Tuples of three: 226 on the first line and 174 on the second, which add up to 400.
    std::vector<int> triples(3 * 400, 22);
    g.io.FieldWriteBegin("T");
    g.io.FieldWriteArrayI(400, triples.data(), 3);
    g.io.FieldWriteEnd();
    // 15 (column 4, "*1200 {\n", "a: ") + 9 per tuple: past 2048 after tuple 226.
    std::string tuple = "22,22,22,";
    std::string expectedTuples = "T: *1200 {\n\ta: " + Repeat(tuple, 226) + "\n" + Repeat(tuple, 173) + "22,22,22\n} \n";
    EXPECT_EQ(g.Bytes(), expectedTuples);
}

TEST(FieldTextArray, StridedTuplesWriteTheSameTextAsPacked)
{
    struct Record
    {
        float xyz[3];
        float pad;
    } records[3] = {{{1, 2, 3}, 9}, {{4, 5, 6}, 9}, {{7, 8, 9.5f}, 9}};
    const float packed[] = {1, 2, 3, 4, 5, 6, 7, 8, 9.5f};
    MemoryFieldFile a(false), b(false);
    // The stride is given in bytes. sizeof(Record) steps over pad, so only the xyz fields are
    // read.
    a.io.FieldWriteBegin("P"), a.io.FieldWriteArrayF(3, records[0].xyz, 3, sizeof(Record)), a.io.FieldWriteEnd();
    b.io.FieldWriteBegin("P"), b.io.FieldWriteArrayF(3, packed, 3), b.io.FieldWriteEnd();
    EXPECT_EQ(a.Bytes(), b.Bytes());
}

// Each refusal must set code 3 and its message and write no bytes. Only the check that comes first
// in each case is triggered.
TEST(FieldTextArray, RefusedArraysWriteNothing)
{
    struct Case
    {
        int count;
        bool nullData;
        int tupleSize;
        bool fbx7;
        bool open;
        int code;
        const char* message;
    } cases[] = {
        {1, false, 1, true, false, 3, "Write field error : Field not opened"},
        {-1, false, 1, true, true, 3, "Write Array Count : negative count"},
        {2, true, 1, true, true, 3, "Write Field Error : NULL pointer received"},
        {1, false, 1, false, true, 3,
         "Write field error : Arrays are not supported in FBX files versions prior to 7.0"},
        {1, false, 0, true, true, 3, "Write Array Error : Size must be at least one"},
        {1 << 16, false, (1 << 14) + 1, true, true, 3,
         "Write Array Error : Attempt to write too many entries in the array"},
    };
    const int data[] = {1, 2};
    for (const Case& c : cases) {
        MemoryFieldFile f(false);
        f.io.SetFbx7Mode(c.fbx7);
        if (c.open) f.io.FieldWriteBegin("A");
        // Counted after the optional begin, so only output from the array call would change it.
        size_t before = f.Bytes().size();
        f.io.FieldWriteArrayI(c.count, c.nullData ? nullptr : data, c.tupleSize);
        EXPECT_EQ(f.status.GetCode(), c.code) << c.message;
        EXPECT_STREQ(f.status.GetMessage(), c.message);
        EXPECT_EQ(f.Bytes().size(), before) << c.message;
    }
}

// Head and header extension ------------------------------------------------

using FieldTextPluginMark = FbxIOManagerTest;

TEST_F(FieldTextPluginMark, OnlyAWriterOutsideTheBuiltInsMarksItsFiles)
{
    int plugin = -1, count = 0;
    // Registering a writer after the built-ins gives it a non-negative index, used as its format
    // below.
    registry->RegisterWriter(nullptr, &Fbx7WriterInfo, plugin, count);
    ASSERT_GE(plugin, 0);
    const char* const mark = "\tOtherFlags:  {\n\t\tFlagIOPlugin: 1\n\t}\n";
    const struct
    {
        const char* what;
        int format;  // -1: no writer
        bool marked;
    } rows[] = {
        {"built-in text writer", textFormat, false},
        {"writer registered afterwards", plugin, true},
        {"no writer", -1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        FbxStatus status;
        // BareWriter is built even for the no-writer row, but ProjectCreateOnStream then receives
        // nullptr instead of it.
        BareWriter writer(*manager, row.format, status);
        MemoryStream stream;
        FbxFieldIO io(&status);
        io.SetFbx7Mode(true);
        ASSERT_TRUE(io.ProjectCreateOnStream(&stream, nullptr, row.format < 0 ? nullptr : &writer, 7400, false, false));
        ASSERT_TRUE(io.WriteHeader());
        io.WriteHeaderExtensionBegin();
        io.WriteHeaderExtension(nullptr);
        io.WriteHeaderExtensionEnd();
        ASSERT_TRUE(io.CloseFile());
        // Only the writer registered afterwards adds the OtherFlags block with FlagIOPlugin.
        EXPECT_EQ(stream.Bytes().find(mark) != std::string::npos, row.marked);
    }
}

TEST(FieldTextHead, HeadAndHeaderExtensionOf7400)
{
    MemoryFieldFile f(false);
    ASSERT_TRUE(f.io.WriteHeader());
    f.io.WriteHeaderExtensionBegin();
    f.io.WriteHeaderExtension(nullptr);
    f.io.WriteHeaderExtensionEnd();
    ASSERT_TRUE(f.io.BeginSection());
    f.io.FieldWriteNamedI("After", 1);
    ASSERT_TRUE(f.io.CloseFile());
    // The creation time is read but not compared, because its fields change with each run. For
    // that reason the time stamp is checked only through prefixes found below.
    const FbxLocalTime& t = f.io.GetCreationTime();
    (void)t;
    std::string bytes = f.Bytes();
    std::string head = "; FBX 7.4.0 project file\n"
                       "; Copyright (C) the veldrun authors.\n"
                       "; All rights reserved.\n"
                       "; ----------------------------------------------------\n"
                       "\n";
    // ASSERT makes sure the head matched before the rest is cut out after it.
    ASSERT_EQ(bytes.substr(0, head.size()), head);
    std::string rest = bytes.substr(head.size());
    // The 74 characters are the four pieces 23 + 24 + 18 + 9.
    EXPECT_EQ(rest.substr(0, 74), "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n"
                                  "\tCreation");
    EXPECT_NE(rest.find("\tCreationTimeStamp:  {\n\t\tVersion: 1000\n\t\tYear: "), std::string::npos);
    EXPECT_NE(rest.find("\t\tMillisecond: "), std::string::npos);
    EXPECT_NE(rest.find("\t}\n\tCreator: \"FBX Core/FBX Plugins version 2015.1\"\n}\nAfter: 1\n"),
              std::string::npos);
    // Text files have no encryption type, file id, creation time or footer.
    EXPECT_EQ(rest.find("EncryptionType"), std::string::npos);
    EXPECT_EQ(rest.find("FileId"), std::string::npos);
    EXPECT_EQ(rest.find("CreationTime:"), std::string::npos);
    // The last bytes are the After field, so no footer follows it.
    EXPECT_EQ(bytes.substr(bytes.size() - 9), "After: 1\n");
}

TEST(FieldTextHead, VersionTextAndCameraBlock)
{
    MemoryFieldFile f(false, 7099);
    ASSERT_TRUE(f.io.WriteHeader());
    // Version 7099 writes a head of "FBX 7.1.0", which is 25 characters with its line break.
    EXPECT_EQ(f.Bytes().substr(0, 25), "; FBX 7.1.0 project file\n");

    FbxHeaderInfo info;
    info.mCameraResolutionPresent = true;
    MemoryFieldFile noMode(false);
    // With the resolution-present flag set but no mode given, no camera block is written.
    noMode.io.WriteHeaderExtension(&info);
    EXPECT_EQ(noMode.Bytes().find("CurrentCameraResolution"), std::string::npos);

    info.mCameraName = "Producer Perspective";
    info.mCameraResolutionMode = "Window size";
    info.mCameraResolutionW = 640;
    info.mCameraResolutionH = 480;
    MemoryFieldFile withMode(false);
    withMode.io.WriteHeaderExtension(&info);
    EXPECT_NE(withMode.Bytes().find("CurrentCameraResolution:  {\n\tCameraName: \"Producer Perspective\"\n"
                                    "\tCameraResolutionMode: \"Window size\"\n\tCameraResolutionW: 640\n"
                                    "\tCameraResolutionH: 480\n}\n"),
              std::string::npos);
}

TEST(FieldTextHead, SplitFileVersion)
{
    int major, minor, revision;
    // 7412 splits into 7, 4 and 12. The return keeps the major and minor parts, giving 7400.
    EXPECT_EQ(FbxSplitFileVersion(7412, major, minor, revision), 7400);
    EXPECT_EQ(major, 7);
    EXPECT_EQ(minor, 4);
    EXPECT_EQ(revision, 12);
}

} // namespace

namespace {

TEST(FieldEmbedded, AFileIsEmbeddedOnceAsRawValues)
{
    VELDRUN::Testing::TestFolder folder;
    std::string path = folder.File("texture.png");
    ASSERT_TRUE(VELDRUN::Testing::WriteTestFile(path, "abcd"));
    {
        MemoryFieldFile f(false);
        f.io.FieldWriteBegin("Content");
        // The first path does not exist, so the second one supplies the bytes. The field has no
        // earlier value, yet the raw value still gets its leading comma and line break.
        EXPECT_TRUE(f.io.FieldWriteEmbeddedFile(folder.File("absent.png").c_str(), path.c_str()));
        f.io.FieldWriteEnd();
        EXPECT_EQ(f.Bytes(), "Content: ,\n \"YWJjZA==\"\n");
        // A folder and a missing file both return false, yet leave status code 0.
        EXPECT_FALSE(f.io.FieldWriteEmbeddedFile(folder.path().c_str()));
        EXPECT_FALSE(f.io.FieldWriteEmbeddedFile(folder.File("none").c_str()));
        EXPECT_EQ(f.status.GetCode(), 0);
    }
    {
        MemoryFieldFile f(true);
        f.io.WriteHeader();
        f.io.FieldWriteBegin("Content");
        EXPECT_TRUE(f.io.FieldWriteEmbeddedFile(path.c_str()));
        size_t after = f.Bytes().size();
        // Embedding the same path a second time returns true and adds nothing.
        EXPECT_TRUE(f.io.FieldWriteEmbeddedFile(path.c_str()));  // already embedded: no second copy
        EXPECT_EQ(f.Bytes().size(), after);
        f.io.FieldWriteEnd();
        f.io.FieldWriteNamedI("Next", 0);
        const std::string& b = f.Bytes();
        // Two words are read here: one property, and a property list of 9 bytes.
        EXPECT_EQ(Word32At(b, 27 + 4), 1u);
        EXPECT_EQ(Word32At(b, 27 + 8), 9u);
        // The 9 bytes are the R tag, a 32-bit little-endian length of 4 and the four file bytes (1
        // + 4 + 4 = 9).
        EXPECT_EQ(b.substr(27 + 13 + 7, 9), std::string("R\4\0\0\0abcd", 9));
    }
}

TEST(FieldText, CommentsWriteNothingInBinaryFiles)
{
    MemoryFieldFile f(true);
    // Comments only exist in text files, so a binary file writes nothing and reports no error.
    f.io.WriteComment("ignored");
    EXPECT_TRUE(f.Bytes().empty());
    EXPECT_EQ(f.status.GetCode(), 0);
}

} // namespace
