// Reading PMX files: every section of a compact fixture, the conversion to
// the exported handedness, damaged and hostile files, and reloading.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/TextConvert.h"
#include "mmd/io/PMXImporter.h"
#include "mmd/model/PMXModel.h"
#include "tests/fixtures/LoadSupport.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/TextSupport.h"
#include "tests/mmd/io/reader_support.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace {

// Every PMX test loads bytes in memory under this path, whose directory becomes the model's
// folder. A config can be passed for tests that need another one.
ReadOutcome LoadBytes(PMXModel& model, const std::vector<uint8_t>& bytes, const XMLConfig& config = XMLConfig()) {
  return ReadModelBytes(model, bytes, u"/nonexistent/model.pmx", config);
}

// Serializes the fixture description with WritePmx and reads it back through LoadBytes.
ReadOutcome LoadModel(PMXModel& model, const PmxModel& desc) { return LoadBytes(model, WritePmx(desc)); }

// Every walk up the hierarchy ends at the root within the bone count.
void ExpectFiniteHierarchy(const PMXModel& model) {
  for (const auto& bone : model.bones) {
    const PMXBone* b = bone.get();
    uint32_t steps = 0;
    // The bound of count + 1 steps stops the walk on a looping chain. A loop then leaves b
    // non-null and fails the check.
    while (b && steps <= model.bones.count + 1) {
      b = b->parentBone.get();
      ++steps;
    }
    EXPECT_EQ(b, nullptr) << Utf8(bone->nameJp);
  }
}

}  // namespace

TEST(PmxReader, ReadsEverySectionOfTheFixture) {
  PMXModel model;
  ReadOutcome r = LoadModel(model, SmallPmxModel());
  ASSERT_TRUE(r.ok) << r.output;

  // The reader prints each section heading with its count and an entry per element. For example,
  // material 0, 体, covers 9 indices.
  for (const char* line : {"[Vertices]", "numVertex 8", "[VertexIndices]", "numVertexIndex 12", "[Textures]",
                           "    body.png", "numTexture 3", "[Materials]", "numMaterial 2", "   0:体 - numIndex 9",
                           "[Bones]", "numBone 7", "   5:左足ＩＫ", "[Morphs]", "numMorph 6", "   0:まばたき morphType:1",
                           "[DisplayFrames]", "numDisplayFrame 3", "[RigidBodies]", "numRigidBody 3", "[Joints]",
                           "numJoint 2", "   1:J2"}) {
    EXPECT_TRUE(Mentions(r.output, line)) << line;
  }
  EXPECT_EQ(model.fileType, kFileTypePMX);
  EXPECT_FLOAT_EQ(model.fileVersion, 2.0f);
  // The header gives text encoding 0, one additional UV set and vertex indices one byte wide. The
  // folder comes from the load path.
  EXPECT_EQ(model.textEncoding, 0);
  EXPECT_EQ(model.additionalUVCount, 1);
  EXPECT_EQ(model.vertexIndexSize, 1);
  EXPECT_EQ(Utf8(model.modelNameJp), "テスト");
  EXPECT_EQ(Utf8(model.commentEn), "comment");
  EXPECT_EQ(Utf8(model.folder), "/nonexistent");
  EXPECT_EQ(model.physicsEnabled, 1);

  // Vertices: Z negated, every deform type.
  ASSERT_EQ(model.numVertex, 8u);
  ExpectVec(model.positions[3], 1, 4, -0.5f);
  ExpectVec(model.normals[0], 0, 0, 1);
  EXPECT_FLOAT_EQ(model.uvs[1].x, 0.25f);
  // Only as many additional UV sets as the header declares are filled; the set after them stays
  // empty.
  EXPECT_FLOAT_EQ(model.additionalUVs[0][0].x, 0.25f);
  EXPECT_EQ(model.additionalUVs[1].count, 0u);
  const VertexDeform& bdef1 = model.deforms[0];
  EXPECT_EQ(bdef1.deformType, kDeformBDEF1);
  EXPECT_EQ(bdef1.percent[0], 100);
  EXPECT_FLOAT_EQ(bdef1.weight[0], 1.0f);
  // Percents are rounded from the weights. Weight 0.875 gives 87.5, which rounds to 88, while its
  // partner 0.125 gives 13.
  const VertexDeform& bdef2 = model.deforms[1];
  EXPECT_FLOAT_EQ(bdef2.weight[1], 0.875f);
  EXPECT_EQ(bdef2.percent[0], 13);
  EXPECT_EQ(bdef2.percent[1], 88);
  // The four weights are divided by their sum and come out as 5/9, 3/9 and 1/9, giving percents
  // 56, 33, 11 and 0.
  const VertexDeform& bdef4 = model.deforms[2];
  EXPECT_NEAR(bdef4.weight[0], 0.5555556f, 1e-6);
  EXPECT_NEAR(bdef4.weight[1], 0.3333333f, 1e-6);
  EXPECT_NEAR(bdef4.weight[2], 0.1111111f, 1e-6);
  EXPECT_EQ(bdef4.percent[0], 56);
  EXPECT_EQ(bdef4.percent[1], 33);
  EXPECT_EQ(bdef4.percent[2], 11);
  EXPECT_EQ(bdef4.percent[3], 0);
  const VertexDeform& sdef = model.deforms[3];
  EXPECT_EQ(sdef.deformType, kDeformSDEF);
  EXPECT_FLOAT_EQ(sdef.sdefC[2], -0.5f);
  EXPECT_FLOAT_EQ(sdef.sdefR1[2], 1.0f);
  EXPECT_EQ(sdef.percent[0], 75);
  const VertexDeform& qdef = model.deforms[4];
  EXPECT_EQ(qdef.deformType, kDeformQDEF);
  EXPECT_FLOAT_EQ(qdef.weight[0], 0.6f);  // already sums to 1: untouched
  EXPECT_EQ(qdef.boneIndex[2], -1);
  EXPECT_EQ(model.deforms[7].noEdge, 1);
  EXPECT_EQ(model.deforms[6].noEdge, 0);

  // Indices: winding swapped in every triangle.
  ASSERT_EQ(model.numIndex, 12u);
  EXPECT_EQ(model.indices[0], 1u);
  EXPECT_EQ(model.indices[1], 0u);
  EXPECT_EQ(model.indices[2], 2u);

  // Textures: the file's three, then the default toons not already named.
  ASSERT_EQ(model.textures.count, 13u);
  EXPECT_EQ(Utf8(model.textures[1]->path), "sub\\face.spa");
  EXPECT_EQ(model.textures[1]->isAdditiveSphere, 1);
  EXPECT_EQ(Utf8(model.textures[3]->path), "toon0.bmp");
  ASSERT_EQ(model.toonTextures.count, 11u);
  EXPECT_EQ(model.toonTextures[1], model.textures[2]);  // toon01.bmp named by the file

  // Materials.
  const PMXMaterial& body = *model.materials[0];
  EXPECT_EQ(Utf8(body.memo), "メモ");
  EXPECT_EQ(body.texture, model.textures[0]);
  EXPECT_EQ(body.sphereTexture, model.textures[1]);
  EXPECT_EQ(body.sphereMode, 2);
  EXPECT_EQ(body.toonID, 1);
  EXPECT_EQ(body.toonTexture, model.toonTextures[1]);
  EXPECT_EQ(body.toonTextureID, -1);
  EXPECT_EQ(body.isDrawEdge, 1);
  EXPECT_EQ(body.isDrawBothFaces, 0);
  EXPECT_FLOAT_EQ(body.mixedColor.x, 0.6f);
  // Material flags 1 mean both faces are drawn. This material names its own toon by texture index
  // 2, so toonID stays 0, and it has no base texture.
  const PMXMaterial& top = *model.materials[1];
  EXPECT_EQ(top.flags, 1);
  EXPECT_EQ(top.isDrawBothFaces, 1);
  EXPECT_EQ(top.toonID, 0);
  EXPECT_EQ(top.toonTextureID, 2);
  EXPECT_EQ(top.toonTexture, model.textures[2]);
  EXPECT_EQ(top.textureID, -1);
  EXPECT_FALSE(top.texture);
}

