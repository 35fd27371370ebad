#include "mmd/bake/PoseAhead.h"

#include <system_error>
#include <utility>

#include "platform/Memory.h"

namespace VELDRUN {

bool PoseAhead::Plan(const PMXModel& model, std::vector<LateLeaf>* lateLeaves) {
  if (lateLeaves) lateLeaves->clear();
  if (model.bones.count == 0 || model.sortedBones.count != model.bones.count) return false;
  std::unordered_map<const PMXBone*, uint32_t> position;
  for (uint32_t p = 0; p < model.sortedBones.count; ++p) {
    const PMXBone* b = model.sortedBones[p].get();
    if (!b || !position.emplace(b, p).second) return false;
  }
  for (const auto& b : model.bones)
    if (!b || position.find(b.get()) == position.end()) return false;
  const PMXBone* root = model.rootBone.get();
  // A bone outside the evaluation list may only be the extra root, which
  // nothing changes during a bake.
  auto known = [&](const PMXBone* ref) { return !ref || ref == root || position.count(ref) != 0; };
  auto later = [&](const PMXBone* ref, uint32_t p) {
    auto it = ref ? position.find(ref) : position.end();
    return it != position.end() && it->second > p;
  };
  if (root && position.count(root) == 0 && (root->parentBone || root->ik)) return false;

  // Bones that some bone or chain of the pass reads.
  std::unordered_map<const PMXBone*, int> read;
  auto reads = [&](const PMXBone* ref) {
    if (ref) read[ref] = 1;
  };
  auto readChain = [&](const PMXIK& ik) {
    reads(ik.bone.get());
    reads(ik.target.get());
    for (const PMXIKLink& link : ik.ikLinkList) reads(link.bone.get());
  };
  for (const auto& b : model.sortedBones) {
    reads(b->parentBone.get());
    reads(b->inherenceParentBone.get());
    reads(b->targetBone.get());
    reads(b->childBone.get());
    if (!known(b->parentBone.get()) || !known(b->inherenceParentBone.get()) || !known(b->targetBone.get()) ||
        !known(b->childBone.get()) || !known(b->destinationBone.get()))
      return false;
    if (b->ik) readChain(*b->ik);
  }
  for (const auto& ik : model.ikList) {
    if (!ik) return false;
    readChain(*ik);
  }
  for (const auto& [bone, flag] : read)
    if (!known(bone)) return false;
  for (const auto& b : model.ikLinkBones)
    if (!b || position.count(b.get()) == 0) return false;
  // The physics writes only into bones that the next pass evaluates again.
  for (const auto& body : model.rigidBodies)
    if (body && body->bone && position.count(body->bone.get()) == 0) return false;

  // The first pass of the before-physics evaluation reads the global matrix
  // of a bone evaluated later, which still holds what the previous sub-step
  // left there (after physics): a parent, or a PMX inherit bone taken in
  // global space. Local values of later bones were reset and read the same
  // everywhere. A bone with a later parent is taken when nothing reads it
  // and nothing evaluates it again in that pass: the bake's thread then
  // recomputes its transform from the parent's previous matrix.
  const bool pmd = model.fileType == kFileTypePMD;
  for (uint32_t p = 0; p < model.sortedBones.count; ++p) {
    PMXBone* b = model.sortedBones[p].get();
    const bool localInherit = !pmd && (b->flags & kBoneLocalInherit) &&
                              (b->flags & (kBoneInheritRotation | kBoneInheritTranslation));
    if (localInherit && later(b->inherenceParentBone.get(), p)) return false;
    if (!later(b->parentBone.get(), p)) continue;
    const bool quiet = read.count(b) == 0 && !b->ik && !b->inherenceParentBone && !b->targetBone && !b->childBone &&
                       b->DependencyBone() == nullptr;
    if (!quiet || !lateLeaves) return false;
    lateLeaves->push_back(LateLeaf{b, b->parentBone.get()});
  }
  return true;
}

PMXBone* PoseAhead::Shadow(const PMXBone* bone) const {
  if (!bone) return nullptr;
  auto it = boneMap_.find(bone);
  return it == boneMap_.end() ? nullptr : it->second;
}

bool PoseAhead::Supported(const PMXModel& model) {
  std::vector<LateLeaf> lateLeaves;
  return Plan(model, &lateLeaves);
}

namespace pose_ahead {

// Copies a model's bones and IK chains into the shadow model, every link
// between them pointing at the copies (a link to a bone outside the copy
// is dropped), and maps each bone to its copy.
class SkeletonCopy {
 public:
  SkeletonCopy(PMXModel& shadow, std::unordered_map<const PMXBone*, PMXBone*>& boneMap)
      : shadow_(shadow), boneMap_(boneMap) {}

