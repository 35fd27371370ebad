#include "core/Console.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/Console.h"
#include "platform/TextCodec.h"

namespace VELDRUN {
namespace {

// One conversion of a UTF-16 format string, as read: the printf directive
// up to the length modifier ("%-08.3", '*' kept), the length modifier and
// the conversion character.
struct WideDirective {
  std::string directive = "%";
  bool starWidth = false;
  bool starPrec = false;
  std::string lengthMod;
  char16_t conv = 0;
};

// The arguments, shared by the steps of one formatting.
struct WideArgs {
  va_list list;
};

// Reads the conversion after a '%' (p at the unit after it); p is left at
// the conversion character. False when the format ends first.
bool ParseWideDirective(const char16_t*& p, WideDirective& d) {
  while (*p && std::u16string_view(u"-+ #0").find(*p) != std::u16string_view::npos) d.directive.push_back(static_cast<char>(*p++));
  if (*p == u'*') { d.starWidth = true; d.directive.push_back('*'); ++p; }
  while (*p >= u'0' && *p <= u'9') d.directive.push_back(static_cast<char>(*p++));
  if (*p == u'.') {
    d.directive.push_back('.');
    ++p;
    if (*p == u'*') { d.starPrec = true; d.directive.push_back('*'); ++p; }
    while (*p >= u'0' && *p <= u'9') d.directive.push_back(static_cast<char>(*p++));
  }
  while (*p == u'l' || *p == u'h' || *p == u'z' || *p == u'j' || *p == u't' || *p == u'L') d.lengthMod.push_back(static_cast<char>(*p++));
  d.conv = *p;
  return d.conv != 0;
}

// %s and %ls are UTF-16; %hs and %S take an 8-bit (UTF-8) string. Width and
// precision count UTF-16 units.
void AppendWideString(const WideDirective& d, int width, int prec, WideArgs& args, std::u16string& out) {
  std::u16string narrow;
  std::u16string_view sv;
  if (d.lengthMod == "h" || d.conv == u'S') {
    const char* s8 = va_arg(args.list, const char*);
    if (!s8) s8 = "(null)";
    narrow = Platform::Utf8ToUtf16(s8, std::strlen(s8));
    sv = narrow;
  } else {
    const char16_t* s = va_arg(args.list, const char16_t*);
    if (!s) s = u"(null)";
    sv = s;
  }
  std::string digits = d.directive.substr(1);
  bool left = digits.find('-') != std::string::npos;
  size_t w = 0, pr = std::u16string_view::npos;
  size_t dot = digits.find('.');
  std::string wpart = dot == std::string::npos ? digits : digits.substr(0, dot);
  for (char c : wpart) if (c >= '0' && c <= '9') w = w * 10 + static_cast<size_t>(c - '0');
  if (d.starWidth) { left = left || width < 0; w = static_cast<size_t>(width < 0 ? -width : width); }
  if (dot != std::string::npos) {
    pr = 0;
    for (char c : digits.substr(dot + 1)) if (c >= '0' && c <= '9') pr = pr * 10 + static_cast<size_t>(c - '0');
    if (d.starPrec && prec >= 0) pr = static_cast<size_t>(prec);
  }
  if (pr < sv.size()) sv = sv.substr(0, pr);
  size_t pad = w > sv.size() ? w - sv.size() : 0;
  if (!left) out.append(pad, u' ');
  out.append(sv);
  if (left) out.append(pad, u' ');
}

// Numbers (and %p) go through snprintf one at a time, sized to the console
// buffer (a longer piece makes the whole line too long anyway). False for
// an unknown conversion or a piece that does not fit.
bool AppendWideNumber(const WideDirective& d, int width, int prec, WideArgs& args, std::u16string& out) {
  char buf[kConsoleBufferUnits + 1];
  int n = -1;
  auto fmt = [&](auto value) {
    std::string f = d.directive + d.lengthMod + static_cast<char>(d.conv);
    if (d.starWidth && d.starPrec) n = std::snprintf(buf, sizeof buf, f.c_str(), width, prec, value);
    else if (d.starWidth) n = std::snprintf(buf, sizeof buf, f.c_str(), width, value);
    else if (d.starPrec) n = std::snprintf(buf, sizeof buf, f.c_str(), prec, value);
    else n = std::snprintf(buf, sizeof buf, f.c_str(), value);
  };
  const std::string& lengthMod = d.lengthMod;
  switch (d.conv) {
    case u'd': case u'i':
      if (lengthMod == "ll") fmt(va_arg(args.list, long long));
      else if (lengthMod == "l" || lengthMod == "z" || lengthMod == "j" || lengthMod == "t") fmt(va_arg(args.list, long));
      else fmt(va_arg(args.list, int));
      break;
    case u'u': case u'x': case u'X': case u'o':
      if (lengthMod == "ll") fmt(va_arg(args.list, unsigned long long));
      else if (lengthMod == "l" || lengthMod == "z" || lengthMod == "j" || lengthMod == "t") fmt(va_arg(args.list, unsigned long));
      else fmt(va_arg(args.list, unsigned));
      break;
    case u'f': case u'F': case u'e': case u'E': case u'g': case u'G': case u'a': case u'A':
      if (lengthMod == "L") fmt(va_arg(args.list, long double));
      else fmt(va_arg(args.list, double));
      break;
    case u'p':
      fmt(va_arg(args.list, void*));
      break;
    default:
      return false;
  }
  if (n < 0 || n >= static_cast<int>(sizeof buf)) return false;
  for (int i = 0; i < n; ++i) out.push_back(static_cast<unsigned char>(buf[i]));
  return true;
}

// Formats a UTF-16 format string. Conversions other than %s and %c are
// handed to vsnprintf one at a time (the process keeps the "C" numeric
// locale, so the decimal point is always '.'). Returns false on a malformed
// conversion.
bool FormatWide(const char16_t* format, va_list list, std::u16string& out) {
  WideArgs args;
  va_copy(args.list, list);
  bool ok = true;
  for (const char16_t* p = format; ok && *p; ++p) {
    if (*p != u'%') {
      out.push_back(*p);
      continue;
    }
    ++p;
    if (*p == u'%') {
      out.push_back(u'%');
      continue;
    }
    WideDirective d;
    if (!ParseWideDirective(p, d)) {
      ok = false;
      break;
    }
    int width = d.starWidth ? va_arg(args.list, int) : 0;
    int prec = d.starPrec ? va_arg(args.list, int) : 0;
    if (d.conv == u's' || d.conv == u'S') AppendWideString(d, width, prec, args, out);
    else if (d.conv == u'c') out.push_back(static_cast<char16_t>(va_arg(args.list, int)));
    else ok = AppendWideNumber(d, width, prec, args, out);
  }
  va_end(args.list);
  return ok;
}

// Cuts a text longer than a console line in its middle; the cut never
// splits a character (isTrail(text, i): unit i continues the one before).
template <class Text, class IsTrailUnit>
Text CutToConsoleLine(const Text& text, IsTrailUnit isTrail) {
  const size_t limit = static_cast<size_t>(kConsoleLineUnits);
  if (text.size() <= limit) return text;
  const size_t marker = 3;
  size_t head = (limit - marker) / 2;
  size_t tail = text.size() - (limit - marker - head);
  // A character is at most four units long.
  for (int i = 0; i < 3 && head > 0 && isTrail(text, head); ++i) --head;
  for (int i = 0; i < 3 && tail < text.size() && isTrail(text, tail); ++i) ++tail;
  Text out = text.substr(0, head);
  for (size_t i = 0; i < marker; ++i) out.push_back('.');
  out.append(text, tail, Text::npos);
  return out;
}

template <class Unit>
bool EndsWithNewline(const Unit* format) {
  const std::basic_string_view<Unit> text(format);
  return !text.empty() && text.back() == Unit('\n');
}

}  // namespace

void ConsolePrint(const char* format, ...) {
  if (!format) return;
  const bool endsLine = EndsWithNewline(format);
  char buffer[kConsoleBufferUnits];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    Platform::ConsoleWriteVisibleLine(format, endsLine);
    return;
  }
  if (n < kConsoleBufferUnits) {
    va_end(again);
    Platform::ConsoleWriteVisibleLine(std::string_view(buffer, static_cast<size_t>(n)), endsLine);
    return;
  }
  std::string whole(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(whole.data(), whole.size(), format, again);
  va_end(again);
  whole.pop_back();
  const std::string line =
      CutToConsoleLine(whole, [](const std::string& t, size_t i) {
        return (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80;
      });
  Platform::ConsoleWriteVisibleLine(line, endsLine);
}

void ConsolePrintWV(const char16_t* format, va_list args) {
  if (!format) return;
  const bool endsLine = EndsWithNewline(format);
  std::u16string text;
  if (!FormatWide(format, args, text)) {
    Platform::ConsoleWriteVisibleLine(Platform::Utf16ToUtf8(std::u16string(format)), endsLine);
    return;
  }
  text = CutToConsoleLine(text, [](const std::u16string& t, size_t i) {
    return i > 0 && t[i] >= 0xDC00 && t[i] <= 0xDFFF && t[i - 1] >= 0xD800 && t[i - 1] <= 0xDBFF;
  });
  Platform::ConsoleWriteVisibleLine(Platform::Utf16ToUtf8(text), endsLine);
}

void ConsolePrintW(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  ConsolePrintWV(format, args);
  va_end(args);
}

}  // namespace VELDRUN
