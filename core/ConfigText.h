#pragma once
// The text of a configuration file in the one encoding its scanner reads:
// UTF-8 from UTF-8 (with or without a byte-order mark) and from UTF-16 (a
// byte-order mark or a first "<" tells which byte order), or the name of an
// encoding the reader cannot take.
#include <cstddef>
#include <cstdint>
#include <string>

namespace VELDRUN {

struct ConfigText {
  bool readable = false;
  std::string utf8;      // the document as UTF-8 when readable (a UTF-8 mark kept)
  std::string encoding;  // the encoding found or declared ("UTF-16LE", "UTF-32BE", "Shift_JIS", ...)
  std::string fault;     // when not readable, why, as the end of a sentence about the file
  std::string note;      // when readable, what was read otherwise than the file says, likewise
};

// Decides a configuration file's encoding and gives its text as UTF-8. A
// byte-order mark decides on its own, unless the text behind it is plainly
// of the other width (a UTF-16 mark before 8-bit text, a UTF-8 mark before
// UTF-16); a declaration of another encoding behind a UTF-8 mark is read
// past with a note; without a mark, an encoding declared in the XML declaration must be
// the one found (UTF-8 or UTF-16), except that a text all of ASCII reads
// alike in every encoding built on ASCII (it is read, with a note that its
// declaration says otherwise). UTF-32, any other declared encoding, a mark
// before text of the other width or byte order and a declaration that
// contradicts the text found are not readable.
ConfigText DecodeConfigText(const uint8_t* bytes, size_t count);

}  // namespace VELDRUN
