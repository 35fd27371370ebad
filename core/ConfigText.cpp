// Turns a configuration file's bytes into the UTF-8 text its scanner reads,
// or names the encoding it cannot take.
#include "core/ConfigText.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/TextCodec.h"

namespace VELDRUN {
namespace config_text {

bool StartsWith(const uint8_t* bytes, size_t count, std::string_view prefix) {
  return count >= prefix.size() && std::string_view(reinterpret_cast<const char*>(bytes), prefix.size()) == prefix;
}

// UTF-16 code units from bytes in the given order (an odd last byte is
// left out), as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16Text(const uint8_t* bytes, size_t count, bool bigEndian) {
  std::u16string units(count / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    const uint8_t a = bytes[2 * i], b = bytes[2 * i + 1];
    units[i] = static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
  }
  return Platform::Utf16ToUtf8(units);
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The encoding named in a leading XML declaration; empty when there is none.
std::string DeclaredEncoding(std::string_view text) {
  if (text.substr(0, 5) != "<?xml") return "";
  const size_t end = text.find("?>");
  const std::string_view declaration = text.substr(0, end);
  size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return "";
  at += 8;
  while (at < declaration.size() && IsSpace(declaration[at])) ++at;
  if (at >= declaration.size() || declaration[at] != '=') return "";
  ++at;
  while (at < declaration.size() && IsSpace(declaration[at])) ++at;
  if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) return "";
  const char quote = declaration[at++];
  const size_t close = declaration.find(quote, at);
  if (close == std::string_view::npos) return "";
  // A name longer than any encoding's is cut for the console line.
  return std::string(declaration.substr(at, std::min<size_t>(close - at, 40)));
}

// Text of one byte a character: "<" after any leading blanks, and a
// character after it where UTF-16 would have a zero byte.
bool Looks8Bit(const uint8_t* bytes, size_t count) {
  size_t at = 0;
  while (at < count && IsSpace(static_cast<char>(bytes[at]))) ++at;
  return at + 1 < count && bytes[at] == '<' && bytes[at + 1] != 0;
}

// Text of two bytes a character: a UTF-16 mark, or "<" beside a zero byte.
bool LooksUtf16(const uint8_t* bytes, size_t count, std::string* order) {
  if (StartsWith(bytes, count, "\xFF\xFE") || StartsWith(bytes, count, std::string_view("<\x00", 2))) {
    *order = "UTF-16LE";
    return true;
  }
  if (StartsWith(bytes, count, "\xFE\xFF") || StartsWith(bytes, count, std::string_view("\x00<", 2))) {
    *order = "UTF-16BE";
    return true;
  }
  return false;
}

// The byte order of UTF-16 text from its first unit, an ASCII character
// in any XML document (a "<" or a blank); empty when it is not one.
std::string Utf16Order(const uint8_t* bytes, size_t count) {
  if (count < 2) return "";
  if (bytes[0] != 0 && bytes[0] < 0x80 && bytes[1] == 0) return "UTF-16LE";
  if (bytes[0] == 0 && bytes[1] != 0 && bytes[1] < 0x80) return "UTF-16BE";
  return "";
}

// A name of an encoding this reader takes (so naming it cannot be the
// reason a text is refused).
bool IsUnicodeName(std::string_view name) {
  return SameName(name, "UTF-8") || SameName(name, "UTF-16") || SameName(name, "UTF-16LE") ||
         SameName(name, "UTF-16BE");
}

ConfigText Refused(std::string encoding, std::string fault) {
  ConfigText out;
  out.encoding = std::move(encoding);
  out.fault = std::move(fault);
  return out;
}

ConfigText EncodingRefused(const std::string& encoding) {
  return Refused(encoding, "its encoding (" + encoding + ") is not UTF-8 or UTF-16");
}

bool AllAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace config_text

ConfigText DecodeConfigText(const uint8_t* bytes, size_t count) {
  using namespace config_text;
  ConfigText out;
  if (!bytes) count = 0;
  // UTF-32 first: its little-endian mark begins with the UTF-16 one.
  if (StartsWith(bytes, count, std::string_view("\x00\x00\xFE\xFF", 4)) ||
      StartsWith(bytes, count, std::string_view("\x00\x00\x00<", 4)))
    return EncodingRefused("UTF-32BE");
  if (StartsWith(bytes, count, std::string_view("\xFF\xFE\x00\x00", 4)) ||
      StartsWith(bytes, count, std::string_view("<\x00\x00\x00", 4)))
    return EncodingRefused("UTF-32LE");
  const bool utf8Mark = StartsWith(bytes, count, "\xEF\xBB\xBF");
  const bool bigMark = StartsWith(bytes, count, "\xFE\xFF");
  const bool littleMark = StartsWith(bytes, count, "\xFF\xFE");
  // A mark written before text of the other width (a tool that added one
  // of its own) would turn the text into nonsense that sets nothing.
  std::string behind;
  if (utf8Mark && LooksUtf16(bytes + 3, count - 3, &behind))
    return Refused(behind, "its UTF-8 byte-order mark is followed by " + behind + " text");
  if ((bigMark || littleMark) && Looks8Bit(bytes + 2, count - 2)) {
    const std::string mark = bigMark ? "UTF-16BE" : "UTF-16LE";
    return Refused("UTF-8", "its " + mark + " byte-order mark is followed by 8-bit text");
  }
  if (bigMark || littleMark) {
    const std::string mark = bigMark ? "UTF-16BE" : "UTF-16LE";
    const std::string order = Utf16Order(bytes + 2, count - 2);
    if (!order.empty() && order != mark)
      return Refused(order, "its " + mark + " byte-order mark is followed by " + order + " text");
  }
  const bool wide = bigMark || littleMark || StartsWith(bytes, count, std::string_view("\x00<", 2)) ||
                    StartsWith(bytes, count, std::string_view("<\x00", 2));
  if (wide) {
    const bool bigEndian = bigMark || (!littleMark && bytes[0] == 0);
    const size_t skip = (bigMark || littleMark) ? 2 : 0;
    out.utf8 = Utf16Text(bytes + skip, count - skip, bigEndian);
    out.encoding = bigEndian ? "UTF-16BE" : "UTF-16LE";
  } else {
    out.utf8.assign(reinterpret_cast<const char*>(bytes), count);
    out.encoding = "UTF-8";
  }
  out.readable = true;
  const bool marked = utf8Mark || bigMark || littleMark;
  const std::string declared = DeclaredEncoding(std::string_view(out.utf8).substr(utf8Mark ? 3 : 0));
  if (declared.empty()) return out;
  if (marked) {
    // The mark decides. A UTF-16 file declaring UTF-8 is what an editor
    // leaves when it re-saves one, and XML readers take it; a UTF-8 file
    // declaring another encoding is one they refuse, so the line says it
    // was read as its mark says, as it does for an ASCII text.
    if (utf8Mark && !SameName(declared, "UTF-8"))
      out.note = "is read as UTF-8 text, as its byte-order mark says, though its declaration says " + declared;
    return out;
  }
  const bool matches = wide ? SameName(declared, "UTF-16") || SameName(declared, out.encoding)
                            : SameName(declared, "UTF-8");
  if (matches) return out;
  if (!wide && AllAscii(out.utf8)) {
    out.note = "is read as ASCII text, though its declaration says " + declared;
    return out;
  }
  // A declaration of an encoding this reader takes contradicts the text
  // found; any other names the encoding that cannot be taken.
  if (IsUnicodeName(declared))
    return Refused(declared, "its text is " + std::string(wide ? out.encoding : "8-bit") +
                                 " but its declaration says " + declared);
  return EncodingRefused(declared);
}

}  // namespace VELDRUN
