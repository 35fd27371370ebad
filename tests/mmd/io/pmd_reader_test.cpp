// Reading PMD files: every section of a compact fixture, the optional tail,
// material flags and textures, the base morph, damaged and hostile files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/TextConvert.h"
#include "mmd/io/PMXImporter.h"
#include "mmd/model/PMXModel.h"
#include "tests/fixtures/ConsoleCapture.h"
#include "tests/fixtures/LoadSupport.h"
#include "tests/fixtures/PmdWriter.h"
#include "tests/fixtures/TextSupport.h"
#include "tests/mmd/io/reader_support.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace {

// Each PMD test hands its bytes in memory under this fixed path. The outcome carries the load
// result in ok and the captured console output, which the tests search with Mentions.
ReadOutcome LoadPmdBytes(PMXModel& model, const std::vector<uint8_t>& bytes) {
  return ReadModelBytes(model, bytes, u"/nonexistent/model.pmd");
}

// Serializes a fixture description with WritePmd and reads it back, so a test edits fields of a
// PmdModel instead of patching raw bytes.
ReadOutcome LoadPmd(PMXModel& model, const PmdModel& desc) { return LoadPmdBytes(model, WritePmd(desc)); }

// These are the marks of a model that a failed load has reset: file type 0 and no vertices, bones
// or materials. Tests call this where a failure must leave nothing of the partial read behind.
void ExpectCleared(const PMXModel& model) {
  EXPECT_EQ(model.fileType, 0);
  EXPECT_EQ(model.numVertex, 0u);
  EXPECT_EQ(model.bones.count, 0u);
  EXPECT_EQ(model.materials.count, 0u);
}

}  // namespace