TEST(PmxReader, BonesLinksAndEvaluationOrder) {
  PMXModel model;
  ASSERT_TRUE(LoadModel(model, SmallPmxModel()).ok);
  ASSERT_EQ(model.bones.count, 7u);
  const PMXBone& center = *model.bones[0];
  EXPECT_EQ(center.parentBone, model.rootBone);
  EXPECT_EQ(center.parentedToRoot, 1);
  EXPECT_EQ(center.originalParentBoneID, -1);
  // A bone with no inherit flags gets inherence parent -1 and weight 0, whatever values its record
  // may carry.
  EXPECT_EQ(center.destinationBone, model.bones[1]);
  EXPECT_EQ(center.inherenceParentBoneID, -1);  // no inherit flags
  EXPECT_FLOAT_EQ(center.inherenceWeight, 0.0f);
  const PMXBone& lower = *model.bones[1];
  ExpectVec(lower.origin, 0, 10, -0.5f);
  ExpectVec(lower.currentPosition, 0, 10, -0.5f);
  ExpectVec(lower.destinationOrigin, 0, -1, 0);
  ExpectVec(lower.localAxisZ, 0, 0, -1);
  // lower's origin (0, 10, -0.5) minus its parent's offset (0, 2, -0.5) puts center at (0, 8, 0).
  // The offset's length is sqrt(0 + 4 + 0.25) = sqrt(4.25).
  ExpectVec(lower.parentOffset, 0, 2, -0.5f);
  EXPECT_NEAR(lower.parentOffsetLength, std::sqrt(4.25f), 1e-6);
  const PMXBone& upper = *model.bones[6];
  EXPECT_EQ(upper.inherenceParentBoneID, 1);
  EXPECT_EQ(upper.inherenceParentBone, model.bones[1]);
  EXPECT_FLOAT_EQ(upper.inherenceWeight, 0.5f);

  // Name flags.
  EXPECT_TRUE(model.bones[2]->isLeft && model.bones[2]->isLeg);
  EXPECT_TRUE(model.bones[3]->isLimitAngleX && !model.bones[3]->isLeg);
  EXPECT_TRUE(model.bones[4]->isAnkle && !model.bones[4]->isLeg);
  EXPECT_FALSE(model.bones[0]->isLeft || model.bones[0]->isRight);

  // Layer-0 bones in file order, then the layer-1 IK bone, then the bone
  // transformed after physics.
  std::vector<int32_t> order;
  for (const auto& b : model.sortedBones) order.push_back(b->index);
  EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(model.sortedBones[6]->originalSortedBoneID, 6);

  // IK: one chain, limits mirrored.
  ASSERT_EQ(model.ikList.count, 1u);
  const PMXIK& ik = *model.ikList[0];
  EXPECT_EQ(ik.bone, model.bones[5]);
  EXPECT_EQ(ik.target, model.bones[4]);
  EXPECT_EQ(ik.iteration, 40);
  // The PMX limit angle is kept as stored. GetLinkBone returns null for an index below 0 or at or
  // past the link count, as both 2 and -1 show.
  EXPECT_FLOAT_EQ(ik.constraintAngle, 2.0f);
  ASSERT_EQ(ik.ikLinkList.count, 2u);
  EXPECT_EQ(ik.GetLinkBone(0), model.bones[3]);
  EXPECT_FALSE(ik.GetLinkBone(2));
  EXPECT_FALSE(ik.GetLinkBone(-1));
  EXPECT_EQ(ik.ikLinkList[0].hasAngularLimit, 1);
  ExpectVec(ik.ikLinkList[0].lowerLimit, 0.008726646f, 0, 0);
  ExpectVec(ik.ikLinkList[0].upperLimit, 3.1415927f, 0, 0);
  // A zero limit component must come out as +0, with no negative sign.
  EXPECT_EQ(std::signbit(ik.ikLinkList[0].lowerLimit.y), false);  // -0 stays +0
  for (int i : {2, 3, 4, 5}) EXPECT_EQ(model.bones[i]->inIKChain, 1) << i;
  EXPECT_EQ(model.bones[0]->inIKChain, 0);

  // Skin weights per bone: only slots with a weight above 0.
  EXPECT_EQ(model.bones[0]->weightedVertexCount, 1);
  EXPECT_EQ(model.bones[2]->weightedVertexCount, 3);
  EXPECT_EQ(model.bones[6]->weightedVertexCount, 3);
}