  void Copy(const PMXModel& model) {
    for (const auto& b : model.bones) shadow_.bones.PushBack(Clone(b));
    if (model.rootBone) {
      auto it = handles_.find(model.rootBone.get());
      shadow_.rootBone = it != handles_.end() ? it->second : Clone(model.rootBone);
    }
    for (auto& [source, c] : handles_) {
      Remap(c->parentBone);
      Remap(c->childBone);
      Remap(c->targetBone);
      Remap(c->destinationBone);
      Remap(c->inherenceParentBone);
      c->rigidBody.reset();
      c->fbxNode = nullptr;
      CloneIk(c->ik);
    }
    for (const auto& b : model.sortedBones) shadow_.sortedBones.PushBack(handles_[b.get()]);
    for (const auto& b : model.ikLinkBones) shadow_.ikLinkBones.PushBack(handles_[b.get()]);
    for (const auto& ik : model.ikList) {
      SharedHandle<PMXIK> h = ik;
      CloneIk(h);
      shadow_.ikList.PushBack(h);
    }
  }

 private:
  SharedHandle<PMXBone> Clone(const SharedHandle<PMXBone>& b) {
    auto c = std::make_shared<PMXBone>(&shadow_);
    c->CopyFrom(*b);
    c->model = &shadow_;
    handles_.emplace(b.get(), c);
    boneMap_.emplace(b.get(), c.get());
    return c;
  }

  void Remap(SharedHandle<PMXBone>& h) const {
    if (!h) return;
    auto it = handles_.find(h.get());
    if (it == handles_.end()) {
      h.reset();
    } else {
      h = it->second;
    }
  }

  // Each chain is copied once, however many handles lead to it.
  void CloneIk(SharedHandle<PMXIK>& h) {
    if (!h) return;
    auto found = iks_.find(h.get());
    if (found != iks_.end()) {
      h = found->second;
      return;
    }
    auto ik = std::make_shared<PMXIK>(&shadow_);
    ik->bone = h->bone;
    ik->target = h->target;
    ik->ikLinkList = h->ikLinkList;
    ik->iteration = h->iteration;
    ik->constraintAngle = h->constraintAngle;
    ik->disabled = h->disabled;
    Remap(ik->bone);
    Remap(ik->target);
    for (PMXIKLink& link : ik->ikLinkList) Remap(link.bone);
    iks_.emplace(h.get(), ik);
    h = ik;
  }