TEST(PmdReader, ReadsEverySectionOfTheFixture) {
  PMXModel model;
  ReadOutcome r = LoadPmd(model, SmallPmdModel());
  ASSERT_TRUE(r.ok) << r.output;
  // Each section the reader passes announces itself with a line of output. "Basic format" stays
  // absent because the fixture carries the extension tail, and "invalid index" stays absent
  // because every morph entry resolves.
  for (const char* line :
       {"PMXImporter: ModelName テスト", "PMXImporter: Comment コメント", "PMXImporter: Vertex.", "PMXImporter: Index.",
        "PMXImporter: Material.", "PMXImporter: Bone.", "PMXImporter: IK.", "PMXImporter: Morph.",
        "PMXImporter: MorphDisp.", "PMXImporter: BoneFrameDisp.", "PMXImporter: BoneDisp.", "PMXImporter: EnglishName.",
        "PMXImporter: Toon.", "PMXImporter: RigidBody.", "PMXImporter: Joint."}) {
    EXPECT_TRUE(Mentions(r.output, line)) << line;
  }
  EXPECT_FALSE(Mentions(r.output, "Basic format"));
  EXPECT_FALSE(Mentions(r.output, "invalid index"));
  // A PMD load reports version 1.0 and leaves boneIndexSize at 0. The English model name and
  // comment only come from the extension tail, as TailVariants shows.
  EXPECT_EQ(model.fileType, kFileTypePMD);
  EXPECT_FLOAT_EQ(model.fileVersion, 1.0f);
  EXPECT_EQ(model.boneIndexSize, 0);
  EXPECT_EQ(Utf8(model.modelNameEn), "Test");
  EXPECT_EQ(Utf8(model.commentEn), "comment");

  // Vertices: Z negated, BDEF2 from the stored percent, edge flag.
  ASSERT_EQ(model.numVertex, 6u);
  ExpectVec(model.positions[0], 0, 0, -0.5f);
  ExpectVec(model.normals[0], 0, 0, 1);
  EXPECT_FLOAT_EQ(model.uvs[2].y, 0.0f);
  // Vertex 1 is a two-bone vertex. Its stored percent 30 becomes weights 0.3 and 0.7 and is kept
  // as percent 30/70, while slots 2 and 3 hold -1 for no bone.
  const VertexDeform& d1 = model.deforms[1];
  EXPECT_EQ(d1.deformType, kDeformBDEF2);
  EXPECT_EQ(d1.boneIndex[0], 1);
  EXPECT_EQ(d1.boneIndex[1], 2);
  EXPECT_EQ(d1.boneIndex[2], -1);
  EXPECT_EQ(d1.boneIndex[3], -1);
  EXPECT_FLOAT_EQ(d1.weight[0], 0.3f);
  EXPECT_FLOAT_EQ(d1.weight[1], 0.7f);
  EXPECT_EQ(d1.percent[0], 30);
  EXPECT_EQ(d1.percent[1], 70);
  // The same -1 that marks unused slots also stands for the file's 65535 in a used slot.
  EXPECT_EQ(model.deforms[4].boneIndex[1], -1);  // 65535
  // The edge flag of vertex 2 turns into noEdge 1 with an edge scale of 0. Vertex 0, without the
  // flag, keeps an edge scale of 1.
  EXPECT_EQ(model.deforms[2].noEdge, 1);
  EXPECT_FLOAT_EQ(model.deforms[2].edgeScale, 0.0f);
  EXPECT_EQ(model.deforms[0].noEdge, 0);
  EXPECT_FLOAT_EQ(model.deforms[0].edgeScale, 1.0f);

  // Indices: winding swapped.
  ASSERT_EQ(model.numIndex, 12u);
  // The first two indices of each triangle are exchanged on reading, so the model's first triangle
  // starts 1, 0 and then keeps its third index 2.
  EXPECT_EQ(model.indices[0], 1u);
  EXPECT_EQ(model.indices[1], 0u);
  EXPECT_EQ(model.indices[2], 2u);

  // The texture array holds only what the materials name; toons come after.
  ASSERT_EQ(model.textures.count, 3u);
  EXPECT_EQ(Utf8(model.textures[0]->path), "face.bmp");
  EXPECT_EQ(Utf8(model.textures[1]->path), "face.spa");
  EXPECT_EQ(Utf8(model.textures[2]->path), "env.sph");
  ASSERT_EQ(model.toonTextures.count, 11u);
  EXPECT_EQ(Utf8(model.toonTextures[0]->path), "toon0.bmp");
  EXPECT_EQ(Utf8(model.toonTextures[1]->path), "toon01.bmp");
  EXPECT_EQ(Utf8(model.toonTextures[2]->path), "myToon.bmp");
  EXPECT_EQ(Utf8(model.toonTextures[10]->path), "toon10.bmp");
  // The loader holds 14 entries: the 3 material textures plus the 11 toons. The model keeps the
  // toons in their own array, so textures.count stays 3.
  EXPECT_EQ(model.textureLoader->textures.count, 14u);

  // Materials.
  ASSERT_EQ(model.materials.count, 3u);
  // Material 0 has no name and points at its toon only through toonID 1. toonTextureID stays -1
  // and no toon texture is attached, unlike a PMX material with its own toon.
  const PMXMaterial& shy = *model.materials[0];
  EXPECT_EQ(shy.index, 0);
  EXPECT_TRUE(shy.nameJp.empty());
  EXPECT_EQ(shy.toonID, 1);
  EXPECT_EQ(shy.toonTextureID, -1);
  EXPECT_FALSE(shy.toonTexture);
  EXPECT_EQ(shy.numIndex, 3);
  ExpectVec(shy.edgeColor, 0, 0, 0, 1);
  EXPECT_FLOAT_EQ(shy.edgeSize, 1.0f);
  ExpectVec(shy.mixedColor, 0.6f, 0.6f, 0.6f);
  EXPECT_FLOAT_EQ(shy.shiness, 5.0f);
  EXPECT_EQ(model.materials[1]->toonID, 0);  // 255: none
  EXPECT_EQ(model.materials[2]->toonID, 10);

  // Bones.
  ASSERT_EQ(model.bones.count, 11u);
  ASSERT_EQ(model.sortedBones.count, 11u);
  for (uint32_t i = 0; i < 11; ++i) {
    EXPECT_EQ(model.sortedBones[i], model.bones[i]);  // file order
    EXPECT_EQ(model.bones[i]->originalSortedBoneID, static_cast<int32_t>(i));
  }
  // A bone with no parent in the file hangs from the model's rootBone with parentedToRoot set,
  // while originalParentBoneID keeps the file's -1. Its currentPosition starts at its origin.
  const PMXBone& center = *model.bones[0];
  EXPECT_EQ(Utf8(center.nameEn), "center");
  EXPECT_EQ(center.parentBone, model.rootBone);
  EXPECT_EQ(center.parentedToRoot, 1);
  EXPECT_EQ(center.originalParentBoneID, -1);
  EXPECT_EQ(center.childBoneID, 6);
  EXPECT_EQ(center.childBone, model.bones[6]);
  EXPECT_EQ(center.flags, 0x000E);
  ExpectVec(center.origin, 0, 1, 0);
  ExpectVec(center.currentPosition, 0, 1, 0);
  // The parent offset is the bone's origin minus its parent's origin: (0, 1.2, -0.1) minus
  // center's (0, 1, 0) gives (0, 0.2, -0.1).
  const PMXBone& lower = *model.bones[1];
  ExpectVec(lower.origin, 0, 1.2f, -0.1f);
  ExpectVec(lower.parentOffset, 0, 0.2f, -0.1f);
  EXPECT_EQ(lower.parentBone, model.bones[0]);
  EXPECT_EQ(lower.weightedVertexCount, 1);  // a weight of 0 does not count
  // The reader derives these flags; bone 3 also gets its target, bone 5, set as targetBone.
  EXPECT_EQ(model.bones[2]->isLeft, 1);
  EXPECT_EQ(model.bones[2]->isLeg, 1);
  EXPECT_EQ(model.bones[3]->isLimitAngleX, 1);
  EXPECT_EQ(model.bones[3]->flags, 0x004A);
  EXPECT_EQ(model.bones[3]->targetBone, model.bones[5]);
  EXPECT_EQ(model.bones[5]->flags, 0x002E);
  EXPECT_FALSE(model.bones[5]->ik);  // the IK lives only in the model's list
  // For the type-5 bone the file's target index also becomes the inherence parent, with weight 1.
  // The out-of-range test shows that a missing target clears both.
  const PMXBone& eye = *model.bones[7];
  EXPECT_EQ(eye.boneType, 5);
  EXPECT_EQ(eye.flags, 0x010A);
  EXPECT_EQ(eye.targetBoneID, 8);
  EXPECT_EQ(eye.inherenceParentBoneID, 8);
  EXPECT_EQ(eye.inherenceParentBone, model.bones[8]);
  EXPECT_FLOAT_EQ(eye.inherenceWeight, 1.0f);
  EXPECT_EQ(model.bones[9]->flags, 0x000A);
  // The follow bone takes its inherence weight from followCoef (0.4) and its inherence parent from
  // its tail index, 9. Setting that tail to 65535 elsewhere leaves no parent.
  const PMXBone& follow = *model.bones[10];
  EXPECT_EQ(follow.flags, 0x010A);
  EXPECT_FLOAT_EQ(follow.followCoef, 0.4f);
  EXPECT_EQ(follow.inherenceParentBoneID, 9);
  EXPECT_EQ(follow.inherenceParentBone, model.bones[9]);
  EXPECT_FLOAT_EQ(follow.inherenceWeight, 0.4f);
  EXPECT_EQ(model.bones[8]->inherenceParentBoneID, -1);
  EXPECT_EQ(model.bones[8]->targetBoneID, 0);  // stored, not used for type 0

  // IK.
  ASSERT_EQ(model.ikList.count, 1u);
  const PMXIK& ik = *model.ikList[0];
  EXPECT_EQ(ik.bone, model.bones[5]);
  EXPECT_EQ(ik.target, model.bones[4]);
  EXPECT_EQ(ik.iteration, 40);
  // Link 0 is bone 3 with no angular limit. inIKChain then marks bones 2 to 5 — the IK bone, its
  // target and both links — but not bone 1, which lies outside the chain.
  EXPECT_FLOAT_EQ(ik.constraintAngle, 0.5f * 3.1415927410125732f);
  ASSERT_EQ(ik.ikLinkList.count, 2u);
  EXPECT_EQ(ik.GetLinkBone(0), model.bones[3]);
  EXPECT_EQ(ik.ikLinkList[0].hasAngularLimit, 0);
  for (int b : {2, 3, 4, 5}) EXPECT_EQ(model.bones[b]->inIKChain, 1) << b;
  EXPECT_EQ(model.bones[1]->inIKChain, 0);

  // Morphs: the base holds model vertices; the others resolve through it.
  ASSERT_EQ(model.morphs.count, 3u);
  ASSERT_EQ(model.baseMorph, model.morphs[0]);
  // The base morph's offsets equal the model's vertex positions, which sets baseMatchesModel;
  // BaseMorphCheckAndResolution shows a mismatch of 1e-4 clearing it. Its English name stays
  // empty.
  const PMXMorph& base = *model.morphs[0];
  EXPECT_EQ(base.isMorphBaseVertex, 1);
  EXPECT_EQ(base.baseMatchesModel, 1);
  EXPECT_EQ(base.morphType, kMorphVertex);
  EXPECT_TRUE(base.nameEn.empty());
  const PMXMorph& blink = *model.morphs[1];
  EXPECT_EQ(Utf8(blink.nameEn), "blink");
  EXPECT_EQ(blink.morphCategory, 2);
  EXPECT_EQ(blink.isMorphBaseVertex, 0);
  // blink's entries come out as model vertex indices 2 and 0. They are resolved through the base
  // morph's list rather than kept as positions in it.
  ASSERT_EQ(blink.indexList.count, 2u);
  EXPECT_EQ(blink.indexList[0], 2);
  EXPECT_EQ(blink.indexList[1], 0);
  ExpectVec(blink.offsetList[0], 0, -0.1f, -0.25f);
  EXPECT_EQ(model.morphs[2]->indexList[0], 1);

  // Display frames: the expression frame, then the bone frames.
  ASSERT_EQ(model.displayFrames.count, 3u);
  // The expression frame comes first and is marked special. Its items have type 1 and index into
  // the morphs, while the bone frames' items have type 0 and index into the bones.
  const PMXDisplayFrame& exp = *model.displayFrames[0];
  EXPECT_EQ(Utf8(exp.nameJp), "表情");
  EXPECT_EQ(Utf8(exp.nameEn), "Exp");
  EXPECT_EQ(exp.isSpecial, 1);
  ASSERT_EQ(exp.itemList.count, 2u);
  EXPECT_EQ(exp.itemList[1].type, 1);
  EXPECT_EQ(exp.itemList[1].index, 2);
  const PMXDisplayFrame& legs = *model.displayFrames[2];
  EXPECT_EQ(Utf8(legs.nameJp), "足");
  EXPECT_EQ(Utf8(legs.nameEn), "Legs");
  EXPECT_EQ(legs.isSpecial, 0);
  ASSERT_EQ(legs.itemList.count, 3u);
  EXPECT_EQ(legs.itemList[2].type, 0);
  EXPECT_EQ(legs.itemList[2].index, 5);
  EXPECT_EQ(model.displayFrames[1]->itemList.count, 1u);

  // Rigid bodies and joints.
  ASSERT_EQ(model.rigidBodies.count, 2u);
  // The body's bone comes from the stored boneID. Position stays relative to that bone, and
  // scaledSize starts equal to size.
  const PMXRigidBody& hips = *model.rigidBodies[0];
  EXPECT_EQ(Utf8(hips.nameJp), "腰");
  EXPECT_EQ(hips.boneID, 1);
  EXPECT_EQ(hips.bone, model.bones[1]);
  ExpectVec(hips.position, 0, 0.1f, -0.2f);  // relative to the bone as stored
  ExpectVec(hips.rotation, -0.1f, -0.2f, 0.3f);
  ExpectVec(hips.size, 0.5f, 1, 1);
  ExpectVec(hips.scaledSize, 0.5f, 1, 1);
  const PMXRigidBody& chest = *model.rigidBodies[1];
  EXPECT_EQ(chest.collisionGroupID, 2);
  EXPECT_EQ(chest.collisionMask, 0xFFFB);
  EXPECT_EQ(chest.shapeType, 2);
  EXPECT_EQ(chest.rigidBodyType, 1);
  EXPECT_FLOAT_EQ(chest.mass, 2.0f);
  ASSERT_EQ(model.joints.count, 1u);
  const PMXJoint& joint = *model.joints[0];
  // Both joint ends resolve to the two bodies in file order. Position and limits are checked in
  // the model's converted coordinates.
  EXPECT_EQ(joint.rigidBodyA, model.rigidBodies[0]);
  EXPECT_EQ(joint.rigidBodyB, model.rigidBodies[1]);
  ExpectVec(joint.position, 0, 0, -1);
  ExpectVec(joint.limitPosFrom, 0, 0, -0.25f);
  ExpectVec(joint.limitPosTo, 0, 0, 0.5f);
  ExpectVec(joint.limitRotFrom, 0, -0.3f, -0.2f);
  ExpectVec(joint.limitRotTo, 0.5f, 0.1f, 0.4f);
  ExpectVec(joint.springRotation, 5, 0, 0);
}

