// A terminating signal (or the CPU limit's SIGXCPU) that arrives the moment
// a temporary has been created, before its name is listed for removal, still
// finds it removed: on the creating thread, and on another thread while the
// creation goes on. The
// creating calls are interposed here, so the signal lands right after the
// file or folder exists.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdarg>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/Temporaries.h"
#include "tests/fixtures/PendingSignal.h"
#include "tests/fixtures/Rows.h"
#include "tests/fixtures/RunProcess.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace temporary_window_test {

// The signal to send once, right after the next creation. Sent to the
// process, it is given time to end the process before the creation goes on
// to list its name.
VELDRUN::Testing::PendingSignal gSignalAfterCreation;
void AfterCreation() { gSignalAfterCreation.Send(); }

template <class Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace temporary_window_test

// The C library's calls that create a temporary (AtomicFile by path and in
// a folder, TemporaryPath's file and folder), each followed by the test's
// signal. This program's definitions come before the C library's.
extern "C" int mkostemp(char* name, int flags) {
  static const auto system = temporary_window_test::Next<int (*)(char*, int)>("mkostemp");
  const int fd = system(name, flags);
  if (fd >= 0) temporary_window_test::AfterCreation();
  return fd;
}

extern "C" int mkstemps(char* name, int suffixLength) {
  static const auto system = temporary_window_test::Next<int (*)(char*, int)>("mkstemps");
  const int fd = system(name, suffixLength);
  if (fd >= 0) temporary_window_test::AfterCreation();
  return fd;
}

extern "C" char* mkdtemp(char* name) noexcept {
  static const auto system = temporary_window_test::Next<char* (*)(char*)>("mkdtemp");
  char* made = system(name);
  if (made) temporary_window_test::AfterCreation();
  return made;
}

extern "C" int openat(int folder, const char* name, int flags, ...) {
  static const auto system = temporary_window_test::Next<int (*)(int, const char*, int, ...)>("openat");
  unsigned mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list arguments;
    va_start(arguments, flags);
    mode = va_arg(arguments, unsigned);
    va_end(arguments);
  }
  const int fd = system(folder, name, flags, mode);
  if (fd >= 0 && (flags & O_EXCL)) temporary_window_test::AfterCreation();
  return fd;
}

namespace temporary_window_test {

namespace fs = std::filesystem;
using namespace VELDRUN::Platform;
using VELDRUN::Testing::EndedBy;
using VELDRUN::Testing::kTerminatingSignals;
using VELDRUN::Testing::PrepareFor;
using VELDRUN::Testing::SignalDelivery;

TEST(TemporaryWindow, SignalRightAfterCreationLeavesNoTemporary) {
  struct Creation {
    const char* name;
    bool (*create)(const std::string& folder);
  };
  static AtomicFile file;
  static TemporaryPath path;
  const Creation creations[] = {
      {"AtomicFile by path", [](const std::string& folder) { return file.OpenNative(folder + "/out.fbx"); }},
      {"AtomicFile in an open folder",
       [](const std::string& folder) {
         const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
         return descriptor >= 0 && file.OpenIn(descriptor, "out.fbx", 0777, folder);
       }},
      {"TemporaryPath file", [](const std::string& folder) { return path.CreateFile(folder, "VNQ", ".tmp"); }},
      {"TemporaryPath folder", [](const std::string& folder) { return path.CreateFolder(folder, "VNQ"); }},
  };
  VELDRUN::Testing::ForEachRow(creations, [&](const Creation& creation) {
    VELDRUN::Testing::ForEachRow(kTerminatingSignals, [&](const SignalDelivery& delivery) {
      char templ[] = "/tmp/veldrun-window-XXXXXX";
      ASSERT_NE(::mkdtemp(templ), nullptr);
      const std::string folder = templ;
      const VELDRUN::Testing::ProcessResult ended = VELDRUN::Testing::RunInChild([&] {
        if (!PrepareFor(delivery)) return 5;
        gSignalAfterCreation.Arm(delivery);
        if (!creation.create(folder)) return 3;
        // Far above the moment the signal takes to arrive, on a loaded
        // machine too.
        ::sleep(120);
        return 4;  // not reached: the signal ends the process
      });
      ASSERT_TRUE(ended.started);
      EXPECT_TRUE(EndedBy(ended, delivery));
      EXPECT_EQ(VELDRUN::Testing::NamesIn(folder), std::vector<std::string>{});
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    });
  });
}

}  // namespace temporary_window_test