TEST(PmxReader, MorphsFramesBodiesAndJoints) {
  PMXModel model;
  ASSERT_TRUE(LoadModel(model, SmallPmxModel()).ok);
  ASSERT_EQ(model.morphs.count, 6u);
  // Morph 4's entry index -1 applies to every material. Morph 5 is a group morph, whose weights
  // sit in weightList beside the member indices.
  const PMXMorph& blink = *model.morphs[0];
  EXPECT_EQ(blink.morphCategory, 2);
  EXPECT_EQ(blink.indexList.count, 2u);
  ExpectVec(blink.offsetList[1], 0, -0.2f, -0.5f);
  const PMXMorph& bend = *model.morphs[1];
  EXPECT_EQ(bend.morphType, kMorphBone);
  ExpectVec(bend.offsetList[0], 0, 0, -1);
  ExpectVec(bend.rotationList[0], -0.1f, -0.2f, 0.3f, 0.9f);
  EXPECT_EQ(model.morphs[2]->uvOffsetList.count, 1u);
  EXPECT_EQ(model.morphs[3]->morphType, 4);
  const PMXMorph& mat = *model.morphs[4];
  ASSERT_EQ(mat.indexList.count, 2u);
  EXPECT_EQ(mat.indexList[0], -1);  // every material
  EXPECT_EQ(mat.materialOffsetList[0].operation, 1);
  EXPECT_FLOAT_EQ(mat.materialOffsetList[0].diffuse.w, 0.5f);
  const PMXMorph& group = *model.morphs[5];
  EXPECT_EQ(group.weightList.count, 2u);
  EXPECT_FLOAT_EQ(group.weightList[1], 0.5f);

  ASSERT_EQ(model.displayFrames.count, 3u);
  EXPECT_EQ(model.displayFrames[1]->isSpecial, 1);
  EXPECT_EQ(model.displayFrames[1]->itemList[1].type, 1);
  EXPECT_EQ(model.displayFrames[1]->itemList[1].index, 5);
  EXPECT_EQ(model.displayFrames[2]->itemList.count, 4u);

  ASSERT_EQ(model.rigidBodies.count, 3u);
  // The hip body's position is relative to its bone, which then reports a kinematic body. The
  // thigh body is linked back from bone 2.
  const PMXRigidBody& hip = *model.rigidBodies[0];
  ExpectVec(hip.size, 1, 0.5f, 2);
  ExpectVec(hip.scaledSize, 1, 0.5f, 2);
  ExpectVec(hip.position, 0, 0, 0);  // relative to its bone
  ExpectVec(hip.rotation, -0.1f, -0.2f, 0.3f);
  EXPECT_EQ(hip.bone, model.bones[1]);
  EXPECT_EQ(model.bones[1]->hasKinematicRigidBody, 1);
  const PMXRigidBody& thigh = *model.rigidBodies[1];
  EXPECT_EQ(thigh.collisionGroupID, 3);
  EXPECT_EQ(thigh.collisionMask, 0xFFF7);
  EXPECT_EQ(model.bones[2]->rigidBody, model.rigidBodies[1]);
  // A body with no bone in the file gets noBone and uses bone 0, and its position is measured from
  // that bone.
  const PMXRigidBody& free = *model.rigidBodies[2];
  EXPECT_EQ(free.noBone, 1);
  EXPECT_EQ(free.bone, model.bones[0]);  // the first bone stands in
  ExpectVec(free.position, 0, -5, 0);

  ASSERT_EQ(model.joints.count, 2u);
  const PMXJoint& j1 = *model.joints[0];
  EXPECT_EQ(j1.rigidBodyA, model.rigidBodies[0]);
  EXPECT_EQ(j1.rigidBodyB, model.rigidBodies[1]);
  ExpectVec(j1.position, 1, 9, -0.25f);
  ExpectVec(j1.rotation, -0.5f, 0, 0);
  ExpectVec(j1.limitPosFrom, 0, 0, -2);
  ExpectVec(j1.limitPosTo, 0, 0, 1);
  ExpectVec(j1.limitRotFrom, 0, -0.3f, -0.2f);
  ExpectVec(j1.limitRotTo, 0.5f, 0.1f, 0.4f);
  ExpectVec(j1.springPosition, 0, 50, 0);
}