// The optional tail may end only after the bone display or after the toons.
TEST(PmdReader, TailVariants) {
  // Each case sets the tail ending and English flag, then gives the expected success, toon count,
  // presence of English names and body count. A joint count of 1 is expected exactly when bodies
  // are.
  struct Case {
    const char* name;
    PmdTail tail;
    uint8_t englishFlag;
    bool ok;
    size_t toons;
    bool english;
    uint32_t bodies;
  };
  // Reading the table: a file may not stop right after the English names or after bodies without
  // joints, and both such cases must clear the model. Stopping after the toons succeeds whether
  // the English flag is 0 or 1.
  const Case cases[] = {
      {"no extension", PmdTail::kNone, 1, true, 11, false, 0},
      {"English names only", PmdTail::kEnglish, 1, false, 0, false, 0},
      {"English flag 0 only", PmdTail::kEnglish, 0, false, 0, false, 0},
      {"toon without English", PmdTail::kToon, 0, true, 11, false, 0},
      {"English and toon", PmdTail::kToon, 1, true, 11, true, 0},
      {"bodies without joints", PmdTail::kBodies, 1, false, 0, false, 0},
      {"physics", PmdTail::kPhysics, 1, true, 11, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PmdModel desc = SmallPmdModel();
    desc.tail = c.tail;
    desc.englishFlag = c.englishFlag;
    PMXModel model;
    ReadOutcome r = LoadPmd(model, desc);
    EXPECT_EQ(r.ok, c.ok) << r.output;
    // A failed case only needs to leave a cleared model; the field checks below would index arrays
    // that are now empty.
    if (!c.ok) {
      ExpectCleared(model);
      continue;
    }
    EXPECT_EQ(Mentions(r.output, "PMXImporter: Basic format(Not extended)."), c.tail == PmdTail::kNone);
    EXPECT_EQ(model.textures.count, 3u);  // never the toons
    ASSERT_EQ(model.toonTextures.count, c.toons);
    // The default toons, or toon0.bmp and the file's ten names.
    EXPECT_EQ(Utf8(model.toonTextures[2]->path), c.tail == PmdTail::kNone ? "toon02.bmp" : "myToon.bmp");
    EXPECT_EQ(Utf8(model.modelNameEn), c.english ? "Test" : "");
    EXPECT_EQ(Utf8(model.bones[4]->nameEn), c.english ? "ankle_L" : "");
    EXPECT_EQ(Utf8(model.displayFrames[1]->nameEn), c.english ? "Body" : "");
    EXPECT_EQ(model.rigidBodies.count, c.bodies);
    EXPECT_EQ(model.joints.count, c.bodies ? 1u : 0u);
  }
}

TEST(PmdReader, MaterialFlagsFromAlphaAndEdge) {
  // Each row gives a material's stored alpha and edge flag, followed by the alpha, draw flags and
  // packed flags the reader must derive from them.
  struct Row {
    float alpha;
    uint8_t edge;
    float storedAlpha;
    uint8_t bothFaces, selfShadow, groundShadow;
    int32_t flags;
  };
  // Traced rows: alpha 0.98 is raised to 1.0, drawn on both faces and has no self shadow. Alpha
  // 1.0 keeps self shadow but not both faces. 0.97 stays as stored. Ground shadow and isDrawEdge
  // follow the edge flag.
  const Row rows[] = {
      {0.98f, 1, 1.0f, 1, 0, 1, 0x13},
      {1.0f, 1, 1.0f, 0, 1, 1, 0x1E},
      {0.5f, 1, 0.5f, 1, 1, 1, 0x1F},
      {0.5f, 0, 0.5f, 1, 1, 0, 0x0D},
      {0.9799999f, 0, 1.0f, 1, 1, 0, 0x0D},  // differs from 0.98 by 2^-23 or more, still raised to 1.0
      {0.97f, 0, 0.97f, 1, 1, 0, 0x0D},
  };
  // The fixture's materials are replaced by one per row. Only the first covers all 12 indices and
  // the rest cover none, so the triangle list stays valid.
  PmdModel desc = SmallPmdModel();
  desc.materials.clear();
  for (const Row& row : rows) {
    PmdMaterial m;
    m.alpha = row.alpha;
    m.edgeFlag = row.edge;
    m.indexCount = 0;
    m.diffuse[0] = 0.2f;
    m.ambient[0] = 0.6f;
    desc.materials.push_back(m);
  }
  desc.materials[0].indexCount = 12;
  PMXModel model;
  ReadOutcome r = LoadPmd(model, desc);
  ASSERT_TRUE(r.ok) << r.output;
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    const Row& row = rows[i];
    const PMXMaterial& m = *model.materials[static_cast<uint32_t>(i)];
    EXPECT_FLOAT_EQ(m.diffuse.w, row.storedAlpha);
    EXPECT_EQ(m.isDrawBothFaces, row.bothFaces);
    EXPECT_EQ(m.isDrawSelfShadowMap, row.selfShadow);
    EXPECT_EQ(m.isDrawSelfShadow, row.selfShadow);
    EXPECT_EQ(m.isDrawGroundShadow, row.groundShadow);
    EXPECT_EQ(m.isDrawEdge, row.edge);
    EXPECT_EQ(m.flags, row.flags);
    // With diffuse 0.2 and ambient 0.6 in the red channel, every row's mixedColor.x comes out as
    // 0.4, whatever its alpha or edge.
    EXPECT_FLOAT_EQ(m.mixedColor.x, 0.4f);
  }
}

