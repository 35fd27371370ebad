// Reading of VMD files into the motion record.
#include "mmd/motion/VMDMotion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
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

// What a record costs in a meter's units (about a nanosecond each): a
// fraction of a microsecond, up to microseconds for one that begins a
// track (its name converted, the track appended).
constexpr uint64_t kUnitsPerRecord = 256;

// Indices found by what they lead to (a record's name field, a track's
// name), in one table of a size set when it is opened: no allocation per
// entry, none as it fills (a table grown at once touches all its fresh
// memory, a tenth of a second for a few megabytes on some machines), and
// it goes in one free.
class IndexTable {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  // Room for `entries` indices, the slots cleared as `meter` counts them;
  // false once its ceiling is passed.
  bool Open(uint32_t entries, CeilingMeter& meter) {
    size_ = 16;
    while (size_ < 2 * static_cast<uint64_t>(entries)) size_ *= 2;
    slots_.reset(new Slot[size_]);
    for (uint64_t at = 0; at < size_; ++at) {
      if (at % kSlotsPerCount == 0 && meter.Passed(kSlotsPerCount)) return false;
      slots_[at].index = kNone;
    }
    return true;
  }

  // The index of `hash` that same(index) accepts; kNone when none does.
  template <typename Same>
  uint32_t Find(uint64_t hash, Same same) const {
    for (uint64_t at = hash & (size_ - 1);; at = (at + 1) & (size_ - 1)) {
      const Slot& slot = slots_[at];
      if (slot.index == kNone) return kNone;
      if (slot.hash == static_cast<uint32_t>(hash) && same(slot.index)) return slot.index;
    }
  }

  // Adds `index` under `hash`; no more than the entries opened for.
  void Insert(uint64_t hash, uint32_t index) {
    uint64_t at = hash & (size_ - 1);
    while (slots_[at].index != kNone) at = (at + 1) & (size_ - 1);
    slots_[at] = Slot{static_cast<uint32_t>(hash), index};
  }

 private:
  struct Slot {
    uint32_t hash;
    uint32_t index;
  };
  // Slots cleared for one unit of the meter.
  static constexpr uint64_t kSlotsPerCount = 64;

  std::unique_ptr<Slot[]> slots_;
  uint64_t size_ = 0;
};

uint64_t NameHash(const char16_t* name, uint32_t length, uint8_t filled) {
  return std::hash<std::u16string_view>()(std::u16string_view(name, length)) * 3 + filled;
}

// Groups the records of a section into tracks in order of first
// appearance. The same raw name field always gives the same track, so each
// distinct field is converted once; tracks are found by hash instead of a
// scan over all tracks per record, and the track array grows once, to the
// distinct fields' number. Returns the track index of every record, or
// false: once `meter`'s ceiling is passed, or with the index of the record
// whose track could not be appended as `failedRecord`.
template <typename Key>
bool GroupRecords(AlignedArray<MotionKeyTrack<Key>>& tracks, const uint8_t* records, uint32_t count,
                  uint64_t recordSize, std::vector<uint32_t>& trackOf, uint32_t& failedRecord, CeilingMeter& meter) {
  trackOf.resize(count);
  // The first record of each distinct field.
  IndexTable byField;
  if (!byField.Open(count, meter)) return false;
  uint32_t distinct = 0;
  for (uint32_t r = 0; r < count; ++r) {
    if (meter.Passed(kUnitsPerRecord)) return false;
    const uint8_t* field = records + recordSize * r;
    const uint64_t hash = std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(field), 15));
    uint32_t first = byField.Find(
        hash, [&](uint32_t earlier) { return std::memcmp(records + recordSize * earlier, field, 15) == 0; });
    if (first == IndexTable::kNone) {
      byField.Insert(hash, r);
      first = r;
      ++distinct;
    }
    trackOf[r] = first;
  }
  // Each track by its name and filled flag (a 15-byte field converts to at
  // most 15 units, which the track keeps whole).
  IndexTable byName;
  if (!byName.Open(tracks.count + distinct, meter)) return false;
  for (uint32_t i = 0; i < tracks.count; ++i)
    byName.Insert(NameHash(tracks[i].name, tracks[i].nameLength, tracks[i].filled), i);
  tracks.Reserve(tracks.count + distinct);
  for (uint32_t r = 0; r < count; ++r) {
    if (meter.Passed(kUnitsPerRecord)) return false;
    uint32_t index;
    if (trackOf[r] != r) {
      index = trackOf[trackOf[r]];  // the field's first record, already given its track
    } else {
      const uint8_t* field = records + recordSize * r;
      WideString name = Cp932Field15ToWide(field);
      const uint8_t filled = FieldFilled(field, 15) ? 1 : 0;
      const char16_t* text = name.data ? name.data : u"";
      const uint64_t hash = NameHash(text, name.length, filled);
      index = byName.Find(hash, [&](uint32_t i) {
        const MotionKeyTrack<Key>& t = tracks[i];
        return t.filled == filled && t.nameLength == name.length && std::equal(t.name, t.name + t.nameLength, text);
      });
      if (index == IndexTable::kNone) {
        if (!AppendTrack(tracks, name, filled)) {
          failedRecord = r;
          return false;
        }
        index = tracks.count - 1;
        byName.Insert(hash, index);
      }
    }
    trackOf[r] = index;
    tracks[index].keyCounter += 1;
  }
  for (MotionKeyTrack<Key>& t : tracks) {
    if (meter.Passed(kUnitsPerRecord)) return false;
    t.keys.Reserve(t.keyCounter);
  }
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

