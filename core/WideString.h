#pragma once
// The program's own strings: WideString (UTF-16) and NarrowString (bytes,
// code page 932 or UTF-8 by use), on 16-byte aligned storage whose capacity
// is the smallest power of two above the length and never shrinks.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/AlignedStorage.h"

namespace VELDRUN {

// Part of a string: count -1 means to the end.
struct StringRange {
  int32_t start = 0;
  int32_t count = -1;
};

template <typename Ch>
class AlignedString {
 public:
  using value_type = Ch;

  Ch* data = nullptr;
  uint32_t capacity = 0;
  uint32_t length = 0;

  AlignedString() { Resize(0); }
  AlignedString(const Ch* text) { AssignChars(text, -1); }
  AlignedString(const Ch* text, int64_t n) { AssignChars(text, n); }
  AlignedString(std::basic_string_view<Ch> text) { AssignChars(text.data(), static_cast<int64_t>(text.size())); }
  AlignedString(const AlignedString& other) { AssignChars(other.c_str(), other.length); }
  AlignedString(AlignedString&& other) noexcept
      : data(other.data), capacity(other.capacity), length(other.length) {
    other.data = nullptr;
    other.capacity = other.length = 0;
  }
  AlignedString& operator=(const AlignedString& other) {
    if (this != &other) AssignChars(other.c_str(), other.length);
    return *this;
  }
  AlignedString& operator=(AlignedString&& other) noexcept {
    if (this != &other) {
      Free();
      data = other.data;
      capacity = other.capacity;
      length = other.length;
      other.data = nullptr;
      other.capacity = other.length = 0;
    }
    return *this;
  }
  ~AlignedString() { Free(); }

  // Sets the length to n, growing to the smallest power of two above n when
  // needed. Units between the old and new length are left for the caller.
  Ch* Resize(uint32_t n) {
    if (data && n < capacity) {
      length = n;
      data[n] = 0;
      return data;
    }
    if (!Reserve(n)) return nullptr;
    length = n;
    data[n] = 0;
    return data;
  }

  // Capacity rule of Resize without changing the length.
  Ch* Reserve(uint32_t n) {
    if (data && n < capacity) return data;
    uint64_t cap = 1;
    while (cap <= n) cap <<= 1;
    if (cap > 0x80000000ull) return nullptr;
    Ch* fresh = static_cast<Ch*>(AlignedAlloc(cap * sizeof(Ch)));
    if (!fresh) return nullptr;
    if (data) {
      std::memcpy(fresh, data, capacity * sizeof(Ch));
      AlignedFree(data);
    } else {
      fresh[0] = 0;
    }
    data = fresh;
    capacity = static_cast<uint32_t>(cap);
    return data;
  }

  void Free() {
    AlignedFree(data);
    data = nullptr;
    capacity = length = 0;
  }

  const Ch* c_str() const {
    static const Ch empty[1] = {0};
    return data ? data : empty;
  }
  uint32_t size() const { return data ? length : 0; }
  bool empty() const { return size() == 0; }
  Ch operator[](size_t i) const { return c_str()[i]; }
  std::basic_string_view<Ch> view() const { return {c_str(), size()}; }
  std::basic_string<Ch> str() const { return std::basic_string<Ch>(view()); }

  // Replaces the text with n units (n < 0: up to the NUL).
  void AssignChars(const Ch* text, int64_t n) {
    if (!text) n = 0;
    else if (n < 0) n = static_cast<int64_t>(std::char_traits<Ch>::length(text));
    if (text && data && text >= data && text < data + capacity) {
      std::basic_string<Ch> copy(text, static_cast<size_t>(n));  // assigning from ourselves
      AssignChars(copy.data(), n);
      return;
    }
    if (!Resize(static_cast<uint32_t>(n))) return;
    if (n) std::memcpy(data, text, static_cast<size_t>(n) * sizeof(Ch));
  }

