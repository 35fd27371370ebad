// Hostile and oversized input, run as a user would run it: every case ends
// with a console line and an exit code (never a signal, a hang or a success
// with data missing), and a refused run writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/Entry.h"
#include "tests/cli/in_process_run.h"
#include "tests/fixtures/BodiesModel.h"
#include "tests/fixtures/BoneModel.h"
#include "tests/fixtures/ChunkReader.h"
#include "tests/fixtures/IKChainModel.h"
#include "tests/fixtures/PassedCeiling.h"
#include "tests/fixtures/PmdWriter.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/RunProcess.h"
#include "tests/fixtures/Sanitizers.h"
#include "tests/fixtures/TextSearch.h"
#include "tests/fixtures/VmdWriter.h"
#include "tests/fixtures/XmlConfigWriter.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;
namespace fs = std::filesystem;

namespace hostile_test {

bool HasLine(const ProcessResult& r, const std::string& line) {
  const std::vector<std::string> lines = r.Lines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A folder holding the sample model and one motion; the conversion runs in it.
struct Conversion {
  TestFolder dir;
  std::string model;
  std::string motion;

  explicit Conversion(const VmdDocument& vmd, const PmxModel& pmx = MannequinPmxModel()) {
    model = dir.Write("m.pmx", WritePmx(pmx));
    motion = dir.Write("w.vmd", WriteVmd(vmd));
  }

  ProcessResult Run(std::vector<std::string> extra = {}, ProcessOptions options = {}) const {
    std::vector<std::string> args{model, motion};
    args.insert(args.end(), extra.begin(), extra.end());
    options.workingDirectory = dir.path();
    if (options.cpuSeconds == 60) options.cpuSeconds = 120;
    return RunVeldrun(args, options);
  }

  // Only the inputs (and any configuration the test put there) remain.
  void ExpectNothingWritten(const std::vector<std::string>& inputs) const {
    std::vector<std::string> expected = inputs;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(NamesIn(dir.path()), expected);
  }
};

// A refused run ended by itself, within its CPU net, with exit code 1.
ProcessResult ExpectRefused(const ProcessResult& r) {
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exitCode, 1) << r.out;
  return r;
}

// A run that must be refused: it ends by itself, within 120 s of CPU (far
// above the few seconds it takes, in the instrumented builds too), with
// exit code 1.
ProcessResult RunRefused(const Conversion& run, const std::vector<std::string>& extra = {}) {
  ProcessOptions options;
  options.cpuSeconds = 120;
  return ExpectRefused(run.Run(extra, options));
}

// The same under a CPU limit of `cpuSeconds`, set both ways as `ulimit -t`
// sets it: the run's ceiling a second below the limit, so a run refused up
// front names that ceiling (`cpuSeconds` - 2 s), and a run stopped on the
// way stops at it, the limit's own line behind it.
ProcessResult RunRefusedWithinCpu(const Conversion& run, int cpuSeconds) {
  const std::vector<std::string> argv{"/bin/sh", "-c", "ulimit -t \"$1\" && shift && exec \"$@\"", "sh",
                                      std::to_string(cpuSeconds), VeldrunExecutable(), run.model, run.motion};
  ProcessOptions options;
  options.workingDirectory = run.dir.path();
  options.cpuSeconds = cpuSeconds + 60;  // the net far above the limit itself
  return ExpectRefused(RunProcess(argv, options));
}

// The physics refusals' CPU limit: the ceiling of 18 s they name.
constexpr int kPhysicsRefusalCpuSeconds = 20;

// The run with `config` beside the model must be refused (RunRefused, or
// RunRefusedWithinCpu when cpuSeconds is not 0) with a line matching
// `line`, leaving only its inputs.
ProcessResult ExpectRefusedAt(const Conversion& run, const XmlConfigWriter& config, const std::string& line,
                              int cpuSeconds = 0) {
  if (!config.WriteTo(run.dir.File("m.veldrun.xml"))) {
    ADD_FAILURE() << "the configuration was not written";
    return {};
  }
  const ProcessResult r = cpuSeconds ? RunRefusedWithinCpu(run, cpuSeconds) : RunRefused(run);
  EXPECT_TRUE(HasLineMatching(r.out, line)) << Tail(r.out, 3000);
  run.ExpectNothingWritten({"m.pmx", "w.vmd", "m.veldrun.xml"});
  return r;
}

VmdDocument OneBoneKey(uint32_t frame, float x = 0.0f) {
  VmdDocument vmd = OneKeyMotion("センター", frame);
  vmd.bones[0].position[0] = x;
  return vmd;
}

VmdDocument OneMorphKey(uint32_t frame) {
  VmdDocument vmd;
  VmdMorphKey key;
  key.name = "まばたき";
  key.frame = frame;
  key.weight = 1.0f;
  vmd.morphs.push_back(key);
  return vmd;
}

// Two motions of this length on the sample model need about 230 MB each to
// bake: each fits under this address-space limit with the few tens of MB the
// converter maps when it checks, both together do not.
constexpr uint32_t kSumTestFrames = 30000;
constexpr int kSumTestLimitMB = 400;

struct FrameCase {
  const char* name;
  VmdDocument motion;
  const char* line;  // the refusal, with the motion's name and last frame
};

class HugeFrame : public ::testing::TestWithParam<FrameCase> {};

// Frames past what a frame index holds, or whose recording the machine
// cannot hold, are refused before the bake starts.
TEST_P(HugeFrame, RefusedBeforeAnythingIsWritten) {
  const FrameCase& c = GetParam();
  Conversion run(c.motion);
  const ProcessResult r = RunRefused(run);
  EXPECT_TRUE(HasLineMatching(r.out, c.line)) << r.out;
  EXPECT_EQ(r.out.find("Export FBX."), std::string::npos) << r.out;
  run.ExpectNothingWritten({"m.pmx", "w.vmd"});
}

INSTANTIATE_TEST_SUITE_P(
    Motions, HugeFrame,
    ::testing::Values(FrameCase{"BoneKeyAtFrame100Million", OneBoneKey(100000000u),
                                "[Error] Motion *w.vmd: last frame 100000000 needs <n> MB to bake, <n> MB available."},
                      FrameCase{"MorphKeyAtFrame2Billion", OneMorphKey(2000000000u),
                                "[Error] Motion *w.vmd: last frame 2000000000 needs <n> MB to bake*"},
                      FrameCase{"BoneKeyAtFrame2To31", OneBoneKey(2147483648u),
                                "[Error] Motion *w.vmd: last frame 2147483648 is beyond the largest frame 2147483646."},
                      FrameCase{
                          "MorphKeyAtFrame2To32Less1", OneMorphKey(4294967295u),
                          "[Error] Motion *w.vmd: last frame 4294967295 is beyond the largest frame 2147483646."}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

struct SettingCase {
  const char* name;
  bool perModelFile;  // beside the model (read unasked), else through -conf
  XmlConfigWriter config;
  const char* line;
};

class HostileSetting : public ::testing::TestWithParam<SettingCase> {};

// Settings the run could not finish with (or that would write non-finite
// numbers) are refused with the key and its range, whichever file holds them.
TEST_P(HostileSetting, RefusedWithKeyAndRange) {
  const SettingCase& c = GetParam();
  Conversion run(OneBoneKey(10));
  const std::string configName = c.perModelFile ? "m.veldrun.xml" : "extra.xml";
  ASSERT_TRUE(c.config.WriteTo(run.dir.File(configName)));
  std::vector<std::string> extra;
  if (!c.perModelFile) extra = {"-conf", run.dir.File(configName)};
  const ProcessResult r = RunRefused(run, extra);
  EXPECT_TRUE(HasLine(r, c.line)) << r.out;
  run.ExpectNothingWritten({"m.pmx", "w.vmd", configName});
}

INSTANTIATE_TEST_SUITE_P(
    Settings, HostileSetting,
    ::testing::Values(
        SettingCase{"FrameRate", true, XmlConfigWriter().Bullet("framePerSecond", "2147483647"),
                    "[Error] framePerSecond 2147483647 is outside 1 to 1200."},
        SettingCase{"SolverIterations", false,
                    XmlConfigWriter().Bullet("worldSolverInfoNumIterations", "2147483647"),
                    "[Error] worldSolverInfoNumIterations 2147483647 is outside -2147483648 to 1000."},
        SettingCase{"WarmUpTime", true, XmlConfigWriter().Global("animAwakeWaitingTime", "2147483647"),
                    "[Error] animAwakeWaitingTime 2147483647 is outside -2147483648 to 600."},
        SettingCase{"HugeVertexScale", true, XmlConfigWriter().Global("vertexScale", "1e300"),
                    "[Error] vertexScale 1e+300 is outside -1e+06 to 1e+06."},
        SettingCase{"HugeShapeScale", false, XmlConfigWriter().Bullet("rigidBodyShapeScale", "1e300"),
                    "[Error] rigidBodyShapeScale 1e+300 is outside -1e+06 to 1e+06."},
        SettingCase{"HugeNegativeGravity", true, XmlConfigWriter().Bullet("gravityScale", "-1e300"),
                    "[Error] gravityScale -1e+300 is outside -1e+06 to 1e+06."},
        // Each in range, the scale they make together is not.
        SettingCase{"DerivedVertexScale", true,
                    XmlConfigWriter().Global("vertexScaleByHeight", "100000").Global("importScale", "0.00001"),
                    "[Error] vertexScale 4.77327e+06 is outside -1e+06 to 1e+06."}),
    [](const ::testing::TestParamInfo<SettingCase>& info) { return std::string(info.param.name); });

// A key value far past any real motion is clamped with a warning naming it,
// so that no infinite or NaN number reaches the scene file.
TEST(HostileValue, HugeKeyPositionIsClampedAndTheSceneStaysFinite) {
  Conversion run(OneBoneKey(10, 1e38f));
  const ProcessResult r = run.Run();
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(HasLine(r, "VMDMotion::Parse(): Warning: 1 key values beyond 1e+06 clamped; the first, 1e+38 at frame 10."))
      << r.out;
  const std::string fbx = ReadFileText(run.dir.File("m.fbx"));
  ASSERT_FALSE(fbx.empty());
  EXPECT_FALSE(HasNonFiniteToken(fbx));
}

// The whole conversion keeps no call per bone on the stack: a chain of
// bones many times deeper than a small stack could hold in recursive calls
// converts on it.
TEST(HostileValue, DeepBoneChainConvertsOnASmallStack) {
  constexpr int kBones = 2000;
  const PmxModel chain = BoneChainModel(kBones);
  Conversion run(OneBoneKey(3), chain);
  // 160 KB: 80 bytes of stack per bone.
  const std::vector<std::string> argv{"/bin/sh", "-c", "ulimit -s 160 && exec \"$@\"", "sh", VeldrunExecutable(),
                                      run.model, run.motion};
  ProcessOptions options;
  options.workingDirectory = run.dir.path();
  options.cpuSeconds = 600;
  const ProcessResult r = RunProcess(argv, options);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exitCode, 0) << Tail(r.out);
  const std::string fbx = ReadFileText(run.dir.File("m.fbx"));
  EXPECT_NE(fbx.find("\"Model::1999.!joint_b1999\", \"LimbNode\""), std::string::npos);
}

// Under an address-space limit a long motion's run either refuses the
// motion, ends with "Out of memory." and exit code 2, or converts whole:
// never a signal, never success with curves missing.
TEST(HostileValue, AddressSpaceLimitEndsWithALineAndAnExitCode) {
#if defined(VELDRUN_TEST_SANITIZED)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limits allow";
#else
  Conversion run(OneBoneKey(20000));
  // The whole conversion takes about 2 s of CPU, and 85 to 145 s in a
  // coverage build on a loaded machine (its threads' CPU grows with the
  // load): each run's net is the run's own ceiling.
  ProcessOptions options;
  options.cpuSeconds = 600;
  const ProcessResult reference = run.Run({"-o", run.dir.File("reference.fbx")}, options);
  ASSERT_EQ(reference.exitCode, 0) << reference.out;
  const size_t curves = CountOf(ReadFileText(run.dir.File("reference.fbx")), "AnimationCurve: ");
  ASSERT_GT(curves, 0u);
  for (const int megabytes : {60, 100, 150, 250, 400, 1000}) {
    SCOPED_TRACE(megabytes);
    const std::string output = run.dir.File("limited" + std::to_string(megabytes) + ".fbx");
    const std::vector<std::string> argv = VeldrunUnderAddressCap(megabytes, {run.model, run.motion, "-o", output});
    options.workingDirectory = run.dir.path();
    const ProcessResult r = RunProcess(argv, options);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.signal, 0) << (r.timedOut ? "killed at the test's net\n" : "") << Tail(r.out);
    if (r.exitCode == 0) {
      EXPECT_EQ(CountOf(ReadFileText(output), "AnimationCurve: "), curves);
      continue;
    }
    const std::vector<std::string> lines = r.Lines();
    ASSERT_FALSE(lines.empty());
    if (r.exitCode == 2) {
      EXPECT_EQ(lines.back(), "Out of memory.") << r.out;
    } else {
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_TRUE(HasLineMatching(r.out, "[Error] Motion *w.vmd: last frame 20000 needs*")) << r.out;
    }
    EXPECT_FALSE(fs::exists(output));
  }
#endif
}

// An interrupted copy of a plug-in beside the executable is skipped with a
// line naming it; the conversion goes on. A control character in the name
// reaches the terminal as "\xNN", never as itself.
TEST(HostileValue, TruncatedPluginIsSkippedByName) {
  Conversion run(OneBoneKey(3));
  const std::string exe = run.dir.File("bin/veldrun");
  fs::create_directories(run.dir.File("bin"));
  fs::copy_file(VeldrunExecutable(), exe);
  std::string libc;
  {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (libc.empty() && std::getline(maps, line)) {
      if (line.find("libc.so") != std::string::npos) libc = line.substr(line.find('/'));
    }
  }
  ASSERT_FALSE(libc.empty());
  std::vector<uint8_t> bytes = ReadFileBytes(libc);
  ASSERT_GT(bytes.size(), 8192u);
  bytes.resize(bytes.size() / 3);
  for (const char* name : {"bin/broken.so", "bin/red\x1b[31m.so"}) {
    run.dir.Write(name, bytes);
    fs::permissions(run.dir.File(name), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                            fs::perms::others_read);
  }
  ProcessOptions options;
  options.workingDirectory = run.dir.path();
  const ProcessResult r = RunProcess({exe, run.model, run.motion}, options);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(HasLineMatching(r.out, "Skipping plug-in /*/bin/*broken.so: not a complete ELF object of this machine."))
      << r.out;
  EXPECT_TRUE(HasLineMatching(r.out, R"(Skipping plug-in /*/bin/*red\x1b[31m.so: not a complete ELF object of this )"
                                     "machine."))
      << r.out;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_TRUE(fs::exists(run.dir.File("m.fbx")));
}

// --- IK work. A model whose IK chains would cost a pose more than a model
// may ask (long chains, many IK bones, huge loop counts) is refused at load
// with a line naming the IK bone of the largest share.

PmxModel ChainModel(int chains, int links, int32_t iterations, bool goalOnTarget = false) {
  IKChainShape shape;
  shape.chains = chains;
  shape.links = links;
  shape.iterations = iterations;
  shape.goalOnTarget = goalOnTarget;
  return LockedIKChainModel(shape);
}

// Five chains at one iteration; the fourth at the cap takes the largest share.
PmxModel OneHeavyChain() {
  PmxModel m = ChainModel(5, 35, 1);
  for (PmxBone& bone : m.bones)
    if (bone.name == "ik3") bone.ikLoops = 1024;
  return m;
}

struct IKWorkCase {
  const char* name;
  bool pmd;  // the model written as a PMD
  PmxModel (*model)();  // made when the row runs, not as the program starts
  const char* line;     // the refusal, or empty when the model is accepted
};

class HostileIKWork : public ::testing::TestWithParam<IKWorkCase> {};

TEST_P(HostileIKWork, RefusedAboveTheBoundNamingTheBone) {
  const IKWorkCase& c = GetParam();
  TestFolder dir;
  const std::string modelName = c.pmd ? "m.pmd" : "m.pmx";
  const std::string model =
      c.pmd ? dir.Write(modelName, WritePmd(PmdFromPmx(c.model()))) : dir.Write(modelName, WritePmx(c.model()));
  const std::string motion = dir.Write("w.vmd", WriteVmd(OneBoneKey(3)));
  ProcessOptions options;
  options.workingDirectory = dir.path();
  options.cpuSeconds = 120;
  const ProcessResult r = RunVeldrun({model, motion}, options);
  ASSERT_TRUE(r.started);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.signal, 0);
  if (std::string(c.line).empty()) {
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out.find("[Error] IK bone"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(dir.File("m.fbx")));
    return;
  }
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_TRUE(HasLineMatching(r.out, c.line)) << r.out;
  EXPECT_EQ(r.out.find("Can't open pmd/pmx file"), std::string::npos) << r.out;
  std::vector<std::string> expected{modelName, "w.vmd"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(NamesIn(dir.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Models, HostileIKWork,
    ::testing::Values(
        IKWorkCase{"LongChain", false, [] { return ChainModel(1, 2000, 1024); },
                   "[Error] IK bone 2001:ik0: links 2000, iterations 1024; the model's IK needs <n> bone "
                   "updates per pose, at most 1000000."},
        IKWorkCase{"HugeLoopCount", false, [] { return ChainModel(1, 40, 2147483647); },
                   "[Error] IK bone 41:ik0: links 40, iterations 2147483647; the model's IK needs 1372<d><d><d> *"},
        // Each chain is cheap; the pass over every bone after each is not.
        IKWorkCase{"ManyIKBones", false, [] { return ChainModel(3000, 1, 1); },
                   "[Error] IK bone 2:ik0: links 1, iterations 1; the model's IK needs <d><d><d><d><d><d><d><d> *"},
        IKWorkCase{"LargestShareNamed", false, OneHeavyChain, "[Error] IK bone 147:ik3: links 35, iterations 1024;*"},
        IKWorkCase{"PmdLongChain", true, [] { return ChainModel(1, 200, 1024); },
                   "[Error] IK bone 201:ik0: links 200, iterations 1024; the model's IK needs <n> bone *"},
        // Either side of the bound: 966,756 and 1,013,863 bone updates.
        IKWorkCase{"JustUnderTheBound", false, [] { return ChainModel(1, 32, 1024, true); }, ""},
        IKWorkCase{"JustOverTheBound", false, [] { return ChainModel(1, 33, 1024, true); },
                   "[Error] IK bone 34:ik0: links 33, iterations 1024; the model's IK needs 1013863 bone *"}),
    [](const ::testing::TestParamInfo<IKWorkCase>& info) { return std::string(info.param.name); });

// --- Physics work. Frame rate, solver iterations and warm-up time, each
// within its range, multiply: together they would step the world for hours.
// The run is refused with a line naming the settings and the work.
TEST(HostilePhysicsWork, SettingsThatMultiplyAreRefusedBeforeTheBake) {
  // A model with hair and skirt chains: the sample model's five bodies
  // would keep a thousand iterations within the ceiling.
  Conversion run(OneBoneKey(120), BodiesModel());
  // (1 + 2 x 600 x 30 + 1) whole frames and 121 frames, 40 steps each.
  ExpectRefusedAt(run,
                  XmlConfigWriter()
                      .Bullet("framePerSecond", "1200")
                      .Bullet("worldSolverInfoNumIterations", "1000")
                      .Global("animAwakeWaitingTime", "600"),
                  "[Error] framePerSecond 1200, worldSolverInfoNumIterations 1000, "
                  "animAwakeWaitingTime 600: the bakes need 1444920 physics steps of 1000 solver "
                  "iterations over <n> rigid bodies, <n> joints and <n> pairs of bodies that touch, "
                  "at least <n> solver passes, <n>.<d><d><d> s of CPU even on a fast machine, past the "
                  "run's ceiling of 18.000 s.",
                  kPhysicsRefusalCpuSeconds);
}

// --- Overlapping bodies. A model of a few tens of KB whose bodies all
// overlap hands Bullet a contact test and contact rows for every pair at
// every step: hours of stepping and gigabytes of contacts, though bodies,
// joints and settings are each modest. The run is refused before its first
// step, in a second or two, with the pairs named.
struct OverlapCase {
  const char* name;
  int bodies;
  const char* iterations;  // worldSolverInfoNumIterations, or null for the default
  uint32_t lastFrame;
  const char* line;
};

void PrintTo(const OverlapCase& c, std::ostream* os) { *os << c.name; }

class HostileOverlappingBodies : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(HostileOverlappingBodies, RefusedBeforeTheFirstStep) {
  const OverlapCase& c = GetParam();
  Conversion run(OneBoneKey(c.lastFrame), OverlappingBodiesModel(c.bodies, c.bodies));
  std::vector<std::string> inputs{"m.pmx", "w.vmd"};
  if (c.iterations) {
    ASSERT_TRUE(XmlConfigWriter().Bullet("worldSolverInfoNumIterations", c.iterations).WriteTo(run.dir.File("m.veldrun.xml")));
    inputs.push_back("m.veldrun.xml");
  }
  const ProcessResult r = RunRefusedWithinCpu(run, kPhysicsRefusalCpuSeconds);
  EXPECT_TRUE(HasLineMatching(r.out, c.line)) << r.out;
  EXPECT_EQ(r.out.find("Export FBX."), std::string::npos) << r.out;
  run.ExpectNothingWritten(inputs);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, HostileOverlappingBodies,
    ::testing::Values(
        // A real-length dance (2,810 frames) at the default settings.
        OverlapCase{"ManyBodies", 1000, nullptr, 2809,
                    "[Error] framePerSecond 60, worldSolverInfoNumIterations 0 (600 / framePerSecond, "
                    "at least 1: 10), animAwakeWaitingTime 3: the "
                    "bakes need 5984 physics steps of 10 solver iterations over 1000 rigid bodies, 0 joints and "
                    "499500 pairs of bodies that touch, at least <n> solver passes, <n>.<d><d><d> s of CPU even on a fast "
                    "machine, past the run's ceiling of 18.000 s."},
        // Fewer bodies, each step solved a thousand times: within the
        // ceiling as bodies and joints alone.
        OverlapCase{"ManyIterations", 300, "1000", 2809,
                    "[Error] framePerSecond 60, worldSolverInfoNumIterations 1000, animAwakeWaitingTime "
                    "3: the bakes need 5984 physics steps of 1000 solver iterations over 300 rigid bodies, 0 joints "
                    "and 44850 pairs of bodies that touch, at least <n> solver passes, <n>.<d><d><d> s of CPU even on a "
                    "fast machine, past the run's ceiling of 18.000 s."}),
    [](const ::testing::TestParamInfo<OverlapCase>& info) { return std::string(info.param.name); });

// --- Bodies a motion gathers. Apart at rest, the bodies of SpreadBodiesModel
// pass every check made before the bake; a motion that moves all their bones
// onto one point makes every two of them a pair. Each bake step counts the
// pairs it is about to hand Bullet and stops the run, with nothing written,
// when they would take the physics memory past what the run was allowed;
// the run's CPU ceiling stops it when they take its time.
// Every bone of SpreadBodiesModel(bodies) at rest on frame 0, moved to the
// first one's place by frame 10 and held there until lastFrame.
VmdDocument GatheringMotion(int bodies, uint32_t lastFrame) {
  VmdDocument vmd;
  for (int i = 0; i < bodies; ++i) {
    VmdBoneKey key;
    key.name = "g" + std::to_string(i);
    key.frame = 0;
    vmd.bones.push_back(key);
    key.position[1] = -2.0f * static_cast<float>(i);
    for (const uint32_t frame : {10u, lastFrame}) {
      key.frame = frame;
      vmd.bones.push_back(key);
    }
  }
  return vmd;
}

// At a thousand solver iterations the gathered bodies cost minutes (some
// 40 s here): the run's ceiling stops the bake, with the one error line of
// the export naming the frame (the limit's handler, should it come, adds
// none), and nothing is written, no temporary either. Under `ulimit -t 10`
// the ceiling is 8 s, six times what the run takes before the bake in the
// slowest builds on a loaded machine (0.7 to 1.4 s, sanitized or
// instrumented, with 15 to 30 processes on 8 cores, whose contention
// stretches a run's CPU too): the input, not the machine, puts the stop in
// the bake. No conversion is held to `ulimit -t 1`: its ceiling of 0.562 s
// is less than those builds take before the bake (their start alone up to
// 0.5 s), so no input could place the stop; the figures that ceiling comes
// from have rows of their own (RunCeilingNs, CpuLimit.SaysWhereItEndsARun).
TEST(HostileGathering, PairsTheMotionGathersStopAtTheCeiling) {
  Conversion run(GatheringMotion(300, 1200), SpreadBodiesModel(300));
  ASSERT_TRUE(XmlConfigWriter().Bullet("worldSolverInfoNumIterations", "1000").WriteTo(run.dir.File("m.veldrun.xml")));
  const ProcessResult r = RunRefusedWithinCpu(run, 10);
  const std::vector<std::string> errors = LinesStartingWith(r.out, {"[Error]"}, "Export FBX.");
  ASSERT_EQ(errors.size(), 1u) << Tail(r.out);
  EXPECT_TRUE(MatchesPattern(errors[0],
                             "[Error] Motion */w.vmd: at frame <n> the run has taken <n>.<d><d><d> s of CPU, past its "
                             "ceiling of 8.000 s."))
      << errors[0];
  run.ExpectNothingWritten({"m.pmx", "w.vmd", "m.veldrun.xml"});
}

// 40,000 bones in one chain, each named after a humanoid bone (a 2 MB
// model): their reading and their mapping to humanoid roles, a line or two
// each, once took seconds of CPU (the mapping grew with the square of the
// bones) without a read of the run's ceiling, so that under `ulimit -t 1`
// the limit's line ended the run. Both read it now, and the input gives
// the run some ten seconds of work: wherever the machine's speed has the
// run stand at its ceiling of 0.562 s, it stops there with its own line,
// never the limit's, and writes nothing.
TEST(HostileBones, ManyHumanoidBonesStopAtTheRunsCeiling) {
  const Conversion run(OneBoneKey(10), HumanoidChainModel(40000));
  const ProcessResult r = RunRefusedWithinCpu(run, 1);
  EXPECT_TRUE(
      HasLineMatching(r.out, "[Error] * the run has taken <n>.<d><d><d> s of CPU, past its ceiling of 0.562 s."))
      << Tail(r.out);
  EXPECT_EQ(CountOf(r.out, "the run has taken"), 1u) << Tail(r.out);
  EXPECT_EQ(r.out.find("its limit: stopped."), std::string::npos) << Tail(r.out);
  run.ExpectNothingWritten({"m.pmx", "w.vmd"});
}

// FoldedBarsModel's bones turned to cross its bars at every frame from 0
// to lastFrame, the other way round at every odd one: the bars cross as
// CrossedBarsModel lays them, then mirrored, and so on (the two never
// touch).
VmdDocument CrossingMotion(uint32_t lastFrame) {
  VmdDocument vmd;
  for (int k = 0; k < 3; ++k) {
    for (uint32_t frame = 0; frame <= lastFrame; ++frame) {
      VmdBoneKey key;
      key.name = "f" + std::to_string(k);
      key.frame = frame;
      const float sign = frame % 2 == 0 ? 1.0f : -1.0f;
      for (int c = 0; c < 3; ++c) key.rotation[c] = sign * kFoldedBarTurns[k][c];
      key.rotation[3] = kFoldedBarTurns[k][3];
      vmd.bones.push_back(key);
    }
  }
  return vmd;
}

// 30,000 bars (a 2.5 MB model) lying flat at rest, so every check before
// the bake passes them in moments, that the motion turns to meet along
// every axis without touching, at every step somewhere else: counting their
// pairs before a step, and the step that moves them, each take a second or
// more. Both read the run's ceiling: under a CPU limit of 20 s the bake
// stops at its ceiling of 18 s with the run's own line, not the limit's,
// and nothing is written. One step a frame, on the keys, and no warm-up:
// turns in between would make the bars touch. Bullet's pair cache grows its
// table in one stretch that reads no ceiling, longer the more pairs meet:
// at this size a fifth of a second under the sanitizers, in the first
// frame, long before the ceiling (twice the bars made it half a second,
// in reach of the ceiling on a loaded machine). The bars' entry into the
// world may take a third of the ceiling under the sanitizers, and a loaded
// machine charges more CPU for the same work: the run may rightly stop
// there, with its own line too.
TEST(HostileGathering, BarsTheMotionCrossesStopAtTheCeiling) {
  Conversion run(CrossingMotion(120), FoldedBarsModel(30000, 1200.0f));
  ASSERT_TRUE(XmlConfigWriter()
                  .Global("animAwakeWaitingTime", "0")
                  .Bullet("framePerSecond", "30")
                  .WriteTo(run.dir.File("m.veldrun.xml")));
  const ProcessResult r = RunRefusedWithinCpu(run, 20);
  const char* const kPast = " the run has taken <n>.<d><d><d> s of CPU, past its ceiling of 18.000 s.";
  EXPECT_TRUE(HasLineMatching(r.out, std::string("[Error] Motion */w.vmd: at frame <n>") + kPast) ||
              HasLineMatching(r.out, std::string("[Error] M*: as * rigid bodies enter the physics world") + kPast))
      << Tail(r.out);
  EXPECT_EQ(CountOf(r.out, "the run has taken"), 1u) << Tail(r.out);
  run.ExpectNothingWritten({"m.pmx", "w.vmd", "m.veldrun.xml"});
}

// 90,000 boxes following one bone (an 8 MB model): their records alone
// show that entering the world and leaving it (at the driver's rebuild and
// the bake's) takes longer than the run's ceiling even on a fast machine,
// so the run is refused before they enter it, which for such a model took
// minutes, and within its CPU limit, with the refusal's line alone.
TEST(HostileWorldEntry, ManyBodiesAreRefusedBeforeTheyEnterTheWorld) {
  Conversion run(OneBoneKey(10), ThinBarsModel(90000, 0.5f));
  const ProcessResult r = RunRefusedWithinCpu(run, kPhysicsRefusalCpuSeconds);
  EXPECT_TRUE(HasLineMatching(r.out,
                              "[Error] Model */m.pmx: its 90000 rigid bodies enter the physics world 2 times and "
                              "leave it 1 time, at least 32.400 s of CPU even on a fast machine, past the run's "
                              "ceiling of 18.000 s."))
      << Tail(r.out);
  EXPECT_EQ(r.out.find("Can't open pmd/pmx file"), std::string::npos) << Tail(r.out);
  run.ExpectNothingWritten({"m.pmx", "w.vmd"});
}

// Runs at the default ceiling refused as a model with 90,000 bodies is
// read: the CPU net far above the seconds of the reading (instrumented
// builds too), far below the minutes the bodies took to enter the world.
constexpr int kWorldEntryRefusalCpuSeconds = 40;

// 90,000 boxes in a row (a 7 MB model) with ten short motions: Bullet's box
// tree holds them as one chain, which each body walks down as it enters the
// world, minutes of CPU each time. Counted from the records, entering at
// the driver's rebuild and at each bake's and leaving at each bake's passes
// the default ceiling even on a fast machine: refused before any entry.
TEST(HostileWorldEntry, BodiesInARowAreRefusedBeforeTheyEnterTheWorld) {
  Conversion run(OneBoneKey(10), BoxRowModel(90000, 1.0f));
  std::vector<std::string> inputs{"m.pmx", "w.vmd"};
  std::vector<std::string> motions;
  for (int i = 1; i < 10; ++i) {
    inputs.push_back("w" + std::to_string(i) + ".vmd");
    motions.push_back(run.dir.Write(inputs.back(), WriteVmd(OneBoneKey(10))));
  }
  ProcessOptions options;
  options.cpuSeconds = kWorldEntryRefusalCpuSeconds;
  const ProcessResult r = ExpectRefused(run.Run(motions, options));
  EXPECT_TRUE(HasLineMatching(r.out,
                              "[Error] Model */m.pmx: its 90000 rigid bodies enter the physics world 11 times and "
                              "leave it 10 times (4049955000 links of its box tree walked each time by the bodies "
                              "in a row), at least 830.241 s of CPU even on a fast machine, past the run's ceiling "
                              "of * s."))
      << Tail(r.out);
  EXPECT_EQ(r.out.find("Can't open pmd/pmx file"), std::string::npos) << Tail(r.out);
  run.ExpectNothingWritten(inputs);
}

// The same row with one motion long enough that stepping the bodies passes
// the default ceiling: the check of the bakes, which needs the motions,
// comes before the bodies enter the world (the model is read with them
// outside it), so the run is refused in seconds, not after minutes of entry.
TEST(HostileWorldEntry, BakesOfBodiesInARowAreRefusedBeforeTheyEnterTheWorld) {
  Conversion run(OneBoneKey(100000), BoxRowModel(90000, 1.0f));
  ProcessOptions options;
  options.cpuSeconds = kWorldEntryRefusalCpuSeconds;
  const ProcessResult r = ExpectRefused(run.Run({}, options));
  EXPECT_TRUE(HasLineMatching(r.out,
                              "[Error] framePerSecond 60, *: the bakes need * physics steps of 10 solver iterations "
                              "over 90000 rigid bodies, 0 joints and 0 pairs of bodies that touch, at least * solver "
                              "passes, * s of CPU even on a fast machine, past the run's ceiling of * s."))
      << Tail(r.out);
  run.ExpectNothingWritten({"m.pmx", "w.vmd"});
}

// --- What a step costs. Models under about 1 MB, each modest in bodies,
// joints, pairs and settings, whose steps cost far more than their solver
// passes: bars that meet along one axis only, bodies resting on the floor,
// twice as many joints as bodies, bodies thousands of bones deep, capsules
// held deep inside boxes, a pile of mixed shapes, thousands of joints
// between the same two bodies. With a real dance's length, at the settings
// a model may ask for, each is refused, its work past the ceiling of a
// limit of 20 s of CPU even on a fast machine.
struct PhysicsShapeCase {
  const char* name;
  PmxModel (*model)();
  uint32_t lastFrame;
  XmlConfigWriter config;  // beside the model
  std::string line;        // the refusal
};

void PrintTo(const PhysicsShapeCase& c, std::ostream* os) { *os << c.name; }

class HostilePhysicsShape : public ::testing::TestWithParam<PhysicsShapeCase> {};

TEST_P(HostilePhysicsShape, RefusedWithNothingWritten) {
  const PhysicsShapeCase& c = GetParam();
  Conversion run(OneBoneKey(c.lastFrame), c.model());
  const ProcessResult r = ExpectRefusedAt(run, c.config, c.line, kPhysicsRefusalCpuSeconds);
  EXPECT_EQ(r.out.find("Export FBX."), std::string::npos);
}

// The refusal at FastestSettings, naming the model's bodies and joints.
std::string SettingsLine(int bodies, int joints) {
  return "[Error] framePerSecond 1200, worldSolverInfoNumIterations 0 (600 / framePerSecond, at least 1: "
         "1), animAwakeWaitingTime 239: the "
         "bakes need 686<d><d><d> physics steps of 1 solver iterations over " +
         std::to_string(bodies) + " rigid bodies, " + std::to_string(joints) +
         " joints and 0 pairs of bodies that touch*";
}

// The refusal of a model of `bodies`, `joints` and `pairs` at `settings`
// (the three settings' part of the line), whose bakes take `steps`.
std::string WorkLine(const std::string& settings, const std::string& steps, int bodies, int joints, int pairs) {
  return "[Error] " + settings + ": the bakes need " + steps + " physics steps of <n> solver iterations over " +
         std::to_string(bodies) + " rigid bodies, " + std::to_string(joints) + " joints and " + std::to_string(pairs) +
         " pairs of bodies that touch*";
}

// The per-model settings at the far end of their range.
XmlConfigWriter FastestSettings() {
  return XmlConfigWriter().Bullet("framePerSecond", "1200").Global("animAwakeWaitingTime", "239");
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, HostilePhysicsShape,
    ::testing::Values(
        // The bodies are sorted ancestors first as the model loads.
        PhysicsShapeCase{"BodiesUnderADeepChain", [] { return DeepChainBodiesModel(10000, 5500); }, 2809,
                         FastestSettings(), SettingsLine(5500, 0)},
        PhysicsShapeCase{"ThinBars", [] { return ThinBarsModel(5000, 5000.0f); }, 2809, FastestSettings(),
                         SettingsLine(5000, 0)},
        PhysicsShapeCase{"RestingOnTheFloor", [] { return RestingSpheresModel(14000); }, 2809, FastestSettings(),
                         SettingsLine(14000, 0)},
        PhysicsShapeCase{"JointHeavy", [] { return JointHeavyModel(3000, 50); }, 2809, FastestSettings(),
                         SettingsLine(3000, 5890)},
        // Each capsule's axis inside its box: Bullet's penetration solver
        // runs for every pair at every one of (182 + 2810) x 40 steps.
        PhysicsShapeCase{"CapsulesHeldInBoxes", [] { return ShapePairsModel(300, kPmxBox, kPmxCapsule, true, true); },
                         2809, XmlConfigWriter().Bullet("framePerSecond", "1200"),
                         WorkLine("framePerSecond 1200, worldSolverInfoNumIterations 0 (600 / framePerSecond, "
                                  "at least 1: 1), animAwakeWaitingTime 3",
                                  "119680",
                                  600, 0, 300)},
        // Spheres and capsules inside boxes, boxes on boxes, every two
        // touching until the pile spreads.
        PhysicsShapeCase{"MixedPile", [] { return MixedPileModel(300); }, 2809, XmlConfigWriter(),
                         WorkLine("framePerSecond 60, worldSolverInfoNumIterations 0 (600 / framePerSecond, "
                                  "at least 1: 10), animAwakeWaitingTime 3",
                                  "5984",
                                  300, 0, 44850)},
        // No settling: 2 + 2810 x 2 steps of 34,000 joints.
        PhysicsShapeCase{"JointsOnOnePair", [] { return JointsOnOnePairModel(34000); }, 2809,
                         XmlConfigWriter().Global("animAwakeWaitingTime", "0"),
                         WorkLine("framePerSecond 60, worldSolverInfoNumIterations 0 (600 / framePerSecond, "
                                  "at least 1: 10), animAwakeWaitingTime 0",
                                  "5622",
                                  2, 34000, 0)}),
    [](const ::testing::TestParamInfo<PhysicsShapeCase>& info) { return std::string(info.param.name); });

// --- IK work of a run. A model within the IK bound of one pose is posed
// once per warm-up frame, settling frame and sub-step: a long warm-up
// multiplies it into hours. A run that cannot fit its ceiling even on a
// fast machine is refused with a line naming the settings, the work and
// the seconds.
TEST(HostileIKRunWork, LongWarmUpOfAHeavyModelIsRefusedBeforeTheBake) {
  Conversion run(OneBoneKey(3), ChainModel(1, 32, 1024, true));
  // 1 + 2 x 600 x 30 + 1 poses of warm-up and settling, 4 frames of 2
  // sub-steps, each pose at 966,756 bone updates: at 1 ns an update, past
  // the ceiling of 18 s.
  const ProcessResult r =
      ExpectRefusedAt(run, XmlConfigWriter().Global("animAwakeWaitingTime", "600"),
                      "[Error] framePerSecond 60, animAwakeWaitingTime 600: the bakes pose the model "
                      "36010 times at 966756 IK bone updates a pose, 34812883560 updates, 34.813 s of CPU even on a "
                      "fast machine, past the run's ceiling of 18.000 s.",
                      kPhysicsRefusalCpuSeconds);
  EXPECT_EQ(r.out.find("Export FBX."), std::string::npos);
}

// The converter on `args`, run in `folder` under an address-space limit of
// `megabytes`, within `cpuSeconds` of CPU.
ProcessResult RunUnderMemoryLimit(const std::string& folder, int megabytes, const std::vector<std::string>& args,
                                  int cpuSeconds) {
  ProcessOptions options;
  options.workingDirectory = folder;
  options.cpuSeconds = cpuSeconds;
  return RunProcess(VeldrunUnderAddressCap(megabytes, args), options);
}

// The same, and it must be refused: it ends within `cpuSeconds` of CPU, by
// itself, with exit code 1.
ProcessResult RunRefusedUnderMemoryLimit(const std::string& folder, int megabytes,
                                         const std::vector<std::string>& args, int cpuSeconds) {
  return ExpectRefused(RunUnderMemoryLimit(folder, megabytes, args, cpuSeconds));
}

// --- Memory. The recordings of all motions stay held until the scene is
// written: two motions that each fit the memory at hand but not together
// are refused, naming the second with what the first leaves of it.
TEST(HostileMemory, MotionsThatFitOnlyOneByOneAreRefused) {
#if defined(VELDRUN_TEST_SANITIZED)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limits allow";
#else
  TestFolder dir;
  const std::string model = dir.Write("m.pmx", WritePmx(MannequinPmxModel()));
  const std::string first = dir.Write("a.vmd", WriteVmd(OneMorphKey(kSumTestFrames)));
  const std::string second = dir.Write("b.vmd", WriteVmd(OneMorphKey(kSumTestFrames)));
  const ProcessResult r = RunRefusedUnderMemoryLimit(dir.path(), kSumTestLimitMB, {model, first, second}, 60);
  std::vector<std::string> m;  // the folder, the last frame, the MB needed and available
  ASSERT_TRUE(
      HasLineMatching(r.out, "[Error] Motion */b.vmd: last frame <n> needs <n> MB to bake, <n> MB available.", &m))
      << r.out;
  // What the second motion found is what the first left.
  EXPECT_LT(std::stoull(m[3]), std::stoull(m[2]));
  EXPECT_EQ(r.out.find("Export FBX."), std::string::npos) << r.out;
  std::vector<std::string> expected{"a.vmd", "b.vmd", "m.pmx"};
  EXPECT_EQ(NamesIn(dir.path()), expected);
#endif
}

// A model of 150,000 bones (8 MB) with a two-key motion: each bone's node,
// cluster and six curves, with their writing, take some 64 KB, 9 GB in all.
// Under a 4 GB address-space cap the run is refused before the bake, with
// a line naming the scene, and nothing is written.
TEST(HostileMemory, ASceneOfManyBonesIsRefusedBeforeItIsMade) {
#if defined(VELDRUN_TEST_SANITIZED)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limits allow";
#else
  TestFolder dir;
  PmxModel pmx = OneTriangleModel("bones");
  AppendBones(pmx, 150000);
  const std::string model = dir.Write("m.pmx", WritePmx(pmx));
  ASSERT_GT(std::filesystem::file_size(model), 8000000u);
  const std::string motion = dir.Write("w.vmd", WriteVmd(OneKeyMotion("b0", 1)));
  const ProcessResult r = RunRefusedUnderMemoryLimit(dir.path(), 4096, {model, motion}, 120);
  EXPECT_TRUE(HasLineMatching(r.out,
                              "[Error] Model */m.pmx: its scene of <n> nodes, <n> clusters, <n> curves and 0 "
                              "shapes needs <n> MB, <n> MB available."))
      << Tail(r.out);
  EXPECT_EQ(r.out.find("Export FBX."), std::string::npos) << Tail(r.out);
  std::vector<std::string> expected{"m.pmx", "w.vmd"};
  EXPECT_EQ(NamesIn(dir.path()), expected);
#endif
}

// Models that fit converting under an address-space cap.
struct FittingSceneCase {
  const char* name;
  int bones;
  bool motion;  // a two-frame motion: the bake runs, with its threads
  int megabytes;
};

void PrintTo(const FittingSceneCase& c, std::ostream* os) { *os << c.name; }

class HostileFittingScene : public ::testing::TestWithParam<FittingSceneCase> {};

TEST_P(HostileFittingScene, ConvertsUnderACap) {
#if defined(VELDRUN_TEST_SANITIZED)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limits allow";
#else
  const FittingSceneCase& c = GetParam();
  TestFolder dir;
  PmxModel pmx = OneTriangleModel("bones");
  AppendBones(pmx, c.bones);
  std::vector<std::string> args{dir.Write("m.pmx", WritePmx(pmx))};
  std::vector<std::string> expected{"m.extra.bytes", "m.fbx", "m.model.bytes", "m.pmx", "m.xml"};
  if (c.motion) {
    args.push_back(dir.Write("w.vmd", WriteVmd(OneKeyMotion("b0", 1))));
    expected.insert(expected.end(), {"w.anim.bytes", "w.vmd"});
  }
  ProcessOptions options;
  options.workingDirectory = dir.path();
  options.cpuSeconds = 120;  // far above the few seconds it takes
  const ProcessResult r = RunProcess(VeldrunUnderAddressCap(c.megabytes, args), options);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exitCode, 0) << Tail(r.out);
  EXPECT_NE(r.out.find("End of export."), std::string::npos) << Tail(r.out);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(NamesIn(dir.path()), expected);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, HostileFittingScene,
    ::testing::Values(
        // The scene's estimate stays close to what the run takes: 10,000
        // bones without a motion (the "Null" take's one curve, no six a
        // bone) need some 190 MB.
        FittingSceneCase{"TenThousandBonesWithoutAMotion", 10000, false, 512},
        // 5,000 bones with a motion map at most some 400 MB. The threads
        // of the run (the bake's pose-ahead, the job queue's workers) each
        // used to get an allocator arena of 64 MB of address space, which
        // took the room the scene then needed: "Out of memory." under this
        // cap, and under 600 MB most times.
        FittingSceneCase{"FiveThousandBonesWithAMotionAndThreads", 5000, true, 500}),
    [](const ::testing::TestParamInfo<FittingSceneCase>& info) { return std::string(info.param.name); });

// Three motions of 420,000 morph keys each on the sample model, under an
// address-space cap. Each motion's side file is written after every bake,
// one motion at a time. The check used to find each of them fitting what
// the bakes left, but not the stacks of the threads the bakes started (8 MB
// each, a dozen of them on an 8-core machine): under the caps of the rows
// that may go either way the run ended "Out of memory." at the first side
// file. Now it converts, or is refused before anything is made, its last
// line naming a motion's morph tracks; never "Out of memory.". Where it
// surely fits it converts: the side files are not held together.
enum class MorphMotionsOutcome { kRefused, kEither, kConverted };

struct MorphMotionsCase {
  const char* name;
  VmdDocument (*motion)();  // made when the row runs, not as the program starts
  int megabytes;
  MorphMotionsOutcome outcome;  // kEither: as the machine's threads leave room
  const char* line;             // the refusal's
};

void PrintTo(const MorphMotionsCase& c, std::ostream* os) { *os << c.name; }

// 420,000 keys of the sample's morph "あ", in frame order over frames 0 to 9.
VmdDocument OneLongMorphTrackMotion() {
  VmdDocument document = OneKeyMotion("b0", 10);
  for (uint32_t i = 0; i < 420000; ++i) document.morphs.push_back({"あ", "", i / 42000, 0.5f});
  return document;
}

class HostileMorphMotions : public ::testing::TestWithParam<MorphMotionsCase> {};

TEST_P(HostileMorphMotions, ConvertOrAreRefusedBeforeTheWork) {
#if defined(VELDRUN_TEST_SANITIZED)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limits allow";
#else
  const MorphMotionsCase& c = GetParam();
  TestFolder dir;
  std::vector<std::string> args{dir.Write("m.pmx", WritePmx(MannequinPmxModel()))};
  const std::vector<uint8_t> motion = WriteVmd(c.motion());
  for (const char* name : {"a.vmd", "b.vmd", "c.vmd"}) args.push_back(dir.Write(name, motion));
  // Far above the seconds it takes, even unoptimised.
  const ProcessResult r = RunUnderMemoryLimit(dir.path(), c.megabytes, args, 600);
  ASSERT_TRUE(r.started);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.signal, 0);
  if (r.exitCode == 0) {
    EXPECT_NE(c.outcome, MorphMotionsOutcome::kRefused) << Tail(r.out);
    EXPECT_NE(r.out.find("End of export."), std::string::npos) << Tail(r.out);
    EXPECT_EQ(NamesIn(dir.path()),
              (std::vector<std::string>{"a.anim.bytes", "a.vmd", "b.anim.bytes", "b.vmd", "c.anim.bytes", "c.vmd",
                                        "m.extra.bytes", "m.fbx", "m.model.bytes", "m.pmx", "m.xml"}));
    return;
  }
  EXPECT_NE(c.outcome, MorphMotionsOutcome::kConverted) << Tail(r.out);
  EXPECT_EQ(r.exitCode, 1) << Tail(r.out);
  const std::vector<std::string> lines = r.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(HasLineMatching(lines.back(), c.line)) << Tail(r.out);
  EXPECT_EQ(r.out.find("Export FBX."), std::string::npos) << Tail(r.out);
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"a.vmd", "b.vmd", "c.vmd", "m.pmx"}));
#endif
}

