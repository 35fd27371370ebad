// The entry's configuration steps: chain of files, names, vertex scale and
// summary.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/ConfigChain.h"
#include "core/Paths.h"
#include "core/TextConvert.h"
#include "core/XMLConfig.h"
#include "platform/Files.h"
#include "platform/TextCodec.h"
#include "tests/fixtures/ConsoleCapture.h"
#include "tests/fixtures/Rows.h"
#include "tests/fixtures/RunProcess.h"
#include "tests/fixtures/XmlConfigWriter.h"
#include "tests/fixtures/TextSupport.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;
using Testing::TestFolder;
using Testing::WriteTestFile;
using Testing::XmlConfigWriter;

namespace {

WideString W(const std::string& utf8) { return Utf8ToWide(utf8.data(), static_cast<int64_t>(utf8.size())); }

std::string Scale(double v) { return XmlConfigWriter().Global("vertexScale", std::to_string(v)).Text(); }

// Runs each test inside a fresh temporary folder, which is also the current
// folder (the last default file is looked up there).
class ConfigChain : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    savedCwd_ = cwd;
    ASSERT_EQ(::chdir(folder_.path().c_str()), 0);
    if (Platform::IsRegularFile(PathJoin(GetModuleDirectory(), WideString(u"veldrun.xml")).str())) {
      GTEST_SKIP() << "a veldrun.xml beside the test program would shadow the current folder's";
    }
  }
  void TearDown() override {
    if (!savedCwd_.empty()) { EXPECT_EQ(::chdir(savedCwd_.c_str()), 0); }
  }

  std::string File(const std::string& name) const { return folder_.File(name); }
  // exeArgument whose first default file is File("prog.xml").
  WideString Exe() const { return W(File("prog.exe")); }

  // Runs the chain and returns what it printed; an empty conf is no
  // "-conf" at all, unless confGiven.
  std::string Run(const WideString& exe, const WideString& model, const WideString& conf, XMLConfig& config,
                  bool confGiven = false) {
    return Captured([&] { LoadConfigChain(exe, model, conf.empty() && !confGiven ? nullptr : &conf, config); });
  }

  TestFolder folder_;
  std::string savedCwd_;
};

TEST_F(ConfigChain, DefaultFileFallbackOrder) {
  struct Case {
    const char* label;
    bool hasFirst;
    std::string first;  // content of prog.xml
    bool hasCwd;
    std::string cwd;    // content of ./veldrun.xml
    double vertexScale;
    const char* fileName;
    bool reported;
  };
  const std::string two = Scale(2), three = Scale(3);
  const Case cases[] = {
      {"first default wins", true, two, true, three, 2.0, "prog.xml", false},
      {"current folder when the first is missing", false, "", true, three, 3.0, "veldrun.xml", false},
      {"an empty first file is not loaded", true, "", true, three, 3.0, "veldrun.xml", false},
      {"a first file without the root stops the fallback", true, "<other>1</other>", true, three, 0.0, "prog.xml",
       false},
      {"binary garbage loads with nothing set", true, std::string("\x01\xff<\x00>\x7f<<", 8), true, three, 0.0,
       "prog.xml", false},
      {"no default file at all", false, "", false, "", 0.0, "", true},
  };
  for (const Case& c : cases) {
    ::unlink(File("prog.xml").c_str());
    ::unlink(File("veldrun.xml").c_str());
    if (c.hasFirst) { ASSERT_TRUE(WriteTestFile(File("prog.xml"), c.first)); }
    if (c.hasCwd) { ASSERT_TRUE(WriteTestFile(File("veldrun.xml"), c.cwd)); }
    XMLConfig config;
    std::string out = Run(Exe(), WideString(), WideString(), config);
    EXPECT_EQ(config.globalSettings.vertexScale, c.vertexScale) << c.label;
    std::string fileName = Utf8(config.fileName);
    EXPECT_EQ(fileName.substr(fileName.find_last_of('/') + 1), c.fileName) << c.label;
    EXPECT_EQ(out.find("[Error] Can't open default config file. veldrun.xml\n") != std::string::npos, c.reported)
        << c.label << ": " << out;
  }
}

