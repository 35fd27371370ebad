// The two per-frame walks of the bake over the skeleton's bone nodes: the
// bake's frame sink, filled here from the nodes, records each bone's
// transform relative to its FBX parent; the other walk turns the frames the
// key reduction keeps into linear keys.
#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Console.h"
#include "core/CpuCeiling.h"
#include "export/SceneAnimation.h"
#include "export/SceneBuilder.h"
#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/base/FbxTime.h"
#include "fbx/object/FbxProperty.h"
#include "fbx/scene/FbxNode.h"

namespace VELDRUN {
namespace {

const char* const kChannelNames[3] = {"X", "Y", "Z"};

// The file bone of every node, found once: asking the model per node would
// scan the whole bone list each time.
class NodeBones {
 public:
  explicit NodeBones(const SceneBuilder& builder) : builder_(builder) {
    for (const SharedHandle<PMXBone>& bone : builder.model->bones) {
      if (bone && bone->fbxNode) bones_.emplace(bone->fbxNode, bone.get());  // the first bone of a node
    }
  }
  // As SceneBuilder::FindBoneByNode.
  PMXBone* Of(const FbxNode* node) const {
    if (!node) return nullptr;
    if (const auto it = bones_.find(node); it != bones_.end()) return it->second;
    return builder_.FindBoneByNode(node);
  }

 private:
  const SceneBuilder& builder_;
  std::unordered_map<const FbxNode*, PMXBone*> bones_;
};

// The walk's entries in depth-first order (children by index), parents
// first; without recursion, so that a chain of any depth fits.
void AddNodes(SceneBuilder& builder, FbxNode* top, SceneAnimationWalk& walk) {
  const NodeBones nodeBones(builder);
  std::vector<std::pair<FbxNode*, int32_t>> pending{{top, -1}};
  while (!pending.empty()) {
    const auto [node, parent] = pending.back();
    pending.pop_back();
    PMXBone* bone = nodeBones.Of(node);
    if (!bone) {
      ConsolePrint("Nothing bone. %s", node->GetName());
      continue;
    }
    bool visitChildren = true;
    const int32_t self = walk.frames.Add(*bone, parent, visitChildren);
    SceneAnimationNode entry;
    entry.node = node;
    walk.nodes.push_back(entry);
    if (!visitChildren) continue;
    // Pushed last child first, so the first child comes out next.
    for (int i = node->GetChildCount() - 1; i >= 0; --i)
      if (FbxNode* child = node->GetChild(i)) pending.push_back({child, self});
  }
}

}  // namespace

FbxAnimCurve* GetPropertyCurve(FbxProperty& property, FbxAnimLayer* layer, const char* channel, bool create) {
  const FbxString name = property.GetName();
  return property.GetCurve(layer, name.Buffer(), channel, create);
}

PMXBone* SceneBuilder::FindBoneByNode(const FbxNode* node) const {
  if (!node || !model) return nullptr;
  if (SharedHandle<PMXBone> bone = model->FindBoneByNode(node)) return bone.get();
  for (const SharedHandle<PMXBone>* slot :
       {&model->rootBone, &model->charBone, &model->rightThumbBone, &model->leftThumbBone})
    if (*slot && (*slot)->fbxNode == node) return slot->get();
  return nullptr;
}

void SceneBuilder::PrepareAnimationWalk(SceneBuilder& builder, FbxNode* skeletonRoot, MotionRecorder& recorder,
                                        SceneAnimationWalk& walk) {
  walk.nodes.clear();
  walk.frames.Begin(*builder.model, builder.Config(), recorder);
  if (skeletonRoot) AddNodes(builder, skeletonRoot, walk);
}

bool SceneBuilder::BindAnimationCurves(SceneAnimationWalk& walk, FbxAnimLayer* layer) {
  for (size_t n = 0; n < walk.nodes.size(); ++n) {
    SceneAnimationNode& entry = walk.nodes[n];
    const MotionRecorder::Bone* record = walk.frames.Entries()[n].record;
    if (!record) continue;
    for (int c = 0; c < kSceneChannelCount; ++c) {
      const AlignedArray<uint8_t>& keep = c < 3 ? record->keepTranslation[c] : record->keepRotation[c - 3];
      bool kept = false;
      for (uint8_t flag : keep) kept = kept || flag != 0;
      // A channel without kept frames gets no curve at all rather than an
      // empty one.
      if (!kept) continue;
      FbxProperty& property = c < 3 ? static_cast<FbxProperty&>(entry.node->LclTranslation)
                                    : static_cast<FbxProperty&>(entry.node->LclRotation);
      entry.curves[c] = GetPropertyCurve(property, layer, kChannelNames[c % 3], true);
      if (!entry.curves[c]) return false;
    }
  }
  return true;
}

void SceneBuilder::RecordFrame(SceneBuilder& builder, SceneAnimationWalk& walk, int32_t frameIndex) {
  (void)builder;
  walk.frames.RecordFrame(frameIndex);
}

void SceneBuilder::WriteKeys(SceneBuilder& builder, SceneAnimationWalk& walk, int32_t frameCount) {
  if (frameCount <= 0) return;
  const auto frames = static_cast<uint32_t>(frameCount);
  // The run's ceiling is read as the curves go; past it the keys are left
  // unwritten and the caller stops the run.
  CeilingMeter meter(builder.run.ceiling);
  // Curve by curve: a finished curve merges its key attributes and hands
  // the spare ones back to the pool for the next, and its storage is
  // reserved at once for the keys it will hold.
  for (size_t n = 0; n < walk.nodes.size(); ++n) {
    const SceneAnimationNode& entry = walk.nodes[n];
    const MotionRecorder::Bone* record = walk.frames.Entries()[n].record;
    if (!record) continue;
    for (int c = 0; c < kSceneChannelCount; ++c) {
      FbxAnimCurve* curve = entry.curves[c];
      if (!curve) continue;
      const AlignedArray<uint8_t>& keep = c < 3 ? record->keepTranslation[c] : record->keepRotation[c - 3];
      const AlignedArray<Vec4>& values = c < 3 ? record->translations : record->rotations;
      const uint32_t last = std::min(frames, keep.count);
      if (meter.Passed(last)) return;
      int kept = 0;
      for (uint32_t j = 0; j < last; ++j) kept += keep[j] != 0 ? 1 : 0;
      curve->BeginKeyEdit();
      curve->KeyReserve(curve->KeyGetCount() + kept);
      for (uint32_t j = 0; j < last; ++j) {
        if (keep[j] == 0) continue;
        FbxTime time;
        time.SetSeconds(static_cast<double>(j) / 30.0);
        const Vec4& v = values[j];
        const float value = (c % 3 == 0) ? v.x : (c % 3 == 1) ? v.y : v.z;
        const int key = curve->KeyAdd(time);
        curve->KeySetValue(key, value);
        curve->KeySetInterpolation(key, KFCurveFlag::Linear);
      }
      curve->EndKeyEdit();
    }
  }
}

}  // namespace VELDRUN