TEST(PmdReader, MaterialTextureFields) {
  struct Row {
    const char* field;
    const char* texture;  // null: none
    const char* sphere;
    int32_t sphereMode;
  };
  // The field splits at its first '*': "a*b*c.sph" gives "a" and "b*c.sph". A lone .sph or .spa
  // name becomes a sphere map only. The sphere mode is 1 for .sph, 2 for .spa and 0 for any other
  // second name, such as b.png. An empty field names nothing.
  const Row rows[] = {
      {"face.bmp*face.spa", "face.bmp", "face.spa", 2},
      {"env.sph", nullptr, "env.sph", 1},
      {"add.spa", nullptr, "add.spa", 2},
      {"skin.png*env.sph", "skin.png", "env.sph", 1},
      {"a.bmp*b.png", "a.bmp", "b.png", 0},
      {"a*b*c.sph", "a", "b*c.sph", 1},
      {"hair.tga", "hair.tga", nullptr, 0},
      {"", nullptr, nullptr, 0},
  };
  PmdModel desc = SmallPmdModel();
  desc.materials.clear();
  for (const Row& row : rows) {
    PmdMaterial m;
    m.texture = row.field;
    desc.materials.push_back(m);
  }
  PMXModel model;
  ReadOutcome r = LoadPmd(model, desc);
  ASSERT_TRUE(r.ok) << r.output;
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.field);
    const PMXMaterial& m = *model.materials[static_cast<uint32_t>(i)];
    if (row.texture) {
      ASSERT_TRUE(m.texture);
      EXPECT_EQ(Utf8(m.texture->path), row.texture);
      // A material's texture pointer must be the very entry its textureID indexes in the model's
      // texture array.
      EXPECT_EQ(m.texture, model.textures[static_cast<uint32_t>(m.textureID)]);
    } else {
      EXPECT_FALSE(m.texture);
      EXPECT_EQ(m.textureID, -1);
    }
    if (row.sphere) {
      ASSERT_TRUE(m.sphereTexture);
      EXPECT_EQ(Utf8(m.sphereTexture->path), row.sphere);
      EXPECT_EQ(m.sphereTexture, model.textures[static_cast<uint32_t>(m.additionalTextureID)]);
    } else {
      EXPECT_FALSE(m.sphereTexture);
      EXPECT_EQ(m.additionalTextureID, -1);
    }
    EXPECT_EQ(m.sphereMode, row.sphereMode);
    // PMD materials never get an individual toon texture, whatever their texture field holds.
    EXPECT_EQ(m.toonTextureID, -1);
  }
  EXPECT_EQ(model.materials[1]->additionalTextureID, model.materials[3]->additionalTextureID);  // shared entry
}

