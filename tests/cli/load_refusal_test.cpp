// A model read whole and refused as it is loaded (the work its IK asks of
// every pose, refused before the load poses it) says so in one line: the
// file opened and was read, so no line says it could not be opened, and
// nothing is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CpuCeiling.h"
#include "tests/cli/in_process_run.h"
#include "tests/fixtures/IKChainModel.h"
#include "tests/fixtures/PmdWriter.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/RunProcess.h"
#include "tests/fixtures/TextSearch.h"
#include "tests/fixtures/VmdWriter.h"

namespace load_refusal_test {

using namespace VELDRUN;
using namespace VELDRUN::Testing;

TEST(LoadRefusal, AModelWhoseIKNeedsTooMuchIsRefusedInOneLine) {
  IKChainShape shape;
  shape.links = 200;  // a PMD chain holds at most 255 links
  shape.iterations = 1024;
  const PmxModel heavy = LockedIKChainModel(shape);
  const struct {
    const char* name;
    bool pmd;
  } rows[] = {{"m.pmx", false}, {"m.pmd", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TestFolder dir;
    const std::string model = dir.Write(row.name, row.pmd ? WritePmd(PmdFromPmx(heavy)) : WritePmx(heavy));
    const std::string motion = dir.Write("w.vmd", WriteVmd(OneKeyMotion("ik0", 3)));
    std::string out;
    EXPECT_EQ(ConvertInProcess(dir, {model, motion}, CpuCeiling(), out), 1) << Tail(out);
    EXPECT_TRUE(HasLineMatching(out,
                                "[Error] IK bone <n>:ik0: links 200, iterations 1024; the model's IK needs <n> "
                                "bone updates per pose, at most 1000000."))
        << Tail(out);
    EXPECT_EQ(out.find("Can't open pmd/pmx file"), std::string::npos) << Tail(out);
    EXPECT_EQ(out.find("Open VMD"), std::string::npos) << Tail(out);
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{row.name, "w.vmd"}));
  }
}

}  // namespace load_refusal_test