TEST(PmxReader, Utf8TextAndWideIndexSizes) {
  PmxModel desc = SmallPmxModel();
  desc.encoding = 1;
  desc.vertexIndexSize = 4;
  desc.boneIndexSize = 2;
  desc.textureIndexSize = 4;
  desc.morphIndexSize = 2;
  desc.materialIndexSize = 4;
  desc.rigidBodyIndexSize = 2;
  // The result must match the one-byte layout: names decoded as UTF-8, and wide bone, morph and
  // body indices resolving to the same elements.
  desc.extraHeaderBytes = {9, 9};  // bytes after the eighth are skipped
  PMXModel model;
  ReadOutcome r = LoadModel(model, desc);
  ASSERT_TRUE(r.ok) << r.output;
  EXPECT_EQ(Utf8(model.bones[5]->nameJp), "左足ＩＫ");
  EXPECT_EQ(model.boneIndexSize, 2);
  EXPECT_EQ(model.displayFrames[2]->itemList[3].index, 5);
  EXPECT_EQ(model.joints[1]->rigidBodyB, model.rigidBodies[2]);
}

// Some editors pad names with U+0000 (a display frame "体（上）" and 42
// NULs): in either encoding a text ends at its first U+0000, whatever
// follows it in the field, and the fields after it read as before.
TEST(PmxReader, ATextEndsAtItsFirstNul) {
  const std::string padded = "体（上）" + std::string(42, '\0');
  // Runs the same padded fields under both text encodings, 0 and 1.
  for (uint8_t encoding : {0, 1}) {
    SCOPED_TRACE(encoding);
    PmxModel desc = SmallPmxModel();
    desc.encoding = encoding;
    desc.frames[2].name = padded;
    // "Exp\0junk" reads as "Exp", and a name starting with NUL reads as empty.
    desc.frames[1].nameEn = std::string("Exp\0junk", 8);
    desc.bones[0].name = "センター" + std::string(2, '\0');
    desc.bones[1].nameEn = std::string("\0hidden", 7);
    desc.comment = std::string("コメント\0", std::strlen("コメント") + 1);
    PMXModel model;
    ReadOutcome r = LoadModel(model, desc);
    ASSERT_TRUE(r.ok) << r.output;
    EXPECT_EQ(Utf8(model.displayFrames[2]->nameJp), "体（上）");
    EXPECT_EQ(Utf8(model.displayFrames[1]->nameEn), "Exp");
    EXPECT_EQ(Utf8(model.bones[0]->nameJp), "センター");
    EXPECT_EQ(Utf8(model.bones[1]->nameEn), "");
    EXPECT_EQ(Utf8(model.commentJp), "コメント");
    // The fields that follow each padded text still read correctly, so the reader skips by the
    // stored field length rather than stopping at the NUL.
    EXPECT_EQ(Utf8(model.bones[1]->nameJp), "下半身");
    EXPECT_EQ(model.displayFrames[2]->itemList[3].index, 5);
    EXPECT_EQ(model.joints[1]->rigidBodyB, model.rigidBodies[2]);
  }
}

