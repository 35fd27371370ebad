#include <algorithm>

#include "export/SceneBuilder.h"
#include "fbx/base/FbxAffineMatrix.h"
#include "fbx/scene/FbxCluster.h"
#include "fbx/scene/FbxGeometry.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSkeleton.h"
#include "fbx/scene/FbxSkin.h"

namespace VELDRUN {
namespace {

const char16_t* const kLowerBodyName = u"下半身";

bool Contains(const WideString& text, const char16_t* piece) {
  return text.view().find(std::u16string_view(piece)) != std::u16string_view::npos;
}

Matrix4 BindMatrixOf(const PMXBone& bone) {
  Matrix4 m = Matrix4::Identity();
  m.m[12] = bone.origin.x;
  m.m[13] = bone.origin.y;
  m.m[14] = bone.origin.z;
  m.m[15] = bone.origin.w;
  return m;
}

// The cluster's bind pose: the transposed basis of the bind matrix and its
// origin scaled into scene units.
FbxAffineMatrix TransformLinkOf(const Matrix4& b, float s) {
  FbxAffineMatrix link;
  link[0] = FbxVector4(b.m[0], b.m[4], b.m[8], 0.0);
  link[1] = FbxVector4(b.m[1], b.m[5], b.m[9], 0.0);
  link[2] = FbxVector4(b.m[2], b.m[6], b.m[10], 0.0);
  link[3] = FbxVector4(static_cast<float>(b.m[12] * s), static_cast<float>(b.m[13] * s),
                       static_cast<float>(b.m[14] * s), 1.0);
  return link;
}

// The weight the vertex gives bone d by its deform type; 0 for none.
double VertexWeight(const VertexDeform& deform, int32_t d) {
  int used = 0;
  switch (deform.deformType) {
    case kDeformBDEF1:
      return deform.boneIndex[0] == d && deform.weight[0] > 0 ? deform.weight[0] : 0.0;
    case kDeformBDEF2:
    case kDeformSDEF:
      used = 2;
      break;
    case kDeformBDEF4:
    case kDeformQDEF:
      used = 4;
      break;
    default:
      return 0.0;
  }
  double sum = 0.0;
  for (int k = 0; k < used; ++k) {
    if (deform.weight[k] > 0 && deform.boneIndex[k] == d) sum += deform.weight[k];
  }
  return sum;
}

FbxCluster* MakeCluster(SceneBuilder& builder, PMXBone& bone, FbxNode* node, FbxSkin* skin) {
  FbxCluster* cluster = FbxCluster::Create(builder.scene, bone.skeletonName.c_str());
  if (!cluster) return nullptr;
  cluster->SetLink(node);
  cluster->SetLinkMode(FbxCluster::eNormalize);
  cluster->SetTransformLinkMatrix(TransformLinkOf(bone.bindMatrix, builder.Scale()));
  if (skin) skin->AddCluster(cluster);
  return cluster;
}

// The skin that takes the clusters of bones made by the model: the first
// part's, or the single mesh's. An empty first part has none, so the next
// part that has one stands in.
FbxSkin* FirstSkin(const SceneBuilder& builder) {
  if (builder.parts.empty()) return builder.skin;
  for (const SceneMeshPart& part : builder.parts) {
    if (part.skin) return part.skin;
  }
  return nullptr;
}

void CreateClusters(SceneBuilder& builder, PMXBone& bone, FbxNode* node) {
  const PMXModel& model = *builder.model;
  const int32_t d = bone.index;
  if (d < 0 || static_cast<uint32_t>(d) >= model.bones.count) {
    MakeCluster(builder, bone, node, FirstSkin(builder));
    return;
  }
  if (!builder.boneVertices.built) builder.boneVertices.Build(model);
  const SceneBoneVertices& index = builder.boneVertices;
  const uint32_t* first = index.list.data() + index.start[static_cast<uint32_t>(d)];
  const uint32_t* last = index.list.data() + index.start[static_cast<uint32_t>(d) + 1];
  // A vertex's point is its place among the mesh's vertices (the kept ones
  // of a part).
  auto addPoints = [&](FbxCluster* cluster, const std::vector<int32_t>* pointOf) {
    for (const uint32_t* v = first; v != last; ++v) {
      const int32_t point = pointOf ? (*v < pointOf->size() ? (*pointOf)[*v] : -1) : static_cast<int32_t>(*v);
      if (point < 0) continue;
      const double weight = VertexWeight(model.deforms[*v], d);
      if (weight > 0) cluster->AddControlPointIndex(point, weight);
    }
  };
  if (builder.parts.empty()) {
    if (FbxCluster* cluster = MakeCluster(builder, bone, node, builder.skin)) addPoints(cluster, nullptr);
    return;
  }
  for (uint32_t p = 0; p < builder.parts.count; ++p) {
    // An empty part has no mesh and no skin: nothing to weight.
    if (!builder.parts[p].skin) continue;
    if (FbxCluster* cluster = MakeCluster(builder, bone, node, builder.parts[p].skin)) {
      static const std::vector<int32_t> kNoPoints;
      addPoints(cluster, p < index.partPoints.size() ? &index.partPoints[p] : &kNoPoints);
    }
  }
}

// Node, skeleton attribute, bind matrix and translation: what bone and
// extra-bone nodes share.
FbxNode* MakeBoneNode(SceneBuilder& builder, const Matrix4& parentBind, PMXBone& bone,
                      int skeletonType) {
  const GlobalSettingsBlock& gs = builder.Settings();
  FbxSkeleton* skeleton = FbxSkeleton::Create(builder.scene, bone.skeletonName.c_str());
  FbxNode* node = FbxNode::Create(builder.scene, bone.skeletonName.c_str());
  if (!skeleton || !node) return nullptr;
  skeleton->SetSkeletonType(static_cast<FbxSkeleton::EType>(skeletonType));
  bone.fbxNode = node;
  node->SetUserDataPtr(node->GetUniqueID(), &bone);
  node->SetRotationOrder(0, 0);
  node->SetRotationOrder(1, 0);

  bone.SetBindMatrix(BindMatrixOf(bone));
  Vec4 t = bone.origin;
  if (!gs.parseHierarchyFlag) {
    t = MakeVec4(bone.origin.x - parentBind.m[12], bone.origin.y - parentBind.m[13], bone.origin.z - parentBind.m[14],
                 0.0f);
  }
  node->SetNodeAttribute(skeleton);
  const float s = builder.Scale();
  FbxDouble3 translation;
  translation[0] = static_cast<float>(t.x * s);
  translation[1] = static_cast<float>(t.y * s);
  translation[2] = static_cast<float>(t.z * s);
  node->LclTranslation.Set(translation);
  return node;
}

void AttachToParent(FbxNode* parentNode, FbxNode* node, PMXBone& bone) {
  if (!parentNode) return;
  parentNode->AddChild(node);
  if (auto* parentBone = static_cast<PMXBone*>(parentNode->GetUserDataPtr(parentNode->GetUniqueID()))) {
    bone.parentBoneID = parentBone->sortedBoneID;
  }
}

int32_t RoleOf(const PMXBone& bone, int kind) {
  switch (kind) {
    case 0: return bone.bodyBoneType;
    case 1: return bone.armBoneType;
    case 2: return bone.legBoneType;
    default: return bone.handBoneType;
  }
}

// Hangs the children with a role of the kind above 1 under their role
// predecessor (body role 2 under the lower body).
void RehangRoleChildren(SceneBuilder& builder, const AlignedArray<SharedHandle<PMXBone>>& children, int kind) {
  const PMXModel& model = *builder.model;
  for (const SharedHandle<PMXBone>& child : children) {
    if (!child) continue;
    const int32_t role = RoleOf(*child, kind);
    if (role <= 1) continue;
    PMXBone* target = nullptr;
    if (kind == 0 && role == 2) {
      target = model.FindBone(WideString(kLowerBodyName)).get();
    } else {
      for (PMXBone* a = child->parentBone.get(); a; a = a->parentBone.get()) {
        if (RoleOf(*a, kind) == role - 1) {
          target = a;
          break;
        }
      }
    }
    // A predecessor without a node yet would leave the child outside the
    // tree; the plain child walk places it instead.
    if (target && target->fbxNode) {
      SceneBuilder::CreateBoneNode(builder, target->fbxNode, target->bindMatrix, child.get());
    }
  }
}

}  // namespace

FbxNode* SceneBuilder::CreateSkeleton(SceneBuilder& builder) {
  PMXModel& model = *builder.model;
  // The model may have changed since an earlier scene.
  builder.boneVertices.built = false;
  // Nodes of an earlier scene must not be taken for this one's.
  for (const SharedHandle<PMXBone>& bone : model.bones) {
    if (bone) bone->fbxNode = nullptr;
  }
  for (PMXBone* extra : {model.rootBone.get(), model.charBone.get(), model.leftThumbBone.get(),
                         model.rightThumbBone.get()}) {
    if (extra) extra->fbxNode = nullptr;
  }

  if (builder.parts.empty()) {
    builder.skin = FbxSkin::Create(builder.scene, "");
  } else {
    for (SceneMeshPart& part : builder.parts) {
      if (part.mesh) part.skin = FbxSkin::Create(builder.scene, "");
    }
  }

  FbxNode* root = CreateBoneNode(builder, nullptr, Matrix4::Identity(), model.rootBone.get());

  auto attach = [](FbxNode* node, FbxSkin* skin) {
    if (!node || !skin) return;
    if (auto* geometry = FbxCast<FbxGeometry>(node->GetNodeAttribute())) geometry->AddDeformer(skin);
  };
  if (builder.parts.empty()) {
    attach(builder.meshNode, builder.skin);
  } else {
    for (SceneMeshPart& part : builder.parts) attach(part.node, part.skin);
  }
  return root;
}

bool SceneBuilder::IsBoneExported(const PMXModel& model, const PMXBone& bone, const XMLConfig& config) {
  const GlobalSettingsBlock& gs = config.globalSettings;
  if (gs.nullBoneFlag) return true;
  if (&bone == model.rootBone.get()) return true;
  if (bone.weightedVertexCount != 0) return true;
  if (bone.index == 0) return true;
  if (bone.hasRigidBody || bone.inIKChain) return true;
  if (bone.bodyBoneType || bone.armBoneType || bone.legBoneType || bone.handBoneType) return true;
  AlignedArray<SharedHandle<PMXBone>> children;
  model.GetChildBones(&bone, children);
  for (const SharedHandle<PMXBone>& child : children) {
    if (!child) continue;
    if ((gs.bodyBone4Mecanim && child->bodyBoneType) || (gs.armBone4Mecanim && child->armBoneType) ||
        (gs.legBone4Mecanim && child->legBoneType) || (gs.handBone4Mecanim && child->handBoneType)) {
      continue;
    }
    if (IsBoneExported(model, *child, config)) return true;
  }
  return false;
}

FbxNode* SceneBuilder::CreateBoneNode(SceneBuilder& builder, FbxNode* parentNode, const Matrix4& parentBind,
                                      PMXBone* bone) {
  if (!bone) return nullptr;
  if (bone->fbxNode) return bone->fbxNode;
  if (!IsBoneExported(*builder.model, *bone, *builder.config)) {
    CreateChildNodes(builder, parentNode, parentBind, bone);
    return nullptr;
  }
  const int type = bone->parentBone ? FbxSkeleton::eLimbNode : FbxSkeleton::eRoot;
  FbxNode* node = MakeBoneNode(builder, parentBind, *bone, type);
  if (!node) return nullptr;
  CreateClusters(builder, *bone, node);
  if (builder.Settings().parseHierarchyFlag && parentNode && builder.model->rootBone &&
      builder.model->rootBone->fbxNode && builder.model->rootBone->fbxNode != node) {
    parentNode = builder.model->rootBone->fbxNode;
  }
  AttachToParent(parentNode, node, *bone);
  CreateChildNodes(builder, node, bone->bindMatrix, bone);
  return node;
}

void SceneBuilder::CreateChildNodes(SceneBuilder& builder, FbxNode* node, const Matrix4& bind, PMXBone* bone) {
  if (!node || !bone) return;
  PMXModel& model = *builder.model;
  const GlobalSettingsBlock& gs = builder.Settings();
  AlignedArray<SharedHandle<PMXBone>> children;
  model.GetChildBones(bone, children);

  if (gs.bodyBone4Mecanim) RehangRoleChildren(builder, children, 0);
  if (gs.armBone4Mecanim) RehangRoleChildren(builder, children, 1);
  if (gs.legBone4Mecanim) RehangRoleChildren(builder, children, 2);
  if (bone->handBoneType == 1) {
    if (model.leftThumbBone && Contains(bone->nameJp, u"左")) {
      CreateThumb0Node(bind, node, builder, model.leftThumbBone.get());
    }
    if (model.rightThumbBone && Contains(bone->nameJp, u"右")) {
      CreateThumb0Node(bind, node, builder, model.rightThumbBone.get());
    }
  }
  if (gs.handBone4Mecanim) RehangRoleChildren(builder, children, 3);

  FbxNode* parent = node->GetParent();
  const bool topNode = parent == nullptr;
  const bool underTopNode = parent && parent->GetParent() == nullptr;
  if (gs.bodyBone4Mecanim && ((topNode && !gs.dummyCharBoneFlag) || (underTopNode && gs.dummyCharBoneFlag))) {
    if (PMXBone* lowerBody = model.FindBone(WideString(kLowerBodyName)).get()) {
      CreateBoneNode(builder, node, bind, lowerBody);
    }
  }
  if (gs.dummyCharBoneFlag && topNode) {
    CreateCharNode(bind, node, builder, model.charBone.get());
    return;
  }
  for (const SharedHandle<PMXBone>& child : children) CreateBoneNode(builder, node, bind, child.get());
}

FbxNode* SceneBuilder::CreateExtraBoneNode(const Matrix4& parentBind, FbxNode* parentNode, PMXBone* slot,
                                           SceneBuilder& builder) {
  if (!slot) return nullptr;
  if (slot->fbxNode) return slot->fbxNode;
  FbxNode* node = MakeBoneNode(builder, parentBind, *slot, FbxSkeleton::eLimbNode);
  if (!node) return nullptr;
  MakeCluster(builder, *slot, node, FirstSkin(builder));
  if (builder.Settings().parseHierarchyFlag && parentNode && builder.model->rootBone &&
      builder.model->rootBone->fbxNode) {
    parentNode = builder.model->rootBone->fbxNode;
  }
  AttachToParent(parentNode, node, *slot);
  return node;
}

FbxNode* SceneBuilder::CreateThumb0Node(const Matrix4& parentBind, FbxNode* parentNode, SceneBuilder& builder,
                                        PMXBone* slot) {
  FbxNode* node = CreateExtraBoneNode(parentBind, parentNode, slot, builder);
  if (!node) return nullptr;
  const PMXModel& model = *builder.model;
  const bool left = slot->nameJp.view().starts_with(u"左");
  SharedHandle<PMXBone> thumb1 = left ? model.FindBoneByNames(WideString(u"左親指１"), WideString(u"左親指1"))
                                      : model.FindBoneByNames(WideString(u"右親指１"), WideString(u"右親指1"));
  if (thumb1) CreateBoneNode(builder, node, slot->bindMatrix, thumb1.get());
  return node;
}

FbxNode* SceneBuilder::CreateCharNode(const Matrix4& parentBind, FbxNode* parentNode, SceneBuilder& builder,
                                      PMXBone* slot) {
  PMXModel& model = *builder.model;
  FbxNode* node = CreateExtraBoneNode(parentBind, parentNode, slot, builder);
  // Without a Char bone the root's children stay under the root.
  const Matrix4 bind = node ? slot->bindMatrix : parentBind;
  FbxNode* under = node ? node : parentNode;
  if (!under) return nullptr;
  if (builder.Settings().bodyBone4Mecanim) {
    if (PMXBone* lowerBody = model.FindBone(WideString(kLowerBodyName)).get()) {
      CreateBoneNode(builder, under, bind, lowerBody);
    }
  }
  if (model.rootBone) {
    AlignedArray<SharedHandle<PMXBone>> children;
    model.GetChildBones(model.rootBone.get(), children);
    for (const SharedHandle<PMXBone>& child : children) CreateBoneNode(builder, under, bind, child.get());
  }
  return node;
}

}  // namespace VELDRUN