TEST_F(ConfigChain, LaterFilesOverrideAndListsConcatenate) {
  ASSERT_TRUE(XmlConfigWriter()
                  .Global("vertexScale", "2")
                  .Global("renameFlag", "0")
                  .Global("morphOppaiBoneName1", "胸")
                  .Rename("A", "default")
                  .FreezeMotion("M1", 1)
                  .WriteTo(File("prog.xml")));
  ASSERT_TRUE(XmlConfigWriter()
                  .Global("vertexScale", "3")
                  .Bullet("framePerSecond", "30")
                  .Bullet("gravityScale", "10000")
                  .Rename("A", "conf")
                  .FreezeRigidBody("R1", 0)
                  .WriteTo(File("extra.xml")));
  ASSERT_TRUE(XmlConfigWriter()
                  .Global("vertexScale", "0")
                  .Global("renameFlag", "-1")
                  .Global("importScale", "0.5")
                  .Global("morphOppaiBoneName1", "")
                  .Bullet("framePerSecond", "0")
                  .Rename("C", "model")
                  .FreezeMotion("M2", 0)
                  .WriteTo(File("m.veldrun.xml")));
  XMLConfig config;
  std::string out = Run(Exe(), W(File("m.pmx")), W(File("extra.xml")), config);
  EXPECT_EQ(out, "");
  const GlobalSettingsBlock& g = config.globalSettings;
  EXPECT_EQ(g.vertexScale, 3.0);
  EXPECT_EQ(g.renameFlag, 0);
  EXPECT_EQ(g.importScale, 0.5);
  EXPECT_EQ(Utf8(g.morphOppaiBoneName1), "胸");
  EXPECT_EQ(config.bulletPhysics.framePerSecond, 30);
  EXPECT_EQ(config.bulletPhysics.gravityScale, 10.0);  // no file set it: default
  ASSERT_EQ(config.renameList.count, 3u);
  EXPECT_EQ(config.renameList[0].to.view(), "default");
  EXPECT_EQ(config.renameList[1].to.view(), "conf");
  EXPECT_EQ(config.renameList[2].to.view(), "model");
  ASSERT_EQ(config.freezeMotionList.count, 2u);
  EXPECT_EQ(Utf8(config.freezeMotionList[1].boneName), "M2");
  EXPECT_EQ(config.freezeRigidBodyList.count, 1u);
  EXPECT_EQ(Utf8(config.fileName), File("prog.xml"));  // merges keep the first file's name
}

TEST_F(ConfigChain, PerModelFileSpelledLikeConfIsLoadedOnce) {
  ASSERT_TRUE(XmlConfigWriter().Rename("A", "a").WriteTo(File("m.veldrun.xml")));
  XMLConfig same;
  Run(Exe(), W(File("m.pmx")), W(File("m.veldrun.xml")), same);
  EXPECT_EQ(same.renameList.count, 1u);

  XMLConfig spelledDifferently;
  Run(Exe(), W(File("m.pmx")), W(folder_.path() + "/./m.veldrun.xml"), spelledDifferently);
  EXPECT_EQ(spelledDifferently.renameList.count, 2u);

  XMLConfig relative;  // the model given relative to the current folder
  Run(Exe(), W("m.pmx"), W(File("m.veldrun.xml")), relative);
  EXPECT_EQ(relative.renameList.count, 2u);
}

