// Skeleton of the scene builder: which bones get nodes, where the humanoid
// roles re-hang them, the extra bones, translations, bind data, skins and
// cluster weights.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fbx/base/FbxAffineMatrix.h"
#include "fbx/scene/FbxCluster.h"
#include "fbx/scene/FbxGeometry.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxSkeleton.h"
#include "fbx/scene/FbxSkin.h"
#include "tests/export/ExportTestSupport.h"

namespace scene_skeleton_test {

using namespace export_test_support;

class SceneSkeleton : public SceneFixture {
 protected:
  // A humanoid-like tree. センター carries nothing and its children are all
  // role bones, so it is folded away; the "dummy" chain carries nothing at all.
  void BuildTree() {
    AddVertex(*model, 0, 0, 0);
    AddTriangle(*model, 0, 0, 0);
    auto root = AddBone(*model, u"全ての親", nullptr, 0, 0, 0);
    auto center = AddBone(*model, u"センター", root, 0, 8, 0);
    auto lower = AddBone(*model, u"下半身", center, 0, 10, 0);
    lower->bodyBoneType = 1;
    auto upper = AddBone(*model, u"上半身", center, 0, 11, 0);
    upper->bodyBoneType = 2;
    auto dummy = AddBone(*model, u"dummy", root, 1, 1, 1);
    AddBone(*model, u"dummy2", dummy, 2, 2, 2);
    auto shoulder = AddBone(*model, u"左肩", upper, 1, 14, 0);
    shoulder->armBoneType = 1;
    auto twist = AddBone(*model, u"左腕捩", shoulder, 2, 14, 0);
    twist->weightedVertexCount = 1;
    auto arm = AddBone(*model, u"左腕", twist, 3, 14, 0);
    arm->armBoneType = 2;
    auto wrist = AddBone(*model, u"左手首", arm, 6, 14, 0);
    wrist->handBoneType = 1;
    auto thumb1 = AddBone(*model, u"左親指１", wrist, 7, 14, 1);
    thumb1->handBoneType = 2;
    auto leg = AddBone(*model, u"左足", lower, 1, 9, 0);
    leg->legBoneType = 1;
    auto legTwist = AddBone(*model, u"左足捩", leg, 1, 8, 0);
    legTwist->inIKChain = 1;
    auto knee = AddBone(*model, u"左ひざ", legTwist, 1, 5, 0);
    knee->legBoneType = 2;
    model->rootBone = root;

    thumb0 = std::make_shared<PMXBone>(model.get());
    thumb0->index = 100;  // made by the model, not in the file
    thumb0->nameJp = WideString(u"左親指０");
    thumb0->origin = MakeVec4(6.5f, 14, 0.5f, 0);
    thumb0->sortedBoneID = 50;
    thumb0->skeletonName = NarrowString("LeftThumb0M");
    model->leftThumbBone = thumb0;

    GlobalSettingsBlock& gs = config.globalSettings;
    gs.nullBoneFlag = 0;
    gs.parseHierarchyFlag = 0;
    gs.dummyCharBoneFlag = 0;
    gs.bodyBone4Mecanim = gs.armBone4Mecanim = gs.legBone4Mecanim = gs.handBone4Mecanim = 1;
  }

  FbxNode* Build() {
    SceneBuilder& b = Builder();
    SceneBuilder::CreateMesh(b);
    return SceneBuilder::CreateSkeleton(b);
  }

  PMXBone& Bone(const char16_t* name) { return *model->FindBone(WideString(name)); }

  // The name of the bone whose node is the parent of the named bone's node;
  // "-" without node, "" for a node without parent.
  std::string ParentOf(PMXBone& bone) {
    if (!bone.fbxNode) return "-";
    FbxNode* parent = bone.fbxNode->GetParent();
    if (!parent) return "";
    auto* owner = static_cast<PMXBone*>(parent->GetUserDataPtr(parent->GetUniqueID()));
    return owner ? owner->skeletonName.str() : "?";
  }

  std::string NameOf(const char16_t* name) { return Bone(name).skeletonName.str(); }

