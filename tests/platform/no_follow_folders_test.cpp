// A folder opened inside the folder it lies in: a link in its own place is
// never followed, the folders above it are.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/NoFollowFolders.h"

namespace no_follow_folders_test {

using VELDRUN::Platform::FolderBelow;

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(FolderBelow, OpenInsideNeverFollowsALinkInTheFolderItself) {
  char templ[] = "/tmp/veldrun-nofollow-XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  const std::string dir = templ;
  ASSERT_EQ(::mkdir((dir + "/real").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((dir + "/outside").c_str(), 0700), 0);
  ASSERT_EQ(::symlink((dir + "/outside").c_str(), (dir + "/link").c_str()), 0);
  ASSERT_EQ(::symlink((dir + "/real").c_str(), (dir + "/linkedparent").c_str()), 0);
  const struct {
    const char* folder;  // below dir
    bool opens;
    const char* made;  // a folder the open made (removed again on Close); null: none
  } rows[] = {
      {"/real", true, nullptr},
      {"/real/", true, nullptr},
      {"/fresh", true, "/fresh"},
      {"/new/deeper/fresh", true, "/new/deeper/fresh"},  // the folders above are made and kept
      {"/linkedparent/fresh", true, "/real/fresh"},     // the folder above is followed as named
      {"/link", false, nullptr},
      {"/link/", false, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.folder);
    FolderBelow folder;
    const bool opened = folder.OpenInside(dir + row.folder, {"maps"}, true);
    EXPECT_EQ(opened, row.opens);
    if (!row.opens) {
      EXPECT_TRUE(folder.ErrorNumber() == ELOOP || folder.ErrorNumber() == ENOTDIR) << folder.ErrorNumber();
      EXPECT_FALSE(IsFolder(dir + "/outside/maps")) << "nothing is made through the link";
      continue;
    }
    EXPECT_GE(folder.Descriptor(), 0);
    if (row.made) {
      EXPECT_TRUE(IsFolder(dir + row.made + "/maps"));
    }
    folder.Close();
    if (row.made) {
      EXPECT_FALSE(IsFolder(dir + row.made));
    }
  }
  EXPECT_TRUE(IsFolder(dir + "/new/deeper"));

  // Without create nothing is made, and a link still fails the open.
  FolderBelow folder;
  EXPECT_FALSE(folder.OpenInside(dir + "/absent", {}, false));
  EXPECT_FALSE(IsFolder(dir + "/absent"));
  EXPECT_FALSE(folder.OpenInside(dir + "/link", {}, false));
  EXPECT_TRUE(folder.OpenInside(dir + "/real", {}, false));
  EXPECT_TRUE(folder.OpenInside("/", {}, false)) << "a path without a last name opens whole";
  const std::string cmd = "rm -rf '" + dir + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace no_follow_folders_test
