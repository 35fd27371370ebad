// Post-load preparation through the PMX reader: material map, IK-link
// bones, the split and its disabling, tangents, bounding box, the order of
// the simulated bodies and the first pose.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/XMLConfig.h"
#include "mmd/io/PMXImporter.h"
#include "mmd/model/PMXModel.h"
#include "tests/fixtures/BoneModel.h"
#include "tests/fixtures/ConsoleCapture.h"
#include "tests/fixtures/PmxWriter.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace {

XMLConfig Defaults() {
  XMLConfig config;
  config.globalSettings.ApplyDefaults();
  config.bulletPhysics.ApplyDefaults();
  return config;
}

bool Load(PMXModel& model, const PmxModel& desc, const XMLConfig& config, std::string* output = nullptr) {
  std::vector<uint8_t> bytes = WritePmx(desc);
  FileBuffer buffer;
  buffer.Resize(static_cast<uint32_t>(bytes.size()));
  std::memcpy(buffer.bytes.data, bytes.data(), bytes.size());
  ConsoleCapture console;
  bool ok = PMXImporter::LoadBuffer(model, config, WideString(u"/nonexistent/prepare.pmx"), buffer, false, nullptr);
  std::string out = console.Take();
  if (output) *output = out;
  return ok;
}

PmxBone Bone(const char* name, float x, float y, float z, int32_t parent) {
  return RigBone(name, x, y, z, parent, kPmxBoneMovable);
}

// Two triangles in two materials, a leg chain with two IK bones that share
// the knee link, and a vertex morph on each triangle.
PmxModel PreparedModel() {
  PmxModel m;
  const float positions[6][3] = {{0, -1, 0}, {1, 0, 0}, {0, 1, 2}, {-2, 3, 0}, {0, 2, -1}, {1, 2, 0}};
  for (int i = 0; i < 6; ++i) {
    PmxVertex v;
    std::memcpy(v.position, positions[i], sizeof v.position);
    v.normal[0] = i == 0 ? 0.0f : 1.0f;
    v.normal[1] = i == 0 ? 1.0f : 0.0f;
    m.vertices.push_back(v);
  }
  m.indices = {0, 1, 2, 3, 4, 5};
  PmxMaterial a, b;
  a.name = "a";
  a.indexCount = 3;
  b.name = "b";
  b.indexCount = 3;
  m.materials = {a, b};
  m.bones.push_back(Bone("root", 0, 0, 0, -1));
  m.bones.push_back(Bone("thigh", 0, 2, 0, 0));
  m.bones.push_back(Bone("knee", 0, 1, 0, 1));
  m.bones.push_back(Bone("ankle", 0, 0, 0, 2));
  PmxBone ik = Bone("legIK", 0, 0, 0, 0);
  ik.flags |= kPmxBoneIK;
  ik.ikTarget = 3;
  ik.ikLinks = {PmxIKLink{2}, PmxIKLink{1}};
  m.bones.push_back(ik);
  PmxBone ik2 = Bone("kneeIK", 0, 1, 1, 0);
  ik2.flags |= kPmxBoneIK;
  ik2.ikTarget = 3;
  ik2.ikLinks = {PmxIKLink{2}};
  m.bones.push_back(ik2);
  PmxMorph ma, mb;
  ma.name = "ma";
  ma.vertices = {PmxVertexOffset{0, {0, 0.1f, 0}}};
  mb.name = "mb";
  mb.vertices = {PmxVertexOffset{5, {0, 0.1f, 0}}};
  m.morphs = {ma, mb};
  return m;
}

}  // namespace

TEST(PostLoad, MaterialMapLinkBonesTangentsAndBox) {
  PMXModel model;
  XMLConfig config = Defaults();
  ASSERT_TRUE(Load(model, PreparedModel(), config));

  ASSERT_EQ(model.materialMap.count, 6u);
  EXPECT_EQ(model.materialMap[2], 0);
  EXPECT_EQ(model.materialMap[3], 1);

  // Every link of every IK record, duplicates kept.
  ASSERT_EQ(model.ikLinkBones.count, 3u);
  EXPECT_EQ(model.ikLinkBones[0]->index, 2);
  EXPECT_EQ(model.ikLinkBones[1]->index, 1);
  EXPECT_EQ(model.ikLinkBones[2]->index, 2);

  ASSERT_EQ(model.tangents.count, 6u);
  ASSERT_EQ(model.binormals.count, 6u);
  EXPECT_FLOAT_EQ(model.tangents[0].x, 1.0f);
  EXPECT_FLOAT_EQ(model.binormals[0].z, -1.0f);
  EXPECT_NEAR(model.tangents[1].z, -1.0f, 1e-6f);  // (1, 0, 0) turned a right angle about Y

  // Z is read negated.
  EXPECT_FLOAT_EQ(model.boundingBoxMin.x, -2.0f);
  EXPECT_FLOAT_EQ(model.boundingBoxMin.y, -1.0f);
  EXPECT_FLOAT_EQ(model.boundingBoxMin.z, -2.0f);
  EXPECT_FLOAT_EQ(model.boundingBoxMax.x, 1.0f);
  EXPECT_FLOAT_EQ(model.boundingBoxMax.y, 3.0f);
  EXPECT_FLOAT_EQ(model.boundingBoxMax.z, 1.0f);
  EXPECT_FLOAT_EQ(model.boundingBoxSize.y, 4.0f);
  EXPECT_EQ(model.boundingBoxSize.w, 0.0f);
}

