/*
 * Reads configuration XML as a flat stream of tokens over a borrowed buffer, and turns token text
 * into numbers and strings. StringSlice is a pointer and a length; a flag bit in the length marks
 * a slice that ends where a terminated buffer ends. Open points XmlScanner at a slice. Each Next
 * then gives a start tag, the text inside it, or an end tag, and a self-closing tag comes out as a
 * start followed by an end of the same name. A position of -1 marks the end of the scan. The Read
 * methods match the current start tag against a key and store its text in a target.
 */
#include "core/ConfigXmlScanner.h"

#include <locale.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/TextConvert.h"

namespace VELDRUN {

// ---- StringSlice ----------------------------------------------------------

StringSlice StringSlice::Make(const StringSlice& buffer, int64_t offset, int64_t count) {
  StringSlice out;
  int64_t size = buffer.Length();
  if (!buffer.data || offset < 0 || offset > size) return out;
  out.data = buffer.data + offset;
  int64_t rest = size - offset;
  // A count that is negative or reaches the end takes the rest of the buffer and keeps its
  // terminated flag, because the slice ends where the buffer does; a shorter count drops the flag.
  // For a terminated 10-byte buffer, offset 4 with count -1 gives 6 terminated bytes, and count 3
  // gives 3 unterminated ones.
  if (count < 0 || count >= rest) {
    out.length = static_cast<uint32_t>(rest) | (buffer.length & kTerminatedBit);
  } else {
    out.length = static_cast<uint32_t>(count);
  }
  return out;
}

StringSlice StringSlice::FromString(const NarrowString& text) {
  StringSlice out;
  out.data = text.c_str();
  out.length = (text.size() & kLengthMask) | kTerminatedBit;
  return out;
}

StringSlice StringSlice::FromCString(const char* text) {
  StringSlice out;
  if (!text) return out;
  out.data = text;
  out.length = (static_cast<uint32_t>(std::strlen(text)) & kLengthMask) | kTerminatedBit;
  return out;
}

NarrowString StringSlice::ToNarrowString() const {
  NarrowString out;
  if (data) out.AssignChars(data, Length());
  return out;
}

bool StringSlice::EqualsRange(const char* bytes, int64_t count) const {
  if (count < 0) return false;
  if (static_cast<int64_t>(Length()) != count) return false;
  if (count == 0) return true;
  return data && bytes && std::memcmp(data, bytes, static_cast<size_t>(count)) == 0;
}

bool StringSlice::EqualsCString(const char* text) const {
  if (!text) return Length() == 0;
  return EqualsRange(text, static_cast<int64_t>(std::strlen(text)));
}

// ---- numbers --------------------------------------------------------------

namespace {

// Created once and kept for the process; a null result sends parsing to plain strtod.
locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

bool ParseConfigDouble(std::string_view text, double* value) {
  // The slice is not terminated where the text ends, so parse a copy.
  std::string copy(text);
  errno = 0;
  char* end = nullptr;
  locale_t c = CLocale();
  // The C locale reads '.' as the decimal point whatever locale the process runs in.
  double v = c ? strtod_l(copy.c_str(), &end, c) : std::strtod(copy.c_str(), &end);
  if (!std::isfinite(v)) return false;
  // "1e400" gives infinity and has already failed above. "1e-400" sets ERANGE but comes back with
  // a magnitude below 1, so it is kept.
  if (errno == ERANGE && std::fabs(v) > 1.0) return false;  // overflow; underflow is kept
  *value = v;
  return true;
}

bool ParseConfigInt(std::string_view text, int32_t* value) {
  size_t i = 0;
  while (i < text.size() && IsCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    // The cap keeps the sum from overflowing on long runs of digits. 2147483648 itself gets
    // through so that "-2147483648" becomes INT32_MIN, while "2147483648" fails the range check
    // below.
    if (v > int64_t{2147483648}) return false;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

NarrowString FormatConfigDouble(double value) {
  // to_chars with a precision formats like printf in the C locale.
  char buffer[400];
  // Fixed notation with six decimals, so 1.5 gives "1.500000". The largest double has 309 integer
  // digits, which fits in the 400-byte buffer.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  NarrowString out;
  if (result.ec == std::errc()) out.AssignChars(buffer, result.ptr - buffer);
  return out;
}

// ---- XmlScanner -----------------------------------------------------------

void XmlScanner::ResetToken() {
  kind = kNone;
  attributeStart = -1;
  tagEnd = -1;
  nameStart = -1;
  nameEnd = -1;
}

void XmlScanner::Open(const StringSlice& slice) {
  buffer = slice;
  position = 0;
  ResetToken();
  name = StringSlice();
  text = StringSlice();
  // A null slice leaves position at -1, so every Next returns false.
  if (!buffer.data) {
    position = -1;
    return;
  }
  if (Size() > 2 && static_cast<uint8_t>(At(0)) == 0xEF && static_cast<uint8_t>(At(1)) == 0xBB &&
      static_cast<uint8_t>(At(2)) == 0xBF) {
    position = 3;
  }
  // A declaration at the first byte is read as a start token and then an end token, so the
  // caller's first token is the one after it.
  if (StartsWith(0, "<?xml")) {
    Next();
    Next();
  }
}

int64_t XmlScanner::FindChar(int64_t offset, char c) const {
  // A NUL at the offset, or an offset outside the buffer, counts as no match; otherwise memchr
  // searches the whole rest of the slice.
  if (!buffer.data || offset < 0 || offset >= Size() || At(offset) == '\0') return -1;
  const void* hit = std::memchr(buffer.data + offset, c, static_cast<size_t>(Size() - offset));
  return hit ? static_cast<const char*>(hit) - buffer.data : -1;
}

bool XmlScanner::StartsWith(int64_t offset, const char* prefix) const {
  if (!buffer.data || !prefix || offset < 0) return false;
  size_t n = std::strlen(prefix);
  if (offset > Size() || static_cast<size_t>(Size() - offset) < n) return false;
  return std::memcmp(buffer.data + offset, prefix, n) == 0;
}

// open is the index of "<!--". The search starts after those four bytes and returns the index just
// past "-->", so "<!---->" at 0 gives 7; an unclosed comment gives -1.
int64_t XmlScanner::CommentEnd(int64_t open) const {
  std::string_view rest = buffer.view().substr(static_cast<size_t>(open) + 4);
  size_t at = rest.find("-->");
  return at == std::string_view::npos ? -1 : open + 4 + static_cast<int64_t>(at) + 3;
}

bool XmlScanner::Next() {
  if (position < 0) return false;
  const int64_t size = Size();

  if (kind == kElementStart) {
    // A '?' at tagEnd (the declaration) or a '/' just before it closes the element at once. The
    // end token reuses the name, and position is not moved because it already lies past the '>'.
    if (At(tagEnd) == '?' || At(tagEnd - 1) == '/') {
      kind = kElementEnd;
      name = StringSlice::Make(buffer, nameStart, nameEnd - nameStart);
      attributeStart = -1;
      return true;
    }
    // Text runs up to the next tag, with leading and trailing blanks dropped. A comment before any
    // text is stepped over, a comment after text ends it, and an unclosed comment ends the scan.
    if (position < size) {
      int64_t first = -1, last = -1, p = position;
      for (; p < size; ++p) {
        char c = At(p);
        if (c == '<') {
          // Comments before the text are passed over; one after it ends it.
          if (first >= 0 || !StartsWith(p, "<!--")) break;
          int64_t close = CommentEnd(p);
          if (close < 0) {
            ResetToken();
            position = -1;
            return false;
          }
          p = close - 1;
          continue;
        }
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ') continue;
        if (first < 0) first = p;
        last = p;
      }
      position = p;
      if (first >= 0) {
        kind = kText;
        text = StringSlice::Make(buffer, first, last - first + 1);
        attributeStart = -1;
        tagEnd = -1;
        return true;
      }
    }
  }

  // A start tag followed only by blanks or comments falls through to here, with position at the
  // next '<'.
  int64_t open = FindChar(position, '<');
  while (open >= 0 && StartsWith(open, "<!--")) {
    int64_t close = CommentEnd(open);
    open = close < 0 ? -1 : FindChar(close, '<');
  }
  if (open < 0) {
    ResetToken();
    position = -1;
    return false;
  }
  ResetToken();
  int64_t start = open;  // the tag starts one byte later after "<?"
  // For "<?" the tag is counted from the '?', so the name starts after it, just as it does after a
  // plain '<'.
  if (open + 1 < size && At(open + 1) == '?') start = open + 1;

  bool single = false, dbl = false, declaration = false, closed = false;
  // A '>' or '?' inside single or double quotes does not end the tag. A '?' outside quotes fixes
  // tagEnd there, so the closing '>' only moves position past it.
  for (int64_t p = start + 1; p < size; ++p) {
    char c = At(p);
    if (c == '\'' && !dbl) {
      single = !single;
    } else if (c == '"' && !single) {
      dbl = !dbl;
    } else if (!single && !dbl) {
      if (c == '?') {
        tagEnd = p;
        declaration = true;
      } else if (c == '>') {
        if (!declaration) tagEnd = p;
        position = p + 1;
        closed = true;
        break;
      }
    }
  }
  if (!closed) {
    ResetToken();
    position = -1;
    return false;
  }

  if (open + 1 < size && At(open + 1) == '/') {
    kind = kElementEnd;
    nameStart = open + 2;
  } else {
    kind = kElementStart;
    nameStart = start + 1;
  }
  // A tag such as "</>" would put nameStart past tagEnd; clamping gives an empty name instead of a
  // negative length.
  if (nameStart > tagEnd) nameStart = tagEnd;
  nameEnd = tagEnd;
  for (int64_t p = nameStart; p < tagEnd; ++p) {
    if (At(p) == ' ') {
      nameEnd = p;
      attributeStart = p + 1;
      break;
    }
  }
  name = StringSlice::Make(buffer, nameStart, nameEnd - nameStart);
  return true;
}

bool XmlScanner::SkipElement() {
  // Iterative, so that deeply nested input cannot exhaust the stack.
  uint64_t depth = 1;
  while (Next()) {
    if (kind == kElementStart) {
      ++depth;
    } else if (kind == kElementEnd) {
      if (--depth == 0) return true;
    }
  }
  position = -1;
  return false;
}

int32_t XmlScanner::ReadKeyText(const char* key, bool* matched) {
  *matched = name.EqualsCString(key);
  if (!*matched) return kNone;
  if (!Next()) return kNone;
  if (kind == kElementStart) {
    // A nested element first: it is skipped and the key keeps its value.
    SkipElement();
    return kElementStart;
  }
  return kind;
}

// Returns true only when the key's element closes with no text, as <key/> does. After text it
// returns false with the key's end tag still unread, and it sets target only when the text parses.
bool XmlScanner::ReadDouble(const char* key, double& target) {
  bool matched = false;
  int32_t k = ReadKeyText(key, &matched);
  if (!matched) return false;
  if (k == kText) {
    double v = 0.0;
    if (ParseConfigDouble(text.view(), &v)) target = v;
    return false;
  }
  return k == kElementEnd;
}

bool XmlScanner::ReadInt(const char* key, int32_t& target) {
  bool matched = false;
  int32_t k = ReadKeyText(key, &matched);
  if (!matched) return false;
  if (k == kText) {
    int32_t v = 0;
    if (ParseConfigInt(text.view(), &v)) target = v;
    return false;
  }
  return k == kElementEnd;
}

bool XmlScanner::ReadWideString(const char* key, WideString& target) {
  bool matched = false;
  int32_t k = ReadKeyText(key, &matched);
  if (!matched) return false;
  if (k == kText) {
    // The trimmed UTF-8 bytes are converted whatever they hold, so any text found replaces the
    // target.
    target = Utf8ToWide(text.data, text.Length());
    return false;
  }
  return k == kElementEnd;
}

bool XmlScanner::ReadNarrowString(const char* key, NarrowString& target) {
  bool matched = false;
  int32_t k = ReadKeyText(key, &matched);
  if (!matched) return false;
  if (k == kText) {
    target = text.ToNarrowString();
    return false;
  }
  return k == kElementEnd;
}

}  // namespace VELDRUN