// Damaged and hostile variants of the fixture: each fails with its message
// and never reads outside the file.
TEST(PmxReader, MalformedFilesFailWithTheirMessage) {
  PmxLayout L;
  const std::vector<uint8_t> good = WritePmx(SmallPmxModel(), &L);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;  // null: no message expected beyond the section lines
    // cleared asks for the checks below; when it is false, the model's state after the failure is
    // simply not checked.
    bool cleared;
  };
  auto patched = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = good;
    PatchU32(b, at, v);
    return b;
  };
  auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)); };
  auto byte = [&](size_t at, uint8_t v) {
    std::vector<uint8_t> b = good;
    b[at] = v;
    return b;
  };
  // Most damaged counts and records end in this generic message. The magic error echoes the four
  // bytes as read, and vertex index size 3 and deform type 7 have messages of their own.
  const char* unknown = "Error: PMXImporter: Unknown format.";
  std::vector<Case> cases = {
      {"bad magic", byte(0, 'Q'), "PMXImporter: Invalid magic. QMX ", false},
      {"shorter than a header", cut(7), unknown, false},
      {"header size zero", byte(L.headerSize, 0), unknown, false},
      {"header bytes cut", cut(L.headerSize + 4), unknown, false},
      {"unknown text encoding", byte(L.headerSize + 1, 2), unknown, false},
      {"five additional UVs", byte(L.headerSize + 2, 5), unknown, false},
      {"vertex index size 3", byte(L.headerSize + 3, 3), "Error: PMXImporter: Unsupported vertexIndexSize 3", false},
      {"bone index size 3", byte(L.headerSize + 6, 3), nullptr, false},
      {"deform type 7", byte(L.vertexRecords[0] + 48, 7), "Error: Unknown boneTransform 7", false},
      {"names cut", cut(L.vertexCount - 2), unknown, false},
      {"vertex count cut", cut(L.vertexCount + 2), unknown, false},
      {"huge vertex count", patched(L.vertexCount, 0xFFFFFFFFu), unknown, false},
      {"vertex cut", cut(L.vertexRecords[3] + 20), unknown, false},
      {"index count cut", cut(L.indexCount + 1), nullptr, true},
      {"huge index count", patched(L.indexCount, 0x40000000u), nullptr, true},
      {"zero indices", patched(L.indexCount, 0), nullptr, true},
      {"texture count cut", cut(L.textureCount + 3), nullptr, true},
      {"huge texture count", patched(L.textureCount, 0x7FFFFFFFu), unknown, false},
      {"texture cut", cut(L.textureCount + 9), unknown, false},
      {"material count cut", cut(L.materialCount), nullptr, true},
      {"huge material count", patched(L.materialCount, 0xFFFFFFF0u), unknown, false},
      {"material cut", cut(L.materialRecords[1] + 30), nullptr, false},
      {"bone count cut", cut(L.boneCount + 2), nullptr, true},
      {"huge bone count", patched(L.boneCount, 0x10000000u), unknown, false},
      {"bone cut", cut(L.boneRecords[5] + 40), nullptr, false},
      {"huge IK link count", patched(L.boneRecords[6] - 4 - 28, 0x7FFFFFFFu), nullptr, false},
      {"morph count cut", cut(L.morphCount + 1), nullptr, true},
      {"huge morph count", patched(L.morphCount, 0xFFFFFFFFu), unknown, false},
      {"morph cut", cut(L.morphRecords[4] + 50), unknown, false},
      {"negative morph offset count", patched(L.morphRecords[0] + 12 + 14 + 2, 0x80000000u), unknown, false},
      {"frame count cut", cut(L.frameCount), nullptr, true},
      {"huge frame count", patched(L.frameCount, 0x0FFFFFFFu), unknown, false},
      {"frame cut", cut(L.frameRecords[2] + 12), unknown, false},
      {"body count cut", cut(L.bodyCount + 3), nullptr, true},
      {"huge body count", patched(L.bodyCount, 0x01000000u), unknown, false},
      {"body cut", cut(L.bodyRecords[1] + 30), nullptr, false},
      {"joint count cut", cut(L.jointCount + 3), nullptr, true},
      {"huge joint count", patched(L.jointCount, 0xFFFFFFFFu), unknown, false},
      {"joint cut", cut(L.jointRecords[1] + 20), nullptr, false},
  };
  // Each case uses a fresh model, and each must fail; the message and cleared state are checked
  // only where the case asks for them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PMXModel model;
    ReadOutcome r = LoadBytes(model, c.bytes);
    EXPECT_FALSE(r.ok);
    if (c.message) {
      EXPECT_TRUE(Mentions(r.output, c.message)) << r.output;
    }
    if (c.cleared) {
      EXPECT_EQ(model.fileType, 0);
      EXPECT_EQ(model.bones.count, 0u);
      EXPECT_EQ(model.numVertex, 0u);
    }
  }
}

TEST(PmxReader, EveryPrefixOfTheFileFailsCleanly) {
  // Every strict prefix must fail. The same model, reused throughout, must then load the whole
  // file, so none of the failures leaves state that blocks a later load.
  const std::vector<uint8_t> good = WritePmx(SmallPmxModel());
  PMXModel model;
  XMLConfig config;
  QuietStdout quiet;
  for (size_t n = 0; n < good.size(); ++n) {
    FileBuffer buffer = BufferOf(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)));
    ASSERT_FALSE(PMXImporter::LoadBuffer(model, config, WideString(u"m.pmx"), buffer, false, nullptr)) << n;
  }
  FileBuffer buffer = BufferOf(good);
  EXPECT_TRUE(PMXImporter::LoadBuffer(model, config, WideString(u"m.pmx"), buffer, false, nullptr));
}