// Every track's keys ordered by frame; false once `meter`'s ceiling is
// passed.
template <typename Key>
bool SortTracks(AlignedArray<MotionKeyTrack<Key>>& tracks, CeilingMeter& meter) {
  for (MotionKeyTrack<Key>& t : tracks)
    if (!SortKeysByFrame(t.keys, meter)) return false;
  return true;
}

// The readers of the sections of fixed-size records, for count > 0
// records; false when the motion cannot take them, or, without a line,
// once `meter`'s ceiling is passed.
bool ReadBoneKeys(VMDMotion& motion, const uint8_t* records, uint32_t count, KeyValueClamp& clamp,
                  CeilingMeter& meter) {
  std::vector<uint32_t> trackOf;
  uint32_t failedRecord = count;  // none
  if (!GroupRecords(motion.boneTracks, records, count, kBoneRecord, trackOf, failedRecord, meter)) {
    if (failedRecord < count) ConsolePrint("VMDMotion::Parse(): AddBoneMotion() failed. %u", failedRecord);
    return false;
  }
  BezierTableCache curves;
  for (uint32_t r = 0; r < count; ++r) {
    if (meter.Passed(kUnitsPerRecord)) return false;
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
  return SortTracks(motion.boneTracks, meter);
}

bool ReadMorphKeys(VMDMotion& motion, const uint8_t* records, uint32_t count, KeyValueClamp& clamp,
                   CeilingMeter& meter) {
  std::vector<uint32_t> trackOf;
  uint32_t failedRecord = count;  // none
  if (!GroupRecords(motion.morphTracks, records, count, kMorphRecord, trackOf, failedRecord, meter)) {
    if (failedRecord < count) ConsolePrint("VMDMotion::Parse(): AddMorphMotion() failed. %u", failedRecord);
    return false;
  }
  for (uint32_t r = 0; r < count; ++r) {
    if (meter.Passed(kUnitsPerRecord)) return false;
    const uint8_t* rec = records + kMorphRecord * r;
    MorphKey key;
    key.frame = U32At(rec + 15);
    key.weight = clamp(RawFloatAt(rec + 19), key.frame);
    if (!motion.morphTracks[trackOf[r]].keys.PushBack(key)) return false;
    if (key.frame > motion.lastFrame) motion.lastFrame = key.frame;
  }
  return SortTracks(motion.morphTracks, meter);
}

// A section whose keys replace the list's: stale keys of an earlier load
// never mix with new ones. read(key, record) fills one key; false stops,
// as `meter`'s ceiling passed does.
template <typename Key, typename ReadOne>
bool ReplaceKeys(AlignedArray<Key>& keys, const uint8_t* records, uint32_t count, uint64_t recordSize,
                 CeilingMeter& meter, ReadOne read) {
  keys.Release();
  if (!keys.Resize(count)) return false;
  for (uint32_t r = 0; r < count; ++r)
    if (meter.Passed(kUnitsPerRecord) || !read(keys[r], records + recordSize * r)) return false;
  return SortKeysByFrame(keys, meter);
}

bool ReadCameraKeys(VMDMotion& motion, const uint8_t* records, uint32_t count, KeyValueClamp&, CeilingMeter& meter) {
  return ReplaceKeys(motion.cameraKeys, records, count, kCameraRecord, meter, [](CameraKey& key, const uint8_t* rec) {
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

bool ReadLightKeys(VMDMotion& motion, const uint8_t* records, uint32_t count, KeyValueClamp&, CeilingMeter& meter) {
  return ReplaceKeys(motion.lightKeys, records, count, kLightRecord, meter, [](LightKey& key, const uint8_t* rec) {
    key.frame = U32At(rec);
    key.color = {ScrubbedFloatAt(rec + 4), ScrubbedFloatAt(rec + 8), ScrubbedFloatAt(rec + 12), 0.0f};
    key.direction = {ScrubbedFloatAt(rec + 16), ScrubbedFloatAt(rec + 20), NegateKeepZero(ScrubbedFloatAt(rec + 24)),
                     0.0f};
    return true;
  });
}

bool ReadSelfShadowKeys(VMDMotion& motion, const uint8_t* records, uint32_t count, KeyValueClamp&,
                        CeilingMeter& meter) {
  return ReplaceKeys(motion.selfShadowKeys, records, count, kSelfShadowRecord, meter,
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
  bool (*read)(VMDMotion& motion, const uint8_t* records, uint32_t count, KeyValueClamp& clamp, CeilingMeter& meter);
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
// is read. False, without a line, once `meter`'s ceiling is passed.
bool ReadShowIKKeys(VMDMotion& motion, SectionReader& in, uint32_t count, CeilingMeter& meter) {
  motion.showIKKeys.Release();
  uint64_t fits = in.Remaining() / kShowIKRecord;
  motion.showIKKeys.Reserve(static_cast<uint32_t>(fits < count ? fits : count));
  for (uint32_t i = 0; i < count; ++i) {
    if (meter.Passed(kUnitsPerRecord)) return false;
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
      if (meter.Passed(kUnitsPerRecord)) return false;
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
  return SortKeysByFrame(motion.showIKKeys, meter);
}

}  // namespace

bool VMDMotion::Load(const WideString& filePath, const CpuCeiling& ceiling) {
  Reset();
  path = filePath;
  FileBuffer buffer;
  if (!buffer.ReadFile(filePath)) {
    buffer.Free();
    Reset();
    return false;
  }
  bool ok = Parse(buffer, ceiling);
  buffer.Free();
  return ok;
}

bool VMDMotion::Parse(FileBuffer& buffer, const CpuCeiling& ceiling) {
  if (buffer.failed || buffer.readPosition < 0 || static_cast<uint64_t>(buffer.readPosition) > buffer.Size()) {
    Reset();
    return false;
  }
  SectionReader in{buffer.Data(), buffer.Size(), static_cast<uint64_t>(buffer.readPosition)};
  // A motion stopped at the ceiling keeps what it read: the run ends, and
  // letting go of hundreds of thousands of tracks would put off its line.
  auto failed = [&]() {
    buffer.readPosition = static_cast<int32_t>(in.position);
    if (!ceiling.Stopped()) Reset();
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

  // The first read once a stride of records is counted: a short motion
  // never stops the run.
  CeilingMeter meter(ceiling, CeilingMeter::kDefaultStride, CeilingMeter::FirstRead::AfterAStride);
  uint32_t count = 0;
  const uint8_t* records = nullptr;
  for (const KeySection& section : kKeySections) {
    if (section.optional && in.Remaining() == 0) return succeeded();
    if (!ReadKeySection(in, section.countName, section.recordSize, count, records)) return failed();
    if (count > 0 && !section.read(*this, records, count, clamp, meter)) return failed();
  }
  if (in.Remaining() == 0) return succeeded();
  if (!ReadKeySection(in, "numTotalShowIKKeyFrame", 0, count, records)) return failed();
  if (count > 0 && !ReadShowIKKeys(*this, in, count, meter)) return failed();
  return succeeded();
}

}  // namespace VELDRUN
