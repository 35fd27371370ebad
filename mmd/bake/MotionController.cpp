/*
 * Resolves a motion's bone, morph and show/IK tracks to the model's bones and morphs once, then
 * turns any frame into model state in two steps. Bind runs in the constructor only when both the
 * model and the motion are present, and it charges a CPU meter as it goes. A bind that the meter
 * interrupts leaves partial bindings and sets Bound() to false. Sample reads keys into a
 * MotionSample indexed like the bindings, and Apply copies that sample into bones, rigid bodies,
 * morph weights and IK flags. Evaluate does both steps through a reused scratch sample.
 */
#include "mmd/bake/MotionController.h"

#include "core/Console.h"

namespace VELDRUN {

namespace {

// Tracks bound between two reads of the ceiling, the first read after as
// many: a track costs a fraction of a microsecond, or a few with its line.
constexpr uint64_t kTracksPerCeilingRead = 256;

}  // namespace

MotionController::MotionController(const XMLConfig& config, PMXModel* m, VMDMotion* v, const CpuCeiling& ceiling)
    : model(m),
      motion(v),
      supportIKDisabled(config.globalSettings.supportVMDIKDisabled != 0 ? 1 : 0),
      supportPhysicsDisabled(config.globalSettings.supportVMDPhysicsDisabled != 0 ? 1 : 0) {
  // With either pointer null, nothing is bound, bound_ stays true, and every evaluation returns at
  // once.
  if (model && motion) bound_ = Bind(ceiling);
}

bool MotionController::Bind(const CpuCeiling& ceiling) {
  CeilingMeter meter(ceiling, kTracksPerCeilingRead, CeilingMeter::FirstRead::AfterAStride);
  // Reserved for every track; names the model lacks are skipped, so the bindings can end up fewer.
  boneBindings.Reserve(motion->boneTracks.count);
  for (BoneTrack& track : motion->boneTracks) {
    if (meter.Passed()) return false;
    WideString name = track.Name();
    SharedHandle<PMXBone> bone = model->FindBoneForMotion(name, track.filled == 1);
    if (bone) {
      boneBindings.PushBack(BoneBinding{bone.get(), &track});
    } else {
      ConsolePrintW(u"MotionController: Not found bone. %s", name.c_str());
    }
  }
  morphBindings.Reserve(motion->morphTracks.count);
  for (MorphTrack& track : motion->morphTracks) {
    if (meter.Passed()) return false;
    WideString name = track.Name();
    SharedHandle<PMXMorph> morph = model->FindMorphForMotion(name, track.filled == 1);
    if (morph) {
      morphBindings.PushBack(MorphBinding{morph.get(), &track});
    } else {
      ConsolePrintW(u"MotionController: Not found morph. %s", name.c_str());
    }
  }
  // Each distinct show/IK name is looked up once here instead of on every
  // evaluation.
  if (supportIKDisabled) {
    for (const ShowIKKey& key : motion->showIKKeys) {
      for (const ShowIKEntry& entry : key.entries) {
        // Each name already bound is compared (a 64th of a track's cost).
        if (meter.Passed(1 + showIKBindings.count / 64)) return false;
        bool known = false;
        for (const ShowIKBinding& b : showIKBindings) known = known || b.entry.SameName(entry);
        if (known) continue;
        SharedHandle<PMXBone> bone = model->FindBoneForMotion(entry.Name(), entry.filled == 1);
        // A name with no bone is kept too, with a null bone, so it is never looked up again and
        // Apply skips it.
        showIKBindings.PushBack(ShowIKBinding{entry, bone.get()});
      }
    }
  }
  return true;
}

PMXBone* MotionController::ShowIKBone(const ShowIKEntry& entry) const {
  for (const ShowIKBinding& b : showIKBindings)
    if (b.entry.SameName(entry)) return b.bone;
  // Entries come from the keys, so this is not reached; kept for safety.
  return model->FindBoneForMotion(entry.Name(), entry.filled == 1).get();
}

void MotionController::Evaluate(double frame) {
  if (!model || !motion) return;
  // scratch_ is reused, so repeated frames keep their arrays once they are sized.
  Sample(frame, scratch_);
  Apply(scratch_);
}

void MotionController::Sample(double frame, MotionSample& out) const {
  if (!model || !motion) return;
  double last = static_cast<double>(motion->lastFrame);
  // Also catches NaN, which compares false both ways.
  if (!(frame >= 0.0)) frame = 0.0;
  if (frame > last) frame = last;

  if (out.bones.count != boneBindings.count) out.bones.Resize(boneBindings.count);
  if (out.morphs.count != morphBindings.count) out.morphs.Resize(morphBindings.count);
  // Slot i of the sample belongs to binding i, which is how Apply pairs them.
  for (uint32_t i = 0; i < boneBindings.count && i < out.bones.count; ++i)
    VMDMotion::EvaluateBone(out.bones[i], boneBindings[i].track->keys, frame);
  for (uint32_t i = 0; i < morphBindings.count && i < out.morphs.count; ++i)
    out.morphs[i] = VMDMotion::EvaluateMorph(*morphBindings[i].track, frame);
  out.hasShowIK = supportIKDisabled;
  if (supportIKDisabled) VMDMotion::EvaluateShowIK(out.showIK, frame, motion->showIKKeys);
}

void MotionController::Apply(const MotionSample& sample) {
  if (!model || !motion) return;
  for (uint32_t i = 0; i < boneBindings.count && i < sample.bones.count; ++i) {
    const BoneBinding& b = boneBindings[i];
    const BoneMotionValue& value = sample.bones[i];
    PMXRigidBody* body = b.bone->rigidBody.get();
    // The physics flag is copied only when that support is on and the bone has a rigid body that
    // is not frozen.
    if (supportPhysicsDisabled && body && !body->freezed) body->physicsOff = value.physicsOff;
    b.bone->motionTranslation = value.position;
    b.bone->motionRotation = value.rotation;
  }
  for (uint32_t i = 0; i < morphBindings.count && i < sample.morphs.count; ++i)
    morphBindings[i].morph->weight = sample.morphs[i];

  if (sample.hasShowIK) {
    for (const ShowIKEntry& entry : sample.showIK.entries) {
      PMXBone* bone = ShowIKBone(entry);
      // An entry whose enable is 0 disables the chain; any other value enables it again.
      if (bone && bone->ik) bone->ik->disabled = entry.enable == 0 ? 1 : 0;
    }
  }
}

}  // namespace VELDRUN
