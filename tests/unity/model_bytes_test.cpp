// The model side file on PMX fixtures: header, the seven chunks, every
// record kind with its fields in the model file's own coordinates, the
// extra bones, vertex-morph scaling, and the PMD rows and base-morph rule.
// The PMD cases use models built in memory until the PMD reader is in; then
// they belong on PMD fixtures as well.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tests/unity/side_file_support.h"
#include "unity/ModelBytes.h"
#include "unity/ModelXml.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace {

void ExpectFloats(const std::vector<float>& actual, size_t at, std::vector<float> expected, const char* what) {
  ASSERT_GE(actual.size(), at + expected.size()) << what;
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(actual[at + i], expected[i]) << what << " [" << i << "]";
}

class ModelBytesTest : public testing::Test {
 protected:
  // Writes the side file of a model read from the fixture and parses it.
  ChunkFile WriteAndParse(const PmxModel& fixture, void (*adjust)(PMXModel&, XMLConfig&) = nullptr) {
    config = DefaultConfig(folder.File("out.fbx"));
    if (adjust) adjust(model, config);
    EXPECT_TRUE(LoadNamedModel(model, fixture, config));
    if (adjust) adjust(model, config);
    EXPECT_TRUE(WriteModelBytesAlone(model, config, folder.File("out.model.bytes")));
    return ParseFile(folder.File("out.model.bytes"));
  }

  TestFolder folder;
  XMLConfig config;
  PMXModel model;
};

PmxModel SmallFixture() {
  PmxModel m = SmallPmxModel();
  m.materials[1].name = m.materials[0].name;  // two materials, one Japanese name
  m.materials[1].nameEn = "0";                // the same text as material 0's index
  m.morphs[0].vertices[0].offset[0] = 1;      // stored (1, 2, -3) after reading
  m.morphs[0].vertices[0].offset[1] = 2;
  m.morphs[0].vertices[0].offset[2] = 3;
  PmxMorph later;  // a type this file has no offsets for
  later.name = "flip";
  later.type = 9;
  m.morphs.push_back(later);
  return m;
}

TEST_F(ModelBytesTest, HeaderAndChunkOrder) {
  ChunkFile f = WriteAndParse(SmallFixture());
  EXPECT_EQ(f.magic, "MDL1");
  EXPECT_EQ(f.headerInts, (std::vector<int32_t>{2, 0, 0, 8, 12}));
  ExpectFloats(f.headerFloats, 0, {2.0f, 8.0f, 0.01f}, "header floats");
  EXPECT_EQ(f.headerFloats.size(), 3u);
  EXPECT_EQ(f.preRecordInts + f.preRecordFloats + f.preRecordBytes, 0);
  std::vector<std::string> tags;
  for (const Chunk& c : f.chunks) tags.push_back(c.tag);
  EXPECT_EQ(tags, (std::vector<std::string>{"MATR", "BONE", "IK__", "MRPH", "DISP", "RGBD", "JOIN"}));
}

TEST_F(ModelBytesTest, MaterialsShareStringsWithAnyEqualText) {
  ChunkFile f = WriteAndParse(SmallFixture());
  const Chunk& c = *f.Find("MATR");
  EXPECT_EQ(c.intsPerRecord, 14);
  EXPECT_EQ(c.floatsPerRecord, 16);
  ASSERT_EQ(c.records.size(), 2u);
  const ChunkRecord& body = c.records[0];
  const ChunkRecord& top = c.records[1];
  EXPECT_EQ(f.String(body.ints[4]), "体");
  EXPECT_EQ(f.String(body.ints[5]), "body");
  EXPECT_EQ(f.String(body.ints[6]), "0");
  EXPECT_EQ(top.ints[4], body.ints[4]);
  EXPECT_EQ(top.ints[5], body.ints[6]);  // the English name "0" is the index text of material 0
  EXPECT_EQ(f.String(top.ints[6]), "1");
  // flags word, sphere mode, toon byte, texture, sphere, toon texture, index count
  EXPECT_EQ(std::vector<int32_t>(body.ints.begin() + 7, body.ints.end()), (std::vector<int32_t>{0x1E, 2, 1, 0, 1, -1, 9}));
  EXPECT_EQ(std::vector<int32_t>(top.ints.begin() + 7, top.ints.end()), (std::vector<int32_t>{1, 0, 0, -1, -1, 2, 3}));
  ExpectFloats(body.floats, 0, {0.8f, 0.8f, 0.8f, 1, 0.1f, 0.1f, 0.1f, 5, 0.4f, 0.4f, 0.4f, 0, 0, 0, 1, 1}, "material");
  EXPECT_EQ(body.Flags(), 0);
}