  SharedHandle<PMXBone> thumb0;
};

TEST_F(SceneSkeleton, BoneTreeFoldsEmptyBonesAndRehangsRoles) {
  BuildTree();
  FbxNode* root = Build();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root, Bone(u"全ての親").fbxNode);
  EXPECT_EQ(root->GetParent(), nullptr);  // attached to the scene only after the bake

  const struct {
    const char16_t* bone;
    const char16_t* parent;  // nullptr: no node at all; u"": the top node
  } table[] = {
      {u"全ての親", u""},
      {u"センター", nullptr},         // carries nothing, its role children are re-hung
      {u"下半身", u"全ての親"},       // the lower body right under the top node
      {u"上半身", u"下半身"},         // body role 2 under the lower body
      {u"dummy", nullptr},            // nothing below it either
      {u"dummy2", nullptr},
      {u"左肩", u"上半身"},
      {u"左腕捩", u"左肩"},
      {u"左腕", u"左肩"},             // arm role 2 under arm role 1, past the twist bone
      {u"左手首", u"左腕"},
      {u"左足", u"下半身"},
      {u"左足捩", u"左足"},
      {u"左ひざ", u"左足"},
  };
  for (const auto& row : table) {
    PMXBone& bone = Bone(row.bone);
    const std::string expected = !row.parent ? "-" : row.parent[0] ? NameOf(row.parent) : "";
    EXPECT_EQ(ParentOf(bone), expected) << bone.skeletonName.str();
  }
  // Thumb base between the wrist and the first thumb bone.
  ASSERT_NE(thumb0->fbxNode, nullptr);
  EXPECT_EQ(ParentOf(*thumb0), NameOf(u"左手首"));
  EXPECT_EQ(ParentOf(Bone(u"左親指１")), "LeftThumb0M");
  EXPECT_EQ(static_cast<FbxSkeleton*>(thumb0->fbxNode->GetNodeAttribute())->GetSkeletonType(),
            FbxSkeleton::eLimbNode);

  // Export parents for the side files.
  EXPECT_EQ(Bone(u"上半身").parentBoneID, Bone(u"下半身").sortedBoneID);
  EXPECT_EQ(Bone(u"左腕").parentBoneID, Bone(u"左肩").sortedBoneID);
  EXPECT_EQ(Bone(u"左親指１").parentBoneID, 50);
  EXPECT_EQ(Bone(u"全ての親").parentBoneID, -1);
  EXPECT_EQ(Bone(u"dummy").parentBoneID, -1);

  auto* rootSkeleton = static_cast<FbxSkeleton*>(root->GetNodeAttribute());
  EXPECT_EQ(rootSkeleton->GetSkeletonType(), FbxSkeleton::eRoot);
  auto* upperSkeleton = static_cast<FbxSkeleton*>(Bone(u"上半身").fbxNode->GetNodeAttribute());
  EXPECT_EQ(upperSkeleton->GetSkeletonType(), FbxSkeleton::eLimbNode);
}

TEST_F(SceneSkeleton, TranslationsAreRelativeToTheExportedParentAndScaled) {
  BuildTree();
  config.globalSettings.vertexScale = 0.1;
  Build();
  const float s = 0.1f;
  PMXBone& upper = Bone(u"上半身");
  // Rest position minus that of 下半身, its new parent (1), scaled.
  const FbxDouble3 t = upper.fbxNode->LclTranslation.Get();
  EXPECT_EQ(t[1], static_cast<float>(1.0f * s));
  PMXBone& arm = Bone(u"左腕");
  EXPECT_EQ(arm.fbxNode->LclTranslation.Get()[0], static_cast<float>(2.0f * s));  // 3 - 1 (左肩)
  EXPECT_EQ(arm.bindMatrix.m[12], 3.0f);
  EXPECT_EQ(arm.bindMatrix.m[13], 14.0f);
  EXPECT_EQ(arm.bindMatrix.m[0], 1.0f);

  // Cluster link matrix: identity basis, the rest position scaled.
  FbxSkin* skin = builder->skin;
  ASSERT_NE(skin, nullptr);
  const FbxCluster* armCluster = nullptr;
  for (int i = 0; i < skin->GetClusterCount(); ++i) {
    if (skin->GetCluster(i)->GetLink() == arm.fbxNode) armCluster = skin->GetCluster(i);
  }
  ASSERT_NE(armCluster, nullptr);
  EXPECT_STREQ(armCluster->GetName(), arm.skeletonName.c_str());
  FbxAffineMatrix link;
  armCluster->GetTransformLinkMatrix(link);
  EXPECT_EQ(link[3][0], static_cast<double>(static_cast<float>(3.0f * s)));
  EXPECT_EQ(link[3][1], static_cast<double>(static_cast<float>(14.0f * s)));
  EXPECT_EQ(link[3][3], 1.0);
  EXPECT_EQ(link[0][0], 1.0);
  EXPECT_EQ(link[0][1], 0.0);
  EXPECT_EQ(armCluster->GetLinkMode(), FbxCluster::eNormalize);
}

