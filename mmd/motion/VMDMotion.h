#pragma once
// One VMD motion: bone and morph keys grouped into tracks by name, camera,
// light, self-shadow and show/IK keys, all converted to the exported
// handedness when read. The record and its evaluation live here; Load,
// Parse and SetCameraInterpolationTable, the reading, are built in mmd/io.
#include <cstdint>

#include "core/AlignedArray.h"
#include "core/CpuCeiling.h"
#include "core/FileBuffer.h"
#include "core/WideString.h"
#include "mmd/motion/MotionTrack.h"

namespace VELDRUN {

class VMDMotion {
 public:
  WideString path;
  uint32_t lastFrame = 0;
  AlignedArray<BoneTrack> boneTracks;
  AlignedArray<MorphTrack> morphTracks;
  AlignedArray<CameraKey> cameraKeys;
  AlignedArray<LightKey> lightKeys;
  AlignedArray<SelfShadowKey> selfShadowKeys;
  AlignedArray<ShowIKKey> showIKKeys;

  // defined in mmd/motion
  VMDMotion() = default;
  ~VMDMotion();
  VMDMotion(const VMDMotion&) = delete;
  VMDMotion& operator=(const VMDMotion&) = delete;

  // defined in mmd/motion
  // Empties path, last frame and the bone and morph tracks.
  void Reset();
  // defined in mmd/io
  // Reads the whole file and parses it; prints nothing itself.
  bool Load(const WideString& filePath, const CpuCeiling& ceiling);
  // False leaves the motion as after Reset. The records' grouping and
  // reading and the keys' ordering read `ceiling`: past it, false without
  // a line, the motion as far as it was read (the caller finds the ceiling
  // stopped and says where).
  bool Parse(FileBuffer& buffer, const CpuCeiling& ceiling);

  // defined in mmd/motion
  // Find-or-append by (name, filled); null when the array cannot grow.
  BoneTrack* AddBoneMotion(const WideString& name, uint8_t filled);
  MorphTrack* AddMorphMotion(const WideString& name, uint8_t filled);
  BoneTrack* FindBoneTrack(const WideString& name, uint8_t filled);
  MorphTrack* FindMorphTrack(const WideString& name, uint8_t filled);

  // defined in mmd/io
  static bool SetCameraInterpolationTable(CameraKey& key, const uint8_t* block);

  // defined in mmd/motion
  // Evaluation at a fractional frame.
  static bool EvaluateBone(BoneMotionValue& out, const AlignedArray<BoneKey>& keys, double frame);
  static uint32_t FindBoneKeySegment(const AlignedArray<BoneKey>& keys, double frame);
  static void InterpolateBoneKeys(const BoneKey& k0, const BoneKey& k1, double frame, BoneMotionValue& out);
  static void BlendBoneKeys(const BoneKey& k0, const BoneKey& k1, float t, uint32_t index, float sub,
                            BoneMotionValue& out);
  static float EvaluateMorph(const MorphTrack& track, double frame);
  static void InterpolateMorph(const MorphKey& k0, const MorphKey& k1, double frame, float& weight);
  static bool EvaluateShowIK(ShowIKState& state, double frame, const AlignedArray<ShowIKKey>& keys);
};

}  // namespace VELDRUN