TEST_F(ModelBytesTest, BonesInFileCoordinatesThenTheRootBone) {
  ChunkFile f = WriteAndParse(SmallFixture(), [](PMXModel& m, XMLConfig&) {
    if (m.bones.count > 2) m.bones[2]->parentBoneID = 1;  // set by the FBX scene in a real run
  });
  const Chunk& c = *f.Find("BONE");
  EXPECT_EQ(c.intsPerRecord, 16);
  EXPECT_EQ(c.floatsPerRecord, 4);
  EXPECT_EQ(c.bytesPerRecord, 0);
  ASSERT_EQ(c.records.size(), model.bones.count + 1);  // the loader's root is not a file bone

  for (uint32_t i = 0; i < model.bones.count; ++i) {
    const PMXBone& bone = *model.bones[i];
    const ChunkRecord& r = c.records[i];
    EXPECT_EQ(r.Flags(), i == 3 ? 1 : 0) << "only the knee has the angle limit flag";
    EXPECT_EQ(f.String(r.ints[4]), Utf8(bone.nameJp));
    EXPECT_EQ(f.String(r.ints[5]), "en_" + std::to_string(i));
    EXPECT_EQ(f.String(r.ints[6]), std::string(bone.skeletonName.view()));
    EXPECT_EQ(r.ints[7], i == 2 ? 1 : -1);
    EXPECT_EQ(r.ints[8], bone.sortedBoneID);
    EXPECT_EQ(r.ints[9], bone.sortedBoneID);
    EXPECT_GE(r.ints[8], 1);  // position 0 is the root's
    EXPECT_EQ(r.ints[10], bone.originalParentBoneID);
    EXPECT_EQ(r.ints[11], bone.originalSortedBoneID);
    EXPECT_EQ(r.ints[13], bone.flags);
    EXPECT_TRUE(r.varInts.empty() && r.varFloats.empty());
  }
  // Parents, layers, inheritance and the external key as the file has them.
  EXPECT_EQ(c.records[4].ints[10], 3);
  EXPECT_EQ(c.records[5].ints[12], 1);     // transform layer
  EXPECT_EQ(c.records[6].ints[14], 1);     // inherits from bone 1
  EXPECT_EQ(c.records[0].ints[14], -1);
  EXPECT_EQ(c.records[4].ints[13] & 0x2000, 0x2000);
  ExpectFloats(c.records[1].floats, 0, {0, 10, 0.5f, 0}, "origin of bone 1 with its file Z");
  ExpectFloats(c.records[3].floats, 0, {1, 5, -0.25f, 0}, "knee origin");
  ExpectFloats(c.records[6].floats, 3, {0.5f}, "inherit rate");
  EXPECT_FALSE(std::signbit(c.records[0].floats[2])) << "a Z of 0 stays +0";

  const ChunkRecord& root = c.records.back();
  EXPECT_EQ(static_cast<uint32_t>(root.Flags()), 0x80000000u);
  EXPECT_EQ(f.String(root.ints[4]), "ルート");
  EXPECT_EQ(f.String(root.ints[5]), "Root");
  EXPECT_EQ(f.String(root.ints[6]), std::string(model.rootBone->skeletonName.view()));
  EXPECT_EQ(root.ints[8], 0);
  EXPECT_EQ(root.ints[9], 0);
  EXPECT_EQ(std::vector<int32_t>(root.ints.begin() + 12, root.ints.end()), (std::vector<int32_t>{-1, 0, -1, -1}));
  EXPECT_FLOAT_EQ(root.floats[3], 0.0f);
}