TEST_F(ConfigChain, FailedFilesAreReported) {
  ASSERT_TRUE(WriteTestFile(File("prog.xml"), Scale(2)));
  struct Case {
    const char* label;
    std::string conf;
    bool writeModelFile;
    std::string modelContent;
    const char* expected;  // printed text, %s: the folder
  };
  ASSERT_EQ(::mkfifo(File("fifo.xml").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(File("dir.veldrun.xml").c_str(), 0700), 0);
  std::string dir = folder_.path();
  const Case cases[] = {
      {"missing -conf file", File("none.xml"), false, "",
       "Can't open adding config file. %s/none.xml: there is no such file\n"},
      {"empty -conf file", File("empty.xml"), false, "", "Can't open adding config file. %s/empty.xml: it is empty\n"},
      {"-conf naming a FIFO does not block", File("fifo.xml"), false, "",
       "Can't open adding config file. %s/fifo.xml: it is not a regular file\n"},
      {"-conf naming a folder", folder_.path() + "/dir.veldrun.xml", false, "",
       "Can't open adding config file. %s/dir.veldrun.xml: it is a folder\n"},
      {"missing per-model file is silent", "", false, "", ""},
      {"empty per-model file is reported", "", true, "",
       "Can't open model config file. %s/m.veldrun.xml: it is empty\n"},
      {"readable per-model file", "", true, Scale(4), ""},
  };
  ASSERT_TRUE(WriteTestFile(File("empty.xml"), ""));
  for (const Case& c : cases) {
    ::unlink(File("m.veldrun.xml").c_str());
    if (c.writeModelFile) { ASSERT_TRUE(WriteTestFile(File("m.veldrun.xml"), c.modelContent)); }
    XMLConfig config;
    std::string out = Run(Exe(), W(File("m.pmx")), W(c.conf), config);
    std::string expected = c.expected;
    if (size_t at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, dir);
    EXPECT_EQ(out, expected) << c.label;
    EXPECT_EQ(config.globalSettings.vertexScale, c.modelContent.empty() ? 2.0 : 4.0) << c.label;
  }
  // "-conf" given an empty path is named as such, not looked up.
  {
    ::unlink(File("m.veldrun.xml").c_str());
    XMLConfig emptyConf;
    EXPECT_EQ(Run(Exe(), W(File("m.pmx")), WideString(), emptyConf, true),
              "Can't open adding config file. \"\": -conf names no file\n");
    EXPECT_EQ(emptyConf.globalSettings.vertexScale, 2.0);
  }
  // A folder with the per-model name counts as a file that does not open.
  XMLConfig config;
  EXPECT_EQ(Run(Exe(), W(File("dir.pmx")), WideString(), config), "");
  // A FIFO or a device with that name is named, and never opened: a FIFO
  // without a writer would block the run.
  ASSERT_EQ(::mkfifo(File("pipe.veldrun.xml").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", File("zero.veldrun.xml").c_str()), 0);
  for (const char* model : {"pipe", "zero"}) {
    XMLConfig special;
    EXPECT_EQ(Run(Exe(), W(File(std::string(model) + ".pmx")), WideString(), special),
              "Can't open model config file. " + File(std::string(model) + ".veldrun.xml") +
                  ": it is not a regular file\n");
    EXPECT_EQ(special.globalSettings.vertexScale, 2.0);
  }
  // A name that cannot be looked up for another cause than its absence (a
  // symbolic link to itself) is named with that cause, as "-conf" file and
  // as per-model file.
  ASSERT_EQ(::symlink("loop.veldrun.xml", File("loop.veldrun.xml").c_str()), 0);
  const std::string loop = std::string(": ") + std::strerror(ELOOP) + "\n";
  const struct {
    const char* name;
    std::string conf;
    const char* model;
    std::string expected;
  } loops[] = {
      {"-conf", File("loop.veldrun.xml"), "m.pmx", "Can't open adding config file. " + File("loop.veldrun.xml") + loop},
      {"per-model", "", "loop.pmx", "Can't open model config file. " + File("loop.veldrun.xml") + loop},
  };
  ForEachRow(loops, [&](const auto& row) {
    XMLConfig looped;
    EXPECT_EQ(Run(Exe(), W(File(row.model)), W(row.conf), looped), row.expected);
    EXPECT_EQ(looped.globalSettings.vertexScale, 2.0);
  });
}

TEST_F(ConfigChain, EmptyModelPathProbesTheBareSuffix) {
  ASSERT_TRUE(WriteTestFile(File(".veldrun.xml"), Scale(5)));
  XMLConfig config;
  EXPECT_EQ(Run(Exe(), WideString(), WideString(), config),
            "[Error] Can't open default config file. veldrun.xml\n");
  EXPECT_EQ(config.globalSettings.vertexScale, 5.0);
}

TEST_F(ConfigChain, LoadLeavesTheRecordUntouchedOnFailure) {
  XMLConfig config;
  config.fileName = W("kept");
  EXPECT_FALSE(config.Load(W(File("absent.xml"))));
  ASSERT_TRUE(WriteTestFile(File("empty.xml"), ""));
  EXPECT_FALSE(config.Load(W(File("empty.xml"))));
  EXPECT_FALSE(config.Load(W(folder_.path())));
  EXPECT_EQ(Utf8(config.fileName), "kept");

  // A large file of tags that never close: read whole, scanned, nothing set.
  std::string big(2 << 20, 'x');
  for (size_t i = 0; i < big.size(); i += 97) big[i] = '<';
  ASSERT_TRUE(WriteTestFile(File("big.xml"), big));
  ConsoleCapture console;
  EXPECT_TRUE(config.Load(W(File("big.xml"))));
  EXPECT_EQ(console.Take(),
            "Config file " + File("big.xml") + " sets nothing: it holds no XML element.\n");
  EXPECT_EQ(config.globalSettings.vertexScale, 0.0);

  // UTF-8 signature, declaration and comments as a user would write them.
  ASSERT_TRUE(WriteTestFile(File("bom.xml"), "\xEF\xBB\xBF" + XmlConfigWriter().Global("vertexScale", "6").Text()));
  XMLConfig bom;
  EXPECT_TRUE(bom.Load(W(File("bom.xml"))));
  EXPECT_EQ(bom.globalSettings.vertexScale, 6.0);
  EXPECT_EQ(Utf8(bom.fileName), File("bom.xml"));
}

TEST(ConfigNames, FileAndOutputNames) {
  struct Case {
    const char* model;
    const char* output;
    const char* expected;
  };
  const Case cases[] = {
      {"dir/model.pmx", "", "dir/model.fbx"},
      {"dir/model.pmx", "out.dat", "out.dat"},
      {"a.b/model", "", "a.b/model.fbx"},
      {"", "", ".fbx"},
      {"右腕.PMX", "", "右腕.fbx"},
  };
  for (const Case& c : cases) {
    XMLConfig config;
    config.fileName = W("from-chain.xml");
    SetFileAndOutputNames(config, W(c.model), W(c.output));
    EXPECT_EQ(Utf8(config.fileName), c.model);
    EXPECT_EQ(Utf8(config.outputPath), c.expected) << c.model << " " << c.output;
  }
}

TEST(ConfigVertexScale, FromModelHeight) {
  struct Case {
    const char* label;
    double byHeight;
    double importScale;
    float height;
    double vertexScale;
    double translation1;  // animKeyTranslationEpsilon1 afterwards
  };
  const Case cases[] = {
      {"by height with the default import scale", 1.7, 0.01, 17.0f, 1.7 / 17.0 / (0.01 * 100.0), 0.002 / 0.01},
      {"import scale 0.02 halves it", 1.7, 0.02, 17.0f, 1.7 / 17.0 / (0.02 * 100.0), 0.002 / 0.02},
      {"flat model counts as height 1", 1.7, 0.01, 0.0f, 1.7, 0.2},
      {"NaN height counts as height 1", 1.7, 0.01, std::numeric_limits<float>::quiet_NaN(), 1.7, 0.2},
      {"unset by-height keeps vertexScale", 0.0, 0.01, 17.0f, 8.0, 0.2},
      {"negative import scale is no divisor", 2.0, -1.0, 4.0f, 0.5, 0.002},
  };
  for (const Case& c : cases) {
    XMLConfig config;
    config.globalSettings.vertexScaleByHeight = c.byHeight;
    config.globalSettings.importScale = c.importScale;
    ApplyDefaultsAndForcedFlags(config);
    GlobalSettingsBlock before = config.globalSettings;
    EXPECT_EQ(ComputeVertexScale(config.globalSettings, c.height), c.vertexScale) << c.label;
    ApplyVertexScaleForHeight(config, c.height);
    EXPECT_EQ(config.globalSettings.vertexScale, c.vertexScale) << c.label;
    EXPECT_EQ(config.globalSettings.animKeyTranslationEpsilon1, c.translation1) << c.label;
    EXPECT_EQ(config.globalSettings.animKeyTranslationEpsilon2,
              c.importScale > 0 ? before.animKeyTranslationEpsilon2 / c.importScale : 0.003)
        << c.label;
    EXPECT_EQ(config.globalSettings.animKeyRotationEpsilon1, 0.02) << c.label;
  }
  // The example figures: 1.7 over 17 units is 0.1; with importScale 0.02, 0.05.
  GlobalSettingsBlock g;
  g.vertexScaleByHeight = 1.7;
  g.importScale = 0.01;
  EXPECT_DOUBLE_EQ(ComputeVertexScale(g, 17.0f), 0.1);
  g.importScale = 0.02;
  EXPECT_DOUBLE_EQ(ComputeVertexScale(g, 17.0f), 0.05);
}

TEST(ConfigSummary, PrintsTheSevenLines) {
  XMLConfig config;
  config.globalSettings.bone4MecanimFlag = 1;
  config.globalSettings.legBone4Mecanim = 0;
  config.bulletPhysics.framePerSecond = 30;
  ApplyDefaultsAndForcedFlags(config);
  config.globalSettings.vertexScale = 0.1;
  ConsoleCapture console;
  PrintConfigSummary(config);
  EXPECT_EQ(console.Take(),
            "-------- XMLConfig --------------\n"
            "VertexScale        0.100000\n"
            "FramePerSecond     30\n"
            "GravityScale       10.000000\n"
            "BodyBone4Mecanim   1\n"
            "LegBone4Mecanim    0\n"
            "ArmBone4Mecanim    1\n"
            "HandBone4Mecanim   1\n"
            "---------------------------------\n");
}

// The built program prints the effective settings of a "-conf" file.
TEST(ConfigProcess, ConfFileValuesArePrinted) {
  std::string exe = Testing::VeldrunExecutable();
  if (::access(exe.c_str(), X_OK) != 0) GTEST_SKIP() << "veldrun is not built: " << exe;
  TestFolder folder;
  ASSERT_TRUE(XmlConfigWriter()
                  .Global("vertexScale", "2.5")
                  .Global("bone4MecanimFlag", "0")
                  .Bullet("framePerSecond", "30")
                  .Rename("左腕", "LeftArm")
                  .WriteTo(folder.File("my.xml")));
  Testing::ProcessOptions options;
  options.workingDirectory = folder.path();
  options.cpuSeconds = 30;
  Testing::ProcessResult r = Testing::RunVeldrun({"x.pmx", "-conf", "my.xml"}, options);
  ASSERT_TRUE(r.started);
  ASSERT_FALSE(r.timedOut);
  std::vector<std::string> lines = r.Lines();
  auto has = [&lines](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has("[Error] Can't open default config file. veldrun.xml")) << r.out;
  EXPECT_TRUE(has("*** XMLConfig")) << r.out;
  EXPECT_TRUE(has("    fileName x.pmx")) << r.out;
  EXPECT_TRUE(has("    vertexScale                     2.500000")) << r.out;
  EXPECT_TRUE(has("    legBone4Mecanim                 0")) << r.out;
  EXPECT_TRUE(has("    framePerSecond                              30")) << r.out;
  EXPECT_TRUE(has("    Rename 左腕 LeftArm")) << r.out;
  EXPECT_TRUE(has("</VELDRUNConfig>")) << r.out;
}

namespace config_encoding_test {

// The text as UTF-16 or UTF-32 code units in either byte order, with or
// without a byte-order mark.
std::string Encode(const std::string& utf8, int unitBytes, bool bigEndian, bool mark) {
  std::u16string units = Platform::Utf8ToUtf16(utf8);
  if (mark) units.insert(units.begin(), u'\uFEFF');
  std::string out;
  for (char16_t u : units) {
    const uint32_t v = u;
    for (int i = 0; i < unitBytes; ++i) {
      const int shift = bigEndian ? 8 * (unitBytes - 1 - i) : 8 * i;
      out += static_cast<char>((v >> shift) & 0xFF);
    }
  }
  return out;
}

// A configuration of the vertex scale and one rename of a Japanese bone
// name, declared in the given encoding ("" for no declaration).
std::string Document(const std::string& declared, const std::string& boneName = "右腕") {
  std::string text = XmlConfigWriter().Global("vertexScale", "6").Rename(boneName, "RightArm").Text();
  const std::string utf8Declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  text.erase(0, utf8Declaration.size());
  if (!declared.empty()) text = "<?xml version=\"1.0\" encoding=\"" + declared + "\"?>\n" + text;
  return text;
}

}  // namespace config_encoding_test

// A configuration file is read in UTF-8 (with or without its mark) and in
// UTF-16 (either byte order, told by the mark or by the first "<"); a file
// in an encoding the reader cannot take, with a mark before text of the
// other width, or declared in an encoding its text is not, is refused with
// one line naming it and what was found, and the run goes on as for a file
// that does not open.
TEST_F(ConfigChain, ConfFileEncodings) {
  using namespace config_encoding_test;
  const std::string sjisName = "\x89\x45\x98\x72";  // 右腕 in code page 932
  const struct {
    const char* label;
    std::string bytes;
    bool read;          // the file's settings are taken
    const char* fault;  // the refusal line's reason when not read
    const char* from = "右腕";  // the rename's bone name when read
    const char* note = nullptr;  // the line of a file read otherwise than it says
  } cases[] = {
      {"UTF-8", Document("utf-8"), true, nullptr},
      {"UTF-8 without a declaration", Document(""), true, nullptr},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + Document("UTF-8"), true, nullptr},
      {"UTF-16LE with its mark", Encode(Document("UTF-16"), 2, false, true), true, nullptr},
      {"UTF-16BE with its mark", Encode(Document("UTF-16"), 2, true, true), true, nullptr},
      // As an editor saves a file that declared UTF-8: the mark decides.
      {"UTF-16LE with its mark, declared UTF-8", Encode(Document("utf-8"), 2, false, true), true, nullptr},
      // A UTF-8 mark before another declaration: the mark decides, and the
      // line says so (XML readers refuse such a file).
      {"UTF-8 mark, declared UTF-16", "\xEF\xBB\xBF" + Document("utf-16"), true, nullptr, "右腕",
       "is read as UTF-8 text, as its byte-order mark says, though its declaration says utf-16"},
      {"UTF-8 mark, declared UTF-16LE, all ASCII", "\xEF\xBB\xBF" + Document("UTF-16LE", "Arm"), true, nullptr, "Arm",
       "is read as UTF-8 text, as its byte-order mark says, though its declaration says UTF-16LE"},
      {"UTF-8 mark, declared Shift_JIS", "\xEF\xBB\xBF" + Document("Shift_JIS"), true, nullptr, "右腕",
       "is read as UTF-8 text, as its byte-order mark says, though its declaration says Shift_JIS"},
      {"UTF-16LE without a mark", Encode(Document("UTF-16"), 2, false, false), true, nullptr},
      {"UTF-16BE without a mark", Encode(Document(""), 2, true, false), true, nullptr},
      // An ASCII text reads alike whatever is declared; the line says so.
      {"declared Shift_JIS, all ASCII", Document("Shift_JIS", "Arm"), true, nullptr, "Arm",
       "is read as ASCII text, though its declaration says Shift_JIS"},
      {"declared UTF-16, all ASCII", Document("utf-16", "Arm"), true, nullptr, "Arm",
       "is read as ASCII text, though its declaration says utf-16"},
      {"UTF-32LE with its mark", Encode(Document("UTF-32"), 4, false, true), false,
       "its encoding (UTF-32LE) is not UTF-8 or UTF-16"},
      {"UTF-32BE with its mark", Encode(Document("UTF-32"), 4, true, true), false,
       "its encoding (UTF-32BE) is not UTF-8 or UTF-16"},
      {"UTF-32LE without a mark", Encode(Document(""), 4, false, false), false,
       "its encoding (UTF-32LE) is not UTF-8 or UTF-16"},
      {"declared Shift_JIS", Document("Shift_JIS", sjisName), false,
       "its encoding (Shift_JIS) is not UTF-8 or UTF-16"},
      {"UTF-16LE without a mark, declared ISO-8859-1", Encode(Document("ISO-8859-1"), 2, false, false), false,
       "its encoding (ISO-8859-1) is not UTF-8 or UTF-16"},
      // A declaration of an encoding the reader takes, contradicted.
      {"UTF-16LE without a mark, declared UTF-8", Encode(Document("UTF-8"), 2, false, false), false,
       "its text is UTF-16LE but its declaration says UTF-8"},
      {"UTF-16BE without a mark, declared UTF-16LE", Encode(Document("UTF-16LE"), 2, true, false), false,
       "its text is UTF-16BE but its declaration says UTF-16LE"},
      {"8-bit, declared UTF-16", Document("UTF-16"), false, "its text is 8-bit but its declaration says UTF-16"},
      // A mark that does not fit the text behind it.
      {"UTF-16LE mark before UTF-8", "\xFF\xFE" + Document("UTF-8"), false,
       "its UTF-16LE byte-order mark is followed by 8-bit text"},
      {"UTF-16BE mark before UTF-8 without a declaration", "\xFE\xFF\n" + Document(""), false,
       "its UTF-16BE byte-order mark is followed by 8-bit text"},
      {"UTF-8 mark before UTF-16LE", "\xEF\xBB\xBF" + Encode(Document("UTF-16"), 2, false, false), false,
       "its UTF-8 byte-order mark is followed by UTF-16LE text"},
      {"UTF-8 mark before UTF-16BE with its mark", "\xEF\xBB\xBF" + Encode(Document(""), 2, true, true), false,
       "its UTF-8 byte-order mark is followed by UTF-16BE text"},
      {"UTF-16LE mark before UTF-16BE", "\xFF\xFE" + Encode(Document("UTF-16"), 2, true, false), false,
       "its UTF-16LE byte-order mark is followed by UTF-16BE text"},
      {"UTF-16BE mark before UTF-16LE", "\xFE\xFF" + Encode("\n" + Document(""), 2, false, false), false,
       "its UTF-16BE byte-order mark is followed by UTF-16LE text"},
  };
  ASSERT_TRUE(WriteTestFile(File("prog.xml"), Scale(2)));
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteTestFile(File("conf.xml"), c.bytes)) << c.label;
    XMLConfig config;
    const std::string out = Run(Exe(), W(File("m.pmx")), W(File("conf.xml")), config);
    if (c.read) {
      EXPECT_EQ(out, c.note ? "Config file " + File("conf.xml") + " " + c.note + ".\n" : "") << c.label;
      EXPECT_EQ(config.globalSettings.vertexScale, 6.0) << c.label;
      ASSERT_EQ(config.renameList.count, 1u) << c.label;
      EXPECT_EQ(config.renameList[0].to.str(), "RightArm") << c.label;
      EXPECT_EQ(Utf8(config.renameList[0].from), c.from) << c.label;
    } else {
      EXPECT_EQ(out, "Can't read config file " + File("conf.xml") + ": " + c.fault + ".\n") << c.label;
      EXPECT_EQ(config.globalSettings.vertexScale, 2.0) << c.label;
      EXPECT_EQ(config.renameList.count, 0u) << c.label;
    }
    // Load alone says the same.
    XMLConfig alone;
    {
      const ConsoleCapture quiet;
      EXPECT_EQ(alone.Load(W(File("conf.xml"))), c.read) << c.label;
    }
  }
}