TEST(PostLoad, SplitKeepsTwoPartsAndDropsASinglePart) {
  {
    PMXModel model;
    XMLConfig config = Defaults();
    config.globalSettings.splitMeshVertexMorphCombineFlag = 0;
    config.globalSettings.splitMeshVertexMorphExtraFlag = 0;
    std::string out;
    ASSERT_TRUE(Load(model, PreparedModel(), config, &out));
    EXPECT_NE(out.find("Split Mesh Begin(XDEF 0, XDEFEx 0, XDEFExA 0, Morph 1 MorphExtra 0 MorphCombine 0)"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Split Mesh End(2)"), std::string::npos) << out;
    EXPECT_EQ(out.find("Split Mesh Disabled."), std::string::npos);
    ASSERT_EQ(model.splitParts.count, 2u);
    EXPECT_EQ(model.splitParts[0].triangles[0], 1);
    EXPECT_EQ(model.splitParts[1].triangles[1], 1);
  }
  {
    // Without vertex-morph parts only the remaining part exists.
    PMXModel model;
    XMLConfig config = Defaults();
    config.globalSettings.splitMeshVertexMorphFlag = 0;
    std::string out;
    ASSERT_TRUE(Load(model, PreparedModel(), config, &out));
    EXPECT_NE(out.find("Split Mesh End(1)\nSplit Mesh Disabled."), std::string::npos) << out;
    EXPECT_EQ(model.splitParts.count, 0u);
  }
  {
    PMXModel model;
    XMLConfig config = Defaults();
    config.globalSettings.splitMeshFlag = 0;
    std::string out;
    ASSERT_TRUE(Load(model, PreparedModel(), config, &out));
    EXPECT_EQ(out.find("Split Mesh"), std::string::npos);
    EXPECT_EQ(model.splitParts.count, 0u);
  }
}

// The first pose: rest pose plus the IK chains solved; bones outside the
// chains stay where they were read.
TEST(PostLoad, FirstPoseSolvesTheChainsFromRest) {
  PMXModel model;
  ASSERT_TRUE(Load(model, PreparedModel(), Defaults()));
  for (int i : {0, 1, 4, 5}) {
    const PMXBone& b = *model.bones[static_cast<uint32_t>(i)];
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(b.globalMatrix.origin.x, b.origin.x);
    EXPECT_FLOAT_EQ(b.globalMatrix.origin.y, b.origin.y);
    EXPECT_FLOAT_EQ(b.globalMatrix.origin.z, b.origin.z);
  }
  // The knee chain's goal (0, 1, -1) is within reach of the ankle.
  const Vec4& ankle = model.bones[3]->globalMatrix.origin;
  EXPECT_NEAR(ankle.x, 0.0f, 1e-3f);
  EXPECT_NEAR(ankle.y, 1.0f, 1e-3f);
  EXPECT_NEAR(ankle.z, -1.0f, 1e-3f);
  EXPECT_TRUE(model.bones[2]->ikRotated);
}

// Bodies of root-level bones first, then every ancestor's body before its
// descendants' bodies; bodies that follow their bone, frozen bodies and
// bodies without a bone stay out.
TEST(PostLoad, SimulatedBodiesComeAncestorsFirst) {
  PMXModel model;
  model.fileType = kFileTypePMX;
  auto bone = [&](int parent) {
    auto b = std::make_shared<PMXBone>(&model);
    b->index = static_cast<int32_t>(model.bones.count);
    if (parent >= 0) {
      b->originalParentBoneID = parent;
      b->parentBone = model.bones[static_cast<uint32_t>(parent)];
    }
    model.bones.PushBack(b);
  };
  bone(-1);  // 0
  bone(0);   // 1
  bone(1);   // 2
  bone(2);   // 3
  bone(-1);  // 4, a second root-level bone
  bone(4);   // 5
  auto body = [&](int boneIndex, uint8_t mode, uint8_t frozen = 0) {
    auto r = std::make_shared<PMXRigidBody>(&model);
    r->index = static_cast<int32_t>(model.rigidBodies.count);
    r->rigidBodyType = mode;
    r->freezed = frozen;
    if (boneIndex >= 0) r->bone = model.bones[static_cast<uint32_t>(boneIndex)];
    model.rigidBodies.PushBack(r);
  };
  body(3, 1);     // 0
  body(2, 2);     // 1
  body(5, 1);     // 2
  body(1, 0);     // 3: follows its bone
  body(1, 1, 1);  // 4: frozen
  body(-1, 1);    // 5: no bone
  body(1, 1);     // 6
  body(0, 1);     // 7: root-level bone
  model.BuildSimulatedBodies();
  std::vector<int> order;
  for (auto& r : model.simulatedBodies) order.push_back(r->index);
  ASSERT_EQ(order.size(), 5u);
  EXPECT_EQ(order.front(), 7);
  auto position = [&](int index) { return std::find(order.begin(), order.end(), index) - order.begin(); };
  // bone 1 (body 6) above bone 2 (body 1) above bone 3 (body 0).
  EXPECT_LT(position(6), position(1));
  EXPECT_LT(position(1), position(0));
  EXPECT_EQ(order, (std::vector<int>{7, 6, 2, 1, 0}));
}

// The order as the exchanges define it, each asked of IsAncestorOrSelf.
std::vector<int> OrderByWalking(const PMXModel& model) {
  std::vector<std::shared_ptr<PMXRigidBody>> list;
  for (const auto& r : model.rigidBodies)
    if (r->rigidBodyType != 0 && !r->freezed && r->bone) list.push_back(r);
  for (size_t p = 0; p + 1 < list.size(); ++p) {
    if (list[p]->bone->originalParentBoneID < 0) continue;
    for (size_t j = p + 1; j < list.size(); ++j) {
      if (list[j]->bone->originalParentBoneID < 0) {
        std::swap(list[p], list[j]);
        break;
      }
      if (PMXModel::IsAncestorOrSelf(list[p]->bone.get(), list[j]->bone.get())) std::swap(list[p], list[j]);
    }
  }
  std::vector<int> order;
  for (const auto& r : list) order.push_back(r->index);
  return order;
}

struct BodyOrderCase {
  const char* name;
  int bones;
  int bodies;
  int parentWindow;  // a bone's parent is one of the this many bones before it
  int rootLevelPercent;
  bool sharedRoot;   // root-level bones hang under a root bone outside the list
  bool loop;         // the first two bones are each other's parent
};

// Whatever the tree, the simulated bodies come in exactly the order the
// exchanges make when every question walks up the bone chain: bodies on
// one bone, root-level bones among the others, deep chains, broad trees, a
// parent loop.
TEST(PostLoad, SimulatedBodyOrderIsTheWalkingOrder) {
  const BodyOrderCase cases[] = {
      {"BroadTree", 60, 200, 60, 5, false, false},
      {"DeepChain", 300, 120, 1, 0, true, false},
      {"NarrowTrees", 200, 300, 3, 10, true, false},
      {"BodiesShareBones", 8, 150, 2, 20, false, false},
      {"ParentLoop", 40, 80, 4, 5, false, true},
  };
  for (const BodyOrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(static_cast<uint32_t>(c.bones * 7919 + c.bodies));
    PMXModel model;
    model.fileType = kFileTypePMX;
    auto root = std::make_shared<PMXBone>(&model);
    if (c.sharedRoot) model.SetRootBone(root);
    for (int i = 0; i < c.bones; ++i) {
      auto b = std::make_shared<PMXBone>(&model);
      b->index = i;
      const bool rootLevel = i == 0 || static_cast<int>(random() % 100) < c.rootLevelPercent;
      if (!rootLevel) {
        const int parent = i - 1 - static_cast<int>(random() % static_cast<uint32_t>(std::min(i, c.parentWindow)));
        b->originalParentBoneID = parent;
        b->parentBone = model.bones[static_cast<uint32_t>(parent)];
      } else if (c.sharedRoot) {
        b->parentBone = root;
      }
      model.bones.PushBack(b);
    }
    if (c.loop) {
      model.bones[0]->originalParentBoneID = 1;
      model.bones[0]->parentBone = model.bones[1];
      model.bones[1]->originalParentBoneID = 0;
      model.bones[1]->parentBone = model.bones[0];
    }
    for (int i = 0; i < c.bodies; ++i) {
      auto r = std::make_shared<PMXRigidBody>(&model);
      r->index = i;
      r->rigidBodyType = static_cast<uint8_t>(random() % 3);
      r->freezed = random() % 10 == 0 ? 1 : 0;
      r->bone = model.bones[random() % static_cast<uint32_t>(c.bones)];
      model.rigidBodies.PushBack(r);
    }
    const std::vector<int> expected = OrderByWalking(model);
    model.BuildSimulatedBodies();
    std::vector<int> order;
    for (auto& r : model.simulatedBodies) order.push_back(r->index);
    EXPECT_EQ(order, expected);
    if (c.loop) model.bones[0]->parentBone.reset();
  }
}

TEST(PostLoad, AncestorOrSelf) {
  PMXBone a, b, c;
  b.parentBone = std::shared_ptr<PMXBone>(&a, [](PMXBone*) {});
  c.parentBone = std::shared_ptr<PMXBone>(&b, [](PMXBone*) {});
  EXPECT_TRUE(PMXModel::IsAncestorOrSelf(&c, &c));
  EXPECT_TRUE(PMXModel::IsAncestorOrSelf(&c, &a));
  EXPECT_FALSE(PMXModel::IsAncestorOrSelf(&a, &c));
  EXPECT_FALSE(PMXModel::IsAncestorOrSelf(nullptr, &a));
}