  // Appends n units (n < 0: up to the NUL).
  void AppendChars(const Ch* text, int64_t n) {
    if (!text) return;
    if (n < 0) n = static_cast<int64_t>(std::char_traits<Ch>::length(text));
    if (n == 0) return;
    if (data && text >= data && text < data + capacity) {
      std::basic_string<Ch> copy(text, static_cast<size_t>(n));
      AppendChars(copy.data(), n);
      return;
    }
    uint32_t old = size();
    if (!Resize(old + static_cast<uint32_t>(n))) return;
    std::memcpy(data + old, text, static_cast<size_t>(n) * sizeof(Ch));
  }

  // Resolves a range against this string; false when it addresses nothing.
  bool ResolveRange(StringRange r, uint32_t* start, uint32_t* count) const {
    uint32_t len = size();
    if (r.start < 0 || static_cast<uint32_t>(r.start) > len) return false;
    uint32_t s = static_cast<uint32_t>(r.start);
    uint32_t c;
    if (r.count == -1) c = len - s;
    else if (r.count < 0 || static_cast<uint64_t>(s) + static_cast<uint32_t>(r.count) > len) return false;
    else c = static_cast<uint32_t>(r.count);
    *start = s;
    *count = c;
    return true;
  }

  void AssignRange(const AlignedString& src, StringRange r) {
    uint32_t s, c;
    if (!src.ResolveRange(r, &s, &c)) {
      Resize(0);
      return;
    }
    AssignChars(src.c_str() + s, c);
  }
  void AppendRange(const AlignedString& src, StringRange r) {
    uint32_t s, c;
    if (src.ResolveRange(r, &s, &c)) AppendChars(src.c_str() + s, c);
  }

  // Removes a range; a count of -1 or a range reaching the end truncates.
  void EraseRange(StringRange r) {
    uint32_t len = size();
    if (r.start < 0 || static_cast<uint32_t>(r.start) >= len) return;
    uint32_t s = static_cast<uint32_t>(r.start);
    if (r.count < 0 || static_cast<uint64_t>(s) + static_cast<uint32_t>(r.count) >= len) {
      Resize(s);
      return;
    }
    uint32_t c = static_cast<uint32_t>(r.count);
    std::memmove(data + s, data + s + c, (len - s - c) * sizeof(Ch));
    Resize(len - c);
  }

  // Index of the first occurrence of n units (n < 0: NUL-terminated), or -1.
  int32_t FindChars(const Ch* needle, int64_t n, uint32_t from = 0) const {
    if (!needle) return -1;
    if (n < 0) n = static_cast<int64_t>(std::char_traits<Ch>::length(needle));
    uint32_t len = size();
    if (n == 0 || from >= len) return -1;
    const Ch* t = c_str();
    for (uint64_t s = from; s + static_cast<uint64_t>(n) <= len; ++s) {
      if (std::memcmp(t + s, needle, static_cast<size_t>(n) * sizeof(Ch)) == 0) return static_cast<int32_t>(s);
    }
    return -1;
  }
  int32_t Find(const AlignedString& other, StringRange r = {}) const {
    uint32_t s, c;
    if (!other.ResolveRange(r, &s, &c)) return -1;
    return FindChars(other.c_str() + s, c);
  }

  bool EqualsChars(const Ch* text, int64_t n) const {
    if (!text) return empty();
    if (n < 0) n = static_cast<int64_t>(std::char_traits<Ch>::length(text));
    return static_cast<int64_t>(size()) == n && std::memcmp(c_str(), text, static_cast<size_t>(n) * sizeof(Ch)) == 0;
  }
  bool EqualsRange(const AlignedString& other, StringRange r) const {
    uint32_t s, c;
    if (!other.ResolveRange(r, &s, &c)) return empty();
    return EqualsChars(other.c_str() + s, c);
  }

