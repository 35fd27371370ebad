// The motion record: its tracks, found or appended by name.
#include "mmd/motion/VMDMotion.h"

namespace VELDRUN {
namespace {

// Linear search that returns the first track with the same name and filled flag, or null when
// there is none.
template <typename Key>
MotionKeyTrack<Key>* FindTrack(AlignedArray<MotionKeyTrack<Key>>& tracks, const WideString& name, uint8_t filled) {
  for (MotionKeyTrack<Key>& t : tracks)
    if (t.Matches(name, filled)) return &t;
  return nullptr;
}

}  // namespace

VMDMotion::~VMDMotion() {
  showIKKeys.Release();
  selfShadowKeys.Release();
  lightKeys.Release();
  cameraKeys.Release();
  morphTracks.Release();
  boneTracks.Release();
}

// Clears only the path, the last frame and the bone and morph tracks; camera, light, shadow and IK
// keys are kept.
void VMDMotion::Reset() {
  path.Free();
  lastFrame = 0;
  boneTracks.Release();
  morphTracks.Release();
}

// Returns the existing track for this name and flag, so repeated keys for one bone gather in one
// track; appending may return null.
BoneTrack* VMDMotion::AddBoneMotion(const WideString& name, uint8_t filled) {
  if (BoneTrack* t = FindTrack(boneTracks, name, filled)) return t;
  return AppendTrack(boneTracks, name, filled);
}

MorphTrack* VMDMotion::AddMorphMotion(const WideString& name, uint8_t filled) {
  if (MorphTrack* t = FindTrack(morphTracks, name, filled)) return t;
  return AppendTrack(morphTracks, name, filled);
}

BoneTrack* VMDMotion::FindBoneTrack(const WideString& name, uint8_t filled) {
  return FindTrack(boneTracks, name, filled);
}

MorphTrack* VMDMotion::FindMorphTrack(const WideString& name, uint8_t filled) {
  return FindTrack(morphTracks, name, filled);
}

}  // namespace VELDRUN