constexpr const char* kManyTracksRefused =
    "[Error] Motion */<a>.vmd: its 420000 morph tracks of 420000 keys need 90 MB, <n> MB available.";
constexpr const char* kOneTrackRefused =
    "[Error] Motion */<a>.vmd: its 1 morph tracks of 420000 keys need 65 MB, <n> MB available.";

INSTANTIATE_TEST_SUITE_P(
    Caps, HostileMorphMotions,
    ::testing::Values(
        // Each key a track of its own, of a name the model lacks.
        MorphMotionsCase{"Under270MB", [] { return MorphNamesMotion(420000); }, 270, MorphMotionsOutcome::kEither,
                         kManyTracksRefused},
        MorphMotionsCase{"Under310MB", [] { return MorphNamesMotion(420000); }, 310, MorphMotionsOutcome::kEither,
                         kManyTracksRefused},
        // Three side files held together would not fit.
        MorphMotionsCase{"Under400MB", [] { return MorphNamesMotion(420000); }, 400, MorphMotionsOutcome::kConverted,
                         kManyTracksRefused},
        // Every key on one track the model has.
        MorphMotionsCase{"OneTrackUnder100MB", OneLongMorphTrackMotion, 100, MorphMotionsOutcome::kRefused,
                         kOneTrackRefused},
        MorphMotionsCase{"OneTrackUnder125MB", OneLongMorphTrackMotion, 125, MorphMotionsOutcome::kEither,
                         kOneTrackRefused},
        MorphMotionsCase{"OneTrackUnder130MB", OneLongMorphTrackMotion, 130, MorphMotionsOutcome::kEither,
                         kOneTrackRefused}),
    [](const ::testing::TestParamInfo<MorphMotionsCase>& info) { return std::string(info.param.name); });

