#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/Files.h"
#include "platform/Library.h"
#include "platform/TextCodec.h"

using namespace VELDRUN::Platform;

namespace {

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/veldrun-platform-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    (void)std::system(cmd.c_str());
  }
  static std::string Read(const std::string& path) {
    std::string s;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "<missing>";
    int c;
    while ((c = std::fgetc(f)) != EOF) s.push_back(static_cast<char>(c));
    std::fclose(f);
    return s;
  }
  static void Put(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  size_t Entries() const {
    std::string cmd = "ls -A '" + dir_ + "' | wc -l";
    FILE* p = popen(cmd.c_str(), "r");
    size_t n = 0;
    if (p) {
      if (std::fscanf(p, "%zu", &n) != 1) n = 0;
      pclose(p);
    }
    return n;
  }
  std::string dir_;
};

TEST_F(TempFolder, AtomicFileReplacesOnlyWhenCommitted) {
  std::string target = dir_ + "/scene.fbx";
  Put(target, "old");
  {
    AtomicFile file;
    ASSERT_TRUE(file.Open(Utf8ToUtf16(target)));
    EXPECT_TRUE(file.Write("new", 3));
    EXPECT_EQ(Read(target), "old");  // untouched while writing
  }  // discarded without Commit
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(Entries(), 1u);  // no temporary left behind
  AtomicFile file;
  ASSERT_TRUE(file.Open(Utf8ToUtf16(target)));
  file.Write("new", 3);
  EXPECT_TRUE(file.Commit());
  EXPECT_EQ(Read(target), "new");
  EXPECT_EQ(Entries(), 1u);
  // A backslash is part of the file name, not a separator.
  std::u16string wide = Utf8ToUtf16(dir_) + u"/a\\右腕.anim.bytes";
  EXPECT_TRUE(WriteFileAtomically(wide, "abc", 3));
  EXPECT_EQ(Read(dir_ + "/a\\右腕.anim.bytes"), "abc");
  EXPECT_FALSE(WriteFileAtomically(Utf8ToUtf16(dir_ + "/missing/x.fbx"), "abc", 3));
  EXPECT_FALSE(WriteFileAtomically(u"", "abc", 3));
}

TEST_F(TempFolder, OpenFileReadsRegularFilesOnly) {
  std::string path = dir_ + "/a.xml";
  Put(path, "x");
  FILE* f = OpenFile(Utf8ToUtf16(path), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fgetc(f), 'x');
  std::fclose(f);
  EXPECT_EQ(OpenFile(Utf8ToUtf16(dir_), "rb"), nullptr);
  EXPECT_EQ(OpenFile(u"/dev/zero", "rb"), nullptr);
  std::string fifo = dir_ + "/fifo.xml";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(OpenFile(Utf8ToUtf16(fifo), "rb"), nullptr);  // must not wait for a writer
  EXPECT_FALSE(IsRegularFile(Utf8ToUtf16(fifo)));
  EXPECT_TRUE(IsRegularFile(Utf8ToUtf16(path)));
  EXPECT_EQ(OpenFile(u"", "rb"), nullptr);
  FILE* w = OpenFile(Utf8ToUtf16(dir_ + "/w.txt"), "wb");
  ASSERT_NE(w, nullptr);
  std::fclose(w);
}

TEST(Files, NativePathAndProcess) {
  EXPECT_EQ(NativePath(u"out\\右.fbx"), "out\\右.fbx");
  EXPECT_EQ(NativePath(u"/abs/a.pmx"), "/abs/a.pmx");
  // Names written on Windows (textures inside a model) use backslashes as
  // separators; in kept Shift_JIS bytes a backslash after a lead byte is its
  // trail byte (表 is 95 5C), after any other byte (A5, a one-byte katakana)
  // a separator.
  EXPECT_EQ(SeparatorsOfWindowsName(u"tex\\sub\\右.png"), u"tex/sub/右.png");
  const std::string sjis = "d\x95\x5C\\t\xA5\\x.png";
  EXPECT_EQ(NativePath(SeparatorsOfWindowsName(PathToUtf16(sjis.data(), sjis.size()))), "d\x95\x5C/t\xA5/x.png");
  std::u16string exe = ExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe[0], u'/');
  EXPECT_TRUE(IsRegularFile(exe));
  EXPECT_FALSE(TempDirectory().empty());
}

