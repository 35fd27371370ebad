/*
 * Implements the shared read primitives. Every read goes through Take, which tests the failure
 * flag and the bytes left, advances readPosition and returns a pointer into the file's bytes.
 * Integers are assembled little-endian byte by byte and floats are copied with memcpy. The vector
 * reads pass each float through ScrubFloat, so an infinity, a NaN or a huge magnitude becomes 0
 * and is counted in the reader's scrubbed tallies. Counts taken from the file are meant to pass
 * CountFits before anything is sized by them.
 */
#include "mmd/io/ModelReader.h"

#include <cstring>
#include <string>

#include "core/TextConvert.h"

namespace VELDRUN {
namespace {

// Tests the flag and the remaining bytes; on a short read sets the flag.
// Returns the position of the n bytes, or null.
const uint8_t* Take(ModelReader& reader, uint64_t n) {
  // Once the flag is set, every later read returns null without moving the position, so the
  // position stays where the first short read left it.
  if (reader.failed) return nullptr;
  FileBuffer& file = reader.buffer;
  if (RemainingBytes(reader) < n || !file.bytes.data) {
    reader.failed = true;
    return nullptr;
  }
  const uint8_t* p = file.bytes.data + file.readPosition;
  file.readPosition += static_cast<int32_t>(n);
  return p;
}

float LoadFloat(const uint8_t* p) {
  float v;
  // memcpy reads the four bytes at any alignment, where casting the pointer to float* would not be
  // allowed to.
  std::memcpy(&v, p, 4);
  return v;
}

// Exponent 254 or 255: infinities, NaNs and magnitudes of 2^127 and more.
bool ScrubsAway(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  // The mask holds the top seven exponent bits, so the sign and the lowest exponent bit are
  // ignored. For example, 1.0f is 0x3F800000 and does not match, while +inf (0x7F800000) and 2^127
  // (0x7F000000) both match.
  return (bits & 0x7F000000u) == 0x7F000000u;
}

}  // namespace

uint64_t RemainingBytes(const ModelReader& reader) {
  const FileBuffer& file = reader.buffer;
  // A negative position counts as nothing left, so Take fails instead of indexing before the
  // buffer.
  if (file.readPosition < 0) return 0;
  uint64_t pos = static_cast<uint64_t>(file.readPosition);
  uint64_t size = file.bytes.count;
  return pos >= size ? 0 : size - pos;
}

// For example, 1000 elements of at least 12 bytes each need 12000 bytes left; with fewer, the flag
// is set before any allocation.
bool CountFits(ModelReader& reader, int64_t count, uint64_t minBytesEach) {
  if (reader.failed) return false;
  if (count < 0) {
    reader.failed = true;
    return false;
  }
  // Both factors are below 2^32, so the product fits in 64 bits.
  if (static_cast<uint64_t>(count) > 0xFFFFFFFFull ||
      static_cast<uint64_t>(count) * minBytesEach > RemainingBytes(reader)) {
    reader.failed = true;
    return false;
  }
  return true;
}

float ScrubFloat(float value, const ScrubSite& site, ScrubbedValues& tallies) {
  if (!ScrubsAway(value)) return value;
  // A value at an eNone site is still replaced by 0 but is counted nowhere.
  if (site.kind != ScrubKind::eNone) tallies.Of(site.kind).Note(value, site.at, site.name);
  return 0.0f;
}

uint8_t ReadUInt8(ModelReader& reader) {
  const uint8_t* p = Take(reader, 1);
  return p ? p[0] : 0;
}

uint16_t ReadUInt16(ModelReader& reader) {
  const uint8_t* p = Take(reader, 2);
  return p ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : 0;
}

bool ReadUInt32(ModelReader& reader, uint32_t& out) {
  const uint8_t* p = Take(reader, 4);
  if (!p) return false;
  out = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
        (static_cast<uint32_t>(p[3]) << 24);
  return true;
}

int32_t ReadInt32(ModelReader& reader) {
  uint32_t v = 0;
  if (!ReadUInt32(reader, v)) return 0;
  return static_cast<int32_t>(v);
}

float ReadFloat(ModelReader& reader) {
  const uint8_t* p = Take(reader, 4);
  return p ? LoadFloat(p) : 0.0f;
}

void ReadRawVec3(ModelReader& reader, float out[3]) {
  const uint8_t* p = Take(reader, 12);
  for (int i = 0; i < 3; ++i) out[i] = p ? LoadFloat(p + 4 * i) : 0.0f;
}

Vec2 ReadVec2(ModelReader& reader, const ScrubSite& site) {
  Vec2 v;
  if (const uint8_t* p = Take(reader, 8)) {
    v.x = ScrubFloat(LoadFloat(p), site, reader.scrubbed);
    v.y = ScrubFloat(LoadFloat(p + 4), site, reader.scrubbed);
  }
  return v;
}

Vec4 ReadVec3(ModelReader& reader, const ScrubSite& site) {
  Vec4 v;
  if (const uint8_t* p = Take(reader, 12)) {
    v.x = ScrubFloat(LoadFloat(p), site, reader.scrubbed);
    v.y = ScrubFloat(LoadFloat(p + 4), site, reader.scrubbed);
    v.z = ScrubFloat(LoadFloat(p + 8), site, reader.scrubbed);
  }
  return v;
}

Vec4 ReadVec4(ModelReader& reader, const ScrubSite& site) {
  Vec4 v;
  if (const uint8_t* p = Take(reader, 16)) {
    v.x = ScrubFloat(LoadFloat(p), site, reader.scrubbed);
    v.y = ScrubFloat(LoadFloat(p + 4), site, reader.scrubbed);
    v.z = ScrubFloat(LoadFloat(p + 8), site, reader.scrubbed);
    v.w = ScrubFloat(LoadFloat(p + 12), site, reader.scrubbed);
  }
  return v;
}

Vec4 ReadQuaternion(ModelReader& reader, const ScrubSite& site) {
  // With fewer than 16 bytes, the result is the identity rotation rather than ReadVec4's zero
  // vector. Take is still called so that the flag is set as for any short read.
  if (reader.failed || RemainingBytes(reader) < 16) {
    Take(reader, 16);
    return IdentityQuaternion();
  }
  return ReadVec4(reader, site);
}

const uint8_t* ReadBytes(ModelReader& reader, uint32_t n) {
  // Unlike Take, which would succeed for zero bytes, a zero-length request fails the read.
  if (n == 0) {
    reader.failed = true;
    return nullptr;
  }
  return Take(reader, n);
}

const uint8_t* ReadRecords(ModelReader& reader, uint32_t n, uint32_t size) {
  // Both factors are below 2^32, so the 64-bit product cannot overflow. A zero in either factor
  // fails the read.
  uint64_t total = static_cast<uint64_t>(n) * size;
  if (total == 0) {
    reader.failed = true;
    return nullptr;
  }
  return Take(reader, total);
}

WideString ReadText(ModelReader& reader, uint8_t encoding) {
  uint32_t length = 0;
  if (!ReadUInt32(reader, length)) return WideString();
  // The length prefix has already been consumed when an unknown encoding is rejected.
  if (encoding != 0 && encoding != 1) {
    // An unknown encoding leaves the layout of the file unknown.
    reader.failed = true;
    return WideString();
  }
  if (length == 0) return WideString();
  const uint8_t* p = Take(reader, length);
  if (!p) return WideString();
  // A text ends at its first U+0000, as a PMD field ends at its first NUL:
  // some editors pad names with NULs, which no side file may carry.
  if (encoding == 1) {
    const void* nul = std::memchr(p, 0, length);
    const uint32_t bytes = nul ? static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - p) : length;
    return Utf8ToWide(reinterpret_cast<const char*>(p), bytes);
  }
  // An odd byte length drops its last byte. For example, length 5 gives 2 UTF-16 units.
  uint32_t units = length / 2;
  std::u16string text;
  text.reserve(units);
  for (uint32_t i = 0; i < units; ++i) {
    const char16_t unit = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return WideString(std::u16string_view(text));
}

int32_t ReadIndex(ModelReader& reader, uint8_t size) {
  switch (size) {
    case 1: {
      uint8_t v = ReadUInt8(reader);
      // Only the 1- and 2-byte forms map their all-ones value to -1; the 4-byte form is read
      // signed, so 0xFFFFFFFF becomes -1 directly.
      return v == 0xFF ? -1 : v;
    }
    case 2: {
      uint16_t v = ReadUInt16(reader);
      return v == 0xFFFF ? -1 : v;
    }
    case 4:
      return ReadInt32(reader);
    default:
      // An unsupported size consumes nothing and returns 0 without setting the failure flag.
      return 0;
  }
}

}  // namespace VELDRUN