// Pairs of bodies that touch, held by the physics world, need more memory
// than the run may take: the run is refused with a line naming them, never
// ended by an allocation that fails halfway (or by the kernel), and nothing
// is written.
struct PairMemoryCase {
  const char* name;
  PmxModel (*model)();  // both made when the row runs, not as the program starts
  VmdDocument (*motion)();
  const char* line;
};

void PrintTo(const PairMemoryCase& c, std::ostream* os) { *os << c.name; }

class HostilePairMemory : public ::testing::TestWithParam<PairMemoryCase> {};

TEST_P(HostilePairMemory, RefusedWithTheirPairsNamed) {
#if defined(VELDRUN_TEST_SANITIZED)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limits allow";
#else
  const PairMemoryCase& c = GetParam();
  TestFolder dir;
  const std::string model = dir.Write("m.pmx", WritePmx(c.model()));
  const std::string motion = dir.Write("w.vmd", WriteVmd(c.motion()));
  const ProcessResult r = RunRefusedUnderMemoryLimit(dir.path(), 400, {model, motion}, 30);
  EXPECT_TRUE(HasLineMatching(r.out, c.line)) << r.out;
  std::vector<std::string> expected{"m.pmx", "w.vmd"};
  EXPECT_EQ(NamesIn(dir.path()), expected);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, HostilePairMemory,
    ::testing::Values(
        // Overlapping at rest: refused before the run starts.
        PairMemoryCase{"OverlappingBodies", [] { return OverlappingBodiesModel(700, 700); }, [] { return OneBoneKey(3); },
                       "[Error] Model */m.pmx: its 700 rigid bodies, 0 joints and 244650 pairs of "
                       "bodies that touch need <n> MB of physics, <n> MB available."},
        // Bullet makes every pair as the bodies enter the world: 6,000 of
        // them (a 470 KB file) would ask for gigabytes there.
        PairMemoryCase{"OverlappingBodiesEnteringTheWorld", [] { return OverlappingBodiesModel(6000, 6000); },
                       [] { return OneBoneKey(3); },
                       "[Error] Model */m.pmx: its 6000 rigid bodies, 0 joints and 17997000 pairs "
                       "of bodies that touch need <n> MB of physics, <n> MB available."},
        // Apart at rest, gathered by the motion: the bake stops at the step
        // whose pairs need more than the check left the physics.
        PairMemoryCase{"BodiesAMotionGathers", [] { return SpreadBodiesModel(800); },
                       [] { return GatheringMotion(800, 60); },
                       "[Error] Motion */w.vmd: at frame <n> its <n> pairs of bodies that "
                       "touch need <n> MB of physics, <n> MB available."}),
    [](const ::testing::TestParamInfo<PairMemoryCase>& info) { return std::string(info.param.name); });