TEST(PmxReader, OutOfRangeReferencesAreMadeSafe) {
  PmxModel desc = SmallPmxModel();
  // The second triangle, at positions 3 to 5, names vertex 99 and becomes 0, 0, 0. The triangle at
  // positions 6 to 8, file 5, 6, 7, still reads with its first two indices swapped.
  desc.indices = {0, 1, 2, 1, 99, 2, 5, 6, 7, 2, 3, 4};   // second triangle names vertex 99
  desc.vertices[6].bones[0] = 50;                          // no such bone
  desc.morphs[0].vertices.push_back({100, {1, 1, 1}});     // no such vertex
  desc.morphs[1].bones.push_back({40, {1, 0, 0}, {0, 0, 0, 1}});
  desc.morphs[2].uvs.push_back({-1, {1, 0, 0, 0}});
  desc.morphs[4].materials[1].material = 9;
  desc.morphs[5].group.push_back({60, 1.0f});
  desc.frames[2].items.push_back({0, 90});
  desc.frames[1].items.push_back({1, 70});
  desc.bones[5].ikTarget = 99;
  desc.bones[5].ikLinks[1].bone = 98;
  desc.bones[6].inheritParent = 97;
  desc.materials[0].indexCount = -5;
  desc.materials[1].indexCount = 400;
  desc.joints[1].bodyB = 44;
  PMXModel model;
  ReadOutcome r = LoadModel(model, desc);
  ASSERT_TRUE(r.ok) << r.output;

  EXPECT_TRUE(Mentions(r.output, "Warning: PMXImporter: Index(3) is overflow.")) << r.output;
  for (int i = 3; i < 6; ++i) EXPECT_EQ(model.indices[i], 0u) << i;  // degenerate on vertex 0
  EXPECT_EQ(model.indices[6], 6u);
  for (uint32_t i = 0; i < model.numIndex; ++i) EXPECT_LT(model.indices[i], model.numVertex);

  EXPECT_EQ(model.deforms[6].boneIndex[0], -1);
  // Each appended entry that names a missing vertex, bone, UV target, material or group member is
  // dropped. Only the valid ones remain, such as the material morph's single -1 entry. The
  // appended frame items naming bone 90 and morph 70 are dropped too.
  EXPECT_EQ(model.morphs[0]->indexList.count, 2u);
  EXPECT_EQ(model.morphs[0]->offsetList.count, 2u);
  EXPECT_EQ(model.morphs[1]->indexList.count, 1u);
  EXPECT_EQ(model.morphs[1]->rotationList.count, 1u);
  EXPECT_EQ(model.morphs[2]->indexList.count, 1u);
  EXPECT_EQ(model.morphs[4]->indexList.count, 1u);
  EXPECT_EQ(model.morphs[4]->indexList[0], -1);
  EXPECT_EQ(model.morphs[5]->indexList.count, 2u);
  EXPECT_EQ(model.morphs[5]->weightList.count, 2u);
  EXPECT_EQ(model.displayFrames[2]->itemList.count, 4u);
  EXPECT_EQ(model.displayFrames[1]->itemList.count, 2u);

  // IK target 99 and link bone 98 are reported and left null. The missing inherence parent 97 is
  // reported and cleared to -1.
  EXPECT_TRUE(Mentions(r.output, "Warning: IK is nothing targetBoneID(99).")) << r.output;
  EXPECT_TRUE(Mentions(r.output, "Warning: IKLink nothing boneID(98).")) << r.output;
  EXPECT_FALSE(model.ikList[0]->target);
  EXPECT_FALSE(model.ikList[0]->GetLinkBone(1));
  EXPECT_TRUE(Mentions(r.output, "Warning: Bone(上半身) is nothing inherenceParentBoneID(97).")) << r.output;
  EXPECT_EQ(model.bones[6]->inherenceParentBoneID, -1);
  EXPECT_FALSE(model.bones[6]->inherenceParentBone);

  // An index count of -5 becomes 0. 400 becomes 12, the indices that remain after material 0 took
  // none.
  EXPECT_EQ(model.materials[0]->numIndex, 0);
  EXPECT_EQ(model.materials[1]->numIndex, 12);
  // The joint loses its pointer to the missing body, yet keeps the file's index 44 in
  // targetRigidBodyIDB.
  EXPECT_FALSE(model.joints[1]->rigidBodyB);
  EXPECT_EQ(model.joints[1]->targetRigidBodyIDB, 44);
}

TEST(PmxReader, ParentLoopsAreBrokenAtTheRoot) {
  PmxModel desc = SmallPmxModel();
  // Only the bone where the walk finds the loop, bone 1, is cut to the root and loses its original
  // parent index; bone 3 keeps bone 2. Bone 4, its own parent, is cut as well.
  desc.bones[1].parent = 3;  // 1 -> 3 -> 2 -> 1
  desc.bones[4].parent = 4;  // parented to itself
  PMXModel model;
  ReadOutcome r = LoadModel(model, desc);
  ASSERT_TRUE(r.ok) << r.output;
  EXPECT_TRUE(Mentions(r.output, "Warning: Bone(下半身) has a looping parent chain; parented to the root.")) << r.output;
  EXPECT_TRUE(Mentions(r.output, "Warning: Bone(左足首) has a looping parent chain; parented to the root.")) << r.output;
  EXPECT_EQ(model.bones[1]->parentBone, model.rootBone);
  EXPECT_EQ(model.bones[1]->originalParentBoneID, -1);
  EXPECT_EQ(model.bones[1]->parentedToRoot, 1);
  EXPECT_EQ(model.bones[3]->parentBone, model.bones[2]);
  EXPECT_EQ(model.bones[4]->parentBone, model.rootBone);
  ExpectFiniteHierarchy(model);

  // The unmodified fixture must also pass the walk, so the check cannot pass merely because every
  // parent was cleared.
  PMXModel fine;
  ASSERT_TRUE(LoadModel(fine, SmallPmxModel()).ok);
  ExpectFiniteHierarchy(fine);
}

