#pragma once
// A small writer of UTF-8 XML documents: one element per line, four spaces
// of indentation per level, leaf values on their element's line, CR LF line
// ends. Start tags are closed lazily by whatever follows them, so an element
// that gets no content becomes an empty-element tag. The document is held
// in memory, or handed on in pieces as it is made, so that a document of
// hundreds of megabytes never lies in memory whole. The writer never
// escapes; XmlEscape and XmlEscapeUtf8 prepare text for it.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/AlignedArray.h"
#include "core/ConfigXmlScanner.h"
#include "core/WideString.h"

namespace VELDRUN {

class XmlWriter {
 public:
  // One open element; its name is kept in `names` for its end tag.
  struct OpenElement {
    int32_t nameStart = 0;
    int32_t nameEnd = 0;
    int32_t flags = 0;  // kHasChildren, kHasText
  };
  static constexpr int32_t kHasChildren = 1;
  static constexpr int32_t kHasText = 2;

  // Takes each piece of the document in order; false when it could not.
  using Sink = std::function<bool(const char* data, size_t size)>;

  NarrowString text;                 // the document so far, or since the last piece handed on
  NarrowString names;                // the open elements' names, outermost first
  AlignedArray<OpenElement> stack;

  XmlWriter() = default;
  XmlWriter(const XmlWriter&) = delete;
  XmlWriter& operator=(const XmlWriter&) = delete;

  // UTF-8 signature and the XML declaration line.
  void BeginDocument();
  void BeginElement(const StringSlice& name);
  void BeginElement(const char* name) { BeginElement(StringSlice::FromCString(name)); }
  // Closes the innermost element; nothing happens when none is open.
  void EndElement();

  // Content of the innermost element, appended as it is.
  void WriteText(const char* content);
  void WriteString(const NarrowString& content);
  void WriteFloat(float value);     // "%f"
  void WriteDouble(double value);   // "%f"
  void WriteUInt(uint32_t value);   // "%u"
  void WriteInt(int32_t value);     // "%d"
  void WriteBool(uint8_t value);    // "%d"

  // An element with the children x, y, z (or r, g, b and a), one float each.
  void WriteVectorXYZ(const char* name, float x, float y, float z);
  void WriteColorRGBA(const char* name, float r, float g, float b, float a);
  void WriteColorRGB(const char* name, float r, float g, float b);

  // From now on hands the text to `sink` as it is made, a piece each time
  // an element ends with more than pieceBytes gathered, instead of holding
  // it; once the sink fails nothing more is held or handed on.
  void StreamTo(Sink sink, uint32_t pieceBytes = 1u << 16);
  // Hands what is left of the text to the sink: false when the sink failed
  // now or before (true without a sink).
  bool Flush();

  // Copies a range of the text ({0, -1}: all of it) into out.
  void AssignTo(NarrowString& out, StringRange range = {0, -1}) const;
  // Appends a range of a slice; a range outside the slice appends nothing.
  void AppendRange(const StringSlice& slice, StringRange range);

  void Free();

 private:
  // Closes a pending start tag before content and marks the element as
  // holding text.
  void BeginContent();
  void AppendIndent(uint32_t depth);
  void AppendNumber(const char* format, double value);
  void WriteLeaf(const char* name, float value);
  void HandOver();

  Sink sink_;
  uint32_t pieceBytes_ = 0;
  bool sinkFailed_ = false;
};

// Replaces the characters that cannot stand as they are in element text:
// tab, LF, CR, space, quotation mark, ampersand, apostrophe, less-than and
// greater-than become references; characters XML 1.0 does not allow at all
// (other controls, lone surrogates, U+FFFE and U+FFFF) become U+FFFD so the
// document stays well-formed.
WideString XmlEscape(const WideString& text);
// The same for UTF-8 text.
NarrowString XmlEscapeUtf8(const NarrowString& text);

}  // namespace VELDRUN