TEST_F(ModelBytesTest, ExtraBonesFollowInBoneNumberOrder) {
  ChunkFile f = WriteAndParse(MannequinPmxModel(), [](PMXModel&, XMLConfig& c) {
    c.globalSettings.dummyCharBoneFlag = 1;
  });
  ASSERT_TRUE(model.charBone && model.leftThumbBone && model.rightThumbBone);
  const Chunk& c = *f.Find("BONE");
  ASSERT_EQ(c.records.size(), model.bones.count + 4);
  const struct {
    uint32_t flags;
    const char* nameEn;
    const PMXBone* bone;
  } extras[] = {{0x80000000u, "Root", model.rootBone.get()},
                {0xC0000000u, "Char", model.charBone.get()},
                {0x08000000u, "LeftThumb0M", model.leftThumbBone.get()},
                {0x88000000u, "RightThumb0M", model.rightThumbBone.get()}};
  for (uint32_t k = 0; k < 4; ++k) {
    const ChunkRecord& r = c.records[model.bones.count + k];
    EXPECT_EQ(static_cast<uint32_t>(r.Flags()), extras[k].flags) << extras[k].nameEn;
    EXPECT_EQ(f.String(r.ints[5]), extras[k].nameEn);
    EXPECT_EQ(r.ints[8], extras[k].bone->sortedBoneID) << extras[k].nameEn;
    EXPECT_EQ(r.ints[13], 0);
    const Vec4& o = extras[k].bone->origin;
    ExpectFloats(r.floats, 0, {o.x, o.y, o.z == 0 ? 0.0f : -o.z, 0.0f}, extras[k].nameEn);
  }
  EXPECT_EQ(c.records[model.bones.count + 1].ints[8], 1);  // Char right after the root
}

TEST_F(ModelBytesTest, IKChainWithMirroredLimits) {
  ChunkFile f = WriteAndParse(SmallFixture());
  const Chunk& c = *f.Find("IK__");
  ASSERT_EQ(c.records.size(), 1u);
  const ChunkRecord& r = c.records[0];
  EXPECT_EQ(r.ints, (std::vector<int32_t>{4, 6, 0, 0, 5, 4, 40, 2}));
  ExpectFloats(r.floats, 0, {2.0f}, "constraint angle");
  // The knee has a limit (two ints, six floats), the hip none (two ints).
  EXPECT_EQ(r.varInts, (std::vector<int32_t>{3, 1, 2, 0}));
  ExpectFloats(r.varFloats, 0, {-3.1415927f, 0, 0, -0.008726646f, 0, 0}, "knee limits as in the file");
  for (float v : r.varFloats) EXPECT_FALSE(v == 0 && std::signbit(v)) << "negated zeros stay +0";
}

