/*
 * Converts text between UTF-8, UTF-16 and CP932. All UTF-8 work goes through one template decoder
 * and one template encoder, which hand each unit or byte sequence to a callback. That callback
 * either counts, fills a caller's buffer or appends to a string, so every entry point shares the
 * same rules for bad input. CP932 handles ASCII and half-width katakana directly and sends each
 * other character through a single shared pair of iconv descriptors. Every CP932 entry point holds
 * that pair's mutex for the whole call.
 */
#include "platform/TextCodec.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace VELDRUN::Platform {
namespace {

// Bytes 0xA0..0xDF are not lead bytes, so half-width katakana stay single-byte characters; 0x7F is
// never a trail byte.
bool IsCp932Lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool IsCp932Trail(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// iconv descriptors are not thread-safe; one pair guarded by a mutex is plenty
// for name conversion.
struct Cp932Converters {
  std::mutex lock;
  // The value -1 is iconv_open's failure result; every use checks for it, so a failed open only
  // turns characters that need iconv into replacements.
  iconv_t toUtf16 = reinterpret_cast<iconv_t>(-1);
  iconv_t fromUtf16 = reinterpret_cast<iconv_t>(-1);
  Cp932Converters() {
    toUtf16 = iconv_open("UTF-16LE", "CP932");
    fromUtf16 = iconv_open("CP932", "UTF-16LE");
  }
  ~Cp932Converters() {
    if (toUtf16 != reinterpret_cast<iconv_t>(-1)) iconv_close(toUtf16);
    if (fromUtf16 != reinterpret_cast<iconv_t>(-1)) iconv_close(fromUtf16);
  }
};

Cp932Converters& Converters() {
  // Constructed on first use with thread-safe static initialisation, so the descriptors are opened
  // once for the process.
  static Cp932Converters converters;
  return converters;
}

// Converts one character's bytes; returns false when iconv rejects them.
bool IconvOne(iconv_t cd, const char* in, size_t inLen, char* out, size_t outCap, size_t* outLen) {
  // Resets the conversion state so that a previous failed character leaves nothing behind for this
  // one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* inPtr = const_cast<char*>(in);
  size_t inLeft = inLen;
  char* outPtr = out;
  size_t outLeft = outCap;
  // An error, or input left unconverted, counts as rejection, as does a lead/trail pair that has
  // no mapping.
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return false;
  *outLen = outCap - outLeft;
  return true;
}

}  // namespace

namespace {

// The one UTF-8 decoder: each UTF-16 unit goes to put(unit). A bad sequence
// (the lead and the continuation bytes read before it failed) becomes what
// `bad` asks for.
template <class Put>
void DecodeUtf8(const char* bytes, size_t count, BadUtf8 bad, Put&& put) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes);
  // With kKeepBytes, the byte 0x93 becomes U+DC93. With kReplacementPerByte, each byte of the span
  // becomes U+FFFD. With kOneReplacement, the whole span becomes a single U+FFFD.
  auto badSequence = [&](size_t from, size_t n) {
    if (bad == BadUtf8::kOneReplacement) {
      put(kUtf8Replacement);
      return;
    }
    for (size_t k = from; k < from + n; ++k)
      put(bad == BadUtf8::kKeepBytes ? static_cast<char16_t>(kPathByteBase + s[k]) : kUtf8Replacement);
  };
  size_t i = 0;
  while (i < count) {
    unsigned char c = s[i];
    if (c < 0x80) {
      put(static_cast<char16_t>(c));
      ++i;
      continue;
    }
    int extra = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    // C0, C1 and F5..FF never start a valid sequence. The mask keeps only the lead byte's payload
    // bits.
    if (c >= 0xC2 && c <= 0xDF) { extra = 1; cp = c & 0x1F; minimum = 0x80; }
    else if (c >= 0xE0 && c <= 0xEF) { extra = 2; cp = c & 0x0F; minimum = 0x800; }
    else if (c >= 0xF0 && c <= 0xF4) { extra = 3; cp = c & 0x07; minimum = 0x10000; }
    else { badSequence(i, 1); ++i; continue; }
    size_t j = 1;
    for (; j <= static_cast<size_t>(extra); ++j) {
      // A byte that is not a continuation byte is not consumed here, so it starts the next
      // sequence.
      if (i + j >= count || (s[i + j] & 0xC0) != 0x80) break;
      cp = (cp << 6) | (s[i + j] & 0x3F);
    }
    // Rejects truncated input and overlong forms: E0 80 80 gives 0, which is below 0x800. It also
    // rejects values above U+10FFFF and encoded surrogates: ED A0 80 gives D800.
    if (j <= static_cast<size_t>(extra) || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      // The variable j counts the lead byte plus the continuation bytes read. For E2 82 'A', j is
      // 2, so E2 82 becomes bad and 'A' decodes next. A bad lead byte alone gives j = 1.
      const size_t used = j > 1 ? j : 1;
      badSequence(i, used);
      i += used;
      continue;
    }
    if (cp < 0x10000) {
      put(static_cast<char16_t>(cp));
    } else {
      // Worked example: U+1F600 minus 0x10000 is 0xF600, which gives D800+0x3D = D83D and
      // DC00+0x200 = DE00.
      cp -= 0x10000;
      put(static_cast<char16_t>(0xD800 + (cp >> 10)));
      put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
    i += extra + 1;
  }
}

// The one UTF-8 encoder: a pair of surrogates is one code point, a lone one
// U+FFFD, or with keepBytes a path byte kept as U+DC80..U+DCFF its byte.
template <class Put>
void EncodeUtf8(const char16_t* text, size_t count, bool keepBytes, Put&& put) {
  char encoded[4];
  for (size_t i = 0; i < count; ++i) {
    char32_t c = text[i];
    // A high surrogate followed by a low one becomes one code point, and ++i skips the low unit.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (keepBytes && c >= kPathByteBase + 0x80 && c <= kPathByteBase + 0xFF) {
      encoded[0] = static_cast<char>(c - kPathByteBase);
      put(encoded, 1);
      continue;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kUtf8Replacement;
    }
    put(encoded, EncodeUtf8CodePoint(c, encoded));
  }
}

}  // namespace

