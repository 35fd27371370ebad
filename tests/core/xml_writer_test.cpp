// The XML writer's layout (signature, declaration, indentation, lazy start
// tags, CR LF), its value formats, and the escaping of element text.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "core/TextConvert.h"
#include "core/XmlWriter.h"

using namespace VELDRUN;

namespace {

// The output of BeginDocument: the UTF-8 signature and the declaration, ended with CR LF like
// every line.
const std::string kHead = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

// AssignTo with no range copies the writer's whole output.
std::string Text(const XmlWriter& w) {
  NarrowString s;
  w.AssignTo(s);
  return std::string(s.view());
}

// Escapes in UTF-16, then converts to UTF-8 so the expected values compare as bytes.
std::string Escaped(const std::u16string& text) {
  NarrowString s = WideToUtf8(XmlEscape(WideString(text)));
  return std::string(s.view());
}

// An element with nothing written inside becomes one empty-element tag, with a space before the
// slash.
TEST(XmlWriter, EmptyRootIsOneEmptyElementTag) {
  XmlWriter w;
  w.BeginDocument();
  w.BeginElement("a");
  w.EndElement();
  EXPECT_EQ(Text(w), kHead + "<a />\r\n");
}

// Each nesting level indents four spaces. An element holding only text stays on one line, while
// one whose child opens has its start tag closed and the line broken first.
TEST(XmlWriter, NestedLayoutIndentsChildrenAndKeepsLeavesOnOneLine) {
  XmlWriter w;
  w.BeginDocument();
  w.BeginElement("root");
  w.BeginElement("child");
  w.WriteText("1");
  w.EndElement();
  w.BeginElement("list");
  w.BeginElement("item");
  w.WriteInt(-1);
  w.EndElement();
  w.BeginElement("none");
  w.EndElement();
  w.EndElement();
  w.BeginElement("empty");
  w.EndElement();
  w.EndElement();
  EXPECT_EQ(Text(w), kHead +
                         "<root>\r\n"
                         "    <child>1</child>\r\n"
                         "    <list>\r\n"
                         "        <item>-1</item>\r\n"
                         "        <none />\r\n"
                         "    </list>\r\n"
                         "    <empty />\r\n"
                         "</root>\r\n");
}

// Writing even an empty string closes the start tag, so the element ends with an end tag instead
// of self-closing.
TEST(XmlWriter, EmptyTextStillClosesWithAnEndTag) {
  XmlWriter w;
  w.BeginDocument();
  w.BeginElement("e");
  w.WriteString(NarrowString(""));
  w.EndElement();
  EXPECT_EQ(Text(w), kHead + "<e></e>\r\n");
}

TEST(XmlWriter, ValueFormats) {
  struct Case {
    const char* expected;
    void (*write)(XmlWriter&);
  };
  const Case cases[] = {
      {"0.250000", [](XmlWriter& w) { w.WriteFloat(0.25f); }},
      {"1.000000", [](XmlWriter& w) { w.WriteFloat(1.0f); }},
      {"-0.500000", [](XmlWriter& w) { w.WriteDouble(-0.5); }},
      {"4294967295", [](XmlWriter& w) { w.WriteUInt(4294967295u); }},
      {"-1", [](XmlWriter& w) { w.WriteInt(-1); }},
      {"-2147483648", [](XmlWriter& w) { w.WriteInt(INT32_MIN); }},
      {"1", [](XmlWriter& w) { w.WriteBool(1); }},
      {"0", [](XmlWriter& w) { w.WriteBool(0); }},
      // Too long for the 32-character buffer: written in full, not cut.
      {"340282346638528859811704183484516925440.000000", [](XmlWriter& w) { w.WriteFloat(FLT_MAX); }},
      {"-1000000000000000019884624838656.000000", [](XmlWriter& w) { w.WriteDouble(-1e30); }},
  };
  // Each case uses a fresh writer without BeginDocument, so nothing precedes the element. Floats
  // and doubles get six decimals, and booleans get 1 or 0.
  for (const Case& c : cases) {
    XmlWriter w;
    w.BeginElement("v");
    c.write(w);
    w.EndElement();
    EXPECT_EQ(Text(w), std::string("<v>") + c.expected + "</v>\r\n") << c.expected;
  }
}

TEST(XmlWriter, VectorsAndColorsAreChildElements) {
  XmlWriter w;
  w.WriteVectorXYZ("p", 1, -2, 0.5f);
  w.WriteColorRGBA("c", 0, 0.25f, 0.5f, 1);
  w.WriteColorRGB("s", 1, 1, 0);
  EXPECT_EQ(Text(w),
            "<p>\r\n    <x>1.000000</x>\r\n    <y>-2.000000</y>\r\n    <z>0.500000</z>\r\n</p>\r\n"
            "<c>\r\n    <r>0.000000</r>\r\n    <g>0.250000</g>\r\n    <b>0.500000</b>\r\n    <a>1.000000</a>\r\n"
            "</c>\r\n"
            "<s>\r\n    <r>1.000000</r>\r\n    <g>1.000000</g>\r\n    <b>0.000000</b>\r\n</s>\r\n");
}

// The end tag reads "temporary" although the NarrowString holding the name is destroyed when the
// block ends, so BeginElement keeps its own copy.
TEST(XmlWriter, EndTagNameIsCopiedFromTheText) {
  // The caller's name storage is gone before the end tag is written.
  XmlWriter w;
  {
    NarrowString name("temporary");
    w.BeginElement(StringSlice::FromString(name));
  }
  w.WriteText("x");
  w.EndElement();
  EXPECT_EQ(Text(w), "<temporary>x</temporary>\r\n");
}

// EndElement with nothing open adds nothing. The open start tag lacks its '>' because it is closed
// only when content or an end follows, and Free empties the output.
TEST(XmlWriter, UnbalancedCallsDoNotBreak) {
  XmlWriter w;
  w.EndElement();  // nothing open
  w.WriteText("loose");
  w.BeginElement("open");
  EXPECT_EQ(Text(w), "loose<open");
  w.Free();
  EXPECT_EQ(Text(w), "");
}

// {2,3} of "abcdef" is "cde".
TEST(XmlWriter, AssignToAndAppendRangeHonourTheirRanges) {
  XmlWriter w;
  w.WriteText("abcdef");
  NarrowString part;
  w.AssignTo(part, {2, 3});
  EXPECT_EQ(std::string(part.view()), "cde");

  const StringSlice slice = StringSlice::FromCString("xyz");
  struct Case {
    StringRange range;
    const char* appended;
  };
  // Only a range inside the slice is appended. {3,-1} starts at the end, {4,-1} starts past it,
  // {2,2} runs beyond it, and a negative start is refused.
  const Case cases[] = {{{0, -1}, "xyz"}, {{1, 1}, "y"}, {{3, -1}, ""}, {{4, -1}, ""}, {{2, 2}, ""}, {{-1, 1}, ""}};
  for (const Case& c : cases) {
    XmlWriter a;
    a.AppendRange(slice, c.range);
    EXPECT_EQ(Text(a), c.appended) << c.range.start << "," << c.range.count;
  }
}

// Spaces, tab, LF and CR become hex references, the five markup characters become named entities,
// and Japanese text passes unchanged.
TEST(XmlEscape, ReplacesMarkupCharactersAndSpaces) {
  EXPECT_EQ(Escaped(u"a<b & c"), "a&lt;b&#x20;&amp;&#x20;c");
  EXPECT_EQ(Escaped(u"\t\n\r \"&'<>"), "&#x9;&#xA;&#xD;&#x20;&quot;&amp;&apos;&lt;&gt;");
  EXPECT_EQ(Escaped(u"左腕"), "左腕");
  EXPECT_EQ(Escaped(u""), "");
}

// Characters XML 1.0 does not allow become U+FFFD: NUL and the other C0 controls, lone surrogates
// of either kind, and U+FFFE and U+FFFF. A proper pair becomes one four-byte UTF-8 sequence, while
// DEL and U+0085 are kept.
TEST(XmlEscape, CharactersXmlCannotHoldBecomeReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::u16string in;
    std::string out;
  };
  const Case cases[] = {
      {std::u16string(u"a") + char16_t(0x01) + u"b", "a" + fffd + "b"},
      {std::u16string(1, char16_t(0)) + u"x", fffd + "x"},
      {std::u16string(1, char16_t(0x1F)), fffd},
      {std::u16string(1, char16_t(0xD800)) + u"z", fffd + "z"},              // lone high surrogate
      {u"y" + std::u16string(1, char16_t(0xDC00)), "y" + fffd},              // lone low surrogate
      {std::u16string(1, char16_t(0xFFFE)) + std::u16string(1, char16_t(0xFFFF)), fffd + fffd},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},                                    // a proper pair stays
      {std::u16string(1, char16_t(0x7F)) + std::u16string(1, char16_t(0x85)), "\x7F\xC2\x85"},  // allowed
  };
  for (const Case& c : cases) EXPECT_EQ(Escaped(c.in), c.out);
}

// The UTF-8 input path must give the same escapes and the same replacement as the wide one.
TEST(XmlEscape, Utf8FormMatchesTheWideForm) {
  NarrowString in("Left Arm & <x>\x01");
  EXPECT_EQ(std::string(XmlEscapeUtf8(in).view()), "Left&#x20;Arm&#x20;&amp;&#x20;&lt;x&gt;\xEF\xBF\xBD");
}

}  // namespace
