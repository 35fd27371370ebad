// Every output under the same rules, whatever its name and whatever ends the
// run: a backslash is an ordinary file-name character, the longest names
// that fit are written, a file-size limit is a failed write (exit 2) and no
// temporary file is ever left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "cli/Entry.h"
#include "core/CpuCeiling.h"
#include "core/TextConvert.h"
#include "tests/cli/in_process_run.h"
#include "tests/fixtures/BoneModel.h"
#include "tests/fixtures/ChunkReader.h"
#include "tests/fixtures/OldOutputs.h"
#include "tests/fixtures/OutputHooks.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/Rows.h"
#include "tests/fixtures/RunProcess.h"
#include "tests/fixtures/TextSearch.h"
#include "tests/fixtures/VmdWriter.h"
#include "tests/fixtures/XmlConfigWriter.h"

using namespace VELDRUN::Testing;
namespace fs = std::filesystem;

namespace output_names_test {

std::vector<uint8_t> SampleMotionBytes() { return ReadFileBytes(std::string(VELDRUN_SOURCE_DIR) + "/samples/walk.vmd"); }

TEST(OutputNames, BackslashIsAnOrdinaryCharacterForModelMotionAndOutput) {
  TestFolder dir;
  dir.Write("a\\b.pmx", WritePmx(MannequinPmxModel()));
  dir.Write("w\\k.vmd", SampleMotionBytes());
  ProcessOptions options;
  options.workingDirectory = dir.path();
  options.environment = {"TMPDIR=" + dir.path()};
  ProcessResult r = RunVeldrun({"a\\b.pmx", "w\\k.vmd", "-o", "out\\x.fbx"}, options);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"a\\b.pmx", "out\\x.extra.bytes", "out\\x.fbx",
                                                           "out\\x.model.bytes", "out\\x.xml", "w\\k.anim.bytes",
                                                           "w\\k.vmd"}))
      << r.out;
}

// Names at the limit of the file system: the longest output name (the
// model side file) is exactly 255 bytes, in a folder that makes the whole
// path longer than 250 bytes.
TEST(OutputNames, LongestNamesThatFitAreWritten) {
  TestFolder dir;
  const std::string folder = std::string(40, 'f');
  const std::string model = dir.Write(folder + "/m.pmx", WritePmx(MannequinPmxModel()));
  const std::string base = std::string(255 - std::string(".model.bytes").size(), 'L');
  const std::string output = dir.path() + "/" + folder + "/" + base + ".fbx";
  ASSERT_GT(output.size(), 250u);
  ProcessOptions options;
  options.environment = {"TMPDIR=" + dir.path()};
  ProcessResult r = RunVeldrun({model, "-o", output}, options);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(NamesIn(dir.path() + "/" + folder),
            (std::vector<std::string>{base + ".extra.bytes", base + ".fbx", base + ".model.bytes", base + ".xml",
                                      "m.pmx"}))
      << r.out;
}

// The environment of a child run under a file-size limit: in the build
// that counts what runs (`make coverage`) the child writes its counts at
// exit under that limit, which would cut the build's count files short and
// spoil every later run's; its counts, and the errors writing them, go to
// `folder` instead.
std::vector<std::string> CountsApartIn(const std::string& folder) {
  return {"GCOV_PREFIX=" + folder + "/counts", "GCOV_ERROR_FILE=" + folder + "/counts-errors"};
}

