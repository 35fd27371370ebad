/*
 * Tests the path helpers in two groups. Pure string functions (folder, name, extension, root,
 * split, clean, join, relative) are checked against tables of rows. Functions that touch the file
 * system (full path, current directory, environment, temp names, folder create, exists, empty and
 * delete) run inside a FbxTestTempDir. CurrentDirectory switches the working directory for the
 * tests that resolve relative paths and switches it back when it goes out of scope, so later tests
 * see the directory they started in. Touch and Exists build fixture files and check presence
 * without following a final symbolic link.
 */
#include "fbx/base/FbxPathUtils.h"

#include "tests/fixtures/FbxTestTempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs a body with the current directory switched to a folder and restores it.
class CurrentDirectory
{
public:
    // Saves the working directory before changing it. If getcwd fails, the saved value falls back
    // to "/" so the destructor still has a directory to return to.
    explicit CurrentDirectory(const std::string& path)
    {
        char* cwd = getcwd(nullptr, 0);
        mSaved = cwd ? cwd : "/";
        std::free(cwd);
        // mOk only records whether chdir succeeded; callers assert Ok() before relying on the new
        // directory, while the destructor restores the saved one either way.
        mOk = chdir(path.c_str()) == 0;
    }
    ~CurrentDirectory()
    {
        // Aborting is preferred to carrying on, because every later test would otherwise run from
        // the wrong directory and resolve its relative paths elsewhere.
        if (chdir(mSaved.c_str()) != 0) std::abort();
    }
    bool Ok() const { return mOk; }

private:
    std::string mSaved;
    bool mOk = false;
};

// Creates or truncates the file and writes one byte, giving a regular, non-empty file. The ASSERT
// here returns only from Touch, not from the calling test.
void Touch(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fputs("x", f);
    std::fclose(f);
}

// lstat describes the entry itself, so a symbolic link counts as existing and is never followed to
// its target.
bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

}  // namespace

// Each row checks four decompositions of one input, and both separators are accepted. The
// extension is taken from the last component only, so the dot in "C:\a.b\c" gives no extension. A
// leading-dot name such as ".hidden" yields an empty base name and "hidden" as its extension.
TEST(FbxPathTest, StringOnlyRows)
{
    struct Row { const char* in; const char* folder; const char* nameNoExt; const char* name; const char* ext; };
    const Row rows[] = {
        {"C:\\a\\b.fbx", "C:\\a", "b", "b.fbx", "fbx"},
        {"b.fbx", "", "b", "b.fbx", "fbx"},
        {"a/b\\c", "a", "c", "c", ""},
        {"C:\\a\\b.c.fbx", "C:\\a", "b.c", "b.c.fbx", "fbx"},
        {"C:\\a.b\\c", "C:\\a.b", "c", "c", ""},
        {"c.FBX", "", "c", "c.FBX", "FBX"},
        {"/home/u/.hidden", "/home/u", "", ".hidden", "hidden"},
        {"", "", "", "", ""},
    };
    for (const Row& r : rows) {
        EXPECT_STREQ(FbxPathGetFolder(r.in).Buffer(), r.folder) << r.in;
        EXPECT_STREQ(FbxPathGetFileName(r.in, false).Buffer(), r.nameNoExt) << r.in;
        EXPECT_STREQ(FbxPathGetFileName(r.in, true).Buffer(), r.name) << r.in;
        EXPECT_STREQ(FbxPathGetExtension(r.in).Buffer(), r.ext) << r.in;
    }
    // With no extension present the new one is appended; an empty new extension strips the old one
    // together with its dot.
    EXPECT_STREQ(FbxPathChangeExtension("C:\\a.b\\c", ".fbm").Buffer(), "C:\\a.b\\c.fbm");
    EXPECT_STREQ(FbxPathChangeExtension("out/model.fbx", ".fbm").Buffer(), "out/model.fbm");
    EXPECT_STREQ(FbxPathChangeExtension("out/model.fbx", "").Buffer(), "out/model");

    // Roots come back upper-cased: a drive letter, or the server and share of a UNC path written
    // with either separator. A server without a share, or a POSIX absolute path, has no root.
    EXPECT_STREQ(FbxPathGetRoot("c:\\x").Buffer(), "C:");
    EXPECT_STREQ(FbxPathGetRoot("\\\\srv\\share\\x").Buffer(), "\\\\SRV\\SHARE");
    EXPECT_STREQ(FbxPathGetRoot("//srv/share").Buffer(), "//SRV/SHARE");
    EXPECT_STREQ(FbxPathGetRoot("\\\\srv").Buffer(), "");
    EXPECT_STREQ(FbxPathGetRoot("/usr/lib").Buffer(), "");
    // The folder left after removing the root keeps its leading backslash but ends with a forward
    // slash: "C:\a\b.txt" gives "\a/".
    EXPECT_STREQ(FbxPathGetFolderWithoutRoot("C:\\a\\b.txt").Buffer(), "\\a/");

    // Null, drive-relative "C:x" and UNC paths are not relative. "\a" counts as relative, while
    // "/a" does not.
    EXPECT_FALSE(FbxPathIsRelative(nullptr));
    EXPECT_FALSE(FbxPathIsRelative("C:x"));
    EXPECT_FALSE(FbxPathIsRelative("\\\\srv\\x"));
    EXPECT_TRUE(FbxPathIsRelative("a/b"));
    EXPECT_TRUE(FbxPathIsRelative("\\a"));
    EXPECT_FALSE(FbxPathIsRelative("/a"));  // POSIX root

    // FbxPathSplit cuts the string in place: s is truncated to the first component "a", and parts
    // points at the later ones. The return value, 2, is one less than the part count of 3.
    FbxString s("a/b\\c/d");
    FbxArray<char*> parts;
    EXPECT_EQ(FbxPathSplit(s, parts), 2);
    ASSERT_EQ(parts.GetCount(), 3);
    EXPECT_STREQ(s.Buffer(), "a");
    EXPECT_STREQ(parts[0], "b");
    EXPECT_STREQ(parts[1], "c");
    EXPECT_STREQ(parts[2], "d");
}

