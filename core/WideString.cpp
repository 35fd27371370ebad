/*
 * Implements the out-of-line parts of the program's strings. NarrowString edits build the new text
 * in a std::string and assign it back. WideStringIterator searches and comparisons start at the
 * cursor position. Conversions among UTF-16, UTF-8, code page 932 and path bytes hand the bytes to
 * Platform codec functions and copy the result into the aligned strings. Also holds bounded code
 * page 932 field lengths and printf number formatting into a 32-byte buffer.
 */
#include "core/WideString.h"

#include <cstdarg>
#include <cstdio>

#include "core/TextConvert.h"
#include "platform/TextCodec.h"

namespace VELDRUN {

bool WideString::EndsWithLiteral(const char16_t* text) const {
  return WideStringIterator(*this).EndsWith(text, -1);
}

// The range is copied out first, so src may be this string itself. An unresolvable or empty range
// leaves the text unchanged.
void NarrowString::InsertRange(const NarrowString& src, StringRange r) {
  uint32_t s, c;
  if (!src.ResolveRange(r, &s, &c) || c == 0) return;
  std::string merged(src.c_str() + s, c);
  merged.append(c_str(), size());
  AssignChars(merged.data(), static_cast<int64_t>(merged.size()));
}

void NarrowString::PrependExclamation() {
  std::string merged = "!";
  merged.append(c_str(), size());
  AssignChars(merged.data(), static_cast<int64_t>(merged.size()));
}

WideString NarrowString::ToWide() const { return Utf8ToWide(c_str(), size()); }

namespace {
// n < 0 measures up to the NUL. A null text counts as 0 units whatever n is.
int32_t LiteralLength(const char16_t* text, int32_t n) {
  if (!text) return 0;
  return n < 0 ? static_cast<int32_t>(std::char_traits<char16_t>::length(text)) : n;
}
}  // namespace

int32_t WideStringIterator::FindCounted(const char16_t* needle, int32_t n) const {
  // A negative position finds nothing. FindChars also returns -1 when the position is at or past
  // the end.
  if (!string || position < 0) return -1;
  return string->FindChars(needle, LiteralLength(needle, n), static_cast<uint32_t>(position));
}

int32_t WideStringIterator::FindRange(const WideString& needle, StringRange r) const {
  uint32_t s, c;
  if (!needle.ResolveRange(r, &s, &c)) return -1;
  return FindCounted(needle.c_str() + s, static_cast<int32_t>(c));
}

int32_t WideStringIterator::FindCharReverse(char16_t ch) const {
  if (!string) return -1;
  int32_t len = static_cast<int32_t>(string->size());
  // A position at or past the end starts from the last unit, and a negative one returns -1.
  // Example: "abca", position 10, 'a' starts at index 3 and returns 3.
  int32_t i = position < len ? position : len - 1;
  for (; i >= 0; --i) {
    if ((*string)[static_cast<size_t>(i)] == ch) return i;
  }
  return -1;
}

bool WideStringIterator::EqualsCounted(const char16_t* text, int32_t n) const {
  if (!string) return false;
  int32_t len = static_cast<int32_t>(string->size());
  int32_t pos = position < 0 ? 0 : position;
  // rest is the number of units after the cursor, or 0 past the end. A cursor beyond the end
  // therefore equals only an empty text.
  int32_t rest = pos <= len ? len - pos : 0;
  int32_t m = LiteralLength(text, n);
  if (rest != m) return false;
  return m == 0 || std::memcmp(string->c_str() + pos, text, static_cast<size_t>(m) * sizeof(char16_t)) == 0;
}

bool WideStringIterator::EqualsRange(const WideString& other, StringRange r) const {
  uint32_t s, c;
  // An unresolvable range compares as the empty text. The result is true only when nothing remains
  // after the cursor.
  if (!other.ResolveRange(r, &s, &c)) return EqualsCounted(u"", 0);
  return EqualsCounted(other.c_str() + s, static_cast<int32_t>(c));
}

bool WideStringIterator::EndsWith(const char16_t* text, int32_t n) const {
  if (!string) return false;
  int32_t len = static_cast<int32_t>(string->size());
  int32_t m = LiteralLength(text, n);
  // The position is ignored, and the tail of the whole string is compared. Example: "bone.pmx"
  // with ".pmx" gives len 8 and m 4, so units 4-7 are compared.
  if (len == 0 || m == 0 || m > len) return false;
  return std::memcmp(string->c_str() + (len - m), text, static_cast<size_t>(m) * sizeof(char16_t)) == 0;
}

bool WideStringIterator::IsPrefixOf(const char16_t* text, int32_t n) const {
  if (!string) return false;
  int32_t len = static_cast<int32_t>(string->size());
  int32_t pos = position < 0 ? 0 : position;
  int32_t rest = pos <= len ? len - pos : 0;
  int32_t m = LiteralLength(text, n);
  // Only rest units are compared. At position 0, "ab" is a prefix of "abc" but not of "a", and an
  // empty remainder gives false.
  if (rest == 0 || m == 0 || rest > m) return false;
  return std::memcmp(string->c_str() + pos, text, static_cast<size_t>(rest) * sizeof(char16_t)) == 0;
}

// ---- conversions ----

NarrowString WideToCp932(const WideString& text) {
  std::string s = Platform::Utf16ToCp932(text.c_str(), text.size());
  return NarrowString(std::string_view(s));
}

NarrowString WideToUtf8(const WideString& text) {
  std::string s = Platform::Utf16ToUtf8(text.c_str(), text.size());
  return NarrowString(std::string_view(s));
}

void WideToUtf8Into(const WideString& text, NarrowString& out) { out = WideToUtf8(text); }

WideString Utf8ToWide(const char* bytes, int64_t count) {
  // A null pointer or a count of zero or less returns an empty string without calling the codec.
  if (!bytes || count <= 0) return WideString();
  std::u16string s = Platform::Utf8ToUtf16(bytes, static_cast<size_t>(count));
  return WideString(std::u16string_view(s));
}

WideString Utf8ToWideString(const NarrowString& text) { return Utf8ToWide(text.c_str(), text.size()); }

WideString PathBytesToWide(const char* bytes, int64_t count) {
  if (!bytes || count <= 0) return WideString();
  std::u16string s = Platform::PathToUtf16(bytes, static_cast<size_t>(count));
  return WideString(std::u16string_view(s));
}

WideString Cp932ToWide(const char* bytes, int64_t count) {
  if (!bytes || count <= 0) return WideString();
  std::u16string s = Platform::Cp932ToUtf16(bytes, static_cast<size_t>(count));
  return WideString(std::u16string_view(s));
}

int32_t Cp932FieldLength(const uint8_t* bytes, int32_t limit) {
  if (!bytes) return 0;
  int32_t i = 0;
  while (i < limit && bytes[i] != 0) {
    uint8_t c = bytes[i];
    // Lead bytes are 0x81-0x9F and 0xE0-0xEF. A lead with a trail in 0x40-0x7E or 0x80-0xFC counts
    // as two bytes. Otherwise the lead counts as one.
    bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF);
    if (lead) {
      if (i == limit - 1) return i;  // the trail byte would lie outside the field
      uint8_t t = bytes[i + 1];
      if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC)) {
        i += 2;
        continue;
      }
    }
    // A byte of 0x80 or more outside 0xA1-0xDF is left out only in the last slot. Example: limit
    // 20 with 0x82 at index 19 returns 19.
    if (c >= 0x80 && !(c >= 0xA1 && c <= 0xDF) && i == limit - 1) return i;
    ++i;
  }
  return i;
}

