// Reading of VMD files into the motion record.
#include "mmd/motion/VMDMotion.h"

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Console.h"
#include "core/PoseMath.h"
#include "core/TextConvert.h"
#include "mmd/io/ReadValueClamp.h"
#include "mmd/io/VMDFields.h"

namespace VELDRUN {

int32_t Cp932Field15Length(const uint8_t* field) { return Cp932FieldLength(field, 15); }

WideString Cp932Field15ToWide(const uint8_t* field) {
  return Cp932ToWide(reinterpret_cast<const char*>(field), Cp932Field15Length(field));
}

namespace {

constexpr char kSignature[] = "Vocaloid Motion Data 0002";
constexpr uint64_t kHeaderSize = 50;
constexpr uint64_t kBoneRecord = 111;
constexpr uint64_t kMorphRecord = 23;
constexpr uint64_t kCameraRecord = 61;
constexpr uint64_t kLightRecord = 28;
constexpr uint64_t kSelfShadowRecord = 9;
constexpr uint64_t kShowIKRecord = 9;
constexpr uint64_t kShowIKEntryRecord = 21;

// Keeps bone key components and morph weights finite and in the readers'
// range, counting for the warnings the values read as 0 (a NaN, and what the
// scrubbing replaced) apart from those clamped to the bound, each with the
// first of them and its frame.
struct KeyValueClamp {
  struct Tally {
    uint32_t count = 0;
    float first = 0;
    uint32_t firstFrame = 0;

    void Note(float value, uint32_t frame) {
      if (count++ != 0) return;
      first = value;
      firstFrame = frame;
    }
  };
  Tally zeroed;
  Tally clamped;