TEST_F(SceneSkeleton, NullBoneFlagExportsEveryBoneAndParseHierarchyFlattens) {
  BuildTree();
  config.globalSettings.nullBoneFlag = 1;
  config.globalSettings.parseHierarchyFlag = 1;
  Build();
  for (const auto& bone : model->bones) {
    ASSERT_NE(bone->fbxNode, nullptr) << bone->skeletonName.str();
    if (bone.get() == model->rootBone.get()) continue;
    EXPECT_EQ(bone->fbxNode->GetParent(), model->rootBone->fbxNode) << bone->skeletonName.str();
  }
  // Flat: the translation is the rest position itself (2), scaled.
  EXPECT_EQ(Bone(u"dummy2").fbxNode->LclTranslation.Get()[0], 4.0);
  // One cluster per bone (and the thumb base) in the single skin.
  EXPECT_EQ(builder->skin->GetClusterCount(), static_cast<int>(model->bones.count) + 1);
}

TEST_F(SceneSkeleton, CharBoneSitsBetweenTheRootAndItsChildren) {
  BuildTree();
  config.globalSettings.dummyCharBoneFlag = 1;
  auto charBone = std::make_shared<PMXBone>(model.get());
  charBone->index = 101;
  charBone->nameJp = WideString(u"キャラ");
  charBone->skeletonName = NarrowString("Char");
  charBone->sortedBoneID = 7;
  model->charBone = charBone;
  config.globalSettings.nullBoneFlag = 1;
  Build();
  ASSERT_NE(charBone->fbxNode, nullptr);
  EXPECT_EQ(ParentOf(*charBone), NameOf(u"全ての親"));
  EXPECT_EQ(model->rootBone->fbxNode->GetChildCount(), 1);
  EXPECT_EQ(ParentOf(Bone(u"下半身")), "Char");
  EXPECT_EQ(ParentOf(Bone(u"センター")), "Char");
  EXPECT_EQ(ParentOf(Bone(u"dummy")), "Char");
  EXPECT_EQ(Bone(u"dummy").parentBoneID, 7);
  // A bone made by the model: one cluster, no control points.
  int charClusters = 0;
  for (int i = 0; i < builder->skin->GetClusterCount(); ++i) {
    const FbxCluster* cluster = builder->skin->GetCluster(i);
    if (cluster->GetLink() == charBone->fbxNode) {
      ++charClusters;
      EXPECT_EQ(cluster->GetControlPointIndicesCount(), 0);
    }
  }
  EXPECT_EQ(charClusters, 1);
}