TEST_F(ModelBytesTest, MorphOffsetsOfEveryType) {
  ChunkFile f = WriteAndParse(SmallFixture());
  const Chunk& c = *f.Find("MRPH");
  ASSERT_EQ(c.records.size(), 7u);
  EXPECT_EQ(c.intsPerRecord, 9);
  EXPECT_EQ(c.floatsPerRecord, 0);
  auto head = [](const ChunkRecord& r) { return std::vector<int32_t>(r.ints.begin() + 3, r.ints.end()); };

  const ChunkRecord& blink = c.records[0];
  EXPECT_EQ(f.String(blink.ints[4]), "まばたき");
  EXPECT_EQ(blink.ints[6], 2);  // category
  EXPECT_EQ(blink.ints[7], 1);  // vertex
  EXPECT_EQ(blink.ints[8], 2);
  EXPECT_EQ(blink.varInts, (std::vector<int32_t>{5, 6}));
  // Stored (1, 2, -3) at vertexScale 8 and importScale 0.01: X and Z end
  // up negated against the file, scaled by 0.08.
  ExpectFloats(blink.varFloats, 0, {-0.08f, 0.16f, -0.24f, 0, -0.016f, -0.04f}, "vertex offsets");

  const ChunkRecord& bend = c.records[1];
  EXPECT_EQ(head(bend), (std::vector<int32_t>{0, bend.ints[4], bend.ints[5], 4, 2, 1}));
  EXPECT_EQ(bend.varInts, (std::vector<int32_t>{3}));
  ExpectFloats(bend.varFloats, 0, {0, 0, 1, 0.1f, 0.2f, 0.3f, 0.9f}, "bone offset as in the file");

  const ChunkRecord& uv = c.records[2];
  EXPECT_EQ(uv.varInts, (std::vector<int32_t>{0}));
  ExpectFloats(uv.varFloats, 0, {0.5f, 0, 0, 0}, "uv");
  const ChunkRecord& uva = c.records[3];
  EXPECT_EQ(uva.ints[7], 4);
  EXPECT_EQ(uva.varInts, (std::vector<int32_t>{1}));
  ExpectFloats(uva.varFloats, 0, {0, 0.5f, 0, 0}, "uva1");

  const ChunkRecord& mat = c.records[4];
  EXPECT_EQ(mat.ints[8], 2);
  EXPECT_EQ(mat.varInts, (std::vector<int32_t>{-1, 1, 1, 0}));  // material and operation per entry
  ASSERT_EQ(mat.varFloats.size(), 56u);
  EXPECT_FLOAT_EQ(mat.varFloats[3], 0.5f);  // diffuse alpha of the first entry

  const ChunkRecord& group = c.records[5];
  EXPECT_EQ(group.ints[6], 3);
  EXPECT_EQ(group.varInts, (std::vector<int32_t>{0, 1}));
  ExpectFloats(group.varFloats, 0, {1.0f, 0.5f}, "group weights");

  // A type past Material keeps the chunk's stride with no entries.
  const ChunkRecord& later = c.records[6];
  EXPECT_EQ(later.ints.size(), 9u);
  EXPECT_EQ(later.ints[7], 9);
  EXPECT_EQ(later.ints[8], 0);
  EXPECT_TRUE(later.varInts.empty() && later.varFloats.empty());
}

TEST_F(ModelBytesTest, DisplayFramesBodiesAndJoints) {
  ChunkFile f = WriteAndParse(SmallFixture());
  const Chunk& disp = *f.Find("DISP");
  ASSERT_EQ(disp.records.size(), 3u);
  EXPECT_EQ(disp.intsPerRecord, 7);
  EXPECT_EQ(disp.records[1].Flags(), 1);
  EXPECT_EQ(disp.records[2].Flags(), 0);
  EXPECT_EQ(f.String(disp.records[1].ints[5]), "Exp");
  EXPECT_EQ(disp.records[1].ints[6], 2);
  EXPECT_EQ(disp.records[1].varInts, (std::vector<int32_t>{1, 0, 1, 5}));
  EXPECT_EQ(disp.records[2].varInts, (std::vector<int32_t>{0, 2, 0, 3, 0, 4, 0, 5}));

  const Chunk& bodies = *f.Find("RGBD");
  ASSERT_EQ(bodies.records.size(), 3u);
  EXPECT_EQ(bodies.intsPerRecord, 11);
  EXPECT_EQ(bodies.floatsPerRecord, 14);  // the fourteen listed fields
  const ChunkRecord& hip = bodies.records[0];
  EXPECT_EQ(std::vector<int32_t>(hip.ints.begin() + 6, hip.ints.end()), (std::vector<int32_t>{1, 0, 0xFFFF, 1, 0}));
  // Size, position relative to the bone, rotation, then the five rates.
  ExpectFloats(hip.floats, 0, {1, 0.5f, 2, 0, 0, 0, 0.1f, 0.2f, 0.3f, 1, 0.5f, 0.5f, 0, 0.5f}, "hip body");
  const ChunkRecord& thigh = bodies.records[1];
  EXPECT_EQ(std::vector<int32_t>(thigh.ints.begin() + 6, thigh.ints.end()), (std::vector<int32_t>{2, 3, 0xFFF7, 2, 1}));
  ExpectFloats(thigh.floats, 3, {0, -2.5f, 0}, "thigh position relative to its bone");
  EXPECT_EQ(bodies.records[2].ints[6], -1);
  EXPECT_EQ(bodies.records[2].ints[10], 2);
  // A body without a bone is placed relative to the first bone (y 8).
  ExpectFloats(bodies.records[2].floats, 3, {0, -5, 0}, "free body position");

  const Chunk& joints = *f.Find("JOIN");
  ASSERT_EQ(joints.records.size(), 2u);
  EXPECT_EQ(joints.intsPerRecord, 9);
  EXPECT_EQ(joints.floatsPerRecord, 24);
  const ChunkRecord& j1 = joints.records[0];
  EXPECT_EQ(f.String(j1.ints[4]), "J1");
  EXPECT_EQ(std::vector<int32_t>(j1.ints.begin() + 6, j1.ints.end()), (std::vector<int32_t>{0, 0, 1}));
  ExpectFloats(j1.floats, 0,
               {1, 9, 0.25f, 0.5f, 0, 0,                  // position, rotation
                0, 0, -1, 0, 0, 2,                         // translation limits
                -0.5f, -0.1f, -0.2f, 0, 0.3f, 0.4f,        // rotation limits
                0, 50, 0, 0, 0, 0},                        // springs
               "joint as in the file");
  EXPECT_EQ(joints.records[1].ints[8], 2);
}

