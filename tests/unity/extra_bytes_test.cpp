// The vertex side file: one record per vertex with position, normal and UV
// in file coordinates, the edge flag, and the skinning data of each deform
// type in the variable part.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/unity/side_file_support.h"
#include "unity/ExtraBytes.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace {

void ExpectFloats(const std::vector<float>& actual, std::vector<float> expected, const std::string& what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(actual[i], expected[i]) << what << " [" << i << "]";
}

TEST(ExtraBytes, EveryDeformTypeOnThePmxFixture) {
  TestFolder folder;
  XMLConfig config = DefaultConfig(folder.File("out.fbx"));
  PMXModel model;
  ASSERT_TRUE(LoadNamedModel(model, SmallPmxModel(), config));
  model.deforms[6].deformType = 7;  // a type the file format does not define
  ASSERT_TRUE(WriteExtraBytesAlone(model, config, folder.File("out.extra.bytes")));

  ChunkFile f = ParseFile(folder.File("out.extra.bytes"));
  EXPECT_EQ(f.magic, "EXT1");
  EXPECT_EQ(f.headerInts, (std::vector<int32_t>{2, 0, 0, 8, 12}));
  ExpectFloats(f.headerFloats, {2.0f, 8.0f, 0.01f}, "header floats");
  ASSERT_EQ(f.chunks.size(), 1u);
  const Chunk& c = f.chunks[0];
  EXPECT_EQ(c.tag, "VTX_");
  // The stride is the same whatever the deform type: the skinning data is
  // all variable.
  EXPECT_EQ(c.intsPerRecord, 4);
  EXPECT_EQ(c.floatsPerRecord, 9);
  EXPECT_EQ(c.bytesPerRecord, 1);
  ASSERT_EQ(c.records.size(), 8u);

  struct Expected {
    uint8_t type;
    std::vector<int32_t> bones;
    std::vector<float> weights;
  };
  const float* w4 = model.deforms[2].weight;  // as the model holds them (the reader normalises BDEF4)
  const Expected expected[] = {
      {0, {0}, {}},
      {1, {1, 2}, {0.125f}},
      {2, {2, 3, 4, 0}, {w4[0], w4[1], w4[2], w4[3]}},
      // SDEF: weight 0, then C, R0 and R1 as the file has them.
      {3, {3, 2}, {0.75f, 1, 5, 0.5f, 0, 6, 0, 0, 4, -1}},
      {4, {4, 3, -1, -1}, {0.6f, 0.4f, 0, 0}},
      {0, {6}, {}},
      {7, {}, {}},
      {0, {6}, {}},
  };
  for (size_t v = 0; v < 8; ++v) {
    const ChunkRecord& r = c.records[v];
    const std::string what = "vertex " + std::to_string(v);
    EXPECT_EQ(r.bytes, (std::vector<uint8_t>{expected[v].type})) << what;
    EXPECT_EQ(r.varInts, expected[v].bones) << what;
    ExpectFloats(r.varFloats, expected[v].weights, what);
    EXPECT_EQ(r.ints[2], 0) << what;
    EXPECT_EQ(r.Flags(), v == 7 ? 1 : 0) << what << ": edge scale 0 sets the no-edge flag";
    EXPECT_FLOAT_EQ(r.floats[8], v == 7 ? 0.0f : 1.0f) << what;
  }
  // Position and normal with the file's Z, UV as stored.
  ExpectFloats(c.records[3].floats, {1, 4, 0.5f, 0, 0, -1, 0.25f, 0.4f, 1}, "vertex 3");
  EXPECT_FALSE(std::signbit(c.records[0].floats[2])) << "a Z of 0 stays +0";
}

TEST(ExtraBytes, ModelWithoutVerticesKeepsItsChunk) {
  TestFolder folder;
  XMLConfig config = DefaultConfig(folder.File("empty"));
  PMXModel model;
  model.fileType = kFileTypePMX;
  ASSERT_TRUE(WriteExtraBytesAlone(model, config, folder.File("empty.extra.bytes")));
  ChunkFile f = ParseFile(folder.File("empty.extra.bytes"));
  ASSERT_EQ(f.chunks.size(), 1u);
  EXPECT_EQ(f.chunks[0].recordCount, 0);
  EXPECT_EQ(f.chunks[0].intsPerRecord + f.chunks[0].floatsPerRecord + f.chunks[0].bytesPerRecord, 0);
}

}  // namespace
