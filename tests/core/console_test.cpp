#include <gtest/gtest.h>

#include <string>

#include "core/Console.h"

using namespace VELDRUN;

namespace {

template <typename F>
std::string Captured(F print) {
  testing::internal::CaptureStdout();
  print();
  return testing::internal::GetCapturedStdout();
}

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
}

TEST(Console, BufferBoundary) {
  // 2046 characters fit the 2047-unit buffer; 2047 print the format instead.
  std::string fits(2046, 'a');
  std::string tooLong(2047, 'b');
  EXPECT_EQ(Captured([&] { ConsolePrint("%s", fits.c_str()); }), fits + "\n");
  EXPECT_EQ(Captured([&] { ConsolePrint("%s", tooLong.c_str()); }), "%s\n");
  EXPECT_EQ(Captured([&] { ConsolePrint("x%s", std::string(2045, 'c').c_str()); }), "x" + std::string(2045, 'c') + "\n");
  EXPECT_EQ(Captured([&] { ConsolePrint("x%s", std::string(2046, 'c').c_str()); }), "x%s\n");

  std::u16string wideFits(2046, u'右');
  std::u16string wideTooLong(2047, u'右');
  std::string fitsUtf8;
  for (int i = 0; i < 2046; ++i) fitsUtf8 += "右";
  EXPECT_EQ(Captured([&] { ConsolePrintW(u"%s", wideFits.c_str()); }), fitsUtf8 + "\n");
  EXPECT_EQ(Captured([&] { ConsolePrintW(u"%s", wideTooLong.c_str()); }), "%s\n");
  EXPECT_EQ(Captured([&] { ConsolePrintW(u"%d%s", 7, wideFits.c_str()); }), "%d%s\n");
}

TEST(Console, FormatEndingInNewlineGivesAnEmptyLine) {
  EXPECT_EQ(Captured([] { ConsolePrint("FBX version %d\n", 7400); }), "FBX version 7400\n\n");
  EXPECT_EQ(Captured([] { ConsolePrintW(u"wide\n"); }), "wide\n\n");
}

TEST(Console, BytesThatAreNotUtf8AreReplaced) {
  // A code page 932 name handed to the 8-bit call by mistake.
  EXPECT_EQ(Captured([] { ConsolePrint("name %s", "\x89\x45"); }), "name \xef\xbf\xbd" "E\n");
}

}  // namespace