// A file read whole that gives the reader nothing (not XML, another root
// element) still counts as read, as one without the root always has (a
// default file so stops the fallback), but says so in one line naming it
// and what it holds; a root element after another is read, without a line.
TEST_F(ConfigChain, FileThatSetsNothingIsNamed) {
  using namespace config_encoding_test;
  const std::string settings = XmlConfigWriter().Global("vertexScale", "6").Text();
  const size_t root = settings.find("<VELDRUNConfig>");
  const std::string body = settings.substr(root + 15, settings.rfind("</VELDRUNConfig>") - root - 15);
  const struct {
    const char* name;
    std::string bytes;
    const char* fault;  // "" when the file's settings are taken
  } rows[] = {
      {"plain text", "vertexScale = 6\n", "it holds no XML element"},
      {"a declaration alone", "<?xml version=\"1.0\"?>\n", "it holds no XML element"},
      {"another root element", "<Config>" + body + "</Config>", "its root element is <Config>, not <VELDRUNConfig>"},
      {"another root, self-closing, after a mark and a declaration",
       "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<Settings/>", "its root element is <Settings>, not <VELDRUNConfig>"},
      {"the root named in another case", "<veldrunconfig>" + body + "</veldrunconfig>",
       "its root element is <veldrunconfig>, not <VELDRUNConfig>"},
      {"UTF-16 of another root", Encode("<Config>" + body + "</Config>", 2, false, true),
       "its root element is <Config>, not <VELDRUNConfig>"},
      {"the root after another", "<Other/>" + settings.substr(root), ""},
      {"the root empty", "<VELDRUNConfig/>", "its root element <VELDRUNConfig/> is empty"},
      {"the root empty, then another", "<?xml version=\"1.0\"?>\n<VELDRUNConfig/>\n<Config>" + body + "</Config>",
       "its root element <VELDRUNConfig/> is empty"},
      {"the root empty, as a pair", "<VELDRUNConfig></VELDRUNConfig>", "its root element <VELDRUNConfig/> is empty"},
      {"the root empty, as a pair with blanks, after a mark and a declaration",
       "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<VELDRUNConfig>\n  \n</VELDRUNConfig>\n",
       "its root element <VELDRUNConfig/> is empty"},
      {"the root empty, closing itself after a space", "<VELDRUNConfig />", "its root element <VELDRUNConfig/> is empty"},
      {"the root empty and never closed", "<VELDRUNConfig>\n", "its root element <VELDRUNConfig/> is empty"},
  };
  ASSERT_TRUE(WriteTestFile(File("prog.xml"), Scale(2)));
  ForEachRow(rows, [&](const auto& row) {
    ASSERT_TRUE(WriteTestFile(File("conf.xml"), row.bytes));
    XMLConfig config;
    const std::string out = Run(Exe(), W(File("m.pmx")), W(File("conf.xml")), config);
    const std::string fault = row.fault;
    EXPECT_EQ(out, fault.empty() ? "" : "Config file " + File("conf.xml") + " sets nothing: " + fault + ".\n");
    EXPECT_EQ(config.globalSettings.vertexScale, fault.empty() ? 6.0 : 2.0);
  });
  // As the first default file: its line, and the fallback stops there.
  ASSERT_TRUE(WriteTestFile(File("prog.xml"), "<Config>" + body + "</Config>"));
  ASSERT_TRUE(WriteTestFile(File("veldrun.xml"), Scale(3)));
  XMLConfig config;
  EXPECT_EQ(Run(Exe(), W(File("m.pmx")), WideString(), config),
            "Config file " + File("prog.xml") + " sets nothing: its root element is <Config>, not <VELDRUNConfig>.\n");
  EXPECT_EQ(config.globalSettings.vertexScale, 0.0);
}

