#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <string>

#include "core/Console.h"
#include "tests/fixtures/ConsoleCapture.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace {

TEST(Console, JapaneseArgumentsPrintAsUtf8) {
  EXPECT_EQ(Captured([] { ConsolePrintW(u"Open VMD %s", u"モーション/右腕.vmd"); }), "Open VMD モーション/右腕.vmd\n");
  EXPECT_EQ(Captured([] { ConsolePrintW(u"骨 %s: %d", u"右腕", 3); }), "骨 右腕: 3\n");
  EXPECT_EQ(Captured([] { ConsolePrint("PMXImporter: %s", "右腕"); }), "PMXImporter: 右腕\n");
  // 8-bit text on the wide call (%hs, %S) is read as UTF-8 as well.
  EXPECT_EQ(Captured([] { ConsolePrintW(u"%hs|%S|%ls", "腕", "a", u"b"); }), "腕|a|b\n");
}

TEST(Console, WideConversionsFollowPrintf) {
  EXPECT_EQ(Captured([] { ConsolePrintW(u"[%5s][%-4s][%.2s][%c]", u"ab", u"cd", u"xyz", u'Q'); }),
            "[   ab][cd  ][xy][Q]\n");
  EXPECT_EQ(Captured([] { ConsolePrintW(u"%d %u %5.2f %x %lld %zu %%", -3, 7u, 1.5, 255u, 1LL << 40, size_t{9}); }),
            "-3 7  1.50 ff 1099511627776 9 %\n");
  EXPECT_EQ(Captured([] { ConsolePrintW(u"%*d|%.*f", 4, 7, 1, 2.25); }), "   7|2.2\n");
  EXPECT_EQ(Captured([] { ConsolePrintW(u"null %s", static_cast<const char16_t*>(nullptr)); }), "null (null)\n");
}

TEST(Console, MalformedFormatPrintsTheFormat) {
  EXPECT_EQ(Captured([] { ConsolePrintW(u"bad %", 1); }), "bad %\n");
  EXPECT_EQ(Captured([] { ConsolePrintW(u"bad %n", 1); }), "bad %n\n");
  // The 8-bit call: the C library fails on a wide character that no
  // multibyte text holds (a lone surrogate), whatever the locale.
  const wchar_t lone[] = {static_cast<wchar_t>(0xD800), 0};
  EXPECT_EQ(Captured([&] { ConsolePrint("bad %ls", lone); }), "bad %ls\n");
  EXPECT_EQ(Captured([] { ConsolePrint("bad %d %lc", 3, static_cast<wint_t>(0xD800)); }), "bad %d %lc\n");
}

std::string Repeated(const char* unit, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += unit;
  return out;
}

TEST(Console, LinesLongerThanTheBufferAreCutInTheMiddle) {
  // 2046 units fit the 2047-unit buffer; a longer line keeps its first 1021
  // and last 1022 units around "...", never splitting a character.
  std::string fits(2046, 'a');
  EXPECT_EQ(Captured([&] { ConsolePrint("%s", fits.c_str()); }), fits + "\n");
  EXPECT_EQ(Captured([&] { ConsolePrint("%s", std::string(2047, 'b').c_str()); }),
            std::string(1021, 'b') + "..." + std::string(1022, 'b') + "\n");
  EXPECT_EQ(Captured([&] { ConsolePrint("x%s", std::string(2045, 'c').c_str()); }), "x" + std::string(2045, 'c') + "\n");
  EXPECT_EQ(Captured([&] { ConsolePrint("x%s", std::string(2046, 'c').c_str()); }),
            "x" + std::string(1020, 'c') + "..." + std::string(1022, 'c') + "\n");
  // Three-byte characters on the 8-bit call: the cut moves to their edges.
  EXPECT_EQ(Captured([&] { ConsolePrint("%s", Repeated("右", 1000).c_str()); }),
            Repeated("右", 340) + "..." + Repeated("右", 340) + "\n");

  std::u16string wideFits(2046, u'右');
  EXPECT_EQ(Captured([&] { ConsolePrintW(u"%s", wideFits.c_str()); }), Repeated("右", 2046) + "\n");
  EXPECT_EQ(Captured([&] { ConsolePrintW(u"%s", std::u16string(2047, u'右').c_str()); }),
            Repeated("右", 1021) + "..." + Repeated("右", 1022) + "\n");
  EXPECT_EQ(Captured([&] { ConsolePrintW(u"%d%s", 7, wideFits.c_str()); }),
            "7" + Repeated("右", 1020) + "..." + Repeated("右", 1022) + "\n");
  // Surrogate pairs stay whole.
  std::u16string pairs;
  for (int i = 0; i < 1100; ++i) pairs += u"\U0001F600";
  const std::string cut = Captured([&] { ConsolePrintW(u"%s", pairs.c_str()); });
  EXPECT_EQ(cut, Repeated("\xF0\x9F\x98\x80", 510) + "..." + Repeated("\xF0\x9F\x98\x80", 511) + "\n");
}

