// The program run as a process: argument vector -> console lines and exit code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/Entry.h"
#include "core/CpuCeiling.h"
#include "tests/fixtures/ConsoleCapture.h"
#include "tests/fixtures/Rows.h"
#include "tests/fixtures/RunProcess.h"

using namespace VELDRUN;
using VELDRUN::Testing::ConsoleCapture;
using VELDRUN::Testing::ProcessOptions;
using VELDRUN::Testing::ProcessResult;
using VELDRUN::Testing::RunVeldrun;
using VELDRUN::Testing::StdinMode;

namespace {

// Whether `text` has the shape of __DATE__ " " __TIME__, "Mmm dd yyyy
// hh:mm:ss" with the day padded with a space.
bool IsBuildMoment(const std::string& text) {
  // Each character of the shape stands for a class of characters: 'A' a capital letter, 'a' a
  // small letter, '9' a digit, '_' a digit or a space (the padded day, as " 5"), and anything
  // else, the spaces and colons, only itself.
  const std::string shape = "Aaa _9 9999 99:99:99";  // capital, small, digit or space, digit
  // The length is checked first, so text[i] below stays in range and a shorter or longer text
  // fails at once.
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    const char c = text[i];
    const bool digit = c >= '0' && c <= '9';
    const bool fits = shape[i] == 'A'   ? c >= 'A' && c <= 'Z'
                      : shape[i] == 'a' ? c >= 'a' && c <= 'z'
                      : shape[i] == '9' ? digit
                      : shape[i] == '_' ? digit || c == ' '
                                        : c == shape[i];
    if (!fits) return false;
  }
  // Reached only when every position fits its class.
  return true;
}

// Each line is shown in brackets on a line of its own, so an empty line or trailing spaces stay
// visible in a failure message.
std::string Join(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += "  [" + l + "]\n";
  return s;
}

// With no arguments the run prints exactly the banner and the usage line, exits with code 1, and
// never starts the Kakasi setup, whose first line would be "KakasiInitialize".
TEST(EntryProcess, NoArgumentsPrintsBannerAndUsageOnly) {
  ProcessResult r = RunVeldrun({});
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 1);
  std::vector<std::string> lines = r.Lines();
  ASSERT_EQ(lines.size(), 2u) << Join(lines);
  const std::string banner = "veldrun build: ";
  // rfind at position 0 tests for the prefix; what follows the banner must have the build moment's
  // shape.
  EXPECT_TRUE(lines[0].rfind(banner, 0) == 0 && IsBuildMoment(lines[0].substr(banner.size()))) << lines[0];
  EXPECT_EQ(lines[1], "veldrun <input.pmx> <input.vmd> <input.vmd> ...");
  EXPECT_EQ(r.out.find("KakasiInitialize"), std::string::npos);
}

// One row of the table below; the test's name comes from `name`.
struct RunCase {
  const char* name;
  std::vector<std::string> args;
  StdinMode stdinMode;
  // The last lines of the run.
  std::vector<std::string> expected;
  int exitCode;
};

class EntryRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(EntryRun, LinesAndExitCode) {
  const RunCase& c = GetParam();
  ProcessOptions options;
  options.stdinMode = c.stdinMode;
  options.stdinText = "x";
  // The CPU net of the child process; a run cut off by it shows as timedOut.
  options.cpuSeconds = 30;
  ProcessResult r = RunVeldrun(c.args, options);
  ASSERT_TRUE(r.started);
  ASSERT_FALSE(r.timedOut) << "veldrun did not finish";
  EXPECT_EQ(r.exitCode, c.exitCode);
  std::vector<std::string> lines = r.Lines();
  ASSERT_GE(lines.size(), 2u) << Join(lines);
  // The first two lines come from the Kakasi setup on every run with arguments; the library may or
  // may not load on the machine, so either result line is accepted.
  EXPECT_EQ(lines[0], "KakasiInitialize");
  EXPECT_TRUE(lines[1] == "LoadLibraryW(kakasi.dll) Succeeded." || lines[1] == "LoadLibraryW(kakasi.dll) Failed.")
      << lines[1];
  // The configuration chain prints its own lines in between; the run's end
  // is what the arguments decide.
  ASSERT_GE(lines.size(), 2 + c.expected.size()) << Join(lines);
  std::vector<std::string> tail(lines.end() - static_cast<std::ptrdiff_t>(c.expected.size()), lines.end());
  EXPECT_EQ(tail, c.expected) << Join(lines);
  int prompts = 0;
  // Each comparison adds 1 for a prompt line and 0 otherwise.
  for (const std::string& l : lines) prompts += l == "Press any key.";
  // Exactly one prompt when the arguments hold "-wait" spelled exactly so, none otherwise; the
  // "-WAIT" row expects none.
  EXPECT_EQ(prompts, c.args.end() != std::find(c.args.begin(), c.args.end(), "-wait") ? 1 : 0);
}