// A file-size limit (ulimit -f) is a full disk: the run ends with exit 2,
// names the cause, and leaves no temporary in the output folder or in the
// temporary folder.
TEST(OutputNames, FileSizeLimitExitsTwoAndLeavesNoTemporary) {
  TestFolder dir;
  const std::string model = dir.Write("m.pmx", WritePmx(MannequinPmxModel()));
  const std::string motion = dir.Write("walk.vmd", SampleMotionBytes());
  fs::create_directories(dir.File("tmp"));
  ProcessOptions options;
  options.environment = CountsApartIn(dir.path());
  options.environment.push_back("TMPDIR=" + dir.File("tmp"));
  // 16 blocks of 1024 bytes: too small for the scene.
  ProcessResult r = RunProcess({"/bin/sh", "-c", "ulimit -f 16 && exec \"$0\" \"$@\"", VeldrunExecutable(), model,
                                motion, "-o", dir.File("out.fbx")},
                               options);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.signal, 0) << r.out;
  EXPECT_EQ(r.exitCode, 2) << r.out;
  EXPECT_NE(r.out.find("File too large"), std::string::npos) << r.out;
  EXPECT_FALSE(HoldsATemporary(dir.path())) << r.out;
  EXPECT_TRUE(NamesIn(dir.File("tmp")).empty());
  EXPECT_FALSE(fs::exists(dir.File("out.fbx")));
}

// The bytes of every file in the folder (not below it), by name.
std::vector<std::pair<std::string, std::vector<uint8_t>>> FilesIn(const std::string& folder) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (const std::string& name : NamesIn(folder))
    if (fs::is_regular_file(folder + "/" + name)) files.emplace_back(name, ReadFileBytes(folder + "/" + name));
  return files;
}

// An output whose name an existing folder takes (-o out.fbx where out.fbx is
// a folder, or any of the other outputs) is refused with the other output
// checks, before the bake: one line, exit code 2, nothing written.
TEST(OutputNames, AnOutputNamedLikeAFolderIsRefusedBeforeTheBake) {
  for (const char* taken : {"out.fbx", "out.xml", "out.model.bytes", "out.extra.bytes", "walk.anim.bytes"}) {
    SCOPED_TRACE(taken);
    TestFolder dir;
    dir.Write("m.pmx", WritePmx(MannequinPmxModel()));
    dir.Write("walk.vmd", SampleMotionBytes());
    fs::create_directories(dir.File(taken) + "/keep");
    const std::vector<std::string> before = NamesIn(dir.path());
    ProcessOptions options;
    options.workingDirectory = dir.path();
    const ProcessResult r = RunVeldrun({"m.pmx", "walk.vmd", "-o", "out.fbx"}, options);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 2) << r.out;
    const std::vector<std::string> lines = r.Lines();
    const std::string line = std::string("[Error] The output ") + taken + " is a folder, not a file.";
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << r.out;
    EXPECT_EQ(r.out.find("Export FBX."), std::string::npos) << r.out;
    EXPECT_EQ(NamesIn(dir.path()), before);
    EXPECT_EQ(NamesIn(dir.File(taken)), std::vector<std::string>{"keep"});
  }
}

