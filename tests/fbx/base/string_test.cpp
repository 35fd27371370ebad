/*
 * Exercises FbxString's C-string-like behaviour: every empty value shares one static buffer, a
 * null C string reads as empty text, and operations whose source lies in the string's own buffer
 * (self-append, self-assign, replacing with a slice of itself) use the text as it stood when the
 * call began. FreeCounter installs a counting free handler for a scope and restores the previous
 * one on destruction, which lets a test see which operations release memory. The later tests pin
 * number printing with six decimals, search, replace, trim, pad, tokens, bounded formatting and
 * UTF-8/UTF-16 conversion with U+FFFD for malformed input.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "fbx/base/FbxString.h"

namespace {

// gFrees counts non-null pointers given to the free handler and gNullFrees counts null ones;
// FreeCounter's constructor zeroes both.
int gFrees = 0;
int gNullFrees = 0;
// Records whether the pointer was null, then still calls free, so blocks are released while they
// are counted.
void CountingFree(void* memory)
{
    if (memory)
        ++gFrees;
    else
        ++gNullFrees;
    free(memory);
}

// Scoped swap of the free handler. The destructor puts the saved handler back, so later tests free
// memory through the usual path again.
struct FreeCounter
{
    // A default member initializer runs before the constructor body, so this captures the handler
    // in effect before CountingFree replaces it.
    FbxFreeProc saved = FbxMemGetFreeHandler();
    FreeCounter()
    {
        gFrees = gNullFrees = 0;
        FbxMemSetFreeHandler(&CountingFree);
    }
    ~FreeCounter() { FbxMemSetFreeHandler(saved); }
};

} // namespace

// Every way of building an empty string must give the identical Data pointer, not merely equal
// text: default, null, null assignment, an empty literal, a zero byte count and a zero repeat
// count.
TEST(FbxString, SharedEmptyBuffer)
{
    FbxString a;
    FbxString b(nullptr);
    FbxString c("abc");
    // The cast selects the const char* assignment over the char and number overloads. Assigning
    // null must drop "abc" and fall back to the shared buffer.
    c = static_cast<const char*>(nullptr);
    FbxString d("");
    FbxString e("x", 0);
    FbxString f('z', 0);
    EXPECT_EQ(a.Data(), b.Data());
    EXPECT_EQ(a.Data(), c.Data());
    EXPECT_EQ(a.Data(), d.Data());
    EXPECT_EQ(a.Data(), e.Data());
    EXPECT_EQ(a.Data(), f.Data());
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.Length(), 0u);
    EXPECT_STREQ(a, "");

    // Destroying, clearing and detaching an empty string frees nothing.
    FreeCounter counter;
    {
        FbxString g;
        FbxString h(nullptr);
        h.Clear();
        // DetachBuffer on an empty string gives null rather than the shared buffer, so a caller
        // never frees the static one.
        EXPECT_EQ(h.DetachBuffer(), nullptr);
    }
    // Destroying g, clearing h and detaching from h all left the shared buffer alone.
    EXPECT_EQ(gFrees, 0);
    {
        FbxString owned("q");
    }
    // This checks that the counter works: one owned buffer freed on destruction shows that the
    // zero above means something.
    EXPECT_EQ(gFrees, 1);
}

TEST(FbxString, OwnedBufferWithZeroByteCountsAsEmpty)
{
    FbxString s("abc");
    // The char '\0' leaves a buffer whose first byte is the terminator. Emptiness is therefore
    // judged by the contents, and the append below starts at offset 0.
    s = '\0';
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.Length(), 0u);
    EXPECT_EQ(s, "");
    s += "de";
    EXPECT_EQ(s, "de");
}

TEST(FbxString, ConstructionAndNumbers)
{
    FbxString bytes("a\0b", 3);
    EXPECT_EQ(bytes.Length(), 1u); // the NUL is copied, length stops there
    // The byte after the embedded NUL was copied too, so all three bytes were taken even though
    // Length stops at 1.
    EXPECT_EQ(bytes.Data()[2], 'b');
    EXPECT_EQ(FbxString('x', 3), "xxx");
    EXPECT_EQ(FbxString(-42), "-42");
    // Doubles and floats print with six decimals, as printf's %f does.
    EXPECT_EQ(FbxString(2.5), "2.500000");
    EXPECT_EQ(FbxString(0.25f), "0.250000");
    // A number on either side of operator+ is turned into text the same way the constructors do
    // it.
    EXPECT_EQ(FbxString("n") + -12, "n-12");
    EXPECT_EQ(7 + FbxString("x"), "7x");
    EXPECT_EQ(FbxString("v") + 1.5, "v1.500000");
    EXPECT_EQ(FbxString("v") + 1.5f, "v1.500000");
    EXPECT_EQ(1.5f + FbxString("v"), "1.500000v");
    // Large magnitudes print in full rather than being cut.
    FbxString big(1e300);
    // The %f form of 1e300 has 301 integer digits, and ".000000" adds 7, giving 308 characters.
    EXPECT_EQ(big.Length(), 301u + 7u);
    EXPECT_EQ(big.Right(7), ".000000");

    FbxString s;
    s = 12;
    EXPECT_EQ(s, "12");
    s = 0.5;
    EXPECT_EQ(s, "0.500000");
    s += 3;
    // += with an int appends its decimal text, so "0.500000" followed by "3" gives "0.5000003".
    EXPECT_EQ(s, "0.5000003");
    s = 'c';
    // The float appends in the same six-decimal form after the single char 'c'.
    s += 1.0f;
    EXPECT_EQ(s, "c1.000000");
}

TEST(FbxString, AppendingAndConcatenation)
{
    FbxString s;
    // Appending a null C string changes nothing.
    s += static_cast<const char*>(nullptr);
    EXPECT_TRUE(s.IsEmpty());
    s += "ab";
    s += 'c';
    s += FbxString("d");
    EXPECT_EQ(s, "abcd");

    // AppendN empties the string on a null source or a zero count.
    FbxString n("abc");
    // AppendN copies at most n bytes and stops early at the source's terminator. With count 10,
    // "q" adds only one byte.
    n.AppendN("xyz", 2);
    EXPECT_EQ(n, "abcxy");
    n.AppendN("q", 10);
    EXPECT_EQ(n, "abcxyq");
    // The text already held ("abcxyq") is lost as well, not only the append.
    n.AppendN(nullptr, 3);
    EXPECT_TRUE(n.IsEmpty());
    n = "abc";
    n.AppendN("x", 0);
    EXPECT_TRUE(n.IsEmpty());

    FbxString m;
    // AssignN replaces the text under the same rules: 3 bytes of "hello", up to the terminator of
    // "hi", and empty for a null source.
    m.AssignN("hello", 3);
    EXPECT_EQ(m, "hel");
    m.AssignN("hi", 10);
    EXPECT_EQ(m, "hi");
    m.AssignN(nullptr, 3);
    EXPECT_TRUE(m.IsEmpty());

    EXPECT_EQ(FbxString("a") + FbxString("b"), "ab");
    // A null C string on either side of + acts as empty text.
    EXPECT_EQ(FbxString("a") + static_cast<const char*>(nullptr), "a");
    EXPECT_EQ(static_cast<const char*>(nullptr) + FbxString("b"), "b");
    EXPECT_EQ("x" + FbxString("y"), "xy");
    // Evaluation runs left to right: '<' + FbxString builds a string, then + '>' appends to it.
    EXPECT_EQ('<' + FbxString("y") + '>', "<y>");
    EXPECT_TRUE((FbxString() + FbxString()).IsEmpty());
    // Joining two empty values must still give the shared buffer, not a freshly allocated one-byte
    // buffer.
    EXPECT_EQ((FbxString() + "").Data(), FbxString().Data());
}

// In each call below the source points into the string's own buffer, which the call may
// reallocate.
TEST(FbxString, SelfAppendAndSelfAssign)
{
    FbxString s("abc");
    // The source is s itself, so its text must be read before or while the buffer grows.
    s += s;
    EXPECT_EQ(s, "abcabc");
    // AppendBytes(count, source) reads from offset 1 of s itself, so "bc" is appended.
    s.AppendBytes(2, s.Data() + 1);
    EXPECT_EQ(s, "abcabcbc");
    s = s;
    EXPECT_EQ(s, "abcabcbc");
    // A pointer into the middle of s keeps its tail: "abcabcbc" from offset 3 gives "abcbc".
    s = s.Data() + 3;
    EXPECT_EQ(s, "abcbc");
    // Assign(count, source) takes 2 bytes from offset 3 of "abcbc", which are "bc".
    s.Assign(2, s.Data() + 3);
    EXPECT_EQ(s, "bc");
    // A range that would run past our own terminator stops at it.
    s.AppendBytes(10, s.Data());
    // The range stopped at s's own terminator and was not read past it, so only "bc" was appended.
    EXPECT_EQ(s, "bcbc");
    // Twelve doublings of 4 characters give 4 << 12 = 16384. Each doubling reads from the buffer
    // that is being outgrown.
    for (int i = 0; i < 12; ++i)
        s += s; // repeated self-append across reallocations
    EXPECT_EQ(s.Length(), 4u << 12);
    EXPECT_EQ(s.Left(6), "bcbcbc");

    FbxString t("xy");
    // InitConcat joins two ranges that both point into t.
    t.InitConcat(t.Length(), t.Data(), t.Length(), t.Data());
    EXPECT_EQ(t, "xyxy");
    // The replacement is the text as it stood when the call began.
    t.ReplaceAll("x", t.Data() + 1);
    // Worked: t is "xyxy" and the replacement is "yxy". Each x becomes "yxy", so the result is
    // "yxy"+"y"+"yxy"+"y" = "yxyyyxyy".
    EXPECT_EQ(t, "yxyyyxyy");
}

// Compare is pinned to exactly -1, 0 or 1. CompareIgnoreCase is checked only for its sign.
TEST(FbxString, Comparisons)
{
    FbxString abc("ABC");
    EXPECT_TRUE(abc == "ABC");
    EXPECT_TRUE(FbxString("abc") > abc);
    EXPECT_TRUE(FbxString("\xE3") > FbxString("z")); // unsigned bytes
    EXPECT_TRUE("\xE3" > FbxString("z"));
    EXPECT_TRUE(FbxString() == static_cast<const char*>(nullptr));
    EXPECT_TRUE(static_cast<const char*>(nullptr) == FbxString());
    EXPECT_EQ(abc.Compare("ABD"), -1);
    EXPECT_EQ(abc.Compare("ABB"), 1);
    EXPECT_EQ(abc.Compare("ABC"), 0);
    // A null argument counts as empty text, so a non-empty string compares after it.
    EXPECT_EQ(abc.Compare(nullptr), 1);
    EXPECT_EQ(abc.CompareIgnoreCase("abc"), 0);
    EXPECT_LT(abc.CompareIgnoreCase("abd"), 0);
    EXPECT_TRUE("ABB" < abc);
    EXPECT_TRUE("ABC" <= abc);
    EXPECT_TRUE("ABC" >= abc);
    EXPECT_TRUE("ABD" != abc);
    EXPECT_TRUE(abc <= FbxString("ABC"));
    EXPECT_TRUE(abc >= "ABB");
    EXPECT_TRUE(abc < "ABCD");
}

// Out-of-range indices, whether negative or at the length, give 0 from CharAt. DataAt gives the
// shared empty buffer, not a pointer to the terminator.
TEST(FbxString, Access)
{
    FbxString s("abc");
    EXPECT_EQ(s.CharAt(1), 'b');
    EXPECT_EQ(s.CharAt(3), 0);
    EXPECT_EQ(s.CharAt(-1), 0);
    EXPECT_EQ(*s.DataAt(2), 'c');
    EXPECT_EQ(s.DataAt(3), FbxString().Data());
    EXPECT_EQ(s.DataAt(-5), FbxString().Data());
    EXPECT_TRUE(FbxString::CharInSet('b', "abc"));
    EXPECT_FALSE(FbxString::CharInSet('d', "abc"));
    // A null set contains no character.
    EXPECT_FALSE(FbxString::CharInSet('d', nullptr));

    FbxString t;
    EXPECT_EQ(t.DetachBuffer(), nullptr);
    t = "xy";
    // DetachBuffer hands the heap buffer to the caller, who must release it with FbxMemFree, and
    // leaves the string empty.
    char* buffer = t.DetachBuffer();
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_STREQ(buffer, "xy");
    FbxMemFree(buffer);

    FbxString u("uu");
    u.Swap(s);
    EXPECT_EQ(u, "abc");
    EXPECT_EQ(s, "uu");

    // Move construction leaves the source empty and still usable.
    FbxString moved(std::move(u));
    EXPECT_EQ(moved, "abc");
    EXPECT_TRUE(u.IsEmpty());
}

// AllocBuffer(n, old) gives s a buffer for n characters and hands back the previous one in old for
// the caller to free. A zero count returns s to the shared buffer; a negative count fails.
TEST(FbxString, Buffers)
{
    FbxString s("abc");
    char* old = nullptr;
    EXPECT_TRUE(s.AllocBuffer(4, old));
    EXPECT_STREQ(old, "abc");
    FbxMemFree(old);
    // Index n already holds a terminator, so writing n bytes through MutableData is enough to form
    // the text.
    EXPECT_EQ(s.Data()[4], 0);
    memcpy(s.MutableData(), "wxyz", 4);
    EXPECT_EQ(s, "wxyz");

    EXPECT_TRUE(s.AllocBuffer(0, old));
    EXPECT_STREQ(old, "wxyz");
    FbxMemFree(old);
    EXPECT_EQ(s.Data(), FbxString().Data());

    s = "abc";
    // Failure still discards "abc": s ends empty, and old is null, so there is nothing to free.
    EXPECT_FALSE(s.AllocBuffer(-1, old));
    EXPECT_EQ(old, nullptr);
    EXPECT_TRUE(s.IsEmpty());

    // NewBuffer follows the same size rules but does not hand back the previous buffer.
    EXPECT_TRUE(s.NewBuffer(2));
    EXPECT_EQ(s.Data()[2], 0);
    EXPECT_FALSE(s.NewBuffer(-3));
    EXPECT_TRUE(s.IsEmpty());
}

TEST(FbxString, Search)
{
    FbxString s("abcabc");
    EXPECT_EQ(s.Find('b'), 1);
    EXPECT_EQ(s.Find('b', 2), 4);
    EXPECT_EQ(FbxString("abc").Find('b', -1), -1);
    EXPECT_EQ(s.Find('z'), -1);
    // An empty pattern with a start past the end reports the length, 3. A null pattern reports 0
    // whatever the start.
    EXPECT_EQ(FbxString("abc").Find("", 10), 3);
    EXPECT_EQ(FbxString("abc").Find(static_cast<const char*>(nullptr), 2), 0);
    EXPECT_EQ(s.Find("ca"), 2);
    EXPECT_EQ(s.Find("bc", 2), 4);
    EXPECT_EQ(s.Find("bc", -1), -1);
    EXPECT_EQ(s.FindAnyOf("xc"), 2);
    // FindAnyOf returns the first index, at or after start, that holds any character of the set:
    // 'c' at 2, then at 5.
    EXPECT_EQ(s.FindAnyOf("xc", 3), 5);
    EXPECT_EQ(s.FindAnyOf(nullptr), -1);
    EXPECT_EQ(s.FindAnyOf("xy"), -1);
    // FindLast scans from the end and finds the second 'a', at index 3.
    EXPECT_EQ(s.FindLast('a'), 3);
    EXPECT_EQ(s.FindLast('q'), -1);
    EXPECT_EQ(FbxString().Find('a'), -1);
}

TEST(FbxString, Replace)
{
    struct Row
    {
        const char* text;
        const char* pattern;
        const char* replacement;
        const char* expected;
        bool result;
    };
    const Row rows[] = {
        {"aaa", "a", "b", "bbb", true},
        {"abc", "a", "", "bc", false}, // final start index 0
        {"abcabc", "bc", "XYZ", "aXYZaXYZ", true},
        {"abc", "z", "y", "abc", false},
        {"aa", "a", "aa", "aaaa", true}, // replacement holding the pattern
        {"abc", "", "x", "abc", false},  // empty pattern: no endless loop
        {"", "a", "b", "", false},
        {"xx", "xx", "", "", false},
    };
    // The result is not whether the text changed: removing a match at index 0 ("abc" to "bc", "xx"
    // to "") reports false. Scanning resumes after each inserted replacement, so "aa" with
    // replacement "aa" ends as "aaaa" instead of looping.
    for (const Row& row : rows)
    {
        FbxString s(row.text);
        EXPECT_EQ(s.ReplaceAll(row.pattern, row.replacement), row.result) << row.text << " " << row.pattern;
        EXPECT_EQ(s, row.expected) << row.text << " " << row.pattern;
    }

    FbxString s("a-b-c");
    int start = 2;
    // ReplaceNext replaces the first match at or after start and moves start past the replacement.
    // The match is at 3 and three characters go in, so start becomes 6.
    EXPECT_TRUE(s.ReplaceNext("-", "+++", start));
    EXPECT_EQ(s, "a-b+++c");
    EXPECT_EQ(start, 6);
    EXPECT_FALSE(s.ReplaceNext("-", "+", start));
    // No '-' lies at or after 6, and start is left unchanged on failure.
    EXPECT_EQ(start, 6);
    // Replace changes only the first match from the beginning, the '-' at index 1.
    EXPECT_TRUE(s.Replace("-", "="));
    EXPECT_EQ(s, "a=b+++c");
    // A null pattern or a null replacement makes each form return false and leaves the text as it
    // was.
    EXPECT_FALSE(s.Replace(nullptr, "x"));
    EXPECT_FALSE(s.Replace("a", nullptr));
    EXPECT_FALSE(s.ReplaceAll(nullptr, "x"));

    EXPECT_TRUE(s.ReplaceChar('+', '_'));
    EXPECT_EQ(s, "a=b___c");
    EXPECT_FALSE(s.ReplaceChar('?', '_'));
    FbxString empty;
    // ReplaceChar reports whether any character was found, so an empty string gives false.
    EXPECT_FALSE(empty.ReplaceChar('a', 'b'));
}

TEST(FbxString, CaseTrimPad)
{
    // Case mapping touches only ASCII letters and digits stay as they are; the non-ASCII byte
    // passes through unchanged.
    EXPECT_EQ(FbxString("aBc1\xE3").Upper(), "ABC1\xE3");
    EXPECT_EQ(FbxString("aBc1").Lower(), "abc1");
    EXPECT_TRUE(FbxString().Upper().IsEmpty());

    struct TrimRow
    {
        const char* text;
        int side;
        char character;
        const char* expected;
    };
    // In these rows side 0 trims the right, 1 the left, and 2 or 7 both ends. Character 0 trims
    // whitespace (space, tab, \n, \r, \v, \f); any other character trims only itself.
    const TrimRow trims[] = {
        {" \tab \n", 2, 0, "ab"},     {" \tab \n", 0, 0, " \tab"}, {" \tab \n", 1, 0, "ab \n"},
        {"xxaxx", 0, 'x', "xxa"},     {"xxaxx", 1, 'x', "axx"},    {"xxaxx", 7, 'x', "a"},
        {" \r\v\f ", 2, 0, ""},       {"", 2, 0, ""},              {"a", 2, 'x', "a"},
    };
    for (const TrimRow& row : trims)
        EXPECT_EQ(FbxString(row.text).Trim(row.side, row.character), row.expected) << row.text << row.side;

    struct PadRow
    {
        const char* text;
        int alignment;
        size_t width;
        const char* expected;
    };
    // Alignment 0 pads on the right, 1 on the left, and 2 on both sides with the odd extra on the
    // right (width 6 gives "*abc**"). A width below the length truncates ("ab", or "" at 0).
    // Alignment 3 returns the text unchanged.
    const PadRow pads[] = {
        {"abc", 2, 7, "**abc**"}, {"abc", 2, 6, "*abc**"}, {"abc", 1, 2, "ab"}, {"abc", 0, 5, "abc**"},
        {"abc", 1, 5, "**abc"},   {"abc", 3, 5, "abc"},    {"abc", 0, 0, ""},   {"", 0, 2, "**"},
        {"abc", 0, 3, "abc"},
    };
    for (const PadRow& row : pads)
        EXPECT_EQ(FbxString(row.text).Pad(row.alignment, row.width, '*'), row.expected)
            << row.text << row.alignment << row.width;
}

// Mid clamps a long count to the end but returns empty for a start past the end, a negative start,
// or a zero or negative count. Left and Right clamp large counts and return empty for counts of
// zero or below.
TEST(FbxString, Substrings)
{
    FbxString abc("abc");
    EXPECT_EQ(abc.Mid(1, 100), "bc");
    EXPECT_TRUE(abc.Mid(4, 1).IsEmpty());
    EXPECT_TRUE(abc.Mid(1, 0).IsEmpty());
    EXPECT_TRUE(abc.Mid(1, -1).IsEmpty());
    EXPECT_TRUE(abc.Mid(-1, 2).IsEmpty());
    EXPECT_TRUE(abc.Mid(3).IsEmpty());
    EXPECT_EQ(abc.Mid(1), "bc");
    EXPECT_EQ(abc.Right(5), "abc");
    EXPECT_EQ(abc.Right(2), "bc");
    EXPECT_TRUE(abc.Right(0).IsEmpty());
    EXPECT_TRUE(abc.Right(-1).IsEmpty());
    EXPECT_TRUE(abc.Left(0).IsEmpty());
    EXPECT_EQ(abc.Left(2), "ab");
    EXPECT_EQ(abc.Left(9), "abc");
    EXPECT_TRUE(abc.Left(-2).IsEmpty());

    // Copying a substring into the string itself.
    FbxString s("hello");
    // The arguments are source, count and start: 3 characters from index 1 of "hello" give "ell",
    // even though the source is s itself.
    EXPECT_TRUE(s.CopySubString(s, 3, 1));
    EXPECT_EQ(s, "ell");
    EXPECT_FALSE(s.CopySubString(s, 1, 9));
    // A start of 9 lies past the end of "ell", so the call fails and leaves s empty.
    EXPECT_TRUE(s.IsEmpty());
}

// Runs of delimiters count as one separator, and leading or trailing ones add no empty tokens:
// ",a,,b," gives 2. Each character of the set separates on its own. A null set makes the whole
// text one token.
TEST(FbxString, Tokens)
{
    FbxString s(",a,,b,");
    EXPECT_EQ(s.TokenCount(","), 2);
    EXPECT_EQ(s.Token(0, ","), "a");
    EXPECT_EQ(s.Token(1, ","), "b");
    EXPECT_TRUE(s.Token(2, ",").IsEmpty());
    EXPECT_TRUE(s.Token(-1, ",").IsEmpty());
    EXPECT_EQ(FbxString().TokenCount(","), 0);
    EXPECT_EQ(FbxString(",,,").TokenCount(","), 0);
    FbxString path("a b;c  d");
    EXPECT_EQ(path.TokenCount(" ;"), 4);
    EXPECT_EQ(path.Token(3, " ;"), "d");
    EXPECT_EQ(path.TokenCount(nullptr), 1);
    EXPECT_EQ(path.Token(0, nullptr), "a b;c  d");
}

TEST(FbxString, FormatText)
{
    char buffer[8];
    // The return value is the number of characters written, without the terminator.
    EXPECT_EQ(FbxFormatText(buffer, sizeof buffer, "%d-%s", 12, "ab"), 5);
    EXPECT_STREQ(buffer, "12-ab");
    // Output is cut to size minus one plus a terminator: 10 characters into 8 bytes gives 7. A
    // size of 0 writes nothing and returns 0.
    EXPECT_EQ(FbxFormatText(buffer, sizeof buffer, "%s", "0123456789"), 7);
    EXPECT_STREQ(buffer, "0123456");
    EXPECT_EQ(FbxFormatText(buffer, 0, "%s", "x"), 0);
    EXPECT_EQ(FbxFormatText(buffer, sizeof buffer, "%.2f", 1.5), 4);
    EXPECT_STREQ(buffer, "1.50");
}

// Each converter allocates its result into the reference argument, which the caller releases with
// FbxMemFree, and can optionally report a count.
TEST(FbxString, TextConversions)
{
    // "aé日😀" in UTF-8 and UTF-16.
    const char* utf8 = "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80";
    const char16_t wide[] = u"a\u00E9\u65E5\U0001F600";

    // w starts non-null so the check below shows that a null source sets it to null.
    char16_t* w = reinterpret_cast<char16_t*>(1);
    size_t count = 0;
    FbxTextUTF8ToWide(nullptr, w, &count);
    EXPECT_EQ(w, nullptr);

    FbxTextUTF8ToWide(utf8, w, &count);
    ASSERT_NE(w, nullptr);
    // The count is the source's byte length plus the terminator (10 + 1), not the 6 UTF-16 units
    // produced.
    EXPECT_EQ(count, strlen(utf8) + 1);
    EXPECT_EQ(std::u16string(w), std::u16string(wide));
    FbxMemFree(w);

    char* n = nullptr;
    FbxTextWideToUTF8(wide, n, &count);
    ASSERT_NE(n, nullptr);
    // The count here is 8 for each of the 6 UTF-16 units counted with the terminator (48), not the
    // 11 bytes of text.
    EXPECT_EQ(count, 8u * 6u);
    EXPECT_STREQ(n, utf8);
    FbxMemFree(n);

    // The ANSI code page is UTF-8 here; the buffer grows where UTF-8 needs
    // more than two bytes a unit.
    FbxTextWideToAnsi(wide, n, &count);
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(n, utf8);
    // Only a lower bound is checked: the text and its terminator must fit.
    EXPECT_GE(count, strlen(utf8) + 1);
    FbxMemFree(n);
    // A null count pointer is accepted.
    FbxTextAnsiToWide(utf8, w, nullptr);
    EXPECT_EQ(std::u16string(w), std::u16string(wide));
    FbxMemFree(w);
    FbxTextAnsiToUTF8(utf8, n, &count);
    EXPECT_STREQ(n, utf8);
    EXPECT_EQ(count, strlen(utf8) + 1);
    FbxMemFree(n);
    FbxTextUTF8ToAnsi(utf8, n, &count);
    EXPECT_STREQ(n, utf8);
    EXPECT_EQ(count, strlen(utf8) + 1);
    FbxMemFree(n);

    // Malformed input becomes replacement characters, never a crash.
    FbxTextUTF8ToWide("a\xFF\xC3", w, &count);
    // Each bad byte after the 'a' yields its own U+FFFD.
    EXPECT_EQ(std::u16string(w), std::u16string(u"a\uFFFD\uFFFD"));
    FbxMemFree(w);
    const char16_t lone[] = {0xD800, u'x', 0xDC00, 0};
    FbxTextWideToUTF8(lone, n, nullptr);
    // The unpaired surrogates on each side of 'x' each become the three-byte UTF-8 form of U+FFFD.
    EXPECT_STREQ(n, "\xEF\xBF\xBDx\xEF\xBF\xBD");
    FbxMemFree(n);
    FbxTextUTF8ToAnsi("\xFF\xFF", n, &count);
    EXPECT_STREQ(n, "\xEF\xBF\xBD\xEF\xBF\xBD");
    // 2 replacements of 3 bytes each plus the terminator give 7.
    EXPECT_EQ(count, 7u);
    FbxMemFree(n);
    // A cut sequence is one U+FFFD for each of its bytes.
    FbxTextUTF8ToWide("a\xE3\x81" "b", w, nullptr);
    // Two replacements stand for the two cut bytes, and decoding resumes at 'b'.
    EXPECT_EQ(std::u16string(w), std::u16string(u"a\uFFFD\uFFFDb"));
    FbxMemFree(w);
    // Overlong and surrogate encodings are rejected.
    FbxTextUTF8ToWide("\xC0\xAF\xED\xA0\x80", w, nullptr);
    // Only the kind of each unit is pinned, not how many replacement units come out.
    for (const char16_t* p = w; *p; ++p)
        EXPECT_EQ(*p, 0xFFFD);
    FbxMemFree(w);
}