// The model's path follows the space; with no model path the line ends in that space.
const char kFail[] = "Can't open pmd/pmx file. ";

// Each row becomes a test named after its `name`, through the lambda at the end.
INSTANTIATE_TEST_SUITE_P(
    Table, EntryRun,
    ::testing::Values(
        RunCase{"WaitStdinAtEof", {"-wait"}, StdinMode::kNull, {kFail, "Press any key."}, 1},
        RunCase{"WaitStdinClosed", {"-wait"}, StdinMode::kClosed, {kFail, "Press any key."}, 1},
        RunCase{"WaitOneKey", {"-wait"}, StdinMode::kText, {kFail, "Press any key."}, 1},
        RunCase{"UpperCaseWaitIsNotAnOption", {"-WAIT"}, StdinMode::kNull, {kFail}, 1},
        RunCase{"FirstOfTwoModels", {"first.pmx", "second.pmd"}, StdinMode::kNull, {std::string(kFail) + "first.pmx"}, 1},
        RunCase{"UpperCaseExtensions", {"walk.VMD", "Model.PMX"}, StdinMode::kNull, {std::string(kFail) + "Model.PMX"}, 1},
        RunCase{"PmdModel", {"/abs/path/model.pmd"}, StdinMode::kNull, {std::string(kFail) + "/abs/path/model.pmd"}, 1},
        RunCase{"JapaneseModelPath", {"右腕.pmx"}, StdinMode::kNull, {std::string(kFail) + "右腕.pmx"}, 1},
        RunCase{"DottedFolderIsNoExtension", {"folder.pmx/model"}, StdinMode::kNull, {kFail}, 1},
        RunCase{"OutputOptionConsumesItsValue", {"-o", "out.pmx", "m.pmx"}, StdinMode::kNull, {std::string(kFail) + "m.pmx"}, 1},
        RunCase{"OutputOptionLast", {"m.pmx", "-o"}, StdinMode::kNull, {std::string(kFail) + "m.pmx"}, 1},
        RunCase{"ConfOptionLast", {"m.pmx", "-conf"}, StdinMode::kNull, {std::string(kFail) + "m.pmx"}, 1},
        RunCase{"ConfConsumesItsValue", {"-conf", "x.pmx", "-wait"}, StdinMode::kNull, {kFail, "Press any key."}, 1},
        RunCase{"UnknownArgumentsIgnored", {"--help", "readme.txt", ""}, StdinMode::kNull, {kFail}, 1}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

TEST(EntryProcess, MissingKakasiDictionaryLeavesTheRunGoing) {
  ProcessOptions options;
  // Both dictionary paths point nowhere, so the library fails to load; the run still reaches the
  // model's failure and the prompt.
  options.environment = {"KANWADICTPATH=/nonexistent/kanwadict", "ITAIJIDICTPATH=/nonexistent/itaijidict"};
  ProcessResult r = RunVeldrun({"m.pmx", "-wait"}, options);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 1);
  std::vector<std::string> lines = r.Lines();
  ASSERT_GE(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[0], "KakasiInitialize");
  EXPECT_EQ(lines[1], "LoadLibraryW(kakasi.dll) Failed.");
  // The failure line comes just before the prompt that "-wait" adds.
  EXPECT_EQ(lines[lines.size() - 2], std::string(kFail) + "m.pmx");
  EXPECT_EQ(lines.back(), "Press any key.");
}

// The command line as read in-process.
TEST(ParseCommandLine, FieldsFromArguments) {
  AlignedArray<WideString> args;
  for (const char16_t* a : {u"./bin/veldrun", u"a.vmd", u"-conf", u"extra.xml", u"Model.Pmx", u"b.VMD", u"a.vmd",
                            u"second.pmx", u"-o", u"out.dat", u"-wait", u"-o"}) {
    args.PushBack(WideString(a));
  }
  // The first argument is the program's; the first .pmx or .pmd in any case is the model and a
  // later one is ignored; -conf and -o each take the next argument; .vmd files are motions in
  // order.
  CommandLine c = ParseCommandLine(args);
  EXPECT_TRUE(c.exeArgument == u"./bin/veldrun");
  EXPECT_TRUE(c.modelPath == u"Model.Pmx");
  EXPECT_TRUE(c.addConfigPath == u"extra.xml");
  EXPECT_TRUE(c.outputArgument == u"out.dat");  // a trailing -o changes nothing
  EXPECT_TRUE(c.waitFlag);
  ASSERT_EQ(c.motionPaths.count, 3u);  // in order, duplicates kept
  EXPECT_TRUE(c.motionPaths[0] == u"a.vmd");
  EXPECT_TRUE(c.motionPaths[1] == u"b.VMD");
  EXPECT_TRUE(c.motionPaths[2] == u"a.vmd");
}

// The first element is always the program argument, even when it names a model, and "-waitx" is
// not "-wait".
TEST(ParseCommandLine, ProgramArgumentIsNeverAnInputOrOption) {
  AlignedArray<WideString> args;
  args.PushBack(WideString(u"model.pmx"));
  args.PushBack(WideString(u"-waitx"));
  CommandLine c = ParseCommandLine(args);
  EXPECT_TRUE(c.exeArgument == u"model.pmx");
  EXPECT_TRUE(c.modelPath.empty());
  EXPECT_FALSE(c.waitFlag);
}

// The run's ceiling comes before the process's CPU limit ends the run, so
// that the run stops with the line naming where it stood: a second before
// it, or a quarter of it when that is less, as under the timer of a hard
// limit of one second (`ulimit -t 1`), and never above the ten minutes.
TEST(RunCeilingNs, ComesBeforeTheLimitEndsTheRun) {
  // Each ceiling is the limit's end less the smaller of one second and a quarter of it: 750 ms
  // less 187.5 ms gives 562.5 ms, 2 s less 0.5 s gives 1.5 s, 60 s less 1 s gives 59 s; past the
  // ten minutes, or with no limit, kRunCpuCeilingNs.
  const struct {
    const char* name;
    uint64_t limitEndsAtNs;
    uint64_t ceilingNs;
  } rows[] = {
      {"the timer of a one-second limit", 750000000, 562500000},
      {"`ulimit -t 3`, its soft limit at 2 s", 2000000000, 1500000000},
      {"`ulimit -t 5`, its soft limit at 4 s", 4000000000, 3000000000},
      {"`ulimit -t 61`", 60000000000, 59000000000},
      {"a limit past the ten minutes", 700000000000, kRunCpuCeilingNs},
      {"none", UINT64_MAX, kRunCpuCeilingNs},
  };
  Testing::ForEachRow(rows, [](const auto& row) { EXPECT_EQ(RunCeilingNs(row.limitEndsAtNs), row.ceilingNs); });
}

// An empty argument vector and one holding only the program's name both return 1 before the Kakasi
// setup prints anything.
TEST(RunConversion, NoArgumentsReturnsOne) {
  AlignedArray<WideString> args;
  ConsoleCapture console;
  EXPECT_EQ(RunConversion(args), 1);
  args.PushBack(WideString(u"veldrun"));
  EXPECT_EQ(RunConversion(args), 1);
  std::string out = console.Take();
  EXPECT_EQ(out.find("KakasiInitialize"), std::string::npos);
}

}  // namespace