// A name padded with NULs in the model file (a display frame "体（上）" and
// 42 NULs) reaches both side files as the same text, cut at the first NUL:
// no NUL in .model.bytes, no replacement character in the model XML.
TEST_F(ModelBytesTest, NulPaddedNamesReachBothSideFilesCutAtTheirFirstNul) {
  for (uint8_t encoding : {0, 1}) {
    SCOPED_TRACE(encoding);
    PmxModel fixture = SmallFixture();
    fixture.encoding = encoding;
    fixture.frames[2].name = "体（上）" + std::string(42, '\0');
    model.Clear();
    const ChunkFile f = WriteAndParse(fixture);
    const Chunk& disp = *f.Find("DISP");
    ASSERT_EQ(disp.records.size(), 3u);
    EXPECT_EQ(f.String(disp.records[2].ints[4]), "体（上）");
    ASSERT_TRUE(WriteModelXmlAlone(model, config, folder.File("out.xml")));
    const std::string xml = ReadFileText(folder.File("out.xml"));
    EXPECT_NE(xml.find("<nameJp>体（上）</nameJp>"), std::string::npos);
    EXPECT_EQ(xml.find("\xEF\xBF\xBD"), std::string::npos);
  }
}

TEST_F(ModelBytesTest, EmptyListsKeepTheirChunks) {
  PmxModel bare = SmallPmxModel();
  bare.morphs.clear();
  bare.frames.clear();
  bare.bodies.clear();
  bare.joints.clear();
  for (PmxBone& b : bare.bones) {
    b.flags &= static_cast<uint16_t>(~kPmxBoneIK);
    b.ikLinks.clear();
  }
  ChunkFile f = WriteAndParse(bare);
  ASSERT_EQ(f.chunks.size(), 7u);
  for (const char* tag : {"IK__", "MRPH", "DISP", "RGBD", "JOIN"}) {
    const Chunk& c = *f.Find(tag);
    EXPECT_EQ(c.recordCount, 0) << tag;
    EXPECT_EQ(c.intsPerRecord + c.floatsPerRecord + c.bytesPerRecord, 0) << tag;
  }
}

TEST(ModelBytes, ScaleFlipPositionNegatesScaledX) {
  Vec4 v = ScaleFlipPosition(MakeVec4(1, 2, -3), 0.08f);
  EXPECT_FLOAT_EQ(v.x, -0.08f);
  EXPECT_FLOAT_EQ(v.y, 0.16f);
  EXPECT_FLOAT_EQ(v.z, -0.24f);
  EXPECT_EQ(v.w, 0.0f);
}

