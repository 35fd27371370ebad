#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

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
  // A node with its cluster takes some 50 us; a split model's, some 20
  // more for its cluster in each part. Past the run's ceiling the walk
  // makes nothing more: without a node, no bone under it is asked.
  if (builder.sceneMeter.Passed(50 + 20 * uint64_t{builder.parts.count})) {
    builder.skeletonStopped = true;
    return nullptr;
  }
  const GlobalSettingsBlock& gs = builder.Settings();
  FbxSkeleton* skeleton = FbxSkeleton::Create(builder.scene, bone.skeletonName.c_str());
  FbxNode* node = FbxNode::Create(builder.scene, bone.skeletonName.c_str());
  if (!skeleton || !node) {
    builder.skeletonIncomplete = true;
    return nullptr;
  }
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

  builder.skeletonIncomplete = false;
  builder.skeletonStopped = false;
  if (builder.parts.empty()) {
    builder.skin = FbxSkin::Create(builder.scene, "");
    if (!builder.skin) builder.skeletonIncomplete = true;
  } else {
    for (SceneMeshPart& part : builder.parts) {
      if (part.mesh) part.skin = FbxSkin::Create(builder.scene, "");
      if (part.mesh && !part.skin) builder.skeletonIncomplete = true;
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

namespace {

bool SkipsRoleChild(const GlobalSettingsBlock& gs, const PMXBone& child) {
  return (gs.bodyBone4Mecanim && child.bodyBoneType) || (gs.armBone4Mecanim && child.armBoneType) ||
         (gs.legBone4Mecanim && child.legBoneType) || (gs.handBone4Mecanim && child.handBoneType);
}

// A bone exported for what it is, before its children are asked.
bool ExportedByItself(const PMXModel& model, const PMXBone& bone, const GlobalSettingsBlock& gs) {
  return gs.nullBoneFlag || &bone == model.rootBone.get() || bone.weightedVertexCount != 0 || bone.index == 0 ||
         bone.hasRigidBody || bone.inIKChain || bone.bodyBoneType || bone.armBoneType || bone.legBoneType ||
         bone.handBoneType;
}

}  // namespace

// The bone-node walk without recursion that the skeleton's operations share
// while one is under way: a stack of the child walks started, the top one
// run a step at a time. An operation makes at most one node and starts the
// walk of what hangs under it instead of running it, so nodes come in the
// order of a depth-first walk and a chain as deep as the bone count needs no
// call stack.
struct SceneSkeletonWalk {
  // Every bone's children in file order, gathered in one pass: asking the
  // model per bone would cost the whole bone list each time.
  class Children {
   public:
    explicit Children(const PMXModel& model) {
      for (const SharedHandle<PMXBone>& b : model.bones) {
        if (b) children_[b->parentBone.get()].push_back(b.get());
      }
    }
    const std::vector<PMXBone*>& Of(const PMXBone* bone) const {
      static const std::vector<PMXBone*> kNone;
      const auto it = children_.find(bone);
      return it == children_.end() ? kNone : it->second;
    }

   private:
    std::unordered_map<const PMXBone*, std::vector<PMXBone*>> children_;
  };

  // The export test of every bone reachable from the one asked, each
  // subtree asked once (children before parents, without recursion).
  class Exported {
   public:
    Exported(const PMXModel& model, const GlobalSettingsBlock& gs, const Children& children)
        : model_(model), gs_(gs), children_(children) {}

    bool Of(const PMXBone* bone) {
      if (const auto it = known_.find(bone); it != known_.end()) return it->second;
      // Post-order over the subtrees not yet known; a bone is decided once
      // all the children it asks are.
      std::vector<std::pair<const PMXBone*, bool>> stack{{bone, false}};
      while (!stack.empty()) {
        auto [b, childrenDone] = stack.back();
        stack.pop_back();
        if (known_.count(b)) continue;
        if (ExportedByItself(model_, *b, gs_)) {
          known_[b] = true;
          continue;
        }
        if (!childrenDone) {
          stack.push_back({b, true});
          for (const PMXBone* child : children_.Of(b)) {
            if (!SkipsRoleChild(gs_, *child) && !known_.count(child)) stack.push_back({child, false});
          }
          continue;
        }
        bool exported = false;
        for (const PMXBone* child : children_.Of(b)) {
          if (SkipsRoleChild(gs_, *child)) continue;
          const auto it = known_.find(child);
          if (it != known_.end() && it->second) {
            exported = true;
            break;
          }
        }
        known_[b] = exported;
      }
      return known_[bone];
    }

   private:
    const PMXModel& model_;
    const GlobalSettingsBlock& gs_;
    const Children& children_;
    std::unordered_map<const PMXBone*, bool> known_;
  };

  explicit SceneSkeletonWalk(SceneBuilder& b)
      : builder(b),
        model(*b.model),
        gs(b.Settings()),
        children(model),
        exported(model, gs, children),
        lowerBody(model.FindBone(WideString(kLowerBodyName)).get()) {}

  // The walk of the children of `bone` under `node`.
  void StartChildren(FbxNode* node, const Matrix4& bind, PMXBone* bone) {
    if (!node || !bone) return;
    Walk w;
    w.node = node;
    w.bind = bind;
    w.bone = bone;
    w.children = &children.Of(bone);
    walks.push_back(w);
  }

  // A character node's walk: the lower body and the root bone's children
  // under `under`.
  void StartCharacter(FbxNode* under, const Matrix4& bind) {
    if (!under) return;
    Walk w;
    w.node = under;
    w.bind = bind;
    w.children = &children.Of(model.rootBone.get());
    w.stage = Stage::CharacterLowerBody;
    walks.push_back(w);
  }

  void Run() {
    while (!walks.empty()) Step();
  }

  SceneBuilder& builder;
  const PMXModel& model;
  const GlobalSettingsBlock& gs;
  Children children;
  Exported exported;
  // Found once: every walk under the top node asks for it, and a search
  // per walk would cost the whole bone list each time.
  PMXBone* const lowerBody;

 private:
  enum class Stage {
    BodyRoles, ArmRoles, LegRoles, LeftThumb, RightThumb, HandRoles, LowerBody, Character, Children,
    CharacterLowerBody, CharacterChildren, Done
  };

  struct Walk {
    FbxNode* node = nullptr;  // the node the bones go under
    Matrix4 bind = Matrix4::Identity();
    PMXBone* bone = nullptr;  // null in a character walk
    const std::vector<PMXBone*>* children = nullptr;
    Stage stage = Stage::BodyRoles;
    size_t next = 0;
    bool topNode = false;
  };

  // The role predecessor a child with a role of the kind above 1 hangs
  // under, when it has a node already.
  PMXBone* RoleTarget(PMXBone& child, int kind) const {
    const int32_t role = RoleOf(child, kind);
    if (role <= 1) return nullptr;
    PMXBone* target = nullptr;
    if (kind == 0 && role == 2) {
      target = lowerBody;
    } else {
      for (PMXBone* a = child.parentBone.get(); a; a = a->parentBone.get()) {
        if (RoleOf(*a, kind) == role - 1) {
          target = a;
          break;
        }
      }
    }
    // A predecessor without a node yet would leave the child outside the
    // tree; the plain child walk places it instead.
    return target && target->fbxNode ? target : nullptr;
  }

  // One step of the top walk. The walk is advanced and what the step needs
  // of it copied before an operation runs, since the operation may start a
  // walk on top (and move this one).
  void Step() {
    Walk& w = walks.back();
    FbxNode* const node = w.node;
    const Matrix4 bind = w.bind;
    switch (w.stage) {
      case Stage::BodyRoles:
      case Stage::ArmRoles:
      case Stage::LegRoles:
      case Stage::HandRoles: {
        const int kind = w.stage == Stage::BodyRoles  ? 0
                         : w.stage == Stage::ArmRoles ? 1
                         : w.stage == Stage::LegRoles ? 2
                                                      : 3;
        const int32_t on = kind == 0   ? gs.bodyBone4Mecanim
                           : kind == 1 ? gs.armBone4Mecanim
                           : kind == 2 ? gs.legBone4Mecanim
                                       : gs.handBone4Mecanim;
        while (on && w.next < w.children->size()) {
          PMXBone* child = (*w.children)[w.next++];
          if (PMXBone* target = child ? RoleTarget(*child, kind) : nullptr) {
            SceneBuilder::CreateBoneNode(builder, target->fbxNode, target->bindMatrix, child);
            return;
          }
        }
        w.next = 0;
        w.stage = static_cast<Stage>(static_cast<int>(w.stage) + 1);
        return;
      }
      case Stage::LeftThumb:
      case Stage::RightThumb: {
        const bool left = w.stage == Stage::LeftThumb;
        w.stage = left ? Stage::RightThumb : Stage::HandRoles;
        PMXBone* slot = left ? model.leftThumbBone.get() : model.rightThumbBone.get();
        if (w.bone->handBoneType != 1 || !slot || !Contains(w.bone->nameJp, left ? u"左" : u"右")) return;
        SceneBuilder::CreateThumb0Node(bind, node, builder, slot);
        return;
      }
      case Stage::LowerBody: {
        w.stage = Stage::Character;
        FbxNode* parent = node->GetParent();
        w.topNode = parent == nullptr;
        const bool underTopNode = parent && parent->GetParent() == nullptr;
        if (gs.bodyBone4Mecanim && lowerBody &&
            ((w.topNode && !gs.dummyCharBoneFlag) || (underTopNode && gs.dummyCharBoneFlag))) {
          SceneBuilder::CreateBoneNode(builder, node, bind, lowerBody);
        }
        return;
      }
      case Stage::Character: {
        if (gs.dummyCharBoneFlag && w.topNode) {
          // The character node takes the place of the plain children.
          walks.pop_back();
          SceneBuilder::CreateCharNode(bind, node, builder, model.charBone.get());
          return;
        }
        w.stage = Stage::Children;
        return;
      }
      case Stage::Children:
      case Stage::CharacterChildren: {
        if (w.next < w.children->size()) {
          PMXBone* child = (*w.children)[w.next++];
          SceneBuilder::CreateBoneNode(builder, node, bind, child);
          return;
        }
        walks.pop_back();
        return;
      }
      case Stage::CharacterLowerBody: {
        w.stage = model.rootBone ? Stage::CharacterChildren : Stage::Done;
        if (gs.bodyBone4Mecanim && lowerBody) SceneBuilder::CreateBoneNode(builder, node, bind, lowerBody);
        return;
      }
      case Stage::Done:
        walks.pop_back();
        return;
    }
  }

  std::vector<Walk> walks;
};

namespace {

// Runs one operation of the skeleton in the builder's walk: within a walk
// under way it only starts work there; otherwise a walk is opened for it
// and run to the end.
template <typename Operation>
auto InSkeletonWalk(SceneBuilder& builder, Operation operation) {
  if (builder.skeletonWalk) return operation(*builder.skeletonWalk);
  SceneSkeletonWalk walk(builder);
  struct Open {
    SceneBuilder& builder;
    ~Open() { builder.skeletonWalk = nullptr; }
  } open{builder};
  builder.skeletonWalk = &walk;
  auto result = operation(walk);
  walk.Run();
  return result;
}

}  // namespace

bool SceneBuilder::IsBoneExported(const PMXModel& model, const PMXBone& bone, const XMLConfig& config,
                                  SceneSkeletonWalk* walk) {
  if (walk) return walk->exported.Of(&bone);
  const SceneSkeletonWalk::Children children(model);
  SceneSkeletonWalk::Exported exported(model, config.globalSettings, children);
  return exported.Of(&bone);
}

FbxNode* SceneBuilder::CreateBoneNode(SceneBuilder& builder, FbxNode* parentNode, const Matrix4& parentBind,
                                      PMXBone* bone) {
  return InSkeletonWalk(builder, [&](SceneSkeletonWalk& walk) -> FbxNode* {
    if (!bone) return nullptr;
    if (bone->fbxNode) return bone->fbxNode;
    if (!IsBoneExported(walk.model, *bone, builder.Config(), &walk)) {
      // Its children take its place.
      CreateChildNodes(builder, parentNode, parentBind, bone);
      return nullptr;
    }
    const int type = bone->parentBone ? FbxSkeleton::eLimbNode : FbxSkeleton::eRoot;
    FbxNode* node = MakeBoneNode(builder, parentBind, *bone, type);
    if (!node) return nullptr;
    CreateClusters(builder, *bone, node);
    FbxNode* parent = parentNode;
    PMXBone* root = walk.model.rootBone.get();
    if (walk.gs.parseHierarchyFlag && parent && root && root->fbxNode && root->fbxNode != node) {
      parent = root->fbxNode;
    }
    AttachToParent(parent, node, *bone);
    CreateChildNodes(builder, node, bone->bindMatrix, bone);
    return node;
  });
}

void SceneBuilder::CreateChildNodes(SceneBuilder& builder, FbxNode* node, const Matrix4& bind, PMXBone* bone) {
  InSkeletonWalk(builder, [&](SceneSkeletonWalk& walk) {
    walk.StartChildren(node, bind, bone);
    return true;
  });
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
  return InSkeletonWalk(builder, [&](SceneSkeletonWalk& walk) -> FbxNode* {
    FbxNode* charNode = CreateExtraBoneNode(parentBind, parentNode, slot, builder);
    // Without a character bone the root's children stay under the parent.
    walk.StartCharacter(charNode ? charNode : parentNode, charNode ? slot->bindMatrix : parentBind);
    return charNode;
  });
}

}  // namespace VELDRUN
