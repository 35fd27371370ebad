// The byte-path operations that place the save's temporaries: the folder a
// file lies in, its name, and a name joined to a folder, on the paths whose
// edges differ (the root, a bare name, a trailing '/', bytes that are not
// UTF-8).
#include <gtest/gtest.h>

#include <string>

#include "platform/Folders.h"
#include "tests/fixtures/Rows.h"

namespace byte_paths_test {

namespace P = VELDRUN::Platform;

TEST(BytePaths, FolderNameAndJoinAgreeOnEveryEdge) {
  const struct {
    const char* name;
    std::string path, folder, file;
  } rows[] = {
      {"nested", "out/sub/model.fbx", "out/sub", "model.fbx"},
      {"in the root", "/model.fbx", "/", "model.fbx"},
      {"bare name", "model.fbx", ".", "model.fbx"},
      {"trailing slash", "out/", "out", ""},
      {"not UTF-8", "out/\x83\x82\x83\x66\x83\x8B.fbx", "out", "\x83\x82\x83\x66\x83\x8B.fbx"},
  };
  VELDRUN::Testing::ForEachRow(rows, [](const auto& row) {
    EXPECT_EQ(P::FolderOfNative(row.path), row.folder);
    EXPECT_EQ(P::FileNameOfNative(row.path), row.file);
  });
  VELDRUN::Testing::RunRows({
      {"one slash between", [] { EXPECT_EQ(P::JoinNative("out/sub", "x.tmp"), "out/sub/x.tmp"); }},
      {"none added after one", [] { EXPECT_EQ(P::JoinNative("out/", "x.tmp"), "out/x.tmp"); }},
      {"the root", [] { EXPECT_EQ(P::JoinNative("/", "x.tmp"), "/x.tmp"); }},
      {"no folder is the current one", [] { EXPECT_EQ(P::JoinNative("", "x.tmp"), "./x.tmp"); }},
      {"a file's folder and name give the file", [] {
         EXPECT_EQ(P::JoinNative(P::FolderOfNative("/a/b.fbx"), P::FileNameOfNative("/a/b.fbx")), "/a/b.fbx");
       }},
  });
}

}  // namespace byte_paths_test