// PMD bone rows on a model built in memory: type, tail and target, the
// follow rate; extra bones with their PMD types.
TEST(ModelBytes, PmdBoneRows) {
  TestFolder folder;
  XMLConfig config = DefaultConfig(folder.File("pmd.fbx"));
  PMXModel model;
  model.fileType = kFileTypePMD;
  auto bone = std::make_shared<PMXBone>(&model);
  bone->index = 0;
  bone->boneType = 9;
  bone->childBoneID = -1;
  bone->targetBoneID = 2;
  bone->followCoef = 0.25f;
  bone->origin = MakeVec4(1, 2, -3);
  model.bones.PushBack(bone);
  model.rootBone = std::make_shared<PMXBone>(&model);
  model.rightThumbBone = std::make_shared<PMXBone>(&model);
  ASSERT_TRUE(WriteModelBytesAlone(model, config, folder.File("pmd.model.bytes")));

  ChunkFile f = ParseFile(folder.File("pmd.model.bytes"));
  const Chunk& c = *f.Find("BONE");
  EXPECT_EQ(c.intsPerRecord, 15);
  EXPECT_EQ(c.floatsPerRecord, 4);
  ASSERT_EQ(c.records.size(), 3u);
  EXPECT_EQ(std::vector<int32_t>(c.records[0].ints.begin() + 12, c.records[0].ints.end()),
            (std::vector<int32_t>{9, -1, 2}));
  ExpectFloats(c.records[0].floats, 0, {1, 2, 3, 0.25f}, "origin and follow rate");
  EXPECT_EQ(static_cast<uint32_t>(c.records[1].Flags()), 0x80000000u);
  EXPECT_EQ(std::vector<int32_t>(c.records[1].ints.begin() + 12, c.records[1].ints.end()),
            (std::vector<int32_t>{1, -1, -1}));
  EXPECT_EQ(static_cast<uint32_t>(c.records[2].Flags()), 0x88000000u);
  EXPECT_EQ(std::vector<int32_t>(c.records[2].ints.begin() + 12, c.records[2].ints.end()),
            (std::vector<int32_t>{0, -1, -1}));
}

// A PMD-shaped model built in memory: the base morph is left out when it
// only repeats the model's positions, and kept with relative offsets when
// it does not.
TEST(ModelBytes, PmdBaseMorphIsLeftOutOnlyWhenItMatchesTheModel) {
  TestFolder folder;
  XMLConfig config = DefaultConfig(folder.File("pmd.fbx"));
  for (uint8_t matches : {1, 0}) {
    PMXModel model;
    model.fileType = kFileTypePMD;
    model.fileVersion = 1.0f;
    model.numVertex = 2;
    model.positions.PushBack(MakeVec4(1, 2, -3));
    model.positions.PushBack(MakeVec4(4, 5, 6));
    auto base = std::make_shared<PMXMorph>(&model);
    base->nameJp = WideString(u"base");
    base->morphType = kMorphVertex;
    base->isMorphBaseVertex = 1;
    base->baseMatchesModel = matches;
    base->indexList.PushBack(1);
    base->offsetList.PushBack(MakeVec4(4.5f, 5, 7));  // absolute position
    auto smile = std::make_shared<PMXMorph>(&model);
    smile->nameJp = WideString(u"smile");
    smile->morphType = kMorphVertex;
    model.morphs.PushBack(base);
    model.morphs.PushBack(smile);
    ASSERT_TRUE(WriteModelBytesAlone(model, config, folder.File("pmd.model.bytes")));

    ChunkFile f = ParseFile(folder.File("pmd.model.bytes"));
    const Chunk& c = *f.Find("MRPH");
    if (matches) {
      ASSERT_EQ(c.records.size(), 1u);
      EXPECT_EQ(f.String(c.records[0].ints[4]), "smile");
    } else {
      ASSERT_EQ(c.records.size(), 2u);
      EXPECT_EQ(c.records[0].Flags(), 1);
      EXPECT_EQ(c.records[0].varInts, (std::vector<int32_t>{1}));
      ExpectFloats(c.records[0].varFloats, 0, {-0.04f, 0.0f, 0.08f}, "offset from the model's vertex, scaled");
      EXPECT_EQ(c.records[1].Flags(), 0);
    }
    EXPECT_EQ(f.headerInts[0], 1);
    EXPECT_EQ(f.Find("BONE")->records.size(), 0u);
  }
}

}  // namespace
