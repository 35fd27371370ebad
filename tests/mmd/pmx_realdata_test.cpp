// Real PMX models made by others, with their section counts; skipped when
// the folder is absent.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/TextConvert.h"
#include "mmd/PMXImporter.h"
#include "mmd/PMXModel.h"
#include "tests/fixtures/ModelCounts.h"
#include "tests/fixtures/RealData.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

// Each .pmx reference entry is loaded with a default config and a null final argument, and its
// section counts are compared with the entry's reference line.
TEST(PmxRealData, CountsMatchTheReference) {
  std::vector<ReferenceEntry> entries;
  if (!ReferenceEntries(".pmx", entries)) GTEST_SKIP() << "no real data";
  int checked = 0;
  for (const ReferenceEntry& entry : entries) {
    const std::filesystem::path& p = entry.path;
    SCOPED_TRACE(p.string());
    PMXModel model;
    std::string ps = p.string();
    // The importer's output is captured so that a failed load reports only its last 4000
    // characters: output of 10000 characters is shown from position 6000 on.
    testing::internal::CaptureStdout();
    bool ok = PMXImporter::Load(model, XMLConfig(), Utf8ToWide(ps.data(), static_cast<int64_t>(ps.size())), false,
                                nullptr);
    std::string output = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok) << output.substr(output.size() > 4000 ? output.size() - 4000 : 0);
    ExpectModelCountsMatch(model, entry.line);
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "no PMX file listed";
}