// A file past the size of any settings file is refused unread, with one
// line giving its size; the chain goes on as for a file that does not open.
// The files are sparse: only their sizes are real.
TEST_F(ConfigChain, OversizedFileIsRefusedUnread) {
  const struct {
    const char* name;
    uint64_t size;
    bool read;
  } rows[] = {
      {"at the limit", kConfigFileBytesLimit, true},
      {"one byte past it", kConfigFileBytesLimit + 1, false},
      {"past what a 32-bit size holds", uint64_t{5} << 30, false},
  };
  ASSERT_TRUE(WriteTestFile(File("prog.xml"), Scale(2)));
  ForEachRow(rows, [&](const auto& row) {
    // The settings, then zero bytes up to the size (read as the text's end).
    ASSERT_TRUE(WriteTestFile(File("conf.xml"), Scale(6)));
    ASSERT_EQ(::truncate(File("conf.xml").c_str(), static_cast<off_t>(row.size)), 0);
    XMLConfig config;
    const std::string out = Run(Exe(), W(File("m.pmx")), W(File("conf.xml")), config);
    EXPECT_EQ(out, row.read ? "" : "Can't read config file " + File("conf.xml") + ": it is " +
                                       std::to_string(row.size) + " bytes, past the " +
                                       std::to_string(kConfigFileBytesLimit) + " a settings file may hold.\n");
    EXPECT_EQ(config.globalSettings.vertexScale, row.read ? 6.0 : 2.0);
  });
  ::unlink(File("conf.xml").c_str());
}

// A refused default file has its line, and the chain goes on to the next.
TEST_F(ConfigChain, RefusedDefaultFileFallsBack) {
  using namespace config_encoding_test;
  ASSERT_TRUE(WriteTestFile(File("prog.xml"), Encode(Document(""), 4, false, true)));
  ASSERT_TRUE(WriteTestFile(File("veldrun.xml"), Encode(Scale(3), 2, true, true)));
  XMLConfig config;
  EXPECT_EQ(Run(Exe(), W(File("m.pmx")), WideString(), config),
            "Can't read config file " + File("prog.xml") + ": its encoding (UTF-32LE) is not UTF-8 or UTF-16.\n");
  EXPECT_EQ(config.globalSettings.vertexScale, 3.0);
  // The last default refused: its line only.
  ASSERT_TRUE(WriteTestFile(File("veldrun.xml"), Encode(Scale(3), 4, true, true)));
  XMLConfig none;
  const std::string out = Run(Exe(), W(File("m.pmx")), WideString(), none);
  EXPECT_EQ(out.find("[Error]"), std::string::npos) << out;
  EXPECT_NE(out.find("veldrun.xml: its encoding (UTF-32BE)"), std::string::npos) << out;
}

}  // namespace
