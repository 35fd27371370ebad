// The configuration scanner: tokens, slices and number parsing.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/ConfigXmlScanner.h"
#include "tests/fixtures/XmlConfigWriter.h"

using namespace VELDRUN;

namespace {

// Token stream as text: "<name" start, "</name" end, 'text' text.
std::string Tokens(const std::string& document) {
  // Same wrapping as ReadText: the length is explicit, so the NUL row keeps its trailing bytes.
  NarrowString bytes(document.data(), static_cast<int64_t>(document.size()));
  XmlScanner s;
  s.Open(StringSlice::FromString(bytes));
  std::string out;
  // The 100-token cap ends the loop even if Next never returns false.
  for (int guard = 0; guard < 100 && s.Next(); ++guard) {
    if (!out.empty()) out += ' ';
    if (s.kind == XmlScanner::kElementStart) out += "<" + std::string(s.name.view());
    else if (s.kind == XmlScanner::kElementEnd) out += "</" + std::string(s.name.view());
    else if (s.kind == XmlScanner::kText) out += "'" + std::string(s.text.view()) + "'";
    else out += "?";
  }
  return out;
}

// `label` names the row in failure output; `tokens` is the expected text from Tokens.
struct TokenCase {
  const char* label;
  std::string document;
  const char* tokens;
};

// "<a/>" gives a start and an end both named "a/", while "<a />" gives plain "a". A BOM in front
// of the declaration makes it an element named xml. Only a space ends a name, and an unterminated
// quote yields no tokens.
TEST(ConfigXmlScanner, TokenTable) {
  const TokenCase cases[] = {
      {"plain element", "<a>x</a>", "<a 'x' </a"},
      {"empty document", "", ""},
      {"no tags", "just text", ""},
      {"self-closing without space keeps the slash", "<a/>", "<a/ </a/"},
      {"self-closing with space", "<a />", "<a </a"},
      {"declaration consumed", "<?xml version=\"1.0\"?><r></r>", "<r </r"},
      {"BOM then declaration is an element named xml", "\xEF\xBB\xBF<?xml version='1.0'?><r></r>",
       "<xml </xml <r </r"},
      {"BOM alone", "\xEF\xBB\xBF<r>1</r>", "<r '1' </r"},
      {"text trimmed, inner blanks kept", "<a> \t\r\n 2.5  x \n</a>", "<a '2.5  x' </a"},
      {"blank text is no token", "<a>  \n </a>", "<a </a"},
      {"text only right after a start tag", "lead<a></a>tail<b>t</b>", "<a </a <b 't' </b"},
      {"attributes end the name at a space", "<a k=\"v\" j='w'>t</a>", "<a 't' </a"},
      {"quoted > inside an attribute", "<a k=\"x>y\" j='>'>t</a>", "<a 't' </a"},
      {"quote of the other kind inside quotes", "<a k=\"it's\">t</a>", "<a 't' </a"},
      {"only the space ends a name", "<a\tb>t</a\tb>", "<a\tb 't' </a\tb"},
      {"comment skipped", "<a><!-- note --></a>", "<a </a"},
      {"comment holding tags and quotes", "<a><!-- <b k='>'> \" --></a>", "<a </a"},
      {"comment before the root", "<!-- c --><r>1</r>", "<r '1' </r"},
      {"empty comment", "<r><!----></r>", "<r </r"},
      {"the opening dashes do not close it", "<r><!--> still --></r>", "<r </r"},
      {"comment before text", "<a><!-- c --> 2.5 </a>", "<a '2.5' </a"},
      {"comment after text ends the text", "<a>2.5<!-- c -->x</a>", "<a '2.5' </a"},
      {"unterminated comment ends the document", "<r>1</r><!-- x <b></b>", "<r '1' </r"},
      {"unterminated comment where text may start", "<r><!-- x </r>", "<r"},
      {"unterminated tag ends the document", "<a>x</a><b", "<a 'x' </a"},
      {"unterminated quote ends the document", "<a k=\"x>t</a>", ""},
      {"text up to the end of the buffer", "<a>tail", "<a 'tail'"},
      {"NUL after a tag ends the search", std::string("<a></a>\0<b></b>", 15), "<a </a"},
      {"question mark inside a tag closes it", "<a ?>t", "<a </a"},
      {"empty names", "<></>", "< </"},
  };
  // The label is streamed into the failure message so the failing row can be found.
  for (const TokenCase& c : cases) EXPECT_EQ(Tokens(c.document), c.tokens) << c.label;
}

// Once the end is reached, position is -1, and every later Next and SkipElement returns false.
TEST(ConfigXmlScanner, EndIsSticky) {
  NarrowString bytes("<a>");
  XmlScanner s;
  s.Open(StringSlice::FromString(bytes));
  EXPECT_TRUE(s.Next());
  EXPECT_FALSE(s.Next());
  EXPECT_EQ(s.position, -1);
  EXPECT_FALSE(s.Next());
  EXPECT_FALSE(s.SkipElement());
}

// From a start token, SkipElement consumes everything through the matching end, including nested
// and self-closing children. The next token is `<z>`.
TEST(ConfigXmlScanner, SkipElementConsumesNestedElements) {
  NarrowString bytes("<r><a><b>1</b><c/><d>x<e/>y</d></a><z>2</z></r>");
  XmlScanner s;
  s.Open(StringSlice::FromString(bytes));
  ASSERT_TRUE(s.Next());  // <r>
  ASSERT_TRUE(s.Next());  // <a>
  ASSERT_TRUE(s.SkipElement());
  ASSERT_TRUE(s.Next());
  EXPECT_EQ(s.kind, XmlScanner::kElementStart);
  EXPECT_TRUE(s.name.EqualsCString("z"));
}

// 200000 unclosed starts: SkipElement must reach the end of input and return false, leaving
// position at -1.
TEST(ConfigXmlScanner, DeepNestingDoesNotExhaustTheStack) {
  std::string doc;
  for (int i = 0; i < 200000; ++i) doc += "<a>";
  NarrowString bytes(doc.data(), static_cast<int64_t>(doc.size()));
  XmlScanner s;
  s.Open(StringSlice::FromString(bytes));
  ASSERT_TRUE(s.Next());
  EXPECT_FALSE(s.SkipElement());
  EXPECT_EQ(s.position, -1);
}

// Return value and value are checked separately. The value changes only for a readable number in a
// `k` element, and true comes back only for the two empty `k` rows.
TEST(ConfigXmlScanner, TypedReads) {
  struct Case {
    const char* document;
    bool result;
    double value;
  };
  const Case cases[] = {
      {"<k>2.5</k>", false, 2.5},
      {"<k/>", false, 7.0},  // name is "k/": another key
      {"<k />", true, 7.0},
      {"<k></k>", true, 7.0},
      {"<k><n>3</n>2.5</k>", false, 7.0},
      {"<j>2.5</j>", false, 7.0},
      {"<k>1e999</k>", false, 7.0},
      {"<k>nan</k>", false, 7.0},
      {"<k>", false, 7.0},
  };
  for (const Case& c : cases) {
    NarrowString bytes(c.document);
    XmlScanner s;
    s.Open(StringSlice::FromString(bytes));
    ASSERT_TRUE(s.Next()) << c.document;
    double v = 7.0;
    // `v` starts at 7.0 so any write shows up in the value column.
    EXPECT_EQ(s.ReadDouble("k", v), c.result) << c.document;
    EXPECT_EQ(v, c.value) << c.document;
  }
}

TEST(ConfigXmlScanner, SliceOperations) {
  NarrowString bytes("hello");
  StringSlice all = StringSlice::FromString(bytes);
  EXPECT_EQ(all.Length(), 5u);
  // Arguments are start and length, with -1 meaning up to the end: offset 2 of "hello" gives
  // "llo".
  StringSlice tail = StringSlice::Make(all, 2, -1);
  EXPECT_EQ(tail.view(), "llo");
  StringSlice mid = StringSlice::Make(all, 1, 2);
  // EqualsCString needs an equal length as well as equal bytes, so neither "e" nor "ell" matches
  // "el".
  EXPECT_TRUE(mid.EqualsCString("el"));
  EXPECT_FALSE(mid.EqualsCString("e"));
  EXPECT_FALSE(mid.EqualsCString("ell"));
  EXPECT_EQ(StringSlice::Make(all, 9, 1).Length(), 0u);  // outside: empty
  EXPECT_EQ(mid.ToNarrowString().view(), "el");
  EXPECT_EQ(StringSlice::FromCString("abc").Length(), 3u);

  XmlScanner s;
  // The view keeps the NUL at offset 4 followed by a final '<'.
  NarrowString doc(std::string_view("ab<c\0<", 6));
  s.Open(StringSlice::FromString(doc));
  EXPECT_EQ(s.FindChar(0, '<'), 2);
  // The search stops at a NUL, so the '<' after it at offset 5 is never found.
  EXPECT_EQ(s.FindChar(4, '<'), -1);  // NUL at the offset
  EXPECT_EQ(s.FindChar(3, 'z'), -1);
  EXPECT_EQ(s.FindChar(99, '<'), -1);
  EXPECT_TRUE(s.StartsWith(2, "<c"));
  EXPECT_FALSE(s.StartsWith(5, "<c"));
}

// ParseConfigDouble fails only on overflow, infinity or NaN, and then leaves the value untouched.
// Otherwise it skips leading blanks, stops at junk or ',', reads hex, gives 0 when there are no
// digits, and turns underflow into 0.
TEST(ConfigNumbers, AtofAndAtoiForms) {
  struct DoubleCase {
    const char* text;
    bool ok;
    double value;
  };
  const DoubleCase doubles[] = {
      {"2.5", true, 2.5},        {"  -0.125xyz", true, -0.125}, {"+3", true, 3.0},
      {"1e2", true, 100.0},      {".5", true, 0.5},             {"abc", true, 0.0},
      {"", true, 0.0},           {"0x10", true, 16.0},          {"1,5", true, 1.0},
      {"1e999", false, 0.0},     {"-1e999", false, 0.0},        {"inf", false, 0.0},
      {"nan", false, 0.0},       {"1e-999", true, 0.0},
  };
  for (const DoubleCase& c : doubles) {
    double v = 42.0;
    EXPECT_EQ(ParseConfigDouble(c.text, &v), c.ok) << c.text;
    // Failure must leave the caller's 42.0 in place.
    if (c.ok) EXPECT_EQ(v, c.value) << c.text;
    else EXPECT_EQ(v, 42.0) << c.text;
  }
  struct IntCase {
    const char* text;
    bool ok;
    int32_t value;
  };
  // The integer range is 32 bits: 2147483648 fails, while INT32_MIN passes. "1.9" stops at the '.'
  // and gives 1.
  const IntCase ints[] = {
      {"12", true, 12},     {"12abc", true, 12},          {"abc", true, 0},
      {" \t-7", true, -7},  {"+5", true, 5},              {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},                   {"2147483648", false, 0},
      {"99999999999999999999", false, 0},                 {"1.9", true, 1},
      {"", true, 0},
  };
  for (const IntCase& c : ints) {
    int32_t v = 42;
    EXPECT_EQ(ParseConfigInt(c.text, &v), c.ok) << c.text;
    // On failure the value stays 42; on success it is the parsed number.
    EXPECT_EQ(v, c.ok ? c.value : 42) << c.text;
  }
}

// Numbers keep '.' even when the C library's numeric locale uses ','.
TEST(ConfigNumbers, IndependentOfTheNumericLocale) {
  Testing::ScopedCommaNumericLocale comma;
  // Skipped rather than failed when no comma-decimal locale can be set.
  if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale available";
  char probe[32];
  std::snprintf(probe, sizeof probe, "%.1f", 2.5);
  // The probe shows that printf really writes ',' before the parser is checked.
  ASSERT_STREQ(probe, "2,5");  // the locale really is in force
  double v = 0.0;
  EXPECT_TRUE(ParseConfigDouble("2.5", &v));
  EXPECT_EQ(v, 2.5);
  // Formatting also ignores the locale: '.' and six decimals.
  EXPECT_EQ(FormatConfigDouble(2.5).view(), "2.500000");
}

TEST(ConfigNumbers, FixedFormatMatchesPrintf) {
  const double values[] = {0.0, -1.0, 0.0625, 1.0 / 3.0, 0.002 / 0.01, 1e20, -0.0000004, 2.5e-7};
  for (double v : values) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%f", v);
    // Every value must match printf's `%f` text, including a tiny negative that prints as
    // "-0.000000".
    EXPECT_EQ(FormatConfigDouble(v).view(), expected) << v;
  }
  // The largest double has 309 integer digits: 309 + '.' + 6 decimals = 316 characters, so the
  // output is not cut short.
  EXPECT_EQ(FormatConfigDouble(1.7976931348623157e308).size(), 316u);
}

}  // namespace
