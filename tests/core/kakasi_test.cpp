#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/Kakasi.h"
#include "core/TextConvert.h"
#include "tests/fixtures/ConsoleCapture.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  // Saves any old value first, since setenv with overwrite 1 replaces it.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    if (old) old_ = old, had_ = true;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    // Puts back the saved value, or unsets a variable that did not exist before.
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; a string literal does.
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST(Kakasi, RomanisesCodePage932Names) {
  ConsoleCapture console;
  bool loaded = LoadKakasi();
  std::string out = console.Take();
  // Without the library, the failure line is checked and KakasiDo must return empty text before
  // the test is skipped.
  if (!loaded) {
    EXPECT_EQ(out, "KakasiInitialize\nLoadLibraryW(kakasi.dll) Failed.\n");
    EXPECT_TRUE(KakasiDo(NarrowString("abc")).empty());
    GTEST_SKIP() << "KAKASI or its dictionary is not installed";
  }
  EXPECT_EQ(out, "KakasiInitialize\nLoadLibraryW(kakasi.dll) Succeeded.\n");
  EXPECT_TRUE(KakasiLoaded());
  EXPECT_NE(g_kakasi.kakasi_do, nullptr);
  EXPECT_NE(g_kakasi.kakasi_free, nullptr);
  EXPECT_NE(g_kakasi.kakasi_close_kanwadict, nullptr);
  // KakasiDo takes code page 932 bytes, so the names are converted first; the long-vowel mark in
  // センター comes back as ^.
  EXPECT_EQ(KakasiDo(WideToCp932(WideString(u"右腕"))).str(), "migiude");
  EXPECT_EQ(KakasiDo(WideToCp932(WideString(u"センター"))).str(), "senta^");
  EXPECT_EQ(KakasiDo(NarrowString("Arm_L")).str(), "Arm_L");
  UnloadKakasi();
  EXPECT_FALSE(KakasiLoaded());
  EXPECT_EQ(g_kakasi.kakasi_do, nullptr);
  EXPECT_EQ(g_kakasi.kakasi_free, nullptr);
  EXPECT_EQ(g_kakasi.kakasi_getopt_argv, nullptr);
  EXPECT_EQ(g_kakasi.kakasi_close_kanwadict, nullptr);
  EXPECT_TRUE(KakasiDo(NarrowString("abc")).empty());
}

TEST(Kakasi, MissingDictionaryCountsAsNotLoaded) {
  // The library would end the process without its dictionary.
  ScopedEnv dict("KANWADICTPATH", "/nonexistent/kanwadict");
  ConsoleCapture console;
  // A bad dictionary path is expected to print the same Failed line as a missing library.
  EXPECT_FALSE(LoadKakasi());
  std::string out = console.Take();
  EXPECT_EQ(out, "KakasiInitialize\nLoadLibraryW(kakasi.dll) Failed.\n");
  EXPECT_FALSE(KakasiLoaded());
  EXPECT_TRUE(KakasiDo(NarrowString("abc")).empty());
  UnloadKakasi();  // harmless when nothing was loaded
}

}  // namespace