TEST(PmdReader, BaseMorphCheckAndResolution) {
  // Each row edits the fixture and then gives whether the base still matches the model, the error
  // lines expected, and how many entries each of the three morphs keeps.
  struct Row {
    const char* name;
    void (*edit)(PmdModel&);
    bool baseMatches;
    std::vector<const char*> errors;
    size_t baseEntries, blinkEntries, mouthEntries;
  };
  // Traced rows: a base offset within 2^-23 still matches, while 1e-4 does not but keeps every
  // entry. A base entry naming a missing vertex empties all three morphs. A morph entry beyond the
  // base's 3 entries empties that morph whole, not just the entry.
  const Row rows[] = {
      {"exact", [](PmdModel&) {}, true, {}, 3, 2, 1},
      {"base off by less than 2^-23", [](PmdModel& m) { m.morphs[0].entries[2].offset[2] = 0.25f + 3e-8f; }, true, {},
       3, 2, 1},
      {"base off by 1e-4", [](PmdModel& m) { m.morphs[0].entries[2].offset[2] += 1e-4f; }, false, {}, 3, 2, 1},
      {"base names vertex 99",
       [](PmdModel& m) { m.morphs[0].entries[1].vertex = 99; },
       false,
       {"Error: Morph [0:base] has invalid index.", "Error: Morph [1:まばたき] has invalid index.",
        "Error: Morph [2:あ] has invalid index."},
       0, 0, 0},
      {"base names vertex 2^31", [](PmdModel& m) { m.morphs[0].entries[0].vertex = 0x80000000u; }, false,
       {"Error: Morph [0:base] has invalid index."}, 0, 0, 0},
      {"morph beyond the base list",
       [](PmdModel& m) { m.morphs[1].entries[1].vertex = 3; },
       true,
       {"Error: Morph [1:まばたき] has invalid index."},
       3, 0, 1},
      {"empty morph is listed", [](PmdModel& m) { m.morphs[2].entries.clear(); }, true, {}, 3, 2, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PmdModel desc = SmallPmdModel();
    row.edit(desc);
    PMXModel model;
    ReadOutcome r = LoadPmd(model, desc);
    ASSERT_TRUE(r.ok) << r.output;
    ASSERT_EQ(model.morphs.count, 3u);
    EXPECT_EQ(model.morphs[0]->baseMatchesModel, row.baseMatches ? 1 : 0);
    EXPECT_EQ(model.morphs[0]->isMorphBaseVertex, 1);
    for (const char* e : row.errors) EXPECT_TRUE(Mentions(r.output, e)) << e << "\n" << r.output;
    if (row.errors.empty()) {
      EXPECT_FALSE(Mentions(r.output, "invalid index")) << r.output;
    }
    const size_t expected[3] = {row.baseEntries, row.blinkEntries, row.mouthEntries};
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(model.morphs[i]->indexList.count, expected[i]) << i;
      EXPECT_EQ(model.morphs[i]->offsetList.count, expected[i]) << i;
      // Whatever survives must name a real vertex; the cast also catches any negative index.
      for (int32_t v : model.morphs[i]->indexList) EXPECT_LT(static_cast<uint32_t>(v), model.numVertex);
    }
  }
}

