// The run's CPU ceiling, passed through the driver: a model whose poses
// once took a quarter of an hour converts within a small one, and a run
// whose poses pass one stops with one line, exit code 1 and every old
// output as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/CpuCeiling.h"
#include "tests/cli/in_process_run.h"
#include "tests/fixtures/BoneModel.h"
#include "tests/fixtures/IKChainModel.h"
#include "tests/fixtures/OldOutputs.h"
#include "tests/fixtures/PassedCeiling.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/Rows.h"
#include "tests/fixtures/RunProcess.h"
#include "tests/fixtures/TemporaryCreatedHook.h"
#include "tests/fixtures/TextSearch.h"
#include "tests/fixtures/VmdWriter.h"
#include "tests/fixtures/XmlConfigWriter.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;
namespace fs = std::filesystem;

namespace run_ceiling_test {

// A 9.9 MB model of one bone and one bone morph of 340,000 offsets, a
// 5,001-frame motion of one key and 1,200 steps a second in the model's
// own settings file: 40 poses a frame, each walking every offset at weight
// 0, took some 0.75 ms a pose, 150 s of CPU (15 minutes for 30,001 frames).
// Its poses now cost next to nothing, and the whole run fits in a ceiling
// of 20 s with every output written (some 2 s here, 8 s at -O0).
TEST(RunCeiling, ABoneMorphOfManyOffsetsConvertsWithinASmallCeiling) {
  TestFolder dir;
  PmxModel pmx = OneTriangleModel("morph");
  AppendBones(pmx, 1);
  PmxMorph morph;
  morph.name = "bm";
  morph.type = 2;
  morph.bones.resize(340000);
  for (size_t i = 0; i < morph.bones.size(); ++i) morph.bones[i].translation[0] = 0.001f * static_cast<float>(i % 7);
  pmx.morphs.push_back(morph);
  const std::string model = dir.Write("m.pmx", WritePmx(pmx));
  ASSERT_GT(fs::file_size(model), 9800000u);
  const std::string motion = dir.Write("w.vmd", WriteVmd(OneKeyMotion("b0", 5000)));
  ASSERT_TRUE(XmlConfigWriter().Bullet("framePerSecond", "1200").WriteTo(dir.File("m.veldrun.xml")));

  std::string out;
  EXPECT_EQ(ConvertInProcess(dir, {model, motion}, CpuCeiling(20000000000ull), out), 0) << Tail(out);
  EXPECT_NE(out.find("\n5000/5000\n"), std::string::npos) << Tail(out);
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"m.extra.bytes", "m.fbx", "m.model.bytes", "m.pmx",
                                                            "m.veldrun.xml", "m.xml", "w.anim.bytes", "w.vmd"}));
}

// An IK chain that never settles (about a million bone updates a pose) on
// a model without bodies: the time goes to poses. Past a ceiling of 0.5 s
// the run stops at the frame it reached, long before the motion's end,
// with one line and exit code 1; every output of an earlier run stays as
// it was and no other file appears. The IK bone stands on the target at
// rest, so that the pose the model is loaded with settles at once (at
// -O0 it took seconds, past the ceiling before the bake began), and the
// motion's one key moves it beside the chain, where every pose of the
// bake runs all its iterations: the input puts the stop in the bake.
TEST(RunCeiling, ARunPastItStopsWithEveryOldOutputKept) {
  TestFolder dir;
  IKChainShape shape = SlowIKChainShape();
  shape.goalOnTarget = true;
  const std::string model = dir.Write("m.pmx", WritePmx(LockedIKChainModel(shape)));
  VmdDocument vmd = OneKeyMotion("ik0", kSlowIKChainKeyFrame);
  // From the target to where the chain's IK bone stands beside it.
  vmd.bones[0].position[0] = 1.0f;
  vmd.bones[0].position[1] = -0.05f * static_cast<float>(shape.links);
  const std::string motion = dir.Write("w.vmd", WriteVmd(vmd));
  ASSERT_TRUE(XmlConfigWriter().Global("animAwakeWaitingTime", "0").WriteTo(dir.File("m.veldrun.xml")));
  const OldOutputs old(dir, {"m.extra.bytes", "m.fbx", "m.model.bytes", "m.xml", "w.anim.bytes"});

  std::string out;
  EXPECT_EQ(ConvertInProcess(dir, {model, motion}, CpuCeiling(500000000), out), 1) << Tail(out);
  std::vector<std::string> line;  // the folder, the frame, the CPU time
  ASSERT_TRUE(HasLineMatching(
      out,
      "[Error] Motion */w.vmd: at frame <n> the run has taken <n>.<d><d><d> s of CPU, past its ceiling of 0.500 s.",
      &line))
      << Tail(out);
  EXPECT_LT(std::stoi(line[1]), kSlowIKChainKeyFrame);
  EXPECT_EQ(out.find("Export anim.bytes."), std::string::npos) << Tail(out);
  EXPECT_TRUE(old.Kept());
}