// Two outputs of one run that are one file (two motions whose names differ
// only in the case of their extension; a motion's side file that is a link
// to the model XML) are refused before the bake: the second would replace
// the first. The same motion named twice writes the same file twice and is
// converted.
TEST(OutputNames, TwoOutputsThatAreOneFileAreRefusedBeforeTheBake) {
  const struct {
    const char* name;
    std::vector<std::string> motions;
    void (*prepare)(const TestFolder& dir);
    const char* line;  // null: converted
  } rows[] = {
      {"ExtensionsInTwoCases", {"w.vmd", "w.VMD"}, [](const TestFolder&) {},
       "[Error] Two outputs of the run would both be written to w.anim.bytes."},
      {"SideFileLinkedToTheModelXml", {"a.vmd"},
       [](const TestFolder& dir) {
         std::ofstream(dir.File("out.xml")) << "old";
         fs::create_symlink("out.xml", dir.File("a.anim.bytes"));
       },
       "[Error] The outputs out.xml and a.anim.bytes are one file."},
      {"OneMotionNamedTwice", {"w.vmd", "sub/../w.vmd"}, [](const TestFolder&) {}, nullptr},
  };
  ForEachRow(rows, [&](const auto& row) {
    TestFolder dir;
    dir.Write("m.pmx", WritePmx(OneTriangleModel("m")));
    fs::create_directories(dir.File("sub"));
    uint32_t frame = 2;
    for (const std::string& motion : row.motions) dir.Write(motion, WriteVmd(OneKeyMotion("b0", frame++)));
    row.prepare(dir);
    const auto before = FilesIn(dir.path());
    ProcessOptions options;
    options.workingDirectory = dir.path();
    std::vector<std::string> arguments{"m.pmx", "-o", "out.fbx"};
    arguments.insert(arguments.end(), row.motions.begin(), row.motions.end());
    const ProcessResult r = RunVeldrun(arguments, options);
    ASSERT_TRUE(r.started);
    if (!row.line) {
      EXPECT_EQ(r.exitCode, 0) << Tail(r.out);
      EXPECT_TRUE(fs::is_regular_file(dir.File("w.anim.bytes")));
      EXPECT_FALSE(HoldsATemporary(dir.path()));
      return;
    }
    EXPECT_EQ(r.exitCode, 2) << Tail(r.out);
    const std::vector<std::string> lines = r.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), row.line), lines.end()) << Tail(r.out);
    EXPECT_EQ(r.out.find("Export FBX."), std::string::npos) << Tail(r.out);
    EXPECT_EQ(FilesIn(dir.path()), before);
  });
}

