/*
 * Binds each of a motion's bone and morph tracks, at construction, to the model's bone or morph of
 * the same name, logging names that find none. Evaluate then writes each bound track's value at a
 * frame into the model: bone translation and rotation, morph weights and, when the config enables
 * them, physics-off and IK-disabled flags. Bindings hold raw pointers to elements of the motion's
 * track arrays, which stay valid only while those arrays are not resized.
 */
#include "mmd/MotionController.h"

#include "core/Console.h"

namespace VELDRUN {

MotionController::MotionController(const XMLConfig& config, PMXModel* m, VMDMotion* v)
    : model(m),
      motion(v),
      supportIKDisabled(config.globalSettings.supportVMDIKDisabled != 0 ? 1 : 0),
      supportPhysicsDisabled(config.globalSettings.supportVMDPhysicsDisabled != 0 ? 1 : 0) {
  // With either pointer null no bindings are made, and Evaluate returns at once.
  if (!model || !motion) return;
  boneBindings.Reserve(motion->boneTracks.count);
  for (BoneTrack& track : motion->boneTracks) {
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
    WideString name = track.Name();
    SharedHandle<PMXMorph> morph = model->FindMorphForMotion(name, track.filled == 1);
    if (morph) {
      morphBindings.PushBack(MorphBinding{morph.get(), &track});
    } else {
      ConsolePrintW(u"MotionController: Not found morph. %s", name.c_str());
    }
  }
}

void MotionController::Evaluate(double frame) {
  if (!model || !motion) return;
  double last = static_cast<double>(motion->lastFrame);
  // Also catches NaN, which compares false both ways.
  if (!(frame >= 0.0)) frame = 0.0;
  // With lastFrame 100, a frame of 120 becomes 100 and -3 becomes 0.
  if (frame > last) frame = last;

  for (const BoneBinding& b : boneBindings) {
    BoneMotionValue value;
    VMDMotion::EvaluateBone(value, b.track->keys, frame);
    PMXRigidBody* body = b.bone->rigidBody.get();
    // A key's physics-off flag reaches only a body that is not frozen, and only when the config
    // enables it.
    if (supportPhysicsDisabled && body && !body->freezed) body->physicsOff = value.physicsOff;
    b.bone->motionTranslation = value.position;
    b.bone->motionRotation = value.rotation;
  }
  for (const MorphBinding& b : morphBindings) b.morph->weight = VMDMotion::EvaluateMorph(*b.track, frame);

  if (supportIKDisabled) {
    ShowIKState state;
    VMDMotion::EvaluateShowIK(state, frame, motion->showIKKeys);
    for (const ShowIKEntry& entry : state.entries) {
      // Show-IK entries are looked up by name on every call rather than bound in advance; a bone
      // without IK is skipped.
      SharedHandle<PMXBone> bone = model->FindBoneForMotion(entry.Name(), entry.filled == 1);
      if (bone && bone->ik) bone->ik->disabled = entry.enable == 0 ? 1 : 0;
    }
  }
}

}  // namespace VELDRUN
