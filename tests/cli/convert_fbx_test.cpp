// Whole conversions through the built command: a conversion repeated on the
// same input writes the same FBX bytes apart from its time stamp, and an FBX
// file that cannot be written ends the run with exit code 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/RunProcess.h"

namespace convert_fbx_test {

namespace fs = std::filesystem;
using namespace VELDRUN::Testing;

// A fresh folder, removed at the end.
struct ConvertFolder {
  std::string path;
  ConvertFolder() {
    std::string pattern = (fs::temp_directory_path() / "veldrun-fbx-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~ConvertFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The text without the lines that carry the file's creation time.
std::string WithoutTimeStamp(const std::string& text) {
  std::istringstream in(text);
  std::string line, out;
  int depth = 0;  // inside the CreationTimeStamp block
  while (std::getline(in, line)) {
    if (depth == 0 && line.find("CreationTimeStamp:") != std::string::npos) depth = 1;
    const bool skip = depth > 0 || line.find("CreationTime:") != std::string::npos;
    if (depth > 0 && line.find('}') != std::string::npos) depth = 0;
    if (!skip) out += line + "\n";
  }
  return out;
}

TEST(ConvertFbx, RepeatedConversionWritesTheSameBytes) {
  const std::string model = std::string(VELDRUN_SOURCE_DIR) + "/samples/mannequin.pmx";
  const std::string motion = std::string(VELDRUN_SOURCE_DIR) + "/samples/walk.vmd";
  if (!fs::is_regular_file(model) || !fs::is_regular_file(motion)) GTEST_SKIP() << "no sample";
  ConvertFolder folder;
  const std::string link = folder / "walk.vmd";
  fs::create_symlink(motion, link);
  std::string texts[2];
  for (int i = 0; i < 2; ++i) {
    // The same name both times: the file records its own path.
    const std::string fbx = folder / "run.fbx";
    const ProcessResult run = RunVeldrun({model, link, "-o", fbx});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    texts[i] = ReadAll(fbx);
  }
  ASSERT_GT(texts[0].size(), 1000u);
  EXPECT_NE(texts[0].find("CreationTime"), std::string::npos);
  const std::string a = WithoutTimeStamp(texts[0]), b = WithoutTimeStamp(texts[1]);
  EXPECT_EQ(a.size(), b.size());
  EXPECT_TRUE(a == b);
}

// The output name is taken by a folder: every save phase fails, the folder
// stays, nothing temporary is left, the side files are still written, and
// the run ends with code 2.
TEST(ConvertFbx, UnwritableFbxEndsTheRunWithCodeTwo) {
  const std::string model = std::string(VELDRUN_SOURCE_DIR) + "/samples/mannequin.pmx";
  const std::string motion = std::string(VELDRUN_SOURCE_DIR) + "/samples/walk.vmd";
  if (!fs::is_regular_file(model) || !fs::is_regular_file(motion)) GTEST_SKIP() << "no sample";
  ConvertFolder folder;
  const std::string link = folder / "walk.vmd";
  fs::create_symlink(motion, link);
  fs::create_directory(folder / "out.fbx");
  fs::create_directory(folder / "tmp");
  ProcessOptions options;
  options.environment = {"TMPDIR=" + (folder / "tmp")};
  const ProcessResult run = RunVeldrun({model, link, "-o", folder / "out.fbx"}, options);
  EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
  EXPECT_NE(run.out.find("[Warning] Saving phase 4."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("[Error] FileName is invalid.(Contains not supported string.) " + (folder / "out.fbx")),
            std::string::npos) << run.out;
  EXPECT_NE(run.out.find("[Error] Unable to create file"), std::string::npos) << run.out;
  EXPECT_TRUE(fs::is_directory(folder / "out.fbx"));
  EXPECT_TRUE(fs::is_empty(folder / "tmp"));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.path)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"out.extra.bytes", "out.fbx", "out.model.bytes", "out.xml", "tmp",
                                             "walk.anim.bytes", "walk.vmd"}));
}

}  // namespace convert_fbx_test