// The first morph of category 0 is the base, wherever it stands; without one
// the entries that name no vertex are dropped.
TEST(PmdReader, BaseMorphPlacementAndAbsence) {
  // The base moves to position 1 and keeps its role. morphs[2] is also category 0 but stays
  // ordinary, because only the first counts. morphs[0] still resolves its first entry to model
  // vertex 2.
  PmdModel later = SmallPmdModel();
  std::swap(later.morphs[0], later.morphs[1]);
  later.morphs[1].category = 0;
  later.morphs[2].category = 0;  // a second category-0 morph is an ordinary one
  PMXModel model;
  ReadOutcome r = LoadPmd(model, later);
  ASSERT_TRUE(r.ok) << r.output;
  EXPECT_EQ(model.baseMorph, model.morphs[1]);
  EXPECT_EQ(model.morphs[2]->isMorphBaseVertex, 0);
  EXPECT_EQ(model.morphs[0]->indexList[0], 2);

  PmdModel none = SmallPmdModel();
  // Without a base, entries name model vertices directly. The fixture has 6 vertices, so entry 6
  // is dropped and 4 and 5 remain, with offset (0, 0, 1) read as (0, 0, -1).
  none.morphs.erase(none.morphs.begin());
  none.morphs[0].entries = {{4, {0, 1, 0}}, {6, {1, 0, 0}}, {5, {0, 0, 1}}};
  none.morphDisplay = {0, 1, 7};
  PMXModel without;
  r = LoadPmd(without, none);
  ASSERT_TRUE(r.ok) << r.output;
  EXPECT_TRUE(Mentions(r.output, "PMXImporter: Warning: Nothing baseMorph.")) << r.output;
  EXPECT_FALSE(without.baseMorph);
  ASSERT_EQ(without.morphs[0]->indexList.count, 2u);
  EXPECT_EQ(without.morphs[0]->indexList[1], 5);
  ExpectVec(without.morphs[0]->offsetList[1], 0, 0, -1);
  EXPECT_EQ(without.displayFrames[0]->itemList.count, 2u);  // morph 7 does not exist
}

