/*
 * Classifies each bone of the exported skeleton once as Add is called, parents first, then turns
 * each posed frame into per-bone records. Begin must come first: it stores the model,
 * configuration and recorder that Add and RecordFrame read. RecordFrame walks the entries in the
 * order they were added, so a parent's recorded global matrix is set before its children read it.
 * Bones that are not recorded pass their parent's matrix on; recorded bones store their transform
 * relative to that parent.
 */
#include "mmd/bake/FrameSink.h"

#include "core/PoseMath.h"

namespace VELDRUN {
namespace {

Matrix4 FromPose(const PoseTransform& t) {
  Matrix4 m;
  StoreMatrix(m.m, t);
  m.m[15] = 1.0f;
  return m;
}

// Compares pointers with the model's bone at that index, so a bone with an index out of range, or
// a different bone sharing the index, is not a file bone.
bool IsFileBone(const PMXModel& model, const PMXBone* bone) {
  return bone && bone->index >= 0 && static_cast<uint32_t>(bone->index) < model.bones.count &&
         model.bones[static_cast<uint32_t>(bone->index)].get() == bone;
}

bool IsSlotBone(const PMXModel& model, const PMXBone* bone) {
  return bone && (bone == model.charBone.get() || bone == model.leftThumbBone.get() ||
                  bone == model.rightThumbBone.get());
}

// The first freezeMotionList entry naming the bone, or null.
const FreezeEntry* FindFreezeEntry(const XMLConfig& config, const PMXBone& bone) {
  for (const FreezeEntry& entry : config.freezeMotionList)
    if (entry.boneName == bone.nameJp) return &entry;
  return nullptr;
}

// Slot bones always pass through; with nullBoneAnimationFlag above 0 no other bone does. A top
// bone (no parent) passes through only when animRootTransformFlag is 0 or less.
bool IsPassThrough(const PMXModel& model, const GlobalSettingsBlock& g, const PMXBone& bone, bool hasParent) {
  if (IsSlotBone(model, &bone)) return true;
  return g.nullBoneAnimationFlag <= 0 && bone.index != 0 && bone.weightedVertexCount == 0 &&
         !bone.hasKinematicRigidBody && (hasParent || g.animRootTransformFlag <= 0);
}

}  // namespace

void BakeFrameSink::Begin(const PMXModel& model, const XMLConfig& config, MotionRecorder& recorder) {
  model_ = &model;
  config_ = &config;
  recorder_ = &recorder;
  entries_.clear();
  rootTransform_ = config.globalSettings.animRootTransformFlag > 0;
  lowerBody_ = model.FindBone(WideString(u"下半身")).get();
}

int32_t BakeFrameSink::Add(PMXBone& bone, int32_t parent, bool& walkChildren) {
  Entry entry;
  entry.bone = &bone;
  entry.parent = parent;
  entry.fileBone = IsFileBone(*model_, &bone);
  walkChildren = true;
  // Pass-through is tested first, so a freezeMotionList entry naming such a bone changes nothing.
  if (IsPassThrough(*model_, config_->globalSettings, bone, parent >= 0)) {
    entry.kind = BakeBoneClass::PassThrough;
  } else if (const FreezeEntry* freeze = FindFreezeEntry(*config_, bone)) {
    entry.kind = BakeBoneClass::Frozen;
    walkChildren = freeze->recursively == 0;
  } else {
    entry.kind = BakeBoneClass::Recorded;
    // GetBone answers null for an index outside the records; RecordFrame then stores no frame for
    // this entry.
    SharedHandle<MotionRecorder::Bone> record = parent < 0 ? recorder_->rootRecord : recorder_->GetBone(bone.index);
    entry.record = record.get();
  }
  entries_.push_back(entry);
  return static_cast<int32_t>(entries_.size()) - 1;
}

void BakeFrameSink::RecordFrame(int32_t index) {
  const Matrix4 identity = Matrix4::Identity();
  for (Entry& entry : entries_) {
    PMXBone& bone = *entry.bone;
    const PMXBone* parent = entry.parent >= 0 ? entries_[static_cast<size_t>(entry.parent)].bone : nullptr;
    const Matrix4& g = parent ? parent->recordedGlobalMatrix : identity;
    if (entry.kind != BakeBoneClass::Recorded) {
      bone.SetGlobalMatrix(g);
      continue;
    }
    Matrix4 r = identity;
    if (parent) {
      // A bone outside the file list is taken at the identity here.
      const PoseTransform local = entry.fileBone ? bone.skinningMatrix : PoseTransform::Identity();
      const PoseTransform parentGlobal = LoadMatrix(g.m);
      // The rigid inverse's basis is the transpose of g's.
      const Matrix3 inverse = Matrix3Transpose(parentGlobal.rotation);
      const Vec4 d = Vec3Sub(PoseTransformPoint(local, bone.origin), PoseTransformPoint(parentGlobal, parent->origin));
      PoseTransform relative;
      // Example: when the local rotation equals the parent's global rotation, the relative
      // rotation is the identity.
      relative.rotation = Matrix3Multiply(inverse, local.rotation);
      relative.origin = Matrix3Apply(inverse, d);
      StoreMatrix(r.m, relative);
      bone.SetGlobalMatrix(FromPose(local));
    } else {
      if (rootTransform_ && lowerBody_) {
        const PoseTransform& t = lowerBody_->skinningMatrix;
        const Vec4& p = lowerBody_->origin;
        PoseTransform moved;
        moved.rotation = t.rotation;
        moved.origin = Vec3Sub(PoseTransformPoint(t, p), Matrix3Apply(t.rotation, p));
        StoreMatrix(r.m, moved);
        r.m[15] = 1.0f;
      }
      bone.SetGlobalMatrix(r);
    }
    // The record gets 0 in this corner, after the global matrix was already set from r.
    r.m[15] = 0.0f;
    if (entry.record) entry.record->SetFrame(static_cast<uint32_t>(index), r.m);
  }
}

}  // namespace VELDRUN