TEST(PmxReader, ParentIndexBeyondTheBonesGoesToTheRoot) {
  PmxModel desc = SmallPmxModel();
  desc.bones[2].parent = 100;
  PMXModel model;
  ASSERT_TRUE(LoadModel(model, desc).ok);
  EXPECT_EQ(model.bones[2]->originalParentBoneID, -1);
  EXPECT_EQ(model.bones[2]->parentBone, model.rootBone);
  EXPECT_EQ(model.bones[2]->parentedToRoot, 1);
}

TEST(PmxReader, EvaluationOrderByPhysicsFlagLayerAndIndex) {
  PmxModel desc = SmallPmxModel();
  // Every bone starts on layer 0 with the after-physics flag cleared, so only the settings below
  // decide the order.
  for (auto& b : desc.bones) {
    b.layer = 0;
    b.flags &= static_cast<uint16_t>(~kPmxBoneAfterPhysics);
  }
  desc.bones[0].flags |= kPmxBoneAfterPhysics;
  desc.bones[2].flags |= kPmxBoneAfterPhysics;
  desc.bones[4].layer = -1;
  desc.bones[5].layer = 5;
  PMXModel model;
  ASSERT_TRUE(LoadModel(model, desc).ok);
  std::vector<int32_t> order;
  for (const auto& b : model.sortedBones) order.push_back(b->index);
  // Bones without the flag come first by layer and then by index: 1, 3 and 6 on layer 0, then 5 on
  // layer 5, then 4, whose layer -1 sorts after 5. The flagged bones 0 and 2 come last.
  EXPECT_EQ(order, (std::vector<int32_t>{1, 3, 6, 5, 4, 0, 2}));
}

// Bodies with empty names are the smallest records the format allows; the
// count check before them must not refuse them.
TEST(PmxReader, BodiesWithEmptyNamesAtTheEndLoad) {
  PmxModel desc = SmallPmxModel();
  // With empty names and no joints, the bodies are the last and smallest records in the file.
  for (auto& b : desc.bodies) b.name.clear(), b.nameEn.clear();
  desc.joints.clear();
  PMXModel model;
  ReadOutcome r = LoadModel(model, desc);
  ASSERT_TRUE(r.ok) << r.output;
  EXPECT_EQ(model.rigidBodies.count, 3u);
}

TEST(PmxReader, BdefFourWeightsOnMissingBonesStayOutOfTheSum) {
  PmxModel desc = SmallPmxModel();
  // Slot 1 names no bone, so its weight stays out of the sum. The divisor is 0.25 + 0.25 + 0 =
  // 0.5, which turns 0.25 into 0.5 and slot 1's 0.5 into 1.0.
  PmxVertex& v = desc.vertices[2];
  v.bones[0] = 2;
  v.bones[1] = -1;
  v.bones[2] = 3;
  v.bones[3] = 4;
  v.weights[0] = 0.25f;
  v.weights[1] = 0.5f;
  v.weights[2] = 0.25f;
  v.weights[3] = 0.0f;
  PMXModel model;
  ASSERT_TRUE(LoadModel(model, desc).ok);
  const VertexDeform& d = model.deforms[2];
  EXPECT_FLOAT_EQ(d.weight[0], 0.5f);
  EXPECT_FLOAT_EQ(d.weight[1], 1.0f);  // divided like the others
  EXPECT_FLOAT_EQ(d.weight[2], 0.5f);
}

TEST(PmxReader, NoVerticesWithIndicesIsRefused) {
  PmxModel desc = SmallPmxModel();
  desc.vertices.clear();
  // Morph entries that name vertices are removed as well, so the failure comes only from having no
  // vertices while indices remain.
  for (auto& m : desc.morphs) m.vertices.clear(), m.uvs.clear();
  PMXModel model;
  ReadOutcome r = LoadModel(model, desc);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(model.fileType, 0);
}