// A missing IK bone, target or link makes Load fail after the model was read
// and prepared.
TEST(PmdReader, MissingIKBoneFailsAfterTheRead) {
  // Each row breaks one reference of the fixture's only IK, given as a function that edits it in
  // place.
  struct Row {
    const char* name;
    void (*edit)(PmdIK&);
  };
  const Row rows[] = {
      {"IK bone 65535", [](PmdIK& ik) { ik.bone = 0xFFFF; }},
      {"target beyond the bones", [](PmdIK& ik) { ik.target = 11; }},
      {"link beyond the bones", [](PmdIK& ik) { ik.links[1] = 500; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PmdModel desc = SmallPmdModel();
    row.edit(desc.iks[0]);
    PMXModel model;
    ReadOutcome r = LoadPmd(model, desc);
    // The failed Load still leaves the whole model in place, with file type, joints and the IK
    // with both links, instead of clearing it as the malformed files do.
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(model.fileType, kFileTypePMD);
    EXPECT_EQ(model.joints.count, 1u);
    ASSERT_EQ(model.ikList.count, 1u);
    EXPECT_EQ(model.ikList[0]->ikLinkList.count, 2u);
  }
  PmdModel desc = SmallPmdModel();
  desc.iks[0].bone = 0xFFFF;
  PMXModel model;
  LoadPmd(model, desc);
  // A missing IK bone leaves the IK's bone null, while its target still resolves and still marks
  // bone 4 as part of an IK chain.
  EXPECT_FALSE(model.ikList[0]->bone);
  EXPECT_EQ(model.ikList[0]->target, model.bones[4]);
  EXPECT_EQ(model.bones[4]->inIKChain, 1);
}

TEST(PmdReader, MalformedFilesFailCleanly) {
  PmdLayout L;
  // L receives the offsets of each count and record that WritePmd wrote, so the cases can patch or
  // cut the file at exact places.
  const std::vector<uint8_t> good = WritePmd(SmallPmdModel(), &L);
  auto patched32 = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = good;
    PatchU32(b, at, v);
    return b;
  };
  auto patched16 = [&](size_t at, uint16_t v) {
    std::vector<uint8_t> b = good;
    PatchU16(b, at, v);
    return b;
  };
  auto byte = [&](size_t at, uint8_t v) {
    std::vector<uint8_t> b = good;
    b[at] = v;
    return b;
  };
  // Stores the float's bit pattern as the 32-bit value at offset 3, where the version field is
  // patched.
  auto version = [&](float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return patched32(3, bits);
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
    bool cleared;
  };
  // Every damaged file must fail and clear the model. Only the magic and version errors have their
  // own message; the others are checked by the failure alone.
  const std::vector<Case> cases = {
      {"bad magic", byte(1, 'M'), "PMXImporter: Invalid magic. PMd", true},
      {"version 2", version(2.0f), "PMXImporter: Unsupported version. 2.000000", true},
      {"shorter than a header", std::vector<uint8_t>(good.begin(), good.begin() + 282), nullptr, true},
      {"no vertices", patched32(L.vertexCount, 0), nullptr, true},
      {"huge vertex count", patched32(L.vertexCount, 0xFFFFFFFFu), nullptr, true},
      {"no indices", patched32(L.indexCount, 0), nullptr, true},
      {"huge index count", patched32(L.indexCount, 0x7FFFFFFFu), nullptr, true},
      {"huge material count", patched32(L.materialCount, 0x10000000u), nullptr, true},
      {"huge bone count", patched16(L.boneCount, 0xFFFF), nullptr, true},
      {"huge IK count", patched16(L.ikCount, 0xFFFF), nullptr, true},
      {"IK chain cut", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(L.ikRecords[0] + 13)),
       nullptr, true},
      {"huge morph count", patched16(L.morphCount, 0xFFFF), nullptr, true},
      {"huge morph entry count", patched32(L.morphRecords[1] + 20, 0x10000000u), nullptr, true},
      {"morph entry count 2^32-1", patched32(L.morphRecords[2] + 20, 0xFFFFFFFFu), nullptr, true},
      {"huge bone frame count", byte(L.boneFrameCount, 255), nullptr, true},
      {"huge bone display count", patched32(L.boneDisplayCount, 0x55555556u), nullptr, true},
      {"huge body count", patched32(L.bodyCount, 0x03000000u), nullptr, true},
      {"huge joint count", patched32(L.jointCount, 0xFFFFFFFFu), nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PMXModel model;
    ReadOutcome r = LoadPmdBytes(model, c.bytes);
    EXPECT_FALSE(r.ok);
    if (c.message) {
      EXPECT_TRUE(Mentions(r.output, c.message)) << r.output;
    }
    if (c.cleared) ExpectCleared(model);
  }
  // A morph display entry cut short drops the frame without clearing.
  std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(L.morphDisplayCount + 3));
  PMXModel model;
  EXPECT_FALSE(LoadPmdBytes(model, cut).ok);
  EXPECT_EQ(model.fileType, kFileTypePMD);
  EXPECT_EQ(model.displayFrames.count, 0u);
}

// Every prefix fails, except the two places where the data may end.
TEST(PmdReader, EveryPrefixOfTheFileFailsCleanly) {
  // One model and one config are reused for every prefix, so each load must reset what the
  // previous one left. QuietStdout silences the output of more than a thousand loads.
  PmdLayout L;
  const std::vector<uint8_t> good = WritePmd(SmallPmdModel(), &L);
  PMXModel model;
  XMLConfig config;
  QuietStdout quiet;
  for (size_t n = 0; n <= good.size(); ++n) {
    FileBuffer buffer = BufferOf(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)));
    // The three successful lengths are: a file ending just before the English flag, one ending
    // after the toons where the body count would start, and the whole file.
    bool expected = n == L.englishFlag || n == L.bodyCount || n == good.size();
    ASSERT_EQ(PMXImporter::LoadBuffer(model, config, WideString(u"m.pmd"), buffer, false, nullptr), expected) << n;
    // Only a cut morph display entry leaves the model as read so far.
    bool inMorphDisplay = n > L.morphDisplayCount && n < L.boneFrameCount;
    // Every other failure must clear the model, except a cut inside the morph display list, which
    // keeps the file type.
    if (!expected && !inMorphDisplay) {
      ASSERT_EQ(model.fileType, 0) << n;
    }
  }
}