// One descriptor is held a folder, not an output: 80 motions beside the
// output convert under a limit of 64 open files, every old file replaced;
// a run whose folders alone need more than the process may open is
// refused before the bake, with nothing written.
TEST(OutputNames, TheDescriptorLimitHoldsEveryFolderOrTheRunIsRefused) {
  constexpr int kMotions = 80;
  for (const bool ownFolders : {false, true}) {
    SCOPED_TRACE(ownFolders ? "a folder a motion" : "one folder");
    TestFolder dir;
    dir.Write("m.pmx", WritePmx(OneTriangleModel("m")));
    std::vector<std::string> arguments{"m.pmx", "-o", "out.fbx"};
    std::vector<std::string> outputs{"out.fbx", "out.xml", "out.model.bytes", "out.extra.bytes"};
    for (int i = 0; i < kMotions; ++i) {
      const std::string base = (ownFolders ? "f" + std::to_string(i) + "/" : std::string()) + "w" + std::to_string(i);
      dir.Write(base + ".vmd", WriteVmd(OneKeyMotion("b0", 2)));
      arguments.push_back(base + ".vmd");
      outputs.push_back(base + ".anim.bytes");
    }
    for (const std::string& output : outputs) std::ofstream(dir.File(output)) << "old";
    ProcessOptions options;
    options.workingDirectory = dir.path();
    std::vector<std::string> argv{"/bin/sh", "-c", "ulimit -n 64 && exec \"$0\" \"$@\"", VeldrunExecutable()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const ProcessResult r = RunProcess(argv, options);
    ASSERT_TRUE(r.started);
    int old = 0;
    for (const std::string& output : outputs) old += ReadFileText(dir.File(output)) == "old";
    EXPECT_FALSE(HoldsATemporary(dir.path()));
    if (!ownFolders) {
      EXPECT_EQ(r.exitCode, 0) << Tail(r.out);
      EXPECT_EQ(old, 0);
      continue;
    }
    EXPECT_EQ(r.exitCode, 2) << Tail(r.out);
    bool refused = false;
    for (const std::string& line : r.Lines())
      refused = refused || line.rfind("[Error] The run's outputs need 89 open files (one a folder, 8 to write with); "
                                      "this process may open ",
                                      0) == 0;
    EXPECT_TRUE(refused) << Tail(r.out);
    EXPECT_EQ(r.out.find("Export FBX."), std::string::npos) << Tail(r.out);
    EXPECT_EQ(old, static_cast<int>(outputs.size()));
  }
}

// The folder that the hook removes when the temporary of `gRemovedAtOutput`
// (a file name) is made in it.
std::string gRemovedFolder;
std::string gRemovedAtOutput;
void RemoveFolderAtOutput(const char* temporary) {
  if (gRemovedFolder.empty() || !std::strstr(temporary, ("/." + gRemovedAtOutput + ".").c_str())) return;
  std::error_code ignored;
  fs::remove_all(gRemovedFolder, ignored);
  gRemovedFolder.clear();
}

// The converter in this process on `args` (after its own name), the hook
// set meanwhile; its exit code, its console in `out`.
int ConvertWithHook(const TestFolder& dir, const std::vector<std::string>& args, TemporaryCreatedHook hook,
                    std::string& out) {
  SetTemporaryCreatedHook(hook);
  const int code = ConvertInProcess(dir, args, VELDRUN::CpuCeiling(), out);
  SetTemporaryCreatedHook(nullptr);
  return code;
}

// An output that cannot be written puts no output in place: every old file
// stays as it was, no temporary is left anywhere, exit code 2, and the run
// ends with one line naming the real cause, no save phase or second line
// before it: the FBX past a file-size limit that the side files fit in, and
// a motion's folder removed as its side file is written there (in this
// process, by the hook that sees its temporary made).
TEST(OutputNames, AnOutputThatCannotBeWrittenKeepsEveryOldOne) {
  const struct {
    const char* name;
    const char* limit;     // the shell's ulimit before the converter runs; null: run in this process
    const char* removed;   // the run's folder that goes as its side file's temporary is made; null: none
    const char* line;      // the one line; {} stands for the run's folder
  } rows[] = {
      // 200 blocks of 1024 bytes: the scene needs more, each side file less.
      {"FileSizeLimit", "ulimit -f 200", nullptr, "[Error] Can't write {}/out.fbx: File too large"},
      {"MotionFolderRemoved", nullptr, "motions",
       "[Error] Can't write in the output folder {}/motions: No such file or directory"},
  };
  ForEachRow(rows, [&](const auto& row) {
    TestFolder dir;
    const std::string model = dir.Write("m.pmx", WritePmx(MannequinPmxModel()));
    const std::string motion = dir.Write("motions/walk.vmd", SampleMotionBytes());
    fs::create_directories(dir.File("tmp"));
    for (const char* name : {"out.fbx", "out.xml", "out.model.bytes", "out.extra.bytes", "motions/walk.anim.bytes"})
      std::ofstream(dir.File(name)) << "old " << name;
    const auto before = FilesIn(dir.path());
    const auto motionsBefore = FilesIn(dir.File("motions"));
    ProcessResult r;
    if (row.limit) {
      const TestFolder counts;  // beside the folder whose files are compared
      ProcessOptions options;
      options.environment = CountsApartIn(counts.path());
      options.environment.push_back("TMPDIR=" + dir.File("tmp"));
      r = RunProcess({"/bin/sh", "-c", std::string(row.limit) + " && exec \"$0\" \"$@\"", VeldrunExecutable(), model,
                      motion, "-o", dir.File("out.fbx")},
                     options);
      ASSERT_TRUE(r.started);
      EXPECT_EQ(r.signal, 0) << r.out;
    } else {
      gRemovedFolder = dir.File(row.removed);
      gRemovedAtOutput = "walk.anim.bytes";
      r.exitCode = ConvertWithHook(dir, {model, motion, "-o", dir.File("out.fbx")}, &RemoveFolderAtOutput, r.out);
      EXPECT_TRUE(gRemovedFolder.empty()) << "the side file's temporary was not made";
    }
    EXPECT_EQ(r.exitCode, 2) << Tail(r.out);
    std::string line = row.line;
    line.replace(line.find("{}"), 2, dir.path());
    const std::vector<std::string> lines = r.Lines();
    EXPECT_EQ(LinesStartingWith(r.out, {"[Error]", "[Warning]"}, "Export FBX."), std::vector<std::string>{line})
        << Tail(r.out);
    EXPECT_EQ(lines.empty() ? "" : lines.back(), line) << Tail(r.out);
    EXPECT_EQ(FilesIn(dir.path()), before);
    EXPECT_FALSE(HoldsATemporary(dir.path()));
    if (!row.removed) {
      EXPECT_EQ(FilesIn(dir.File("motions")), motionsBefore);
    }
    EXPECT_TRUE(NamesIn(dir.File("tmp")).empty());
  });
}

// The superuser runs past permission bits; without the capabilities that
// let it (as a confined service runs), a folder's mode holds it back like
// anyone. Empty when this process cannot run a child so.
std::vector<std::string> WithoutPermissionOverride() {
  static const std::vector<std::string> launcher = [] {
    const std::vector<std::string> setpriv{"/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search"};
    if (::access(setpriv[0].c_str(), X_OK) != 0) return std::vector<std::string>{};
    std::vector<std::string> probe = setpriv;
    probe.push_back("/bin/true");
    return RunProcess(probe).exitCode == 0 ? setpriv : std::vector<std::string>{};
  }();
  return launcher;
}

// An output path that names no file, or a folder the outputs cannot go
// into, is refused before the model is baked: one line naming the path or
// the folder (and the cause), exit code 2, and nothing written, neither
// beside the output nor beside the motion.
TEST(OutputNames, FolderThatCannotTakeTheOutputsIsRefusedBeforeTheBake) {
  struct FolderCase {
    const char* name;
    const char* output;    // -o, relative to the run's folder
    bool readOnlyMotions;  // the motion's folder made read-only
    const char* line;      // the line that refuses it
  };
  const FolderCase cases[] = {
      {"MissingOutputFolder", "missing/out.fbx", false,
       "[Error] Can't write in the output folder missing: No such file or directory"},
      {"OutputFolderIsAFile", "plain.txt/out.fbx", false,
       "[Error] Can't write in the output folder plain.txt: Not a directory"},
      {"ReadOnlyMotionFolder", "out/out.fbx", true,
       "[Error] Can't write in the output folder motions: Permission denied"},
      {"OutputPathEndsInASlash", "out/", false, "[Error] The output path out/ names a folder, not a file."},
      {"OutputPathIsTheCurrentFolder", ".", false, "[Error] The output path . names a folder, not a file."},
      {"OutputPathIsAParentFolder", "out/..", false, "[Error] The output path out/.. names a folder, not a file."},
      {"OutputPathIsOnlyAnExtension", "out/.fbx", false,
       "[Error] The output path out/.fbx has no name before its extension."},
  };
  ForEachRow(cases, [&](const FolderCase& c) {
    std::vector<std::string> argv;
    if (c.readOnlyMotions && ::geteuid() == 0) {
      argv = WithoutPermissionOverride();
      if (argv.empty()) {
        std::cout << "[ SKIPPED  ] " << c.name << ": the superuser cannot drop CAP_DAC_OVERRIDE here (setpriv)\n";
        return;
      }
    }
    TestFolder dir;
    dir.Write("m.pmx", WritePmx(MannequinPmxModel()));
    dir.Write("motions/walk.vmd", SampleMotionBytes());
    dir.Write("plain.txt", std::vector<uint8_t>{'x'});
    fs::create_directories(dir.File("out"));
    if (c.readOnlyMotions) fs::permissions(dir.File("motions"), fs::perms::owner_read | fs::perms::owner_exec);
    ProcessOptions options;
    options.workingDirectory = dir.path();
    argv.push_back(VeldrunExecutable());
    for (const char* argument : {"m.pmx", "motions/walk.vmd", "-o", c.output}) argv.push_back(argument);
    const ProcessResult r = RunProcess(argv, options);
    fs::permissions(dir.File("motions"), fs::perms::owner_all);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 2) << r.out;
    const std::vector<std::string> lines = r.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << r.out;
    EXPECT_EQ(r.out.find("Create Animation Begin."), std::string::npos) << r.out;
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"m.pmx", "motions", "out", "plain.txt"}));
    EXPECT_EQ(NamesIn(dir.File("motions")), std::vector<std::string>{"walk.vmd"});
    EXPECT_TRUE(NamesIn(dir.File("out")).empty());
  });
}