// --- What the bodies' records alone show of the physics world is refused
// as the model is loaded, before its motions are read and long before the
// bodies enter the world (Bullet makes every pair there, and walks its box
// tree): the refusal's one line, no line that the model could not be
// opened, nothing written. The motion beside it is not one.
struct WorldRecordsCase {
  const char* name;
  PmxModel (*model)();  // made when the row runs, not as the program starts
  int megabytes;  // the address-space cap; 0 for none
  const char* line;
};

void PrintTo(const WorldRecordsCase& c, std::ostream* os) { *os << c.name; }

class HostileWorldRecords : public ::testing::TestWithParam<WorldRecordsCase> {};

TEST_P(HostileWorldRecords, RefusedAsTheModelIsLoaded) {
  const WorldRecordsCase& c = GetParam();
#if defined(VELDRUN_TEST_SANITIZED)
  if (c.megabytes) GTEST_SKIP() << "the sanitizers reserve more address space than the limits allow";
#endif
  TestFolder dir;
  const std::string model = dir.Write("m.pmx", WritePmx(c.model()));
  const std::string motion = dir.Write("w.vmd", std::vector<uint8_t>(64, 'x'));
  ProcessOptions options;
  options.workingDirectory = dir.path();
  options.cpuSeconds = 120;  // far above the seconds of the reading
  const ProcessResult r = ExpectRefused(
      c.megabytes ? RunProcess(VeldrunUnderAddressCap(c.megabytes, {model, motion}), options)
                  : RunVeldrun({model, motion}, options));
  EXPECT_TRUE(HasLineMatching(r.out, c.line)) << Tail(r.out);
  EXPECT_EQ(r.out.find("Can't open pmd/pmx file"), std::string::npos) << Tail(r.out);
  EXPECT_EQ(r.out.find("Don't open vmd file"), std::string::npos) << Tail(r.out);
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"m.pmx", "w.vmd"}));
}