// An error about a path of several kilobytes shows the start of the line and
// the end of the name, never the bare format.
TEST(Console, LongPathsKeepTheMessageAndTheFileName) {
  std::u16string path = u"/" + std::u16string(3000, u'd') + u"/名前.fbx";
  const std::string line = Captured([&] { ConsolePrintW(u"[Error] Can't write %s", path.c_str()); });
  EXPECT_EQ(line.rfind("[Error] Can't write /ddd", 0), 0u) << line.substr(0, 40);
  EXPECT_NE(line.find("dd...dd"), std::string::npos);
  EXPECT_EQ(line.substr(line.size() - 12), "/名前.fbx\n");
  const std::string narrow = Captured([&] { ConsolePrint("[Error] %s", std::string(5000, 'n').c_str()); });
  EXPECT_EQ(narrow.size(), 2047u);
  EXPECT_EQ(narrow.rfind("[Error] nnn", 0), 0u);
}

TEST(Console, FormatEndingInNewlineGivesAnEmptyLine) {
  EXPECT_EQ(Captured([] { ConsolePrint("FBX version %d\n", 7400); }), "FBX version 7400\n\n");
  EXPECT_EQ(Captured([] { ConsolePrintW(u"wide\n"); }), "wide\n\n");
}

TEST(Console, BytesThatAreNotUtf8AreReplaced) {
  // A code page 932 name handed to the 8-bit call by mistake.
  EXPECT_EQ(Captured([] { ConsolePrint("name %s", "\x89\x45"); }), "name \xef\xbf\xbd" "E\n");
}

struct ControlCase {
  const char* name;
  std::function<void()> print;
  std::string line;
};

void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }

class ConsoleControls : public ::testing::TestWithParam<ControlCase> {};

// A name holding control characters reaches the terminal as visible text:
// an escape sequence in a morph name must not recolour or move the cursor,
// and a newline inside a name must not start a line of its own.
TEST_P(ConsoleControls, PrintVisibly) { EXPECT_EQ(Captured(GetParam().print), GetParam().line); }

INSTANTIATE_TEST_SUITE_P(
    Names, ConsoleControls,
    ::testing::Values(
        ControlCase{"EscapeInWideName", [] { ConsolePrintW(u"Morph %s", u"e\x1b[31m"); }, "Morph e\\x1b[31m\n"},
        ControlCase{"EscapeInNarrowName", [] { ConsolePrint("Bone %s", "a\x1b]0;t\x07"); },
                    "Bone a\\x1b]0;t\\x07\n"},
        ControlCase{"TabCarriageReturnNewline", [] { ConsolePrintW(u"[%s]", u"a\tb\rc\nd"); },
                    "[a\\x09b\\x0dc\\x0ad]\n"},
        ControlCase{"NewlineEndingAName", [] { ConsolePrint("Open VMD %s", "w.vmd\n"); }, "Open VMD w.vmd\\x0a\n"},
        ControlCase{"DeleteAndC1", [] { ConsolePrintW(u"%s|%s", u"\x7f", u"\x9b" "2J\x85"); },
                    "\\x7f|\\x9b2J\\x85\n"},
        ControlCase{"C1OnTheNarrowCall", [] { ConsolePrint("%s", "\xc2\x9b" "31m \xc2\xa0"); }, "\\x9b31m \xc2\xa0\n"},
        ControlCase{"NulCharacter", [] { ConsolePrintW(u"<%c>", 0); }, "<\\x00>\n"},
        ControlCase{"JapaneseAndBackslashStay", [] { ConsolePrintW(u"%s", u"右腕\\x1b"); }, "右腕\\x1b\n"},
        // The format's own newline ends the line as before; one that a name
        // brings does not.
        ControlCase{"FormatNewlineKept", [] { ConsolePrintW(u"CreateAnimation %s\n", u"a\x1b"); },
                    "CreateAnimation a\\x1b\n\n"},
        ControlCase{"NameNewlineBeforeFormatNewline", [] { ConsolePrint("%s\n", "x\n"); }, "x\\x0a\n\n"},
        ControlCase{"LongLineCutThenShown", [] { ConsolePrint("%s\x1b", std::string(3000, 'z').c_str()); },
                    std::string(1021, 'z') + "..." + std::string(1021, 'z') + "\\x1b\n"}),
    [](const ::testing::TestParamInfo<ControlCase>& info) { return std::string(info.param.name); });

}  // namespace
