/*
 * Builds a UTF-8 XML document in `text`, one element per line. BeginElement writes the start tag
 * unclosed and pushes its name's span in `names`. Content writers close that tag through
 * BeginContent. EndElement writes the end tag from `names`, or an empty-element tag when nothing
 * came. Each open element's flags decide the closing form and the indentation. With a sink set by
 * StreamTo, EndElement passes `text` on once it grows past pieceBytes_, and Flush passes on the
 * rest.
 */
#include "core/XmlWriter.h"

#include <cstdio>
#include <string>

#include "core/TextConvert.h"

namespace VELDRUN {
namespace {

// CR LF; every line end appends these two bytes.
constexpr char kLineEnd[] = "\r\n";

// Whether a UTF-16 unit (or the pair it starts) may stand in an XML 1.0
// document; sets *units to the units it takes.
bool IsXmlChar(const char16_t* p, uint32_t remaining, uint32_t* units) {
  char16_t c = p[0];
  *units = 1;
  // Below 0x20 only tab, LF and CR pass; 0x01 returns false with *units still 1.
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
  if (c >= 0xD800 && c <= 0xDBFF) {
    // A high surrogate passes only when a low one follows within `remaining`; the pair then takes
    // two units.
    if (remaining >= 2 && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      *units = 2;
      return true;
    }
    return false;
  }
  // A low surrogate that reaches here has no high surrogate before it.
  if (c >= 0xDC00 && c <= 0xDFFF) return false;
  return c != 0xFFFE && c != 0xFFFF;
}

}  // namespace

void XmlWriter::BeginDocument() {
  // Clears any earlier document, names and open elements, so an unfinished element is dropped.
  text.Resize(0);
  names.Resize(0);
  stack.Resize(0);
  text.AppendChars("\xEF\xBB\xBF", 3);
  text.AppendChars("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", -1);
  text.AppendChars(kLineEnd, 2);
}

void XmlWriter::AppendIndent(uint32_t depth) {
  for (uint32_t i = 0; i < depth; ++i) text.AppendChars("    ", 4);
}

void XmlWriter::BeginElement(const StringSlice& name) {
  if (stack.count) {
    OpenElement& top = stack.back();
    // Flags of 0 mean the parent's start tag is still open: it is closed and the line ended before
    // the child is indented.
    if (top.flags == 0) text.AppendChars(">\r\n", 3);
    top.flags |= kHasChildren;
  }
  AppendIndent(stack.count);
  text.AppendChars("<", 1);
  // The name is copied from `text` rather than from the slice, so an appended range and its stored
  // copy always agree.
  const uint32_t at = text.size();
  AppendRange(name, {0, -1});
  // The caller's name need not outlive the element, and the text may be
  // handed on before it ends.
  OpenElement open;
  open.nameStart = static_cast<int32_t>(names.size());
  names.AppendChars(text.c_str() + at, text.size() - at);
  open.nameEnd = static_cast<int32_t>(names.size());
  stack.PushBack(open);
}

void XmlWriter::EndElement() {
  if (!stack.count) return;
  const OpenElement top = stack.back();
  if (top.flags != 0) {
    // After text the end tag stays on the text's line; after children it is indented to the
    // element's own depth, one less than the stack count.
    if ((top.flags & kHasText) == 0) AppendIndent(stack.count - 1);
    text.AppendChars("</", 2);
    text.AppendChars(names.c_str() + top.nameStart, top.nameEnd - top.nameStart);
    text.AppendChars(">", 1);
  } else {
    text.AppendChars(" />", 3);
  }
  // Names are stacked, so cutting back to nameStart drops only this element's name.
  names.Resize(static_cast<uint32_t>(top.nameStart));
  stack.Resize(stack.count - 1);
  text.AppendChars(kLineEnd, 2);
  // Pieces go out only after an end tag: with pieceBytes_ 65536, text of 65540 bytes is handed on
  // whole and restarts empty.
  if (sink_ && text.size() > pieceBytes_) HandOver();
}

void XmlWriter::StreamTo(Sink sink, uint32_t pieceBytes) {
  sink_ = std::move(sink);
  pieceBytes_ = pieceBytes;
  sinkFailed_ = false;
}

void XmlWriter::HandOver() {
  // After a failure nothing more is sent, but the text is still dropped so memory stays bounded.
  if (!sinkFailed_ && text.size() && !sink_(text.c_str(), text.size())) sinkFailed_ = true;
  text.Resize(0);
}

bool XmlWriter::Flush() {
  // Without a sink the text stays in memory for AssignTo.
  if (!sink_) return true;
  HandOver();
  return !sinkFailed_;
}

void XmlWriter::BeginContent() {
  if (!stack.count) return;
  OpenElement& top = stack.back();
  // Only '>' and no line end, so the value sits on its element's line.
  if (top.flags == 0) text.AppendChars(">", 1);
  top.flags |= kHasText;
}

void XmlWriter::WriteText(const char* content) {
  BeginContent();
  text.AppendChars(content, -1);
}

void XmlWriter::WriteString(const NarrowString& content) {
  BeginContent();
  text.AppendChars(content.c_str(), content.size());
}

// "%f" of a value too large for the 32-character buffer is written in full
// rather than cut short, so the number keeps its magnitude.
void XmlWriter::AppendNumber(const char* format, double value) {
  BeginContent();
  char buffer[32];
  int n = FormatNumberText(buffer, format, value);
  if (n < 0) return;
  if (n < static_cast<int>(sizeof buffer)) {
    text.AppendChars(buffer, n);
    return;
  }
  // Room for n characters plus the terminator snprintf writes; only the n go into `text`.
  std::string full(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(full.data(), full.size(), format, value);
  text.AppendChars(full.data(), n);
}

void XmlWriter::WriteFloat(float value) { AppendNumber("%f", static_cast<double>(value)); }
void XmlWriter::WriteDouble(double value) { AppendNumber("%f", value); }

void XmlWriter::WriteUInt(uint32_t value) {
  BeginContent();
  text += UIntToString(value);
}

void XmlWriter::WriteInt(int32_t value) {
  BeginContent();
  text += IntToString(value);
}

void XmlWriter::WriteBool(uint8_t value) {
  BeginContent();
  // The byte is written as a number, so 2 appears as "2", not "1".
  text += IntToString(value);
}

void XmlWriter::WriteLeaf(const char* name, float value) {
  BeginElement(name);
  WriteFloat(value);
  EndElement();
}

void XmlWriter::WriteVectorXYZ(const char* name, float x, float y, float z) {
  BeginElement(name);
  WriteLeaf("x", x);
  WriteLeaf("y", y);
  WriteLeaf("z", z);
  EndElement();
}

void XmlWriter::WriteColorRGBA(const char* name, float r, float g, float b, float a) {
  BeginElement(name);
  WriteLeaf("r", r);
  WriteLeaf("g", g);
  WriteLeaf("b", b);
  WriteLeaf("a", a);
  EndElement();
}

void XmlWriter::WriteColorRGB(const char* name, float r, float g, float b) {
  BeginElement(name);
  WriteLeaf("r", r);
  WriteLeaf("g", g);
  WriteLeaf("b", b);
  EndElement();
}

void XmlWriter::AssignTo(NarrowString& out, StringRange range) const { out.AssignRange(text, range); }

void XmlWriter::AppendRange(const StringSlice& slice, StringRange range) {
  const int64_t length = slice.Length();
  if (range.start < 0 || range.start > length) return;
  int64_t count = range.count;
  // -1 means to the end: length 10 and start 3 give count 7.
  if (count == -1) {
    count = length - range.start;
  } else if (count < 0 || range.start + count > length) {
    return;
  }
  if (count > 0 && slice.data) text.AppendChars(slice.data + range.start, count);
}

void XmlWriter::Free() {
  stack.Release();
  names.Free();
  text.Free();
}

WideString XmlEscape(const WideString& source) {
  WideString out;
  const char16_t* p = source.c_str();
  const uint32_t n = source.size();
  out.Reserve(n);
  for (uint32_t i = 0; i < n;) {
    uint32_t units = 1;
    // A disallowed unit, or a high surrogate without its pair, becomes one U+FFFD and advances by
    // one unit.
    if (!IsXmlChar(p + i, n - i, &units)) {
      out += u'\uFFFD';
      i += units;
      continue;
    }
    const char16_t* replacement = nullptr;
    switch (p[i]) {
      case u'\t': replacement = u"&#x9;"; break;
      case u'\n': replacement = u"&#xA;"; break;
      case u'\r': replacement = u"&#xD;"; break;
      case u' ': replacement = u"&#x20;"; break;
      case u'"': replacement = u"&quot;"; break;
      case u'&': replacement = u"&amp;"; break;
      case u'\'': replacement = u"&apos;"; break;
      case u'<': replacement = u"&lt;"; break;
      case u'>': replacement = u"&gt;"; break;
      default: break;
    }
    if (replacement) {
      out.Append(replacement);
    } else {
      // A surrogate pair is copied whole, both units.
      out.AppendChars(p + i, units);
    }
    i += units;
  }
  return out;
}

// Escapes in UTF-16, so a pair is judged whole, then converts back to UTF-8.
NarrowString XmlEscapeUtf8(const NarrowString& text) { return WideToUtf8(XmlEscape(Utf8ToWideString(text))); }

}  // namespace VELDRUN
