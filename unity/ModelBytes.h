#pragma once
// The .model.bytes side file beside the FBX output: materials, bones (the
// converter's extra bones included), IK chains, morphs, display frames,
// rigid bodies and joints in the model file's own coordinates, for the
// importer on the Unity side.
#include <cstdint>
#include <string>
#include <vector>

#include "core/CpuCeiling.h"
#include "core/WideString.h"
#include "core/XMLConfig.h"
#include "mmd/model/PMXModel.h"
#include "platform/OutputSet.h"
#include "unity/BytesFileWriter.h"

namespace VELDRUN {

// An extra bone of the export with the flags word that marks it and the PMD
// bone type it is written with.
struct ExtraBoneEntry {
  const PMXBone* bone = nullptr;
  uint32_t flags = 0;
  int32_t pmdBoneType = 0;
};

// The extra bones that exist, in bone-number order: the root (only when it
// is not a bone of the file), Char, LeftThumb0M, RightThumb0M.
std::vector<ExtraBoneEntry> CollectExtraBones(const PMXModel& model);

// Header ints (file type, 0, 0, vertex count, index count), header floats
// (file version, vertexScale, importScale) and the pre-record sizes, shared
// by .model.bytes and .extra.bytes.
void WriteModelHeader(BytesFileWriter& writer, const PMXModel& model, const XMLConfig& config);

// A stored vertex offset scaled by s with X negated: (-(s x), s y, s z, 0).
Vec4 ScaleFlipPosition(const Vec4& v, float s);

// One "BONE" record of an extra bone.
void WriteExtraBoneRecord(BytesFileWriter& writer, const PMXModel& model, const PMXBone& bone, uint32_t flags,
                          int32_t pmdBoneType);

// Writes the file as the output at path (the system's bytes; the run names
// it <output>.model.bytes), held in `outputs` until the run commits them;
// false, after the one line of PrintOutputNotWritten, when it could not be written,
// and false without a line when the ceiling was passed first.
bool WriteModelBytes(const PMXModel& model, const XMLConfig& config, const std::string& path,
                     Platform::OutputSet& outputs, const CpuCeiling& ceiling);

}  // namespace VELDRUN