// The output buffer needs room for 4 bytes. Code points of 0x110000 or more would produce invalid
// bytes.
size_t EncodeUtf8CodePoint(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

// Passing a null out only counts, so a caller can size a buffer on a first pass and fill it on a
// second with the same bad mode.
size_t Utf8ToUtf16Units(const char* bytes, size_t count, BadUtf8 bad, char16_t* out) {
  size_t units = 0;
  DecodeUtf8(bytes, count, bad, [&](char16_t unit) {
    if (out) out[units] = unit;
    ++units;
  });
  return units;
}

size_t Utf16ToUtf8Bytes(const char16_t* text, size_t count, char* out) {
  size_t bytes = 0;
  EncodeUtf8(text, count, false, [&](const char* encoded, size_t n) {
    if (out) memcpy(out + bytes, encoded, n);
    bytes += n;
  });
  return bytes;
}

namespace {

std::u16string DecodeToString(const char* bytes, size_t count, BadUtf8 bad) {
  std::u16string out;
  // Each UTF-8 byte yields at most one unit, and a 4-byte sequence yields two, so count units
  // always suffice.
  out.reserve(count);
  DecodeUtf8(bytes, count, bad, [&](char16_t unit) { out.push_back(unit); });
  return out;
}

std::string EncodeToString(const char16_t* text, size_t count, bool keepBytes) {
  std::string out;
  // One unit encodes to at most 3 bytes, and a surrogate pair encodes to 4, so the reserve is
  // never exceeded.
  out.reserve(count * 3);
  EncodeUtf8(text, count, keepBytes, [&](const char* encoded, size_t n) { out.append(encoded, n); });
  return out;
}

}  // namespace

std::u16string Utf8ToUtf16(const char* bytes, size_t count) {
  return DecodeToString(bytes, count, BadUtf8::kOneReplacement);
}

std::string Utf16ToUtf8(const char16_t* text, size_t count) { return EncodeToString(text, count, false); }

// Keeping bytes on decode and on encode together makes any path's bytes round-trip.
std::u16string PathToUtf16(const char* bytes, size_t count) { return DecodeToString(bytes, count, BadUtf8::kKeepBytes); }

std::string Utf16ToPath(const char16_t* text, size_t count) { return EncodeToString(text, count, true); }

std::u16string Cp932ToUtf16(const char* bytes, size_t count) {
  std::u16string out;
  out.reserve(count);
  const auto* s = reinterpret_cast<const unsigned char*>(bytes);
  auto& conv = Converters();
  // The descriptors are shared, so the lock spans the whole string.
  std::lock_guard<std::mutex> guard(conv.lock);
  size_t i = 0;
  while (i < count) {
    unsigned char c = s[i];
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    // The mapping is linear, without iconv: 0xA1 goes to U+FF61 and 0xDF goes to U+FF9F.
    if (c >= 0xA1 && c <= 0xDF) {  // half-width katakana
      out.push_back(static_cast<char16_t>(0xFF61 + (c - 0xA1)));
      ++i;
      continue;
    }
    // A lead byte at the end, or one followed by an invalid trail byte, falls through to one
    // replacement for that byte alone. The next byte is then read afresh.
    if (IsCp932Lead(c) && i + 1 < count && IsCp932Trail(s[i + 1]) &&
        conv.toUtf16 != reinterpret_cast<iconv_t>(-1)) {
      char buf[8];
      size_t len = 0;
      if (IconvOne(conv.toUtf16, reinterpret_cast<const char*>(s + i), 2, buf, sizeof buf, &len) && len >= 2) {
        // The iconv output is UTF-16LE, and each complete little-endian pair of bytes is pushed as
        // one unit.
        for (size_t k = 0; k + 1 < len; k += 2) {
          out.push_back(static_cast<char16_t>(static_cast<unsigned char>(buf[k]) |
                                              (static_cast<unsigned char>(buf[k + 1]) << 8)));
        }
      } else {
        out.push_back(kCp932Replacement);  // a well-formed pair with no mapping
      }
      // Both bytes are consumed even when unmapped, so a bad pair gives one replacement, not two.
      i += 2;
      continue;
    }
    out.push_back(kCp932Replacement);
    ++i;
  }
  return out;
}

namespace {

// The CP932 bytes of the character at text[i] into out[0..8) (*len of them)
// and its length in units (*units); false when it has no CP932 form (a
// surrogate, paired or lone, never has one). The caller holds the lock.
bool Cp932Form(const Cp932Converters& conv, const char16_t* text, size_t count, size_t i, char* out, size_t* len,
               size_t* units) {
  const char16_t c = text[i];
  *units = 1;
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    *len = 1;
    return true;
  }
  if (c >= 0xD800 && c <= 0xDFFF) {
    // A valid pair reports 2 units, so callers step past both units and treat them as one
    // unmappable character.
    if (c <= 0xDBFF && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) *units = 2;
    return false;
  }
  // The unit is passed low byte first, to match the UTF-16LE source encoding.
  const char in[2] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  return conv.fromUtf16 != reinterpret_cast<iconv_t>(-1) && IconvOne(conv.fromUtf16, in, 2, out, 8, len) && *len > 0;
}

}  // namespace