TEST(Library, LoadsBySonameOrAbsolutePathOnly) {
  EXPECT_EQ(LoadSharedLibrary(nullptr), nullptr);
  EXPECT_EQ(LoadSharedLibrary(""), nullptr);
  EXPECT_EQ(LoadSharedLibrary("./libz.so.1"), nullptr);     // relative: never
  EXPECT_EQ(LoadSharedLibrary("lib/libz.so.1"), nullptr);
  EXPECT_EQ(LoadSharedLibrary("libveldrun-none.so.9"), nullptr);
  LibraryHandle z = LoadSharedLibrary("libz.so.1");
  ASSERT_NE(z, nullptr);
  EXPECT_NE(LibrarySymbol(z, "zlibVersion"), nullptr);
  EXPECT_EQ(LibrarySymbol(z, "no_such_symbol_here"), nullptr);
  EXPECT_EQ(LibrarySymbol(nullptr, "zlibVersion"), nullptr);
  FreeSharedLibrary(z);
  FreeSharedLibrary(nullptr);
}

TEST(Library, LoadedSymbolsAreFoundWithoutLoadingAnything) {
  EXPECT_NE(LoadedLibrarySymbol("libc.so.6", "malloc"), nullptr);
  EXPECT_EQ(LoadedLibrarySymbol("libc.so.6", "no_such_symbol_here"), nullptr);
  for (const char* name : {static_cast<const char*>(nullptr), "", "./libc.so.6", "/lib/x86_64-linux-gnu/libc.so.6",
                           "libveldrun-none.so.9"})
    EXPECT_EQ(LoadedLibrarySymbol(name, "malloc"), nullptr) << (name ? name : "null");
  // A library on the system that nothing here has loaded stays unloaded.
  ASSERT_EQ(LoadedLibrarySymbol("libxml2.so.2", "xmlCleanupParser"), nullptr) << "loaded before the test";
  EXPECT_EQ(LoadedLibrarySymbol("libxml2.so.2", "xmlCleanupParser"), nullptr);
  LibraryHandle xml = LoadSharedLibrary("libxml2.so.2");
  if (!xml) GTEST_SKIP() << "libxml2.so.2 is not installed (scripts/install-deps.sh)";
  EXPECT_NE(LoadedLibrarySymbol("libxml2.so.2", "xmlCleanupParser"), nullptr);
  FreeSharedLibrary(xml);
}

TEST(TextCodec, RoundTrips) {
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(std::string("右腕 IK ～"))), "右腕 IK ～");
  std::string sjis = Utf16ToCp932(u"右腕～", 3);
  EXPECT_EQ(sjis, "\x89\x45\x98\x72\x81\x60");
  EXPECT_EQ(Cp932ToUtf16(sjis.data(), sjis.size()), u"右腕～");
}