  bool operator==(const AlignedString& o) const { return view() == o.view(); }
  bool operator==(const Ch* o) const { return EqualsChars(o, -1); }
  bool operator<(const AlignedString& o) const { return view() < o.view(); }
  AlignedString& operator+=(const AlignedString& o) { AppendChars(o.c_str(), o.size()); return *this; }
  AlignedString& operator+=(const Ch* o) { AppendChars(o, -1); return *this; }
  AlignedString& operator+=(Ch c) { AppendChars(&c, 1); return *this; }
  friend AlignedString operator+(AlignedString a, const AlignedString& b) { a += b; return a; }
  friend AlignedString operator+(AlignedString a, const Ch* b) { a += b; return a; }
};

class WideString : public AlignedString<char16_t> {
 public:
  using AlignedString::AlignedString;
  WideString() = default;
  WideString(const AlignedString<char16_t>& s) : AlignedString(s) {}
  WideString(AlignedString<char16_t>&& s) : AlignedString(std::move(s)) {}
  WideString(const std::u16string& s) : AlignedString(std::u16string_view(s)) {}

  void InitEmpty() { Resize(0); }
  void AssignLiteral(const char16_t* text) { AssignChars(text, -1); }
  void AssignCString(const char16_t* text) { AssignChars(text, -1); }
  void Append(const char16_t* text) { AppendChars(text, -1); }
  int32_t FindLiteral(const char16_t* text, int32_t n = -1) const { return FindChars(text, n); }
  bool EqualsLiteral(const char16_t* text) const { return EqualsChars(text, -1); }
  bool EndsWithLiteral(const char16_t* text) const;
};

class NarrowString : public AlignedString<char> {
 public:
  using AlignedString::AlignedString;
  NarrowString() = default;
  NarrowString(const AlignedString<char>& s) : AlignedString(s) {}
  NarrowString(AlignedString<char>&& s) : AlignedString(std::move(s)) {}
  NarrowString(const std::string& s) : AlignedString(std::string_view(s)) {}

  void InitFromChars(const char* text, int64_t n) { AssignChars(text, n); }
  void AppendChar(char c) { AppendChars(&c, 1); }
  // Inserts a range of another string at the front.
  void InsertRange(const NarrowString& src, StringRange r);
  void PrependExclamation();
  WideString ToWide() const;  // UTF-8 to UTF-16
};

// A cursor over one WideString; forward operations run from position to the
// end, backward ones from position down to 0.
struct WideStringIterator {
  const WideString* string = nullptr;
  int32_t begin = 0;
  int32_t position = 0;

  WideStringIterator() = default;
  explicit WideStringIterator(const WideString& s, int32_t pos = 0) : string(&s), begin(0), position(pos) {}

  int32_t FindCounted(const char16_t* needle, int32_t n) const;
  int32_t FindLiteral(const char16_t* needle) const { return FindCounted(needle, -1); }
  int32_t FindString(const WideString& needle) const { return FindCounted(needle.c_str(), static_cast<int32_t>(needle.size())); }
  int32_t FindRange(const WideString& needle, StringRange r) const;
  int32_t FindCharReverse(char16_t c) const;

  bool EqualsCounted(const char16_t* text, int32_t n) const;
  bool Equals(const WideString& other) const { return EqualsCounted(other.c_str(), static_cast<int32_t>(other.size())); }
  bool EqualsRange(const WideString& other, StringRange r) const;
  bool EqualsLiteral(const char16_t* text) const { return EqualsCounted(text, -1); }
  bool EqualsLiteralCursor(const char16_t* text) const { return EqualsCounted(text, -1); }

  // Backwards from both ends: true when every character of text matched
  // before the string ran out; false when either is empty.
  bool EndsWith(const char16_t* text, int32_t n = -1) const;
  // True when the remainder of the string is a prefix of text (or equal).
  bool IsPrefixOf(const char16_t* text, int32_t n = -1) const;
};

}  // namespace VELDRUN