// Clean resolves "." and "..", collapses repeated separators and turns backslashes into forward
// slashes. A ".." that climbs above a drive or "/" empties the whole result. In a relative path an
// unmatched leading ".." is kept, so "a/../../b" gives "../b". A path that cancels out entirely,
// such as "a/..", gives an empty string rather than ".".
TEST(FbxPathTest, CleanAndJoinInOperatingSystemForm)
{
    struct Row { const char* in; const char* out; } rows[] = {
        {"C:/a/./b/../c//d", "C:/a/c/d"},
        {"a/../../b", "../b"},
        {"C:/../a", ""},
        {"//srv/share/x", "//srv/share/x"},
        {"\\\\srv\\share\\x", "//srv/share/x"},
        {"a/..", ""},
        {"/a/b", "/a/b"},  // the leading separator survives
        {"/a/./b/../../c/", "/c"},
        {"/", "/"},
        {"/..", ""},
        {"./x\\y", "x/y"},
        {"/home/u/a:b/../c.fbx", "/home/u/c.fbx"},  // a colon in a name is not a drive here
        {"", ""},
    };
    for (const Row& r : rows) EXPECT_STREQ(FbxPathClean(r.in).Buffer(), r.out) << r.in;
    EXPECT_STREQ(FbxPathClean(nullptr).Buffer(), "");

    // Join inserts a forward slash and leaves the first part's backslashes alone. An absolute
    // second part, with a drive or a leading "/", replaces the first, and an empty first part
    // yields "/x". The final true cleans the joined path, which resolves the "..".
    EXPECT_STREQ(FbxPathJoin("C:\\out", "x.fbx", false).Buffer(), "C:\\out/x.fbx");
    EXPECT_STREQ(FbxPathJoin("C:\\out", "D:\\y.fbx", false).Buffer(), "D:\\y.fbx");
    EXPECT_STREQ(FbxPathJoin("", "x", false).Buffer(), "/x");
    EXPECT_STREQ(FbxPathJoin("out/", "x", false).Buffer(), "out/x");
    EXPECT_STREQ(FbxPathJoin("/out", "/abs/x.fbx", false).Buffer(), "/abs/x.fbx");
    EXPECT_STREQ(FbxPathJoin("/out/sub", "../x.fbx", true).Buffer(), "/out/x.fbx");
}