TEST(PmdReader, OutOfRangeReferencesAreMadeSafe) {
  PmdModel desc = SmallPmdModel();
  // Each edit below breaks one reference, and the model must still load, with every broken
  // reference replaced by a valid one or by none.
  desc.indices[4] = 40;               // second triangle names vertex 40
  desc.vertices[3].bones[0] = 30;     // no such bone
  desc.bones[1].parent = 3;           // 1 -> 3 -> 2 -> 1
  desc.bones[9].parent = 9;           // parented to itself
  desc.bones[2].tail = 77;
  desc.bones[7].target = 200;         // UnderRotate without a target
  desc.bones[10].tail = 0xFFFF;       // FollowRotate without a child
  desc.materials[2].indexCount = 100;
  desc.morphDisplay.push_back(9);
  desc.boneDisplay.push_back({99, 0});
  desc.boneDisplay.push_back({1, 2});  // no third bone frame
  desc.bodies[1].bone = 50;
  desc.joints[0].bodyB = 0xFFFFFFFFu;
  PMXModel model;
  ReadOutcome r = LoadPmd(model, desc);
  ASSERT_TRUE(r.ok) << r.output;

  // The triangle that starts at index 3 names vertex 40, so all three of its indices become 0,
  // giving a degenerate triangle instead of an out-of-range read.
  EXPECT_TRUE(Mentions(r.output, "PMXImporter: Warning: Index(3) is overflow.")) << r.output;
  for (int i = 3; i < 6; ++i) EXPECT_EQ(model.indices[i], 0u) << i;
  for (uint32_t i = 0; i < model.numIndex; ++i) EXPECT_LT(model.indices[i], model.numVertex);
  // Only the broken bone slot becomes -1, while the vertex's second bone, 4, is kept.
  EXPECT_EQ(model.deforms[3].boneIndex[0], -1);
  EXPECT_EQ(model.deforms[3].boneIndex[1], 4);

  // The loop 1 -> 3 -> 2 -> 1 is broken at bone 1, which is reported by name and moved to the
  // root, as is bone 9 with itself as parent. The walk below checks that every chain reaches null
  // within count + 1 steps.
  EXPECT_TRUE(Mentions(r.output, "Warning: Bone(下半身) has a looping parent chain; parented to the root.")) << r.output;
  EXPECT_EQ(model.bones[1]->parentBone, model.rootBone);
  EXPECT_EQ(model.bones[9]->parentBone, model.rootBone);
  for (const auto& bone : model.bones) {
    const PMXBone* b = bone.get();
    uint32_t steps = 0;
    while (b && steps <= model.bones.count + 1) b = b->parentBone.get(), ++steps;
    EXPECT_EQ(b, nullptr) << Utf8(bone->nameJp);
  }
  // A tail beyond the bones leaves no child, and a type-5 target beyond them clears the target and
  // the inherence parent with a warning. A follow bone whose tail is 65535 loses its inherence
  // parent as well.
  EXPECT_EQ(model.bones[2]->childBoneID, -1);
  EXPECT_FALSE(model.bones[2]->childBone);
  EXPECT_TRUE(Mentions(r.output, "Warning: Bone(左目) is nothing targetBoneID(-1).")) << r.output;
  EXPECT_EQ(model.bones[7]->targetBoneID, -1);
  EXPECT_EQ(model.bones[7]->inherenceParentBoneID, -1);
  EXPECT_FALSE(model.bones[7]->inherenceParentBone);
  EXPECT_EQ(model.bones[10]->inherenceParentBoneID, -1);
  EXPECT_FALSE(model.bones[10]->inherenceParentBone);

  // Material 2 asks for 100 indices but gets the 6 that remain after the earlier materials. The
  // added display entries name morph 9, bone 99 and bone frame 2, none of which exist, so none of
  // them is added.
  EXPECT_EQ(model.materials[2]->numIndex, 6);
  EXPECT_EQ(model.displayFrames[0]->itemList.count, 2u);
  EXPECT_EQ(model.displayFrames[1]->itemList.count, 1u);
  // A body naming bone 50 gets no bone, and a joint naming body 2^32-1 loses only that end while
  // keeping rigidBodyA.
  EXPECT_FALSE(model.rigidBodies[1]->bone);
  EXPECT_FALSE(model.joints[0]->rigidBodyB);
  EXPECT_EQ(model.joints[0]->rigidBodyA, model.rigidBodies[0]);
}

// A PMD model and a PMX model loaded in turn into one object leave nothing of
// each other behind.
TEST(PmdReader, ReloadingAcrossFormats) {
  // The digest covers the counts, the base morph's presence and each bone's name and IK-chain
  // mark. A leftover from an earlier load into the same object would change it.
  auto digest = [](const PMXModel& m) {
    std::string s = std::to_string(m.fileType) + "/" + std::to_string(m.numVertex) + "/" +
                    std::to_string(m.bones.count) + "/" + std::to_string(m.ikList.count) + "/" +
                    std::to_string(m.textures.count) + "/" + std::to_string(m.toonTextures.count) + "/" +
                    std::to_string(m.displayFrames.count) + "/" + (m.baseMorph ? "base" : "none") + "/";
    for (const auto& b : m.bones) s += Utf8(b->nameJp) + ":" + std::to_string(b->inIKChain) + ";";
    return s;
  };
  PMXModel fresh;
  ASSERT_TRUE(LoadPmd(fresh, SmallPmdModel()).ok);
  const std::string expected = digest(fresh);
  PMXModel reused;
  FileBuffer pmx = BufferOf(WritePmx(SmallPmxModel()));
  {
    const ConsoleCapture quiet;
    // The PMX fixture loads first into the object that will be reused; ConsoleCapture keeps its
    // output off the console.
    ASSERT_TRUE(PMXImporter::LoadBuffer(reused, XMLConfig(), WideString(u"m.pmx"), pmx, true, nullptr));
  }
  ASSERT_TRUE(LoadPmd(reused, SmallPmdModel()).ok);
  EXPECT_EQ(digest(reused), expected);
  std::weak_ptr<PMXMorph> base = reused.baseMorph;
  std::weak_ptr<PMXIK> ik = reused.ikList[0];
  // Once Clear runs, the base morph and the IK must be destroyed; any reference still held between
  // the model's elements would keep them alive.
  reused.Clear();
  EXPECT_TRUE(base.expired());
  EXPECT_TRUE(ik.expired());
}
