/*
 * Checks the path helpers on a table of paths. Each row gives a path and its expected directory,
 * file name, extension and extension-free form, and all four helpers run on the same input.
 * Further tests cover joining, ASCII-only lowercasing, and the module and temp directories of the
 * running process. Only a forward slash separates directories; a backslash stays part of a name.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/Paths.h"
#include "platform/Files.h"

using namespace VELDRUN;

namespace {

struct PathCase {
  std::u16string path, directory, fileName, extension, withoutExtension;
};

class PathTable : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathTable, Parts) {
  const PathCase& c = GetParam();
  WideString p(c.path);
  EXPECT_EQ(PathDirectory(p).str(), c.directory);
  EXPECT_EQ(PathFileName(p).str(), c.fileName);
  EXPECT_EQ(PathExtension(p).str(), c.extension);
  EXPECT_EQ(PathRemoveExtension(p).str(), c.withoutExtension);
}

// Rows worth tracing: "/model" gives an empty directory, not "/", and "out/" gives an empty file
// name. "name." keeps the lone dot as its extension, and "d.v\\name" takes ".v\\name" as its
// extension because the backslash separates nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, PathTable,
    ::testing::Values(
        PathCase{u"/home/user/models/miku.pmx", u"/home/user/models", u"miku.pmx", u".pmx", u"/home/user/models/miku"},
        PathCase{u"/abs.d/dir.v2/model", u"/abs.d/dir.v2", u"model", u"", u"/abs.d/dir.v2/model"},
        PathCase{u"dir.v2/model", u"dir.v2", u"model", u"", u"dir.v2/model"},
        PathCase{u"rel/walk.VMD", u"rel", u"walk.VMD", u".VMD", u"rel/walk"},
        // A backslash is an ordinary character of a file name.
        PathCase{u"tex\\sub\\skin.png", u"", u"tex\\sub\\skin.png", u".png", u"tex\\sub\\skin"},
        PathCase{u"a\\b/c.txt", u"a\\b", u"c.txt", u".txt", u"a\\b/c"},
        PathCase{u"out\\x.fbx", u"", u"out\\x.fbx", u".fbx", u"out\\x"},
        PathCase{u"d.v\\name", u"", u"d.v\\name", u".v\\name", u"d"},
        PathCase{u"archive.tar.gz", u"", u"archive.tar.gz", u".gz", u"archive.tar"},
        PathCase{u"model", u"", u"model", u"", u"model"},
        PathCase{u"/model", u"", u"model", u"", u"/model"},
        PathCase{u"out/", u"out", u"", u"", u"out/"},
        PathCase{u"name.", u"", u"name.", u".", u"name"},
        PathCase{u"", u"", u"", u"", u""}));

// A slash is added only when the first part is non-empty and lacks a trailing one. So "a\\x\\"
// plus "y" gives "a\\x\\/y", and "/" plus "y" gives "/y".
TEST(Paths, Join) {
  EXPECT_EQ(PathJoin(WideString(u""), WideString(u"veldrun.xml")).str(), u"veldrun.xml");
  EXPECT_EQ(PathJoin(WideString(u"/usr/bin"), WideString(u"")).str(), u"/usr/bin");
  EXPECT_EQ(PathJoin(WideString(u"/usr/bin"), WideString(u"veldrun.xml")).str(), u"/usr/bin/veldrun.xml");
  EXPECT_EQ(PathJoin(WideString(u"/usr/bin/"), WideString(u"veldrun.xml")).str(), u"/usr/bin/veldrun.xml");
  EXPECT_EQ(PathJoin(WideString(u"a\\x\\"), WideString(u"y")).str(), u"a\\x\\/y");
  EXPECT_EQ(PathJoin(WideString(u"/"), WideString(u"y")).str(), u"/y");
}

TEST(Paths, ToLowerAsciiOnlyTouchesAsciiLetters) {
  EXPECT_EQ(ToLowerAscii(WideString(u"ÀÉ Model.PMX ＡＢ")).str(), u"ÀÉ model.pmx ＡＢ");
}

// Joining the module directory with the executable's file name must rebuild the executable path
// exactly, and the temp directory must not end in a slash.
TEST(Paths, ModuleAndTempDirectories) {
  WideString dir = GetModuleDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir[0], u'/');
  WideString exe(Platform::ExecutablePath());
  EXPECT_TRUE(PathJoin(dir, PathFileName(exe)) == exe);
  EXPECT_TRUE(Platform::IsRegularFile(exe.str()));
  WideString temp = GetTempDirectory();
  ASSERT_FALSE(temp.empty());
  EXPECT_NE(temp[temp.size() - 1], u'/');
}

}  // namespace