// The export test alone: the bone itself first, then its children, the
// role children skipped while their kind is re-hung.
TEST_F(SceneSkeleton, IsBoneExportedAsksTheBoneThenItsChildren) {
  enum Change { kNone, kBodyRolesOff, kChildWeighted, kChildWithBody, kNullBones };
  const struct {
    const char16_t* bone;
    Change change;
    bool exported;
  } table[] = {
      {u"全ての親", kNone, true},          // the root
      {u"左腕捩", kNone, true},            // weighted
      {u"左足捩", kNone, true},            // in an IK chain
      {u"左肩", kNone, true},              // a role
      {u"dummy", kNone, false},            // nothing below either
      {u"センター", kNone, false},          // its only children are skipped role bones
      {u"センター", kBodyRolesOff, true},   // ... which count once not re-hung
      {u"dummy", kChildWeighted, true},
      {u"dummy", kChildWithBody, true},
      {u"dummy", kNullBones, true},
  };
  for (const auto& row : table) {
    model = std::make_shared<PMXModel>();
    BuildTree();
    if (row.change == kBodyRolesOff) config.globalSettings.bodyBone4Mecanim = 0;
    if (row.change == kChildWeighted) Bone(u"dummy2").weightedVertexCount = 1;
    if (row.change == kChildWithBody) Bone(u"dummy2").hasRigidBody = 1;
    if (row.change == kNullBones) config.globalSettings.nullBoneFlag = 1;
    EXPECT_EQ(SceneBuilder::IsBoneExported(*model, Bone(row.bone), config), row.exported)
        << NameOf(row.bone) << " change " << row.change;
  }
}

// The thumb and character operations called on their own, outside a
// skeleton walk: each makes its node and runs what hangs under it to the end.
TEST_F(SceneSkeleton, ThumbAndCharacterOperationsRunAlone) {
  BuildTree();
  config.globalSettings.nullBoneFlag = 1;
  auto charBone = std::make_shared<PMXBone>(model.get());
  charBone->index = 101;
  charBone->origin = MakeVec4(0, 1, 0, 0);
  charBone->skeletonName = NarrowString("Char");
  model->charBone = charBone;
  SceneBuilder& b = Builder();

  FbxNode* hand = FbxNode::Create(scene, "hand");
  const Matrix4 handBind = Matrix4::Identity();
  FbxNode* thumbBase = SceneBuilder::CreateThumb0Node(handBind, hand, b, thumb0.get());
  ASSERT_NE(thumbBase, nullptr);
  EXPECT_EQ(thumbBase->GetParent(), hand);
  ASSERT_NE(Bone(u"左親指１").fbxNode, nullptr);
  EXPECT_EQ(ParentOf(Bone(u"左親指１")), "LeftThumb0M");
  // 7 - 6.5 along x, scaled by 2.
  EXPECT_EQ(Bone(u"左親指１").fbxNode->LclTranslation.Get()[0], 1.0);
  EXPECT_EQ(b.skeletonWalk, nullptr);

  FbxNode* top = FbxNode::Create(scene, "top");
  FbxNode* charNode = SceneBuilder::CreateCharNode(Matrix4::Identity(), top, b, charBone.get());
  ASSERT_NE(charNode, nullptr);
  EXPECT_EQ(charNode->GetParent(), top);
  // The lower body first, then the root's children and everything below them.
  ASSERT_EQ(charNode->GetChildCount(), 3);
  EXPECT_EQ(charNode->GetChild(0), Bone(u"下半身").fbxNode);
  EXPECT_EQ(charNode->GetChild(1), Bone(u"センター").fbxNode);
  EXPECT_EQ(charNode->GetChild(2), Bone(u"dummy").fbxNode);
  EXPECT_EQ(ParentOf(Bone(u"dummy2")), NameOf(u"dummy"));
  EXPECT_EQ(ParentOf(Bone(u"左ひざ")), NameOf(u"左足"));
  EXPECT_EQ(Bone(u"dummy").fbxNode->LclTranslation.Get()[1], 0.0);  // (1 - 1) from the character bone
  // A second call changes nothing.
  EXPECT_EQ(SceneBuilder::CreateCharNode(Matrix4::Identity(), top, b, charBone.get()), charNode);
  EXPECT_EQ(charNode->GetChildCount(), 3);

  // Without a character bone the children stay under the given node.
  model->charBone = nullptr;
  for (const auto& bone : model->bones) bone->fbxNode = nullptr;
  FbxNode* other = FbxNode::Create(scene, "other");
  EXPECT_EQ(SceneBuilder::CreateCharNode(Matrix4::Identity(), other, b, nullptr), nullptr);
  ASSERT_NE(Bone(u"dummy").fbxNode, nullptr);
  EXPECT_EQ(Bone(u"dummy").fbxNode->GetParent(), other);
}