// The run's ceiling, passed by the hook once the temporary whose name holds
// gPassAt is made: the outputs after it see the ceiling passed.
const CpuCeiling* gCeiling = nullptr;
const char* gPassAt = nullptr;
bool gPassed = false;
void PassTheCeilingAt(const char* temporary) {
  if (gPassed || !std::strstr(temporary, gPassAt)) return;
  gPassed = true;
  PassCeiling(*gCeiling);
}

// The side files come after the FBX and read the ceiling as it does, and
// no output is put in place before all are written: passed while the
// outputs after the FBX are written (the model XML), or after the last of
// them, the run stops with the ceiling's line and exit code 1, every old
// output as it was and no temporary left. The model XML's writer reads
// the ceiling from its first item on: a small model shows it as a large
// one would.
TEST(RunCeiling, PassedWhileTheSideFilesAreWrittenNothingIsReplaced) {
  const struct {
    const char* name;
    const char* passAt;  // the temporary after which the ceiling is passed
    const char* where;   // the stop line's place
  } rows[] = {
      {"before the model XML", "/.w.anim.bytes.", "Output */m.xml: in its writing"},
      {"before the commit", "/.m.extra.bytes.", "Outputs: before they were put in place"},
  };
  ForEachRow(rows, [&](const auto& row) {
    TestFolder dir;
    const std::string model = dir.Write("m.pmx", WritePmx(DisplayItemsModel(1000)));
    const std::string motion = dir.Write("w.vmd", WriteVmd(OneKeyMotion("b0", 10)));
    const OldOutputs old(dir, {"m.extra.bytes", "m.fbx", "m.model.bytes", "m.xml", "w.anim.bytes"});
    // A second fits the run up to that temporary on any machine (some
    // 0.2 s at -O0 or under the sanitizers); the hook then spends what is
    // left.
    const CpuCeiling ceiling(1000000000ull);
    gCeiling = &ceiling;
    gPassAt = row.passAt;
    gPassed = false;
    SetTemporaryCreatedHook(&PassTheCeilingAt);
    std::string out;
    const int code = ConvertInProcess(dir, {model, motion}, ceiling, out);
    SetTemporaryCreatedHook(nullptr);
    EXPECT_EQ(code, 1) << Tail(out);
    EXPECT_TRUE(gPassed) << Tail(out);
    EXPECT_TRUE(HasLineMatching(out, std::string("[Error] ") + row.where +
                                         " the run has taken <n>.<d><d><d> s of CPU, past its ceiling of 1.000 s."))
        << Tail(out);
    EXPECT_EQ(out.find("End of export."), std::string::npos) << Tail(out);
    EXPECT_TRUE(old.Kept());
  });
}

// Every output is made and written under its temporary name before the
// first is renamed onto its name: the renames come together at the end.
std::vector<std::string> gEvents;
void NoteCreated(const char* temporary) { gEvents.push_back(std::string("made ") + temporary); }
void NoteRenamed(const char* target) { gEvents.push_back(std::string("renamed ") + target); }

TEST(RunCeiling, EveryOutputIsWrittenBeforeTheFirstIsPutInPlace) {
  TestFolder dir;
  const std::string model = dir.Write("m.pmx", WritePmx(MannequinPmxModel()));
  const std::string motion = dir.Write("w.vmd", WriteVmd(OneKeyMotion("b0", 10)));
  gEvents.clear();
  SetTemporaryCreatedHook(&NoteCreated);
  SetOutputRenamedHook(&NoteRenamed);
  std::string out;
  const int code = ConvertInProcess(dir, {model, motion}, CpuCeiling(), out);
  SetTemporaryCreatedHook(nullptr);
  SetOutputRenamedHook(nullptr);
  ASSERT_EQ(code, 0) << Tail(out);
  const std::vector<std::string> names{"m.fbx", "m.xml", "m.model.bytes", "m.extra.bytes", "w.anim.bytes"};
  std::vector<std::string> made, renamed;
  for (const std::string& event : gEvents) {
    if (event.rfind("made ", 0) == 0) {
      EXPECT_TRUE(renamed.empty()) << event << " after a rename";
      made.push_back(fs::path(event.substr(5)).filename().string());
    } else {
      renamed.push_back(event.substr(8));
    }
  }
  ASSERT_EQ(made.size(), names.size());
  for (const std::string& name : names) {
    EXPECT_NE(std::find_if(made.begin(), made.end(), [&](const std::string& m) { return m.rfind("." + name + ".", 0) == 0; }),
              made.end())
        << name;
    EXPECT_NE(std::find(renamed.begin(), renamed.end(), name), renamed.end()) << name;
  }
  EXPECT_EQ(renamed.size(), names.size());
}

}  // namespace run_ceiling_test
