#pragma once
// The skeleton as the bake sees it: every bone node once, parents before
// children, with its class, its recorder record and its six channel curves.
// Built once per motion, so the frame walks touch no lookup.
#include <cstdint>
#include <vector>

#include "mmd/bake/MotionRecorder.h"
#include "mmd/model/PMXModel.h"

class FbxAnimCurve;
class FbxAnimLayer;
class FbxNode;

namespace VELDRUN {

enum class SceneBoneClass : uint8_t {
  PassThrough,  // carries its parent's matrix on, gets no keys
  Frozen,       // the same, named in freezeMotionList without recursion
  Recorded,
};

// Channel order of the curves: translation X, Y, Z, then rotation X, Y, Z.
constexpr int kSceneChannelCount = 6;

struct SceneAnimationNode {
  FbxNode* node = nullptr;
  PMXBone* bone = nullptr;
  int32_t parent = -1;  // entry of the parent node; -1 for the skeleton root
  SceneBoneClass kind = SceneBoneClass::Recorded;
  bool fileBone = false;  // the bone's pose gives its current transform
  MotionRecorder::Bone* record = nullptr;
  FbxAnimCurve* curves[kSceneChannelCount] = {};
};

struct SceneAnimationWalk {
  std::vector<SceneAnimationNode> nodes;  // depth first
  PMXBone* lowerBody = nullptr;           // supplies the root's motion with animRootTransformFlag
  bool rootTransform = false;
};

}  // namespace VELDRUN