  PMXModel& shadow_;
  std::unordered_map<const PMXBone*, PMXBone*>& boneMap_;
  std::unordered_map<const PMXBone*, SharedHandle<PMXBone>> handles_;
  std::unordered_map<const PMXIK*, SharedHandle<PMXIK>> iks_;
};

// Copies the bone morphs into the shadow model (the other kinds do not
// reach the bones); returns each copy by its original.
std::unordered_map<const PMXMorph*, PMXMorph*> CopyBoneMorphs(const PMXModel& model, PMXModel& shadow) {
  std::unordered_map<const PMXMorph*, PMXMorph*> morphs;
  for (const auto& m : model.morphs) {
    if (!m || m->morphType != kMorphBone) continue;
    auto c = std::make_shared<PMXMorph>(&shadow);
    c->index = m->index;
    c->morphType = m->morphType;
    c->weight = m->weight;
    c->indexList = m->indexList;
    c->offsetList = m->offsetList;
    c->rotationList = m->rotationList;
    morphs.emplace(m.get(), c.get());
    shadow.morphs.PushBack(c);
  }
  return morphs;
}

}  // namespace pose_ahead

PoseAhead::PoseAhead(const PMXModel& model, const MotionController& controller, const BakeRange& range,
                     uint32_t depth)
    : controller_(controller), range_(range), ring_(depth, depth / 2) {
  if (range.end >= range.begin && range.subSteps > 0)
    total_ = static_cast<uint64_t>(static_cast<int64_t>(range.end) - range.begin + 1) *
             static_cast<uint64_t>(range.subSteps);
  Plan(model, &lateLeaves_);
  previous_.resize(lateLeaves_.size());

  // The shadow model: the settings, the skeleton and the bone morphs, with
  // the physics off.
  shadow_.fileType = model.fileType;
  shadow_.fileVersion = model.fileVersion;
  shadow_.globalSettings = model.globalSettings;
  shadow_.bulletPhysics = model.bulletPhysics;
  shadow_.physicsEnabled = 0;
  pose_ahead::SkeletonCopy(shadow_, boneMap_).Copy(model);
  const auto morphs = pose_ahead::CopyBoneMorphs(model, shadow_);

  // The controller's bindings, pointed at the copies.
  for (const BoneBinding& b : controller.boneBindings) boneOf_.push_back(Shadow(b.bone));
  for (const MorphBinding& b : controller.morphBindings) {
    auto it = morphs.find(b.morph);
    morphOf_.push_back(it == morphs.end() ? nullptr : it->second);
  }

  slots_.resize(ring_.Depth());
  for (PoseAheadSlot& slot : slots_) slot.bones.Resize(shadow_.bones.count);
  // A thread whose stack cannot be mapped is memory that ran out.
  try {
    thread_ = std::thread([this] { Work(); });
  } catch (const std::system_error&) {
    Platform::ExitOutOfMemory();
  }
}

PoseAhead::~PoseAhead() {
  ring_.Stop();
  if (thread_.joinable()) thread_.join();
}

void PoseAhead::Evaluate(double frame, PoseAheadSlot& slot) {
  controller_.Sample(frame, slot.sample);
  const MotionSample& s = slot.sample;
  // The order of MotionController::Evaluate between ResetPose and ApplyMorphs.
  shadow_.ResetPose();
  for (uint32_t i = 0; i < boneOf_.size() && i < s.bones.count; ++i) {
    if (!boneOf_[i]) continue;
    boneOf_[i]->motionTranslation = s.bones[i].position;
    boneOf_[i]->motionRotation = s.bones[i].rotation;
  }
  for (uint32_t i = 0; i < morphOf_.size() && i < s.morphs.count; ++i)
    if (morphOf_[i]) morphOf_[i]->weight = s.morphs[i];
  if (s.hasShowIK) {
    for (const ShowIKEntry& entry : s.showIK.entries) {
      PMXBone* bone = Shadow(controller_.ShowIKBone(entry));
      if (bone && bone->ik) bone->ik->disabled = entry.enable == 0 ? 1 : 0;
    }
  }
  shadow_.ApplyMorphs();
  shadow_.UpdatePoseBeforePhysics();
  for (uint32_t i = 0; i < shadow_.bones.count && i < slot.bones.count; ++i)
    slot.bones[i] = shadow_.bones[i]->PoseState();
}

void PoseAhead::Work() {
  uint64_t n = 0;
  for (int32_t i = range_.begin; n < total_; ++i) {
    for (int32_t k = 0; k < range_.subSteps && n < total_; ++k, ++n) {
      if (!ring_.WaitFree(n)) return;
      Evaluate(range_.SubStepFrame(i, k), slots_[n % slots_.size()]);
      ring_.Publish();
    }
  }
}

const PoseAheadSlot* PoseAhead::Next() {
  if (next_ >= total_ || !ring_.WaitReady(next_)) return nullptr;
  return &slots_[next_ % slots_.size()];
}

void PoseAhead::Release() {
  if (next_ >= total_) return;
  ++next_;
  ring_.Free();
}

void PoseAhead::Load(PMXModel& model, MotionController& controller, const PoseAheadSlot& slot) {
  for (size_t i = 0; i < lateLeaves_.size(); ++i) previous_[i] = lateLeaves_[i].parent->globalMatrix;
  controller.Apply(slot.sample);
  for (uint32_t i = 0; i < model.bones.count && i < slot.bones.count; ++i)
    model.bones[i]->PoseState() = slot.bones[i];
  // As in the first pass: the parent still holding its previous matrix.
  for (size_t i = 0; i < lateLeaves_.size(); ++i) {
    PMXBone& parent = *lateLeaves_[i].parent;
    const PoseTransform current = parent.globalMatrix;
    parent.globalMatrix = previous_[i];
    lateLeaves_[i].bone->UpdateTransform();
    parent.globalMatrix = current;
  }
}

}  // namespace VELDRUN
