// Real PMX models made by others, with their section counts; skipped when
// the folder is absent.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/TextConvert.h"
#include "mmd/io/PMXImporter.h"
#include "mmd/model/PMXModel.h"
#include "tests/fixtures/ConsoleCapture.h"
#include "tests/fixtures/ReferenceCounts.h"
#include "tests/fixtures/RealData.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

TEST(PmxRealData, CountsMatchTheReference) {
  std::vector<ReferenceEntry> entries;
  if (!ReferenceEntries(".pmx", entries)) GTEST_SKIP() << "no real data";
  int checked = 0;
  for (const ReferenceEntry& entry : entries) {
    const std::filesystem::path& p = entry.path;
    SCOPED_TRACE(p.string());
    PMXModel model;
    std::string ps = p.string();
    ConsoleCapture console;
    bool ok = PMXImporter::Load(model, XMLConfig(), Utf8ToWide(ps.data(), static_cast<int64_t>(ps.size())), false,
                                nullptr);
    std::string output = console.Take();
    ASSERT_TRUE(ok) << output.substr(output.size() > 4000 ? output.size() - 4000 : 0);
    ExpectModelCountsMatch(model, entry.line);
    ++checked;
  }
  EXPECT_GT(checked, 0) << "no PMX file listed";
}

// The reference reader takes only the listed keys at the top level, and a
// line that yields nothing to compare is a failure, not a pass.
TEST(PmxRealData, ReferenceLinesAreReadByTheirListedKeys) {
  const std::string line =
      R"({"file":"a.pmx","bones":224,"morphsByType":{"0":3, "8":1},"extra":{"bones":7},"vertexCount":5})";
  long long n = 0;
  EXPECT_TRUE(JsonNumberField(line, "bones", n));
  EXPECT_EQ(n, 224);
  EXPECT_FALSE(JsonNumberField(line, "vertices", n));
  EXPECT_FALSE(JsonNumberField(line, "file", n));
  std::map<long long, long long> types;
  EXPECT_TRUE(JsonCountsField(line, "morphsByType", types));
  EXPECT_EQ(types, (std::map<long long, long long>{{0, 3}, {8, 1}}));
  std::string file;
  EXPECT_TRUE(JsonStringField(line, "file", file));
  EXPECT_EQ(file, "a.pmx");

  PMXModel model;
  EXPECT_NONFATAL_FAILURE(ExpectModelCountsMatch(model, R"({"file":"a.pmx","vertexCount":5})"), "no count");
  EXPECT_NONFATAL_FAILURE(ExpectModelCountsMatch(model, R"({"file":"a.pmx","bones":1})"), "bones");
}