std::string Utf16ToCp932(const char16_t* text, size_t count) {
  std::string out;
  out.reserve(count * 2);
  auto& conv = Converters();
  std::lock_guard<std::mutex> guard(conv.lock);
  size_t units = 0;
  // The loop advances by the units Cp932Form reports, so a surrogate pair yields a single '?'.
  for (size_t i = 0; i < count; i += units) {
    char buf[8];
    size_t len = 0;
    if (Cp932Form(conv, text, count, i, buf, &len, &units)) {
      out.append(buf, len);
    } else {
      out.push_back(kCp932DefaultChar);
    }
  }
  return out;
}

size_t Cp932Run(const char16_t* text, size_t count, bool* held, std::string* bytes) {
  auto& conv = Converters();
  std::lock_guard<std::mutex> guard(conv.lock);
  size_t i = 0;
  size_t units = 0;
  for (; i < count; i += units) {
    char buf[8];
    size_t len = 0;
    const bool has = Cp932Form(conv, text, count, i, buf, &len, &units);
    // The first character sets the run's kind, and the loop stops at the first character of the
    // other kind. For example, "ab" followed by a surrogate pair returns 2 with *held true. A
    // count of 0 leaves *held untouched.
    if (i == 0) *held = has;
    else if (has != *held) break;
    if (has && bytes) bytes->append(buf, len);
  }
  return i;
}

}  // namespace VELDRUN::Platform