INSTANTIATE_TEST_SUITE_P(
    Records, HostileWorldRecords,
    ::testing::Values(
        // Every two of 6,000 bodies overlap: their pairs need gigabytes.
        WorldRecordsCase{"PairsPastTheMemory", [] { return OverlappingBodiesModel(6000, 6000); }, 400,
                         "[Error] Model */m.pmx: its 6000 rigid bodies, 0 joints and 17997000 pairs of bodies that "
                         "touch need <n> MB of physics, <n> MB available."},
        // 160,000 bars (a 13 MB model) crossing each other along every axis:
        // the count of their pairs alone would compare billions of boxes.
        WorldRecordsCase{"BodiesMeetingAlongEveryAxis", [] { return CrossedBarsModel(160000, 1000.0f); }, 0,
                         "[Error] Model */m.pmx: its 160000 rigid bodies meet along every axis; counting the pairs "
                         "that touch would compare <n> of them, at most 4000000000."}),
    [](const ::testing::TestParamInfo<WorldRecordsCase>& info) { return std::string(info.param.name); });

// The converter on `model` (in `dir`) alone, in-process in a child, within
// a ceiling of ceilingNs that the child has passed before the run starts.
ProcessResult ConvertPastTheCeilingInChild(const TestFolder& dir, const std::string& model, uint64_t ceilingNs) {
  return RunInChild([&]() -> int {
    const AlignedArray<WideString> command = CommandOf(dir, {model});
    const PassedCeiling ceiling(ceilingNs);
    return RunConversionWithin(command, ceiling);
  });
}