TEST(FbxPathTest, FullAndRelativePaths)
{
    FbxTestTempDir tmp;
    ASSERT_TRUE(tmp.Valid());
    // The temporary folder is resolved through realpath so the expected strings match what getcwd
    // reports even when the temporary path runs through links.
    char* real = realpath(tmp.Path().c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    std::string base = real;
    std::free(real);
    CurrentDirectory cd(base);
    ASSERT_TRUE(cd.Ok());

    EXPECT_STREQ(FbxGetCurrentDirectory().Buffer(), base.c_str());
    // A relative input is made full against the current directory and then cleaned; an absolute
    // one is only cleaned.
    EXPECT_STREQ(FbxPathFull("x/../y.fbx").Buffer(), (base + "/y.fbx").c_str());
    EXPECT_STREQ(FbxPathFull("/etc//hosts").Buffer(), "/etc/hosts");

    // The result leads from the folder of the first path (its file name dropped) to the second
    // path. Different drives give the second path back with forward slashes. Names are compared
    // case-sensitively, so "/a/B" and "/a/b" part at the second component. A trailing slash marks
    // the first path as a folder itself.
    EXPECT_STREQ(FbxPathRelative("C:\\a\\b\\f.txt", "C:\\a\\c\\g.txt").Buffer(), "../c/g.txt");
    EXPECT_STREQ(FbxPathRelative("C:\\a\\b\\f.txt", "D:\\g.txt").Buffer(), "D:/g.txt");
    EXPECT_STREQ(FbxPathRelative("/a/b/f.txt", "/a/b/g.txt").Buffer(), "g.txt");
    EXPECT_STREQ(FbxPathRelative("/a/b/", "/a/c/d/g.txt").Buffer(), "../c/d/g.txt");
    EXPECT_STREQ(FbxPathRelative("/a/B/f.txt", "/a/b/g.txt").Buffer(), "../b/g.txt");  // case matters here
    EXPECT_STREQ(FbxPathRelative("out/scene.fbx", "out/tex/a.png").Buffer(), "tex/a.png");
    EXPECT_STREQ(FbxPathRelativeToFile("/a/b/scene.fbx", "/a/c/t.png").Buffer(), "../c/t.png");
    EXPECT_STREQ(FbxPathRelativeToFile("/a/b/scene.fbx", "/a/b/t.png").Buffer(), "t.png");

    // Moves the process to "/" inside the test; cd's destructor later puts back the directory it
    // saved.
    FbxSetCurrentDirectory("/");
    EXPECT_STREQ(FbxGetCurrentDirectory().Buffer(), "/");
}

TEST(FbxPathTest, EnvironmentAndSystemFolders)
{
    // FbxGetEnv gives an empty string both for a null name and for an unset variable.
    EXPECT_STREQ(FbxGetEnv(nullptr).Buffer(), "");
    setenv("FBX_BASE_TEST_VAR", "value 1", 1);
    EXPECT_STREQ(FbxGetEnv("FBX_BASE_TEST_VAR").Buffer(), "value 1");
    unsetenv("FBX_BASE_TEST_VAR");
    EXPECT_STREQ(FbxGetEnv("FBX_BASE_TEST_VAR").Buffer(), "");

    FbxString app = FbxGetApplicationFolder();
    ASSERT_FALSE(app.IsEmpty());
    EXPECT_EQ(app.Buffer()[app.Length() - 1], '/');
    EXPECT_TRUE(FbxFolderExists(app));

    FbxString sys = FbxGetSystemTempPath();
    EXPECT_EQ(sys.Buffer()[sys.Length() - 1], '/');
    // An override replaces the system temp path. A 300-character value is ignored and keeps the
    // earlier override. An empty string drops the override, and the original value saved in sys
    // returns.
    FbxSetSystemTempPath("/some/override/");
    EXPECT_STREQ(FbxGetSystemTempPath().Buffer(), "/some/override/");
    FbxSetSystemTempPath(std::string(300, 'x').c_str());  // too long: ignored
    EXPECT_STREQ(FbxGetSystemTempPath().Buffer(), "/some/override/");
    FbxSetSystemTempPath("");
    EXPECT_STREQ(FbxGetSystemTempPath().Buffer(), sys.Buffer());
}

TEST(FbxPathTest, TempNamesAreFreshFiles)
{
    FbxTestTempDir tmp;
    ASSERT_TRUE(tmp.Valid());
    // Each call creates a new file, named with the prefix, in the given folder, so two calls never
    // return the same name. The file is regular with mode 0600. A folder that does not exist
    // yields an empty string.
    FbxString a = FbxPathGetTempName(tmp.Path().c_str(), "tolp");
    FbxString b = FbxPathGetTempName(tmp.Path().c_str(), "tolp");
    ASSERT_FALSE(a.IsEmpty());
    EXPECT_NE(a, b);
    EXPECT_EQ(std::string(a.Buffer()).rfind(tmp.Path() + "/tolp", 0), 0u);
    struct stat st;
    ASSERT_EQ(lstat(a, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_STREQ(FbxPathGetTempName((tmp / "missing").c_str(), "x").Buffer(), "");
}

TEST(FbxPathTest, FolderCreateExistsEmpty)
{
    FbxTestTempDir tmp;
    ASSERT_TRUE(tmp.Valid());
    // Null and empty paths are refused. Nested paths with mixed separators and "." are created
    // level by level, and a folder that already exists counts as success. A path below a regular
    // file fails, since a file is not a folder.
    EXPECT_FALSE(FbxFolderCreate(nullptr));
    EXPECT_FALSE(FbxFolderCreate(""));
    EXPECT_TRUE(FbxFolderCreate((tmp / "one").c_str()));  // a single new level
    EXPECT_TRUE(FbxFolderExists((tmp / "one").c_str()));
    EXPECT_TRUE(FbxFolderCreate((tmp / "a/b\\c/./d").c_str()));
    EXPECT_TRUE(FbxFolderExists((tmp / "a/b/c/d/").c_str()));
    EXPECT_TRUE(FbxFolderCreate((tmp / "a/b").c_str()));  // already there
    Touch(tmp / "file");
    EXPECT_FALSE(FbxFolderExists((tmp / "file").c_str()));
    EXPECT_FALSE(FbxFolderCreate((tmp / "file/sub").c_str()));
    EXPECT_FALSE(FbxFolderExists(nullptr));

    EXPECT_TRUE(FbxFolderIsEmpty((tmp / "one").c_str()));
    EXPECT_FALSE(FbxFolderIsEmpty(tmp.Path().c_str()));
    // A folder that does not exist is reported as empty.
    EXPECT_TRUE(FbxFolderIsEmpty((tmp / "nothing").c_str()));

    // Relative to the current directory.
    CurrentDirectory cd(tmp.Path());
    ASSERT_TRUE(cd.Ok());
    // A relative path is created under the directory that CurrentDirectory switched to.
    EXPECT_TRUE(FbxFolderCreate("rel/x"));
    EXPECT_TRUE(FbxFolderExists((tmp / "rel/x").c_str()));
}

// A link named as the folder to delete is refused, with or without a trailing slash. Deleting the
// real tree removes the links inside it as entries without entering them, so the target folder and
// file outside survive.
TEST(FbxPathTest, FolderDeleteNeverFollowsLinks)
{
    FbxTestTempDir tmp;
    ASSERT_TRUE(tmp.Valid());
    // A precious folder outside the tree, reachable through links inside it.
    ASSERT_TRUE(FbxFolderCreate((tmp / "precious").c_str()));
    Touch(tmp / "precious/keep.txt");
    ASSERT_TRUE(FbxFolderCreate((tmp / "tree/sub/deeper").c_str()));
    Touch(tmp / "tree/a.txt");
    Touch(tmp / "tree/sub/deeper/b.txt");
    ASSERT_EQ(symlink((tmp / "precious").c_str(), (tmp / "tree/sub/link").c_str()), 0);
    ASSERT_EQ(symlink((tmp / "precious/keep.txt").c_str(), (tmp / "tree/filelink").c_str()), 0);
    ASSERT_EQ(symlink((tmp / "tree").c_str(), (tmp / "treelink").c_str()), 0);

    // A link to a folder is not deleted through.
    EXPECT_FALSE(FbxFolderDelete((tmp / "treelink").c_str()));
    EXPECT_FALSE(FbxFolderDelete((tmp / "treelink/").c_str()));
    EXPECT_TRUE(Exists(tmp / "tree/a.txt"));

    EXPECT_TRUE(FbxFolderDelete((tmp / "tree").c_str()));
    EXPECT_FALSE(Exists(tmp / "tree"));
    EXPECT_TRUE(Exists(tmp / "precious/keep.txt"));

    // Each of these is empty, or names the root, the current directory or a parent once cleaned:
    // "a/.." cleans to nothing and "x/../.." to "..".
    for (const char* refused : {"", "/", ".", "..", "//", "a/..", "./", "x/../.."}) EXPECT_FALSE(FbxFolderDelete(refused)) << refused;
    EXPECT_FALSE(FbxFolderDelete(nullptr));
    // A folder that does not exist cannot be deleted and reports false.
    EXPECT_FALSE(FbxFolderDelete((tmp / "missing").c_str()));
}
