#pragma once
// Byte slices and the small pull scanner that reads configuration files.
// The scanner knows start, end and self-closing tags, <?...?> declarations
// and text; attributes are stepped over, comments are skipped from "<!--" to
// the next "-->" (an unterminated one ends the document like a cut tag), and
// entities are unknown.
#include <cstdint>
#include <string_view>

#include "core/WideString.h"

namespace VELDRUN {

// {data, length} view of bytes. The top bit of the length word marks a
// slice that reaches the end of a NUL-terminated buffer.
struct StringSlice {
  static constexpr uint32_t kTerminatedBit = 0x80000000u;
  static constexpr uint32_t kLengthMask = 0x7FFFFFFFu;

  const char* data = nullptr;
  uint32_t length = 0;

  uint32_t Length() const { return length & kLengthMask; }
  std::string_view view() const { return {data ? data : "", data ? Length() : 0}; }

  // Slice of a buffer from an offset; count -1 (or past the end) runs to the
  // end and keeps the terminated mark of a terminated buffer.
  static StringSlice Make(const StringSlice& buffer, int64_t offset, int64_t count);
  // Terminated slices over a string's bytes.
  static StringSlice FromString(const NarrowString& text);
  static StringSlice FromCString(const char* text);
  NarrowString ToNarrowString() const;

  // Byte-wise equality: every byte matches and both end together.
  bool EqualsCString(const char* text) const;
  bool EqualsRange(const char* bytes, int64_t count) const;
};

class XmlScanner {
 public:
  enum Kind : int32_t { kNone = 0, kElementStart = 1, kText = 2, kElementEnd = 3 };

  StringSlice buffer;
  int64_t position = -1;  // -1 once the end is reached
  int32_t kind = kNone;
  int64_t attributeStart = -1;
  int64_t tagEnd = -1;  // the tag's ">" or, for a declaration, its last "?"
  int64_t nameStart = -1;
  int64_t nameEnd = -1;
  StringSlice name;  // element name of ElementStart / ElementEnd
  StringSlice text;  // trimmed text of Text

  // Starts at the buffer's beginning, after a UTF-8 byte-order mark; a
  // leading "<?xml" declaration is consumed.
  void Open(const StringSlice& slice);
  // Next token; false at the end of the document.
  bool Next();
  // Consumes up to and including the end token of the current element.
  bool SkipElement();

  // Typed reads of a key element (the scanner is on its start token). They
  // return true only when the element was empty (fully consumed); otherwise
  // the caller skips the rest with SkipElement. A name other than the key
  // returns false without consuming anything.
  bool ReadDouble(const char* key, double& target);
  bool ReadInt(const char* key, int32_t& target);
  bool ReadWideString(const char* key, WideString& target);
  // As ReadWideString, but keeps the text's UTF-8 bytes unchanged.
  bool ReadNarrowString(const char* key, NarrowString& target);

  // Offset of the first byte c at or after offset; -1 when absent or when
  // the byte at offset is NUL.
  int64_t FindChar(int64_t offset, char c) const;
  bool StartsWith(int64_t offset, const char* prefix) const;

 private:
  int64_t Size() const { return buffer.Length(); }
  char At(int64_t offset) const { return buffer.data[offset]; }
  void ResetToken();
  // Offset just past the "-->" closing the comment that opens at the
  // offset; -1 when the document ends first.
  int64_t CommentEnd(int64_t open) const;
  // Returns the first token inside a key element; kNone at the end.
  int32_t ReadKeyText(const char* key, bool* matched);
};

// Locale-independent number parsing with atof / atoi semantics (leading
// blanks, sign, trailing garbage ignored; no digits gives 0). False when the
// value does not fit (overflow, infinity or NaN).
bool ParseConfigDouble(std::string_view text, double* value);
bool ParseConfigInt(std::string_view text, int32_t* value);
// printf "%f" (six decimals) with '.' whatever the locale.
NarrowString FormatConfigDouble(double value);

}  // namespace VELDRUN
