// The long phases of a run read its CPU ceiling: passed there, the run
// stops with its own line naming where it stood, exit code 1, nothing
// written. Each row reaches its phase by its input, the ceiling passed
// before the run or as the console prints the line that opens the phase;
// the phases before it are short for that input and read nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CpuCeiling.h"
#include "tests/cli/in_process_run.h"
#include "tests/fixtures/BoneModel.h"
#include "tests/fixtures/CeilingAtConsoleLine.h"
#include "tests/fixtures/PassedCeiling.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/RunProcess.h"
#include "tests/fixtures/TextSearch.h"
#include "tests/fixtures/VmdWriter.h"

namespace phase_ceiling_test {

using namespace VELDRUN;
using namespace VELDRUN::Testing;

// The model of the rows about a motion: one triangle on one bone.
PmxModel OneBoneModel() {
  PmxModel pmx = OneTriangleModel("phase");
  AppendBones(pmx, 1);
  return pmx;
}

// `keys` morph keys, each of its own name, which the model lacks.
VmdDocument UnknownMorphNames(int keys) {
  VmdDocument vmd;
  for (int i = 0; i < keys; ++i)
    vmd.morphs.push_back({"u" + std::to_string(i), "", static_cast<uint32_t>(i % 30), 0.5f});
  return vmd;
}

// `keys` keys of one morph, from the last frame down, frames repeated: an
// order the keys' sort compares each with every other.
VmdDocument MorphKeysOutOfOrder(int keys) {
  VmdDocument vmd;
  for (int i = 0; i < keys; ++i) vmd.morphs.push_back({"m", "", static_cast<uint32_t>((keys - i) / 2), 0.5f});
  return vmd;
}

// One show/IK key of `names` entries, each of its own name.
VmdDocument ShowIKNames(int names) {
  VmdDocument vmd;
  VmdShowIKKey key;
  for (int i = 0; i < names; ++i) key.entries.push_back({"ik" + std::to_string(i), "", 1});
  vmd.showIK.push_back(key);
  vmd.morphs.push_back({"m", "", 3, 0.5f});
  return vmd;
}

TEST(PhaseCeiling, EachLongPhaseStopsTheRunWithItsOwnLine) {
  const struct {
    const char* name;
    PmxModel (*model)();
    VmdDocument (*motion)();
    const char* passAt;  // the line the ceiling is passed at; null: before the run
    const char* where;   // the stop line's place
  } rows[] = {
      // 2,000 bones, made and read before the first read.
      {"a model's bones", [] { return BoneChainModel(2000); }, [] { return UnknownMorphNames(1); }, nullptr,
       "Model */m.pmx: as its bones are read"},
      // 300 bones of humanoid names, too few for the bones' reading to
      // read the ceiling, a line or two each as they are mapped: passed at
      // the mapping's first line.
      {"a model's bones mapped to humanoid roles", [] { return HumanoidChainModel(300); },
       [] { return UnknownMorphNames(1); },
       "BodyBone(HipMaster) 0:", "Model */m.pmx: as its bones are mapped to humanoid roles"},
      // 5,000 records: the reader reads the ceiling once a stride of them
      // is counted.
      {"a motion's records", OneBoneModel, [] { return UnknownMorphNames(5000); }, nullptr,
       "Motion */w.vmd: as it is read"},
      // 2,000 records, read before the first read; their sort compares two
      // million pairs.
      {"a motion's keys out of order", OneBoneModel, [] { return MorphKeysOutOfOrder(2000); }, nullptr,
       "Motion */w.vmd: as it is read"},
      // 1,000 names the model lacks, each a line as it is matched.
      {"a motion's tracks matched to the model", OneBoneModel, [] { return UnknownMorphNames(1000); },
       "CreateAnimation ", "Motion */w.vmd: as its tracks are matched to the model's bones and morphs"},
      {"a motion's show/IK names matched to the model", OneBoneModel, [] { return ShowIKNames(1000); },
       "CreateAnimation ", "Motion */w.vmd: as its tracks are matched to the model's bones and morphs"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TestFolder dir;
    const std::string model = dir.Write("m.pmx", WritePmx(row.model()));
    const std::string motion = dir.Write("w.vmd", WriteVmd(row.motion()));
    const CpuCeiling ceiling(1000000);  // 1 ms
    if (row.passAt) {
      PassCeilingAtConsoleLine(ceiling, row.passAt, &PassCeiling);
    } else {
      PassCeiling(ceiling);
    }
    std::string out;
    const int code = ConvertInProcess(dir, {model, motion}, ceiling, out);
    DisarmCeilingAtConsoleLine();
    EXPECT_EQ(code, 1) << Tail(out);
    EXPECT_TRUE(HasLineMatching(out, std::string("[Error] ") + row.where +
                                         " the run has taken <n>.<d><d><d> s of CPU, past its ceiling of 0.001 s."))
        << Tail(out);
    EXPECT_EQ(CountOf(out, "the run has taken"), 1u) << Tail(out);
    EXPECT_EQ(out.find("Can't open pmd/pmx file"), std::string::npos) << Tail(out);
    EXPECT_EQ(out.find("Don't open vmd file"), std::string::npos) << Tail(out);
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"m.pmx", "w.vmd"}));
  }
}

}  // namespace phase_ceiling_test