// A bone left out hands its children to the node given, with the bind
// matrix given; called alone, the operation places the whole subtree.
TEST_F(SceneSkeleton, ChildNodesOfAFoldedBoneGoUnderTheGivenNode) {
  BuildTree();
  Bone(u"dummy2").weightedVertexCount = 1;
  auto leaf = AddBone(*model, u"leaf", model->FindBone(WideString(u"dummy2")), 2, 5, 2);
  leaf->weightedVertexCount = 1;
  SceneBuilder& b = Builder();
  FbxNode* under = FbxNode::Create(scene, "under");
  Matrix4 bind = Matrix4::Identity();
  bind.m[12] = 1;
  SceneBuilder::CreateChildNodes(b, under, bind, &Bone(u"dummy"));
  EXPECT_EQ(Bone(u"dummy").fbxNode, nullptr);
  ASSERT_NE(Bone(u"dummy2").fbxNode, nullptr);
  EXPECT_EQ(Bone(u"dummy2").fbxNode->GetParent(), under);
  EXPECT_EQ(Bone(u"dummy2").fbxNode->LclTranslation.Get()[0], 2.0);  // (2 - 1) * 2
  EXPECT_EQ(ParentOf(*leaf), NameOf(u"dummy2"));
  EXPECT_EQ(b.skeletonWalk, nullptr);
}

// A chain as deep as a large model's bone count under the root, with
// nothing to export: every bone is folded and hands the walk to its child,
// and the export test of the first looks down the whole chain. A walk that
// kept a call per bone on the stack would overflow it here.
TEST_F(SceneSkeleton, DeepFoldedChainIsWalkedWithoutRecursion) {
  constexpr int kBones = 50000;
  SharedHandle<PMXBone> parent;
  for (int i = 0; i < kBones; ++i) parent = AddBone(*model, u"b", parent, 0, static_cast<float>(i), 0);
  auto leaf = AddBone(*model, u"leaf", model->bones[0], 0, 1, 0);
  leaf->weightedVertexCount = 1;
  model->rootBone = model->bones[0];
  config.globalSettings.nullBoneFlag = 0;
  SceneBuilder& b = Builder();
  FbxNode* root = SceneBuilder::CreateSkeleton(b);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetChildCount(), 1);
  EXPECT_EQ(root->GetChild(0), leaf->fbxNode);
  EXPECT_EQ(model->bones[1]->fbxNode, nullptr);
  EXPECT_EQ(parent->fbxNode, nullptr);
  EXPECT_FALSE(SceneBuilder::IsBoneExported(*model, *model->bones[1], config));
}

TEST_F(SceneSkeleton, ASecondSceneNeverReusesTheNodesOfTheFirst) {
  BuildTree();
  Build();
  FbxNode* first = Bone(u"上半身").fbxNode;
  scene = FbxScene::Create(manager, "");
  Build();
  ASSERT_NE(Bone(u"上半身").fbxNode, nullptr);
  EXPECT_NE(Bone(u"上半身").fbxNode, first);
  EXPECT_EQ(Bone(u"上半身").fbxNode->GetScene(), scene);
}

