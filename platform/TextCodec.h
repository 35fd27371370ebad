#pragma once
// Text conversions between UTF-16, UTF-8 and code page 932 (Shift-JIS).
// Bad input never empties the whole text: an invalid or unmappable
// character becomes a replacement character, as the Windows converter does.
#include <cstddef>
#include <string>

namespace VELDRUN::Platform {

// Replacement characters used for invalid input.
constexpr char16_t kUtf8Replacement = u'\uFFFD';   // invalid UTF-8 / lone surrogate
constexpr char16_t kCp932Replacement = u'\u30FB';  // invalid or undefined CP932 byte
constexpr char kCp932DefaultChar = '?';            // UTF-16 character with no CP932 form

std::u16string Utf8ToUtf16(const char* bytes, size_t count);
std::string Utf16ToUtf8(const char16_t* text, size_t count);
std::u16string Cp932ToUtf16(const char* bytes, size_t count);
std::string Utf16ToCp932(const char16_t* text, size_t count);

// The units of the longest run at the front of text whose characters all
// have a CP932 form (*held set true; their CP932 bytes appended to *bytes
// when given) or all lack one (*held set false; a surrogate pair is one
// such character); 0, *held untouched, for no text.
size_t Cp932Run(const char16_t* text, size_t count, bool* held, std::string* bytes = nullptr);

// A path's bytes, as the operating system gives and takes them, survive the
// trip through UTF-16 unchanged: a byte that is not part of valid UTF-8
// (a Shift_JIS name unpacked on Linux) is kept as the lone low surrogate
// kPathByteBase + byte (U+DC80..U+DCFF), which turns back into that byte.
// Everything else converts as UTF-8. Text shown or written elsewhere still
// replaces such units with U+FFFD.
constexpr char16_t kPathByteBase = 0xDC00;
std::u16string PathToUtf16(const char* bytes, size_t count);
std::string Utf16ToPath(const char16_t* text, size_t count);

// What a UTF-8 decoder writes for a bad sequence (a lead byte and the
// continuation bytes read before the sequence failed): one U+FFFD for the
// whole sequence, one per byte, or each byte kept as kPathByteBase + byte.
enum class BadUtf8 { kOneReplacement, kReplacementPerByte, kKeepBytes };

// UTF-8 to UTF-16 into out (may be null to count); returns the units written.
size_t Utf8ToUtf16Units(const char* bytes, size_t count, BadUtf8 bad, char16_t* out);

// UTF-16 to UTF-8 into out (may be null to count), a lone surrogate as
// U+FFFD; returns the bytes written.
size_t Utf16ToUtf8Bytes(const char16_t* text, size_t count, char* out);

// Writes the 1 to 4 UTF-8 bytes of a code point below 0x110000 to out and
// returns their count; the caller checks the code point.
size_t EncodeUtf8CodePoint(char32_t cp, char* out);

inline std::u16string Utf8ToUtf16(const std::string& s) { return Utf8ToUtf16(s.data(), s.size()); }
inline std::string Utf16ToUtf8(const std::u16string& s) { return Utf16ToUtf8(s.data(), s.size()); }

}  // namespace VELDRUN::Platform