  float operator()(float value, uint32_t frame) {
    if (WithinReadBound(value, kLargestReadValue)) return value;
    (std::isnan(value) ? zeroed : clamped).Note(value, frame);
    return ClampReadValue(value, kLargestReadValue);
  }
  // A value as the file holds it, scrubbed: counted when read as 0.
  float Scrubbed(const uint8_t* p, uint32_t frame);
};

uint32_t U32At(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

float RawFloatAt(const uint8_t* p) {
  uint32_t bits = U32At(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Infinity, NaN and magnitudes of 2^127 and above read as 0.
float ScrubbedFloatAt(const uint8_t* p) {
  uint32_t bits = U32At(p);
  if (((bits >> 24) & 0x7Fu) == 0x7Fu) return 0.0f;
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

float KeyValueClamp::Scrubbed(const uint8_t* p, uint32_t frame) {
  const float value = ScrubbedFloatAt(p);
  // What the scrubbing replaces is never 0 as stored (a NaN included).
  if (value == 0.0f && RawFloatAt(p) != 0.0f) zeroed.Note(RawFloatAt(p), frame);
  return value;
}

// Reads sections in place; sizes are 64-bit so that a count from the file
// can never wrap the comparison with the bytes left.
struct SectionReader {
  const uint8_t* data;
  uint64_t size;
  uint64_t position;

  uint64_t Remaining() const { return size - position; }
  bool ReadU32(uint32_t& value) {
    if (Remaining() < 4) return false;
    value = U32At(data + position);
    position += 4;
    return true;
  }
  const uint8_t* Lock(uint64_t bytes) {
    if (bytes > Remaining()) return nullptr;
    const uint8_t* p = data + position;
    position += bytes;
    return p;
  }
};

bool FieldFilled(const uint8_t* field, size_t size) { return std::memchr(field, 0, size) == nullptr; }

// Groups the records of a section into tracks in order of first
// appearance. The same raw name field always gives the same track, so each
// distinct field is converted once; tracks are found by hash instead of a
// scan over all tracks per record. Returns the track index of every record,
// or the index of the record whose track could not be appended as
// `failedRecord`.
template <typename Key>
bool GroupRecords(AlignedArray<MotionKeyTrack<Key>>& tracks, const uint8_t* records, uint32_t count,
                  uint64_t recordSize, std::vector<uint32_t>& trackOf, uint32_t& failedRecord) {
  trackOf.resize(count);
  std::unordered_map<std::string, uint32_t> byField;
  std::unordered_map<std::u16string, uint32_t> byName;
  for (uint32_t i = 0; i < tracks.count; ++i) {
    std::u16string key(tracks[i].name, tracks[i].nameLength);
    key.push_back(static_cast<char16_t>(tracks[i].filled));
    byName.emplace(std::move(key), i);
  }
  for (uint32_t r = 0; r < count; ++r) {
    const uint8_t* field = records + recordSize * r;
    std::string raw(reinterpret_cast<const char*>(field), 15);
    auto hit = byField.find(raw);
    uint32_t index;
    if (hit != byField.end()) {
      index = hit->second;
    } else {
      WideString name = Cp932Field15ToWide(field);
      uint8_t filled = FieldFilled(field, 15) ? 1 : 0;
      std::u16string key(name.data ? name.data : u"", name.length);
      key.push_back(static_cast<char16_t>(filled));
      auto named = byName.find(key);
      if (named != byName.end()) {
        index = named->second;
      } else {
        if (!AppendTrack(tracks, name, filled)) {
          failedRecord = r;
          return false;
        }
        index = tracks.count - 1;
        byName.emplace(std::move(key), index);
      }
      byField.emplace(std::move(raw), index);
    }
    trackOf[r] = index;
    tracks[index].keyCounter += 1;
  }
  for (MotionKeyTrack<Key>& t : tracks) t.keys.Reserve(t.keyCounter);
  return true;
}

// A key section's count and, for records of a fixed size, all its records
// locked at once; false, with the message naming the count, when either is
// missing.
bool ReadKeySection(SectionReader& in, const char* countName, uint64_t recordSize, uint32_t& count,
                    const uint8_t*& records) {
  records = nullptr;
  if (!in.ReadU32(count)) {
    ConsolePrint("VMDMotion::Parse(): Read() failed. %s", countName);
    return false;
  }
  if (count == 0 || recordSize == 0) return true;
  records = in.Lock(recordSize * count);
  if (!records) {
    ConsolePrint("VMDMotion::Parse(): ReadLock() failed. %s %u", countName, count);
    return false;
  }
  return true;
}

// The readers of the sections of fixed-size records, for count > 0
// records; false when the motion cannot take them.
bool ReadBoneKeys(VMDMotion& motion, const uint8_t* records, uint32_t count, KeyValueClamp& clamp) {
  std::vector<uint32_t> trackOf;
  uint32_t failedRecord = 0;
  if (!GroupRecords(motion.boneTracks, records, count, kBoneRecord, trackOf, failedRecord)) {
    ConsolePrint("VMDMotion::Parse(): AddBoneMotion() failed. %u", failedRecord);
    return false;
  }
  BezierTableCache curves;
  for (uint32_t r = 0; r < count; ++r) {
    const uint8_t* rec = records + kBoneRecord * r;
    BoneKey* key = motion.boneTracks[trackOf[r]].keys.PushBack(BoneKey());
    if (!key) return false;
    key->frame = U32At(rec + 15);
    if (key->frame > motion.lastFrame) motion.lastFrame = key->frame;
    const uint32_t f = key->frame;
    key->position = {clamp(clamp.Scrubbed(rec + 19, f), f), clamp(clamp.Scrubbed(rec + 23, f), f),
                     NegateKeepZero(clamp(clamp.Scrubbed(rec + 27, f), f)), 0.0f};
    key->rotation = {NegateKeepZero(clamp.Scrubbed(rec + 31, f)), NegateKeepZero(clamp.Scrubbed(rec + 35, f)),
                     clamp.Scrubbed(rec + 39, f), clamp.Scrubbed(rec + 43, f)};
    const uint8_t* block = rec + 47;
    key->physicsOff = (block[2] == 99 && block[3] == 15) ? 1 : 0;
    if (!SetBoneInterpolationTable(*key, block, &curves)) {
      ConsolePrint("VMDMotion::Parse(): SetBoneInterpolationTable() failed. %u", r);
      return false;
    }
  }
  for (BoneTrack& t : motion.boneTracks) SortKeysByFrame(t.keys);
  return true;
}

bool ReadMorphKeys(VMDMotion& motion, const uint8_t* records, uint32_t count, KeyValueClamp& clamp) {
  std::vector<uint32_t> trackOf;
  uint32_t failedRecord = 0;
  if (!GroupRecords(motion.morphTracks, records, count, kMorphRecord, trackOf, failedRecord)) {
    ConsolePrint("VMDMotion::Parse(): AddMorphMotion() failed. %u", failedRecord);
    return false;
  }
  for (uint32_t r = 0; r < count; ++r) {
    const uint8_t* rec = records + kMorphRecord * r;
    MorphKey key;
    key.frame = U32At(rec + 15);
    key.weight = clamp(RawFloatAt(rec + 19), key.frame);
    if (!motion.morphTracks[trackOf[r]].keys.PushBack(key)) return false;
    if (key.frame > motion.lastFrame) motion.lastFrame = key.frame;
  }
  for (MorphTrack& t : motion.morphTracks) SortKeysByFrame(t.keys);
  return true;
}

// A section whose keys replace the list's: stale keys of an earlier load
// never mix with new ones. read(key, record) fills one key; false stops.
template <typename Key, typename ReadOne>
bool ReplaceKeys(AlignedArray<Key>& keys, const uint8_t* records, uint32_t count, uint64_t recordSize,
                 ReadOne read) {
  keys.Release();
  if (!keys.Resize(count)) return false;
  for (uint32_t r = 0; r < count; ++r)
    if (!read(keys[r], records + recordSize * r)) return false;
  SortKeysByFrame(keys);
  return true;
}

bool ReadCameraKeys(VMDMotion& motion, const uint8_t* records, uint32_t count, KeyValueClamp&) {
  return ReplaceKeys(motion.cameraKeys, records, count, kCameraRecord, [](CameraKey& key, const uint8_t* rec) {
    key.frame = U32At(rec);
    key.distance = NegateKeepZero(RawFloatAt(rec + 4));
    key.position = {ScrubbedFloatAt(rec + 8), ScrubbedFloatAt(rec + 12), NegateKeepZero(ScrubbedFloatAt(rec + 16)),
                    0.0f};
    key.rotation = {NegateKeepZero(ScrubbedFloatAt(rec + 20)) * kDegreesPerRadian,
                    NegateKeepZero(ScrubbedFloatAt(rec + 24)) * kDegreesPerRadian,
                    ScrubbedFloatAt(rec + 28) * kDegreesPerRadian, 0.0f};
    key.viewAngle = static_cast<float>(U32At(rec + 56));
    key.perspective = rec[60] != 0 ? 1 : 0;
    return VMDMotion::SetCameraInterpolationTable(key, rec + 32);
  });
}

bool ReadLightKeys(VMDMotion& motion, const uint8_t* records, uint32_t count, KeyValueClamp&) {
  return ReplaceKeys(motion.lightKeys, records, count, kLightRecord, [](LightKey& key, const uint8_t* rec) {
    key.frame = U32At(rec);
    key.color = {ScrubbedFloatAt(rec + 4), ScrubbedFloatAt(rec + 8), ScrubbedFloatAt(rec + 12), 0.0f};
    key.direction = {ScrubbedFloatAt(rec + 16), ScrubbedFloatAt(rec + 20), NegateKeepZero(ScrubbedFloatAt(rec + 24)),
                     0.0f};
    return true;
  });
}

bool ReadSelfShadowKeys(VMDMotion& motion, const uint8_t* records, uint32_t count, KeyValueClamp&) {
  return ReplaceKeys(motion.selfShadowKeys, records, count, kSelfShadowRecord,
                     [](SelfShadowKey& key, const uint8_t* rec) {
                       key.frame = U32At(rec);
                       key.mode = rec[4];
                       key.distance = NegateKeepZero(RawFloatAt(rec + 5));
                       return true;
                     });
}

// The sections of fixed-size records in file order; the ones after the
// morph keys are optional (a file may end before any of them).
struct KeySection {
  const char* countName;
  uint64_t recordSize;
  bool optional;
  bool (*read)(VMDMotion& motion, const uint8_t* records, uint32_t count, KeyValueClamp& clamp);
};
constexpr KeySection kKeySections[] = {
    {"numTotalBoneKeyFrame", kBoneRecord, false, ReadBoneKeys},
    {"numTotalMorphKeyFrame", kMorphRecord, false, ReadMorphKeys},
    {"numTotalCameraKeyFrame", kCameraRecord, true, ReadCameraKeys},
    {"numTotalLightKeyFrame", kLightRecord, true, ReadLightKeys},
    {"numTotalSelfShadowKeyFrame", kSelfShadowRecord, true, ReadSelfShadowKeys},
};

// Show/IK keys, read one by one after their count (count > 0): the count
// only reserves what the remaining bytes can hold; each key is checked as it
// is read.
bool ReadShowIKKeys(VMDMotion& motion, SectionReader& in, uint32_t count) {
  motion.showIKKeys.Release();
  uint64_t fits = in.Remaining() / kShowIKRecord;
  motion.showIKKeys.Reserve(static_cast<uint32_t>(fits < count ? fits : count));
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* rec = in.Lock(kShowIKRecord);
    if (!rec) {
      ConsolePrint("VMDMotion::Parse(): Read() failed. showIKFrame %u", i);
      return false;
    }
    ShowIKKey* key = motion.showIKKeys.PushBack(ShowIKKey());
    if (!key) return false;
    key->frame = U32At(rec);
    key->show = rec[4] != 0 ? 1 : 0;
    uint32_t n = U32At(rec + 5);
    if (n == 0) continue;
    const uint8_t* entries = in.Lock(kShowIKEntryRecord * n);
    if (!entries) {
      ConsolePrint("VMDMotion::Parse(): ReadLock() failed. ikCount %u", n);
      return false;
    }
    if (!key->entries.Resize(n)) return false;
    for (uint32_t e = 0; e < n; ++e) {
      const uint8_t* src = entries + kShowIKEntryRecord * e;
      ShowIKEntry& entry = key->entries[e];
      entry.enable = src[20] != 0 ? 1 : 0;
      WideString name = Cp932Field20ToWide(src);
      if (name.length <= 20) {
        for (uint32_t c = 0; c < name.length; ++c) entry.name[c] = name.data[c];
        entry.nameLength = name.length;
      }
      entry.filled = FieldFilled(src, 20) ? 1 : 0;
    }
  }
  SortKeysByFrame(motion.showIKKeys);
  return true;
}

}  // namespace

bool VMDMotion::Load(const WideString& filePath) {
  Reset();
  path = filePath;
  FileBuffer buffer;
  if (!buffer.ReadFile(filePath)) {
    buffer.Free();
    Reset();
    return false;
  }
  bool ok = Parse(buffer);
  buffer.Free();
  return ok;
}

bool VMDMotion::Parse(FileBuffer& buffer) {
  if (buffer.failed || buffer.readPosition < 0 || static_cast<uint64_t>(buffer.readPosition) > buffer.Size()) {
    Reset();
    return false;
  }
  SectionReader in{buffer.Data(), buffer.Size(), static_cast<uint64_t>(buffer.readPosition)};
  auto failed = [&]() {
    buffer.readPosition = static_cast<int32_t>(in.position);
    Reset();
    return false;
  };
  KeyValueClamp clamp;
  auto succeeded = [&]() {
    buffer.readPosition = static_cast<int32_t>(in.position);
    if (clamp.zeroed.count) {
      ConsolePrint("VMDMotion::Parse(): Warning: %u key values read as 0; the first, %g at frame %u.",
                   clamp.zeroed.count, static_cast<double>(clamp.zeroed.first), clamp.zeroed.firstFrame);
    }
    if (clamp.clamped.count) {
      ConsolePrint("VMDMotion::Parse(): Warning: %u key values beyond %g clamped; the first, %g at frame %u.",
                   clamp.clamped.count, static_cast<double>(kLargestReadValue),
                   static_cast<double>(clamp.clamped.first), clamp.clamped.firstFrame);
    }
    return true;
  };

  // Header.
  const uint8_t* header = in.Lock(kHeaderSize);
  if (!header) return failed();
  size_t signLength = 0;
  while (signLength < 30 && header[signLength] != 0) ++signLength;
  if (signLength != sizeof kSignature - 1 || std::memcmp(header, kSignature, signLength) != 0) {
    ConsolePrint("VMDMotion::Parse(): Don't supported sign.");
    return failed();
  }

  uint32_t count = 0;
  const uint8_t* records = nullptr;
  for (const KeySection& section : kKeySections) {
    if (section.optional && in.Remaining() == 0) return succeeded();
    if (!ReadKeySection(in, section.countName, section.recordSize, count, records)) return failed();
    if (count > 0 && !section.read(*this, records, count, clamp)) return failed();
  }
  if (in.Remaining() == 0) return succeeded();
  if (!ReadKeySection(in, "numTotalShowIKKeyFrame", 0, count, records)) return failed();
  if (count > 0 && !ReadShowIKKeys(*this, in, count)) return failed();
  return succeeded();
}

}  // namespace VELDRUN