// An error line about a path of several kilobytes names the path, cut in
// its middle, instead of printing its format.
TEST(OutputNames, ErrorLinesNameVeryLongPaths) {
  TestFolder dir;
  const std::string missing = dir.path() + "/" + std::string(3000, 'p') + "/tail-of-the-name.pmx";
  ProcessResult r = RunVeldrun({missing});
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 1) << r.out;
  bool named = false;
  for (const std::string& line : r.Lines()) {
    EXPECT_EQ(line.find("%s"), std::string::npos) << line;
    EXPECT_LE(line.size(), 2046u);
    named = named || (line.find("tail-of-the-name.pmx") != std::string::npos && line.find("...") != std::string::npos);
  }
  EXPECT_TRUE(named) << r.out;
}

// The folders of a relative path made below `root` one at a time (a path
// past what one call takes cannot be made whole); false when one fails.
bool MakeDeepFolders(const std::string& root, const std::vector<std::string>& names) {
  int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
  for (const std::string& name : names) {
    const int next = folder >= 0 && ::mkdirat(folder, name.c_str(), 0755) == 0
                         ? ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY)
                         : -1;
    if (folder >= 0) ::close(folder);
    folder = next;
  }
  if (folder < 0) return false;
  ::close(folder);
  return true;
}

// Every output's name is checked with the folders, before the bake: a base
// name of "." or ".." (as "-o ..fbx" gives), a name that fits "x.fbx" but
// not "x.model.bytes", a motion's side file whose name does not fit, and a
// path longer than the system takes are each refused with one line naming
// the output, exit code 2 and nothing written.
TEST(OutputNames, NamesThatCannotBeWrittenAreRefusedBeforeTheBake) {
  const std::string deep = [] {
    std::string path;
    for (int i = 0; i < 16; ++i) path += std::string(250, 'd') + "/";
    return path + std::string(69, 'x') + ".fbx";
  }();
  ASSERT_EQ(deep.size(), 4089u);
  const std::string longBase(244, 'L');
  const std::string longMotion = std::string(246, 'w') + ".vmd";
  const struct {
    const char* name;
    std::string output;  // -o
    std::string motion;  // the motion's file name
    std::string linePrefix, lineSuffix;
  } rows[] = {
      {"BaseNameIsADot", "..fbx", "walk.vmd", "[Error] The output path ..fbx has no name before its extension.", ""},
      {"BaseNameIsTwoDots", "...fbx", "walk.vmd", "[Error] The output path ...fbx has no name before its extension.",
       ""},
      {"ModelSideFileNameTooLong", longBase + ".fbx", "walk.vmd",
       "[Error] The output name of " + longBase + ".model.bytes is longer than its folder takes (255 bytes).", ""},
      {"MotionSideFileNameTooLong", "out.fbx", longMotion,
       "[Error] The output name of " + std::string(246, 'w') + ".anim.bytes is longer than its folder takes (255 bytes).",
       ""},
      {"MotionWithoutABaseName", "out.fbx", ".vmd", "[Error] The output path .anim.bytes has no name before its extension.",
       ""},
      {"PathLongerThanTheSystemTakes", deep, "walk.vmd", "[Error] The output path dddd",
       ".model.bytes is longer than the system takes (4095 bytes)."},
  };
  ForEachRow(rows, [&](const auto& row) {
    TestFolder dir;
    dir.Write("m.pmx", WritePmx(MannequinPmxModel()));
    dir.Write(row.motion, SampleMotionBytes());
    std::vector<std::string> folders;
    for (size_t at = 0, slash; (slash = row.output.find('/', at)) != std::string::npos; at = slash + 1)
      folders.push_back(row.output.substr(at, slash - at));
    ASSERT_TRUE(MakeDeepFolders(dir.path(), folders));
    const std::vector<std::string> before = NamesIn(dir.path());
    ProcessOptions options;
    options.workingDirectory = dir.path();
    const ProcessResult r = RunVeldrun({"m.pmx", row.motion, "-o", row.output}, options);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 2) << r.out;
    bool named = false;
    for (const std::string& line : r.Lines()) {
      named = named || (line.rfind(row.linePrefix, 0) == 0 && line.size() >= row.lineSuffix.size() &&
                        line.compare(line.size() - row.lineSuffix.size(), row.lineSuffix.size(), row.lineSuffix) == 0);
    }
    EXPECT_TRUE(named) << r.out;
    EXPECT_EQ(r.out.find("Create Animation Begin."), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Export FBX."), std::string::npos) << r.out;
    EXPECT_EQ(NamesIn(dir.path()), before);
  });
}