// The bodies enter the world after every check, and the count of the pairs
// they make entering it comes before the bakes' bounds are checked: each
// reads the run's ceiling as it goes, and a run past it there stops with
// the one line naming where, exit code 1, nothing written. In a child, the
// converter in-process within a ceiling passed before it starts: 1 ms for
// the entry (no loop before it reads the ceiling, and the checks fit it: no
// motion, 40 bodies); 50 ms for the count, which reads it once it compares
// a million boxes or more (3,000 bars crossing along every axis; the check
// of their entry, at least 18 ms, fits it).
TEST(HostileWorldEntry, TheEntryAndTheCountOfItsPairsReadTheRunsCeiling) {
  const struct {
    const char* name;
    PmxModel (*model)();
    uint64_t ceilingNs;
    const char* line;
  } rows[] = {
      {"entry", [] { return BoxRowModel(40, 1.0f); }, 1000000,
       "[Error] Model */m.pmx: as its rigid bodies enter the physics world the run has taken <n>.<d><d><d> s of "
       "CPU, past its ceiling of 0.001 s."},
      {"count of the pairs", [] { return CrossedBarsModel(3000, 300.0f); }, 50000000,
       "[Error] Model */m.pmx: as its rigid bodies' pairs are counted the run has taken <n>.<d><d><d> s of CPU, "
       "past its ceiling of 0.050 s."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TestFolder dir;
    const std::string model = dir.Write("m.pmx", WritePmx(row.model()));
    const ProcessResult r = ConvertPastTheCeilingInChild(dir, model, row.ceilingNs);
    EXPECT_EQ(r.exitCode, 1) << Tail(r.out);
    EXPECT_TRUE(HasLineMatching(r.out, row.line)) << Tail(r.out);
    EXPECT_EQ(CountOf(r.out, "the run has taken"), 1u) << Tail(r.out);
    EXPECT_EQ(r.out.find("Can't open pmd/pmx file"), std::string::npos) << Tail(r.out);
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"m.pmx"}));
  }
}

// --- Names holding control characters: the console shows them as "\xNN",
// so the terminal gets no escape sequence, while the scene keeps the bytes.
TEST(HostileValue, ControlCharactersInNamesNeverReachTheTerminal) {
  PmxModel pmx = MannequinPmxModel();
  PmxMorph morph;
  morph.name = "e\x1b[31m";
  morph.type = 1;
  morph.vertices.push_back(PmxVertexOffset{0, {0.0f, 0.1f, 0.0f}});
  pmx.morphs.push_back(morph);
  ASSERT_FALSE(pmx.materials.empty());
  pmx.materials[0].name = "m\x07\xc2\x9b" "2J";
  Conversion run(OneBoneKey(3), pmx);
  const ProcessResult r = run.Run();
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  for (const char* raw : {"\x1b", "\x07", "\xc2\x9b"}) EXPECT_EQ(r.out.find(raw), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(R"(e\x1b[31m)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(R"(m\x07\x9b2J)"), std::string::npos) << r.out;
  const std::string fbx = ReadFileText(run.dir.File("m.fbx"));
  EXPECT_NE(fbx.find("e\x1b[31m"), std::string::npos);
}

}  // namespace hostile_test
