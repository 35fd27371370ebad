#pragma once
// Sequential little-endian reading primitives over a whole-file buffer, shared
// by the model readers. Every primitive first tests the sticky failure flag,
// then the bytes remaining; a short read sets the flag and returns the zero
// result, so a truncated file is never read past its end.
#include <cstdint>

#include "core/FileBuffer.h"
#include "core/PoseMath.h"
#include "core/WideString.h"
#include "mmd/io/ReadValueClamp.h"
#include "mmd/model/PMXTypes.h"

namespace VELDRUN {

// The kinds of value the model readers read through the scrubbing
// primitives, as the warnings of LimitModelValues (ModelValueLimits.h) name
// them.
enum class ScrubKind : uint8_t {
  eNone,  // counted nowhere
  eVertexPosition,
  eVertexNormal,
  eVertexUV,
  eVertexAdditionalUV,
  eMaterialColour,
  eBonePosition,
  eBoneTailOffset,
  eBoneAxis,
  eIKLinkLimit,
  eVertexMorphOffset,
  eBoneMorphOffset,
  eUVMorphOffset,
  eMaterialMorphValue,
  eRigidBodySize,
  eRigidBodyPosition,
  eRigidBodyRotation,
  eJointPosition,
  eJointRotation,
  eJointTranslationLimit,
  eJointRotationLimit,
  eJointSpring,
  eCount
};

// What a scrubbed read belongs to: its kind and the element (vertex, bone,
// ...) with its name, if it has one.
struct ScrubSite {
  ScrubKind kind = ScrubKind::eNone;
  uint32_t at = 0;
  const WideString* name = nullptr;
};

// The values the scrubbing primitives replaced by 0, by kind: each model
// read keeps one in its ModelReader, and LimitModelValues reports them.
class ScrubbedValues {
 public:
  ValueTally& Of(ScrubKind kind) { return tallies_[static_cast<int>(kind)]; }
  const ValueTally& Of(ScrubKind kind) const { return tallies_[static_cast<int>(kind)]; }

 private:
  ValueTally tallies_[static_cast<int>(ScrubKind::eCount)];
};

// One model read: the whole file with its read position and sticky failure
// flag, and what the scrubbing reads replaced. Every primitive below reads
// through one.
class ModelReader {
 public:
  explicit ModelReader(FileBuffer& file) : buffer(file), failed(file.failed) {}
  ModelReader(const ModelReader&) = delete;
  ModelReader& operator=(const ModelReader&) = delete;

  FileBuffer& buffer;
  bool& failed;  // the buffer's sticky failure flag
  ScrubbedValues scrubbed;
  bool stopped = false;  // the read ended at the run's CPU ceiling, its line printed
};

// Bytes left after the read position (0 when the position is out of range).
uint64_t RemainingBytes(const ModelReader& reader);

// True when count elements of at least minBytesEach bytes can still follow;
// otherwise (a negative count included) sets the failure flag. Used before
// any allocation sized by a count from the file.
bool CountFits(ModelReader& reader, int64_t count, uint64_t minBytesEach);

// A float whose exponent is 254 or 255 becomes 0.0, counted for its site in
// the tallies.
float ScrubFloat(float value, const ScrubSite& site, ScrubbedValues& tallies);

uint8_t ReadUInt8(ModelReader& reader);
uint16_t ReadUInt16(ModelReader& reader);
bool ReadUInt32(ModelReader& reader, uint32_t& out);
int32_t ReadInt32(ModelReader& reader);
float ReadFloat(ModelReader& reader);  // not scrubbed
void ReadRawVec3(ModelReader& reader, float out[3]);
// The scrubbing reads: each float scrubbed, and a replaced one counted for
// the site in the reader's tallies.
Vec2 ReadVec2(ModelReader& reader, const ScrubSite& site = {});
Vec4 ReadVec3(ModelReader& reader, const ScrubSite& site = {});  // w = 0
Vec4 ReadVec4(ModelReader& reader, const ScrubSite& site = {});
Vec4 ReadQuaternion(ModelReader& reader, const ScrubSite& site = {});  // zero result (0, 0, 0, 1)
// n bytes inside the buffer; null on failure (n = 0 fails too).
const uint8_t* ReadBytes(ModelReader& reader, uint32_t n);
// n records of the given size; null on failure (n = 0 fails too).
const uint8_t* ReadRecords(ModelReader& reader, uint32_t n, uint32_t size);
// A length-prefixed text: encoding 0 UTF-16LE, 1 UTF-8, ending at its first
// U+0000 (the rest of the field is skipped). Any other encoding fails the
// read.
WideString ReadText(ModelReader& reader, uint8_t encoding);
// A 1-, 2- or 4-byte index; 255 and 65535 mean -1. Other sizes read nothing.
int32_t ReadIndex(ModelReader& reader, uint8_t size);
// Bytes one index of the size occupies (0 for unsupported sizes).
inline uint32_t IndexBytes(uint8_t size) { return (size == 1 || size == 2 || size == 4) ? size : 0; }

}  // namespace VELDRUN