// A name splits where code page 932 starts or stops holding its characters:
// a surrogate pair is one character it cannot hold, never two halves. A
// held run comes with its bytes.
TEST(TextCodec, Cp932RunsEndWhereTheCodePageStartsOrStopsHoldingText) {
  const struct {
    const char* name;
    std::u16string text;
    size_t units;
    bool held;
    std::string bytes;
  } rows[] = {
      {"all held", u"右腕?", 3, true, "\x89\x45\x98\x72?"},
      {"held up to a simplified kanji", u"右腕颜", 2, true, "\x89\x45\x98\x72"},
      {"simplified kanji up to a held one", u"颜刘右", 2, false, ""},
      {"a pair kept whole", u"𠮷颜右", 3, false, ""},
      {"a lone surrogate", std::u16string(u"\xD842右", 2), 1, false, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    bool held = !row.held;
    std::string bytes;
    EXPECT_EQ(Cp932Run(row.text.data(), row.text.size(), &held, &bytes), row.units);
    EXPECT_EQ(held, row.held);
    EXPECT_EQ(bytes, row.bytes);
  }
}

// Path bytes come back unchanged from UTF-16, whatever they are; text keeps
// replacing what is not UTF-8.
TEST(TextCodec, PathBytesSurviveUtf16) {
  const std::string cases[] = {
      "plain/ascii.pmx",
      "右腕/モデル.pmx",                          // valid UTF-8
      "m\xE9\xFF.pmd",                           // Latin-1 bytes
      "\x83\x82\x83\x66\x83\x8B/\x95\x5C.pmx",  // Shift_JIS (モデル/表)
      "\xED\xB2\x80",                           // UTF-8 form of a surrogate
      "\xE3\x81",                                // cut multi-byte character
      "\xF0\x90\x80\x80 \xC0\xAF \x80",      // valid four-byte, overlong, lone continuation
  };
  for (const std::string& bytes : cases) {
    std::u16string wide = PathToUtf16(bytes.data(), bytes.size());
    EXPECT_EQ(Utf16ToPath(wide.data(), wide.size()), bytes) << bytes;
  }
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::u16string wide = PathToUtf16(all.data(), all.size());
  EXPECT_EQ(Utf16ToPath(wide.data(), wide.size()), all);

  // Valid UTF-8 reads the same both ways; a kept byte is a lone low surrogate
  // that text conversions still show as U+FFFD.
  EXPECT_EQ(PathToUtf16("右.pmx", 7), Utf8ToUtf16(std::string("右.pmx")));
  EXPECT_EQ(PathToUtf16("m\xE9", 2), std::u16string(u"m") + char16_t(0xDCE9));
  EXPECT_EQ(Utf8ToUtf16("m\xE9", 2), u"m\uFFFD");
  const std::u16string kept = u"a" + std::u16string(1, char16_t(0xDCE9));
  EXPECT_EQ(Utf16ToUtf8(kept.data(), kept.size()), "a\xEF\xBF\xBD");
  // Other lone surrogates are no bytes of a path.
  const std::u16string lone = u"a" + std::u16string(1, char16_t(0xDC10)) + std::u16string(1, char16_t(0xD800));
  EXPECT_EQ(Utf16ToPath(lone.data(), lone.size()), "a\xEF\xBF\xBD\xEF\xBF\xBD");
}

// Each caller of the one decoder keeps its own spelling of a bad sequence:
// text one U+FFFD a sequence, the FBX side's strings one a byte, paths the
// bytes themselves. The buffer form counts and writes what the string form
// gives.
TEST(TextCodec, BadUtf8SequenceSpellings) {
  const char16_t R = kUtf8Replacement;
  const char16_t K = kPathByteBase;
  struct Case {
    std::string bytes;
    std::u16string one, perByte, kept;
  };
  const Case cases[] = {
      {"a\xE3\x81" "b", {u'a', R, u'b'}, {u'a', R, R, u'b'}, {u'a', char16_t(K + 0xE3), char16_t(K + 0x81), u'b'}},
      {"\xE0\x80\x80", {R}, {R, R, R}, {char16_t(K + 0xE0), char16_t(K + 0x80), char16_t(K + 0x80)}},
      {"\xF4\x90\x80\x80", {R}, {R, R, R, R},
       {char16_t(K + 0xF4), char16_t(K + 0x90), char16_t(K + 0x80), char16_t(K + 0x80)}},
      {"\xED\xA0\x80!", {R, u'!'}, {R, R, R, u'!'},
       {char16_t(K + 0xED), char16_t(K + 0xA0), char16_t(K + 0x80), u'!'}},
      {"\xC0\xAF", {R, R}, {R, R}, {char16_t(K + 0xC0), char16_t(K + 0xAF)}},
      {"\xE5\x8F", {R}, {R, R}, {char16_t(K + 0xE5), char16_t(K + 0x8F)}},
      {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}, {0xD83D, 0xDE00}, {0xD83D, 0xDE00}},
  };
  for (const Case& c : cases) {
    const std::pair<BadUtf8, const std::u16string*> modes[] = {
        {BadUtf8::kOneReplacement, &c.one}, {BadUtf8::kReplacementPerByte, &c.perByte}, {BadUtf8::kKeepBytes, &c.kept}};
    for (const auto& [mode, expected] : modes) {
      const size_t units = Utf8ToUtf16Units(c.bytes.data(), c.bytes.size(), mode, nullptr);
      std::u16string buffer(units, u'#');
      EXPECT_EQ(Utf8ToUtf16Units(c.bytes.data(), c.bytes.size(), mode, buffer.data()), units);
      EXPECT_EQ(buffer, *expected) << c.bytes << " mode " << static_cast<int>(mode);
    }
    EXPECT_EQ(Utf8ToUtf16(c.bytes), c.one) << c.bytes;
    EXPECT_EQ(PathToUtf16(c.bytes.data(), c.bytes.size()), c.kept) << c.bytes;
    const std::string text = Utf16ToUtf8(c.perByte);
    std::string written(Utf16ToUtf8Bytes(c.perByte.data(), c.perByte.size(), nullptr), '#');
    EXPECT_EQ(Utf16ToUtf8Bytes(c.perByte.data(), c.perByte.size(), written.data()), text.size());
    EXPECT_EQ(written, text);
  }
}

}  // namespace
