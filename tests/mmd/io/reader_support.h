#pragma once
// What the model reader tests share: a model read from written bytes with
// its console captured, and the matchers of what it printed and holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/XMLConfig.h"
#include "mmd/io/PMXImporter.h"
#include "mmd/model/PMXModel.h"
#include "tests/fixtures/ConsoleCapture.h"
#include "tests/fixtures/LoadSupport.h"

namespace VELDRUN::Testing {

struct ReadOutcome {
  bool ok = false;
  std::string output;  // what the reader printed
};

// Reads `bytes` as the model file at `path` (its extension picks the
// format), with the world left out.
inline ReadOutcome ReadModelBytes(PMXModel& model, const std::vector<uint8_t>& bytes, const char16_t* path,
                                  const XMLConfig& config = XMLConfig()) {
  FileBuffer buffer = BufferOf(bytes);
  ConsoleCapture console;
  ReadOutcome r;
  r.ok = PMXImporter::LoadBuffer(model, config, WideString(path), buffer, true, nullptr);
  r.output = console.Take();
  return r;
}

inline bool Mentions(const std::string& output, const std::string& line) {
  return output.find(line) != std::string::npos;
}

inline void ExpectVec(const Vec4& v, float x, float y, float z, float w = 0.0f) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, z);
  EXPECT_FLOAT_EQ(v.w, w);
}

}  // namespace VELDRUN::Testing
