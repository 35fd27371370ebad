/*
 * Tests conversion between code page 932, UTF-16 and UTF-8, the bounded reading of fixed-size
 * CP932 fields, and number formatting. Bad CP932 input decodes to U+30FB, bad UTF-8 to U+FFFD, and
 * a character without a CP932 form encodes as '?'. The field tests hold each case in a heap buffer
 * of exactly the field size, so the length helpers are checked against reading past it.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/TextConvert.h"
#include "tests/fixtures/ConsoleCapture.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace {

struct Cp932Case {
  const char* name;
  std::string bytes;
  std::u16string text;
};

class Cp932Decode : public ::testing::TestWithParam<Cp932Case> {};

TEST_P(Cp932Decode, ToUtf16) {
  const Cp932Case& c = GetParam();
  WideString w = Cp932ToWide(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
  EXPECT_EQ(w.str(), c.text);
}

// In InvalidTrailByte only the lead byte is consumed: one U+30FB, then the space and z decode
// normally. A lead byte cut off at the end still yields U+30FB rather than nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, Cp932Decode,
    ::testing::Values(
        Cp932Case{"Ascii", "Arm_L 01", u"Arm_L 01"},
        Cp932Case{"Kanji", "\x89\x45\x98\x72", u"右腕"},
        Cp932Case{"Hiragana", "\x82\xa0\x82\xf1", u"あん"},
        Cp932Case{"FullWidthLetters", "\x82\x68\x82\x6a", u"ＩＫ"},
        Cp932Case{"WaveDashLikeWindows", "\x81\x60", u"\uFF5E"},
        Cp932Case{"MinusSignLikeWindows", "\x81\x7c", u"\uFF0D"},
        Cp932Case{"NecSpecial", "\x87\x40", u"\u2460"},
        Cp932Case{"HalfWidthKatakana", "\xb1\xdf", u"\uFF71\uFF9F"},
        Cp932Case{"LeadByteCutAtEnd", std::string("ab\x82", 3), u"ab\u30FB"},
        Cp932Case{"InvalidTrailByte", std::string("\x82\x20z", 3), u"\u30FB z"},
        Cp932Case{"LoneHighBytes", std::string("\x80\xa0\xfd", 3), u"\u30FB\u30FB\u30FB"},
        Cp932Case{"UnmappedPair", std::string("\x85\x40", 2), u"\u30FB"},
        Cp932Case{"Empty", "", u""}),
    [](const ::testing::TestParamInfo<Cp932Case>& info) { return std::string(info.param.name); });

TEST(Cp932Encode, RoundTripAndUnmappable) {
  EXPECT_EQ(WideToCp932(WideString(u"右腕ＩＫ")).str(), "\x89\x45\x98\x72\x82\x68\x82\x6a");
  EXPECT_EQ(WideToCp932(WideString(u"\uFF5E")).str(), "\x81\x60");
  EXPECT_EQ(WideToCp932(WideString(u"\uFF71")).str(), "\xb1");
  // No code page 932 form: the default character, never an empty text.
  EXPECT_EQ(WideToCp932(WideString(u"a\u00e9b\U0001F600c")).str(), "a?b?c");
  EXPECT_EQ(WideToCp932(WideString(u"x\xD800y")).str(), "x?y");
}

// A cut three-byte sequence gives one U+FFFD, but the overlong pair gives one per byte. A
// four-byte sequence becomes a surrogate pair, and a lone low surrogate encodes as the UTF-8 form
// of U+FFFD.
TEST(Utf8, InvalidInputIsReplacedNotDropped) {
  EXPECT_EQ(Utf8ToWide("a\xff" "b", 3).str(), u"a\uFFFDb");
  EXPECT_EQ(Utf8ToWide("\xe5\x8f", 2).str(), u"\uFFFD");            // cut sequence
  EXPECT_EQ(Utf8ToWide("\xc0\xaf", 2).str(), u"\uFFFD\uFFFD");      // overlong
  EXPECT_EQ(Utf8ToWide("\xf0\x9f\x98\x80", 4).str(), u"\U0001F600");  // surrogate pair
  EXPECT_EQ(WideToUtf8(WideString(u"右\xDC00")).str(), "右\xef\xbf\xbd");
  // WideToUtf8Into replaces the target's old contents rather than appending to them.
  NarrowString into("old");
  WideToUtf8Into(WideString(u"腕"), into);
  EXPECT_EQ(into.str(), "腕");
  EXPECT_EQ(Utf8ToWideString(NarrowString("右腕")).str(), u"右腕");
  EXPECT_EQ(NarrowString("右腕").ToWide().str(), u"右腕");
  EXPECT_TRUE(Utf8ToWide(nullptr, 4).empty());
}

struct FieldCase {
  const char* name;
  std::string bytes;  // exactly the field's bytes (no NUL added)
  int32_t limit;
  int32_t expected;
};

class Cp932Field : public ::testing::TestWithParam<FieldCase> {};

TEST_P(Cp932Field, BoundedLength) {
  const FieldCase& c = GetParam();
  // Heap storage of exactly the field size, so a read past it is caught by ASan.
  std::vector<uint8_t> field(c.bytes.begin(), c.bytes.end());
  // Guards the table itself: a row that does not fill its field exactly would test the wrong
  // bound.
  ASSERT_EQ(field.size(), static_cast<size_t>(c.limit));
  EXPECT_EQ(Cp932FieldLength(field.data(), c.limit), c.expected);
  // Both fixed-size helpers must agree with the general Cp932FieldLength for their size.
  if (c.limit == 20) {
    EXPECT_EQ(Cp932Field20Length(field.data()), c.expected);
  } else {
    EXPECT_EQ(Cp932Field256Length(field.data()), c.expected);
  }
}

std::string Pad(std::string s, size_t n) {
  s.resize(n, '\0');
  return s;
}

// A lead byte in the last slot is left out (19, and 255 in Long) because its trail would lie past
// the field; another high byte there is left out too. The half-width katakana byte counts (20). A
// pair filling the last two slots counts in full even when its trail is invalid.
INSTANTIATE_TEST_SUITE_P(
    Table, Cp932Field,
    ::testing::Values(
        FieldCase{"LeadByteLast", std::string(19, 'a') + "\x82", 20, 19},
        FieldCase{"KatakanaLast", std::string(19, 'a') + "\xb1", 20, 20},
        FieldCase{"OtherHighByteLast", std::string(19, 'a') + "\x80", 20, 19},
        FieldCase{"PairEndsTheField", std::string(18, 'a') + "\x82\xa0", 20, 20},
        FieldCase{"BadPairAtTheEnd", std::string(18, 'a') + "\x82\x20", 20, 20},
        FieldCase{"FullWithoutNul", std::string(20, 'a'), 20, 20},
        FieldCase{"StopsAtNul", Pad("\x89\x45\x98\x72", 20), 20, 4},
        FieldCase{"AllNul", Pad("", 20), 20, 0},
        FieldCase{"Long", std::string(255, 'a') + "\xe0", 256, 255},
        FieldCase{"LongFull", std::string(256, 'a'), 256, 256}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// The decoders stop where the length helpers do, and a null field gives length 0 and an empty
// string.
TEST(Cp932Field, ToWideStaysInsideTheField) {
  std::vector<uint8_t> name(20, 'a');
  name[19] = 0x82;  // the trail byte would lie beyond the field
  EXPECT_EQ(Cp932Field20ToWide(name.data()).str(), std::u16string(19, u'a'));
  std::vector<uint8_t> text(256, 'b');
  EXPECT_EQ(Cp932Field256ToWide(text.data()).size(), 256u);
  const uint8_t bone[20] = {0x89, 0x45, 0x98, 0x72, 0x82, 0x68, 0x82, 0x6a};
  EXPECT_EQ(Cp932Field20ToWide(bone).str(), u"右腕ＩＫ");
  EXPECT_EQ(Cp932FieldLength(nullptr, 20), 0);
  EXPECT_TRUE(Cp932Field20ToWide(nullptr).empty());
}

TEST(NumberText, FormatsWithAFullStop) {
  EXPECT_EQ(IntToString(-5).str(), "-5");
  EXPECT_EQ(UIntToString(4000000000u).str(), "4000000000");
  EXPECT_EQ(ByteToString(255).str(), "255");
  EXPECT_EQ(FloatToString(0.5f).str(), "0.500000");
  EXPECT_EQ(DoubleToString(-1234.5).str(), "-1234.500000");
  char buffer[32];
  EXPECT_EQ(FormatNumberText(buffer, "%d", 42), 2);
  EXPECT_STREQ(buffer, "42");
  // Printing console lines never changes the numeric locale.
  ConsoleCapture console;
  ConsolePrint("VertexScale        %f", 0.25);
  ConsolePrintW(u"GravityScale       %f", 1.5);
  EXPECT_EQ(console.Take(), "VertexScale        0.250000\nGravityScale       1.500000\n");
  EXPECT_STREQ(std::localeconv()->decimal_point, ".");
  EXPECT_EQ(DoubleToString(2.5).str(), "2.500000");
}

}  // namespace
