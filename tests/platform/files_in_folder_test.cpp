// The file operations on a name inside an open folder: create, test and
// remove, none of them following a link.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/Folders.h"

namespace files_in_folder_test {

namespace P = VELDRUN::Platform;

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// One row per operation, each run on a regular file, a link and a missing
// name; a row's result lists the three.
TEST(FilesInFolder, CreateTestAndRemove) {
  char templ[] = "/tmp/veldrun-filesin-XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  const std::string dir = templ;
  const int folder = P::OpenFolderDescriptor(dir);
  ASSERT_GE(folder, 0);
  const struct {
    const char* operation;
    std::string (*run)(int folder, const std::string& dir, const char* name);
    const char* expected;  // for "file", "link", "missing"
  } rows[] = {
      // A new name only: a taken name or a link fails with EEXIST.
      {"CreateFileIn",
       [](int f, const std::string&, const char* name) {
         const int fd = P::CreateFileIn(f, name);
         if (fd >= 0) {
           P::CloseDescriptor(fd);
           return std::string("made");
         }
         return std::string(errno == EEXIST ? "taken" : "failed");
       },
       "taken taken made"},
      {"IsRegularFileIn",
       [](int f, const std::string&, const char* name) {
         return std::string(P::IsRegularFileIn(f, name) ? "regular" : "no");
       },
       "regular no no"},
      // The name goes, a link as a link; a missing name is no failure.
      {"RemoveFileIn",
       [](int f, const std::string& d, const char* name) {
         P::RemoveFileIn(f, name);
         return std::string(Exists(d + "/" + name) ? "kept" : "gone");
       },
       "gone gone gone"},
  };
  for (const auto& row : rows) {
    ::unlink((dir + "/missing").c_str());
    const int fd = ::open((dir + "/file").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ::unlink((dir + "/link").c_str());
    ASSERT_EQ(::symlink((dir + "/file").c_str(), (dir + "/link").c_str()), 0);
    std::string result;
    for (const char* name : {"file", "link", "missing"}) {
      if (!result.empty()) result += " ";
      result += row.run(folder, dir, name);
    }
    EXPECT_EQ(result, row.expected) << row.operation;
    // The link's target is never touched through the link.
    if (std::string(row.operation) != "RemoveFileIn") {
      EXPECT_TRUE(Exists(dir + "/file")) << row.operation;
    }
  }
  P::CloseDescriptor(folder);
  P::RemoveFolderTree(dir);
}

}  // namespace files_in_folder_test