TEST(PmxReader, ReloadingGivesTheSameState) {
  // The digest covers counts, names, per-bone derived fields and every vertex's z. A stale or
  // doubled value from an earlier load would change it.
  auto digest = [](const PMXModel& m) {
    std::string s;
    s += std::to_string(m.fileType) + "/" + std::to_string(m.numVertex) + "/" + std::to_string(m.numIndex) + "/";
    s += std::to_string(m.bones.count) + "/" + std::to_string(m.sortedBones.count) + "/" + std::to_string(m.ikList.count);
    s += "/" + std::to_string(m.morphs.count) + "/" + std::to_string(m.materials.count) + "/";
    s += std::to_string(m.textures.count) + "/" + std::to_string(m.toonTextures.count) + "/";
    s += std::to_string(m.displayFrames.count) + "/" + std::to_string(m.rigidBodies.count) + "/";
    s += std::to_string(m.joints.count) + "/" + Utf8(m.modelNameJp) + "/";
    for (const auto& b : m.bones) {
      s += Utf8(b->nameJp) + ":" + std::to_string(b->originalSortedBoneID) + ":" +
           std::to_string(b->weightedVertexCount) + ":" + std::to_string(b->inIKChain) + ":" +
           std::to_string(b->parentBone ? b->parentBone->index : -2) + ";";
    }
    for (uint32_t i = 0; i < m.numVertex; ++i) s += std::to_string(m.positions[i].z) + ",";
    return s;
  };
  PMXModel fresh;
  ASSERT_TRUE(LoadModel(fresh, SmallPmxModel()).ok);
  const std::string expected = digest(fresh);

  PMXModel reused;
  // Loading the larger mannequin first would leave extra bones or vertices behind if a later load
  // did not reset them.
  ASSERT_TRUE(LoadModel(reused, MannequinPmxModel()).ok);
  ASSERT_TRUE(LoadModel(reused, SmallPmxModel()).ok);
  EXPECT_EQ(digest(reused), expected);
  ASSERT_TRUE(LoadModel(reused, SmallPmxModel()).ok);
  EXPECT_EQ(digest(reused), expected);

  // A failed load leaves a model that loads again as new.
  std::vector<uint8_t> broken = WritePmx(SmallPmxModel());
  // A file cut in half fails partway through. The next load must still produce the same digest as
  // a fresh model.
  broken.resize(broken.size() / 2);
  EXPECT_FALSE(LoadBytes(reused, broken).ok);
  ASSERT_TRUE(LoadModel(reused, SmallPmxModel()).ok);
  EXPECT_EQ(digest(reused), expected);
}

TEST(PmxReader, ClearLeavesAnEmptyModel) {
  PMXModel model;
  ASSERT_TRUE(LoadModel(model, SmallPmxModel()).ok);
  std::weak_ptr<PMXBone> bone = model.bones[3];
  std::weak_ptr<PMXRigidBody> body = model.rigidBodies[1];
  std::weak_ptr<PMXIK> ik = model.ikList[0];
  std::weak_ptr<PMXBone> root = model.rootBone;
  // Clear must also release the physics world and texture loader and reset the header fields, not
  // just empty the arrays.
  model.Clear();
  EXPECT_EQ(model.fileType, 0);
  EXPECT_FLOAT_EQ(model.fileVersion, 0.0f);
  EXPECT_EQ(model.bones.count, 0u);
  EXPECT_EQ(model.textures.count, 0u);
  EXPECT_TRUE(model.modelNameJp.empty());
  EXPECT_TRUE(model.path.empty());
  EXPECT_FALSE(model.physicsWorld);
  EXPECT_FALSE(model.textureLoader);
  EXPECT_EQ(model.boneIndexSize, 0);
  // Nothing survives through the references between elements.
  EXPECT_TRUE(bone.expired());
  EXPECT_TRUE(body.expired());
  EXPECT_TRUE(ik.expired());
  EXPECT_TRUE(root.expired());
}

TEST(PmxReader, MannequinSampleLoads) {
  PMXModel model;
  ReadOutcome r = LoadModel(model, MannequinPmxModel());
  ASSERT_TRUE(r.ok) << r.output;
  EXPECT_EQ(model.ikList.count, 4u);
  EXPECT_EQ(model.rigidBodies.count, 5u);
  EXPECT_EQ(model.joints.count, 3u);
  // Counts how often each deform type occurs, indexed by deformType, so every type from 0 to 4
  // must appear at least once.
  int deformTypes[5] = {};
  for (const auto& d : model.deforms) ++deformTypes[d.deformType];
  for (int t = 0; t < 5; ++t) EXPECT_GT(deformTypes[t], 0) << t;
  EXPECT_TRUE(model.FindBone(WideString(u"左小指３")));
  EXPECT_TRUE(model.FindBone(WideString(u"右親指０")));
  EXPECT_TRUE(model.FindMorphForMotion(WideString(u"まばたき"), false));
  // Added together, the materials' index counts must cover the whole index list exactly.
  uint32_t covered = 0;
  for (const auto& m : model.materials) covered += static_cast<uint32_t>(m->numIndex);
  EXPECT_EQ(covered, model.numIndex);

  // The committed sample is the generator's output.
  FileBuffer committed;
  // The sample file in the source tree must match the generator's bytes: first the size, then
  // every byte.
  ASSERT_TRUE(committed.ReadFile(Wide(std::string(VELDRUN_SOURCE_DIR) + "/samples/mannequin.pmx")));
  std::vector<uint8_t> fresh = WritePmx(MannequinPmxModel());
  ASSERT_EQ(committed.Size(), fresh.size());
  EXPECT_EQ(std::memcmp(committed.Data(), fresh.data(), fresh.size()), 0);
}