WideString Cp932Field20ToWide(const uint8_t* bytes) {
  return Cp932ToWide(reinterpret_cast<const char*>(bytes), Cp932Field20Length(bytes));
}

WideString Cp932Field256ToWide(const uint8_t* bytes) {
  return Cp932ToWide(reinterpret_cast<const char*>(bytes), Cp932Field256Length(bytes));
}

int FormatNumberText(char (&buffer)[32], const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Output is cut at 31 characters plus the NUL. The result is the length before cutting, so 32 or
  // more means truncated and a negative value means an error.
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return n;
}

NarrowString IntToString(int32_t value) {
  char b[32];
  FormatNumberText(b, "%d", value);
  return NarrowString(b);
}
NarrowString UIntToString(uint32_t value) {
  char b[32];
  FormatNumberText(b, "%u", value);
  return NarrowString(b);
}
NarrowString ByteToString(uint8_t value) {
  char b[32];
  FormatNumberText(b, "%u", static_cast<unsigned>(value));
  return NarrowString(b);
}
NarrowString FloatToString(float value) {
  char b[32];
  // %f always prints six decimals: 1.5f gives "1.500000".
  FormatNumberText(b, "%f", static_cast<double>(value));
  return NarrowString(b);
}
NarrowString DoubleToString(double value) {
  char b[32];
  FormatNumberText(b, "%f", value);
  return NarrowString(b);
}

}  // namespace VELDRUN
