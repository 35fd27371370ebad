#pragma once
// The skeleton as the bake sees it: every bone node once, parents before
// children, with its entry in the bake's frame sink (class and recorder
// record) and its six channel curves. Built once per motion, so the frame
// walks touch no lookup.
#include <cstdint>
#include <vector>

#include "mmd/bake/FrameSink.h"

class FbxAnimCurve;
class FbxNode;

namespace VELDRUN {

// Channel order of the curves: translation X, Y, Z, then rotation X, Y, Z.
constexpr int kSceneChannelCount = 6;

struct SceneAnimationNode {
  FbxNode* node = nullptr;
  FbxAnimCurve* curves[kSceneChannelCount] = {};
};

struct SceneAnimationWalk {
  BakeFrameSink frames;                   // records the frames, one entry per node
  std::vector<SceneAnimationNode> nodes;  // depth first, as the sink's entries
};

}  // namespace VELDRUN
