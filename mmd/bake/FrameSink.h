#pragma once
// Where the bake's finished frames go: every recorded bone's transform
// relative to its parent in the exported skeleton, stored into the bone's
// record of the motion recorder once per frame. The skeleton's shape is the
// caller's (the scene builder adds its bone nodes parents first); which
// bones are recorded and the arithmetic of a frame are this sink's, so the
// converter and the bake tests record through the same code.
#include <cstdint>
#include <vector>

#include "core/XMLConfig.h"
#include "mmd/bake/MotionRecorder.h"
#include "mmd/model/PMXModel.h"

namespace VELDRUN {

enum class BakeBoneClass : uint8_t {
  PassThrough,  // carries its parent's matrix on, gets no keys
  Frozen,       // the same, named in freezeMotionList without recursion
  Recorded,
};

class BakeFrameSink {
 public:
  struct Entry {
    PMXBone* bone = nullptr;
    int32_t parent = -1;  // entry of the parent; -1 for the skeleton's top
    BakeBoneClass kind = BakeBoneClass::Recorded;
    bool fileBone = false;  // the bone's pose gives its current transform
    MotionRecorder::Bone* record = nullptr;
  };

  // Forgets the entries; the next ones are classed by `config`
  // (nullBoneAnimationFlag, animRootTransformFlag, freezeMotionList) and
  // recorded into `recorder`, which must be set up for the bake already.
  void Begin(const PMXModel& model, const XMLConfig& config, MotionRecorder& recorder);
  // Adds `bone` under entry `parent` (-1: the skeleton's top) and answers
  // its entry; false in `walkChildren` when a recursive freeze leaves out
  // what hangs under it.
  int32_t Add(PMXBone& bone, int32_t parent, bool& walkChildren);
  // Frame `index` of the posed model: each recorded bone's transform under
  // its parent's recorded matrix, into its record; every bone's recorded
  // global matrix set for the bones below it.
  void RecordFrame(int32_t index);

  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  const PMXModel* model_ = nullptr;
  const XMLConfig* config_ = nullptr;
  MotionRecorder* recorder_ = nullptr;
  std::vector<Entry> entries_;  // parents first
  PMXBone* lowerBody_ = nullptr;  // supplies the top's motion with animRootTransformFlag
  bool rootTransform_ = false;
};

}  // namespace VELDRUN