// An output that is one of the run's inputs (the model's own settings file
// that "-o m.veldrun.fbx" would overwrite with the model XML, a "-conf"
// file, a link to the model or the motion) is refused before the bake with
// one line naming both, exit code 2, every file as it was.
TEST(OutputNames, AnOutputOverAnInputIsRefusedBeforeTheBake) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;  // after the model and the motion
    void (*prepare)(const TestFolder& dir);
    const char* line;
  } rows[] = {
      {"ModelSettingsFile", {"-o", "m.veldrun.fbx"}, [](const TestFolder&) {},
       "[Error] The output m.veldrun.xml would replace the input m.veldrun.xml."},
      {"AddedSettingsFile", {"-conf", "c.xml", "-o", "c.fbx"}, [](const TestFolder&) {},
       "[Error] The output c.xml would replace the input c.xml."},
      {"LinkToTheModel", {"-o", "out.fbx"},
       [](const TestFolder& dir) { fs::create_symlink("m.pmx", dir.File("out.extra.bytes")); },
       "[Error] The output out.extra.bytes would replace the input m.pmx."},
      {"HardLinkToTheMotion", {"-o", "out.fbx"},
       [](const TestFolder& dir) { fs::create_hard_link(dir.File("walk.vmd"), dir.File("walk.anim.bytes")); },
       "[Error] The output walk.anim.bytes would replace the input walk.vmd."},
  };
  ForEachRow(rows, [&](const auto& row) {
    TestFolder dir;
    dir.Write("m.pmx", WritePmx(MannequinPmxModel()));
    dir.Write("walk.vmd", SampleMotionBytes());
    ASSERT_TRUE(XmlConfigWriter().Global("animAwakeWaitingTime", "0").WriteTo(dir.File("m.veldrun.xml")));
    ASSERT_TRUE(XmlConfigWriter().Global("animAwakeWaitingTime", "0").WriteTo(dir.File("c.xml")));
    row.prepare(dir);
    const std::vector<std::string> before = NamesIn(dir.path());
    std::vector<std::vector<uint8_t>> bytes;
    for (const std::string& name : before) bytes.push_back(ReadFileBytes(dir.File(name)));
    ProcessOptions options;
    options.workingDirectory = dir.path();
    std::vector<std::string> arguments{"m.pmx", "walk.vmd"};
    arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
    const ProcessResult r = RunVeldrun(arguments, options);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 2) << r.out;
    const std::vector<std::string> lines = r.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), row.line), lines.end()) << r.out;
    EXPECT_EQ(r.out.find("Create Animation Begin."), std::string::npos) << r.out;
    ASSERT_EQ(NamesIn(dir.path()), before);
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(ReadFileBytes(dir.File(before[i])), bytes[i]) << before[i];
  });
}

}  // namespace output_names_test