// Weights of every deform type, over three parts of which one is empty.
TEST_F(SceneSkeleton, ClusterWeightsFollowTheDeformTypeInEveryPart) {
  auto a = AddBone(*model, u"a", nullptr, 0, 0, 0);
  auto b = AddBone(*model, u"b", a, 0, 1, 0);
  model->rootBone = a;
  config.globalSettings.nullBoneFlag = 1;
  struct Row {
    int32_t type;
    int32_t bones[4];
    float weights[4];
  } rows[] = {
      {kDeformBDEF1, {1, 0, 0, 0}, {1, 0, 0, 0}},
      {kDeformBDEF2, {1, 1, 0, 0}, {0.25f, 0.5f, 0, 0}},        // both name b: summed
      {kDeformSDEF, {0, 1, 0, 0}, {0.75f, 0.25f, 0, 0}},
      {kDeformBDEF4, {0, 1, 1, 1}, {0.1f, 0.2f, 0.3f, 0.0f}},   // a zero weight counts nothing
      {kDeformQDEF, {1, 0, 0, 1}, {0.5f, 0.2f, 0.2f, 0.1f}},
      {kDeformBDEF2, {0, 0, 1, 1}, {1, 0, 0.5f, 0.5f}},          // only the first two count
      {7, {1, 1, 1, 1}, {1, 1, 1, 1}},                           // unknown type: no weight
  };
  for (const Row& row : rows) {
    const uint32_t v = AddVertex(*model, 0, 0, 0);
    VertexDeform& d = model->deforms[v];
    d.deformType = row.type;
    for (int k = 0; k < 4; ++k) {
      d.boneIndex[k] = row.bones[k];
      d.weight[k] = row.weights[k];
    }
  }
  AddTriangle(*model, 0, 1, 2);
  AddTriangle(*model, 3, 4, 5);
  AddMaterial(*model, 6);
  PMXMeshPart first = MakePart(1, 2, 0, 7);
  first.materials[0] = 1;
  first.triangles[0] = 1;
  for (int v : {0, 1, 2, 6}) first.vertices[v] = 1;
  PMXMeshPart empty = MakePart(1, 2, 0, 7);
  PMXMeshPart last = MakePart(1, 2, 0, 7);
  last.materials[0] = 1;
  last.triangles[1] = 1;
  for (int v : {3, 4, 5}) last.vertices[v] = 1;
  model->splitParts.PushBack(std::move(first));
  model->splitParts.PushBack(std::move(empty));
  model->splitParts.PushBack(std::move(last));

  SceneBuilder& sb = BuildSplitMeshes();
  SceneBuilder::CreateSkeleton(sb);

  ASSERT_NE(sb.parts[0].skin, nullptr);
  EXPECT_EQ(sb.parts[1].skin, nullptr);  // the empty part has no mesh to skin
  ASSERT_NE(sb.parts[2].skin, nullptr);
  EXPECT_EQ(sb.parts[0].mesh->GetDeformerCount(), 1);
  EXPECT_EQ(sb.parts[0].mesh->GetDeformer(0), sb.parts[0].skin);

  auto weightsOf = [&](FbxSkin* skin, const PMXBone& bone) {
    std::map<int, double> out;
    for (int i = 0; i < skin->GetClusterCount(); ++i) {
      const FbxCluster* c = skin->GetCluster(i);
      if (c->GetLink() != bone.fbxNode) continue;
      for (int k = 0; k < c->GetControlPointIndicesCount(); ++k) {
        out[c->GetControlPointIndices()[k]] = c->GetControlPointWeights()[k];
        // Each point once, in mesh order.
        if (k > 0) {
          EXPECT_LT(c->GetControlPointIndices()[k - 1], c->GetControlPointIndices()[k]) << c->GetName();
        }
      }
    }
    return out;
  };
  // Part 0: model vertices 0, 1, 2, 6 as points 0-3.
  EXPECT_EQ(weightsOf(sb.parts[0].skin, *b),
            (std::map<int, double>{{0, 1.0}, {1, 0.25 + 0.5}, {2, static_cast<double>(0.25f)}}));
  EXPECT_EQ(weightsOf(sb.parts[0].skin, *a), (std::map<int, double>{{2, static_cast<double>(0.75f)}}));
  // Part 2: model vertices 3, 4, 5 as points 0-2.
  EXPECT_EQ(weightsOf(sb.parts[2].skin, *b),
            (std::map<int, double>{{0, static_cast<double>(0.2f) + static_cast<double>(0.3f)},
                                   {1, 0.5 + static_cast<double>(0.1f)}}));
  EXPECT_EQ(weightsOf(sb.parts[2].skin, *a),
            (std::map<int, double>{{0, static_cast<double>(0.1f)},
                                   {1, static_cast<double>(0.2f) + static_cast<double>(0.2f)},
                                   {2, 1.0}}));
  // Every file bone has one cluster in each skin, empty or not.
  EXPECT_EQ(sb.parts[0].skin->GetClusterCount(), 2);
  EXPECT_EQ(sb.parts[2].skin->GetClusterCount(), 2);
}

}  // namespace scene_skeleton_test
