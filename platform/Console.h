#pragma once
// The process's console: one UTF-8 line at a time on standard output.
#include <string_view>

namespace VELDRUN::Platform {

// Writes the text followed by a newline and flushes, so that lines from the
// converter and from child processes interleave in order.
void ConsoleWriteLine(std::string_view utf8);

// ConsoleWriteLine with bytes that are not UTF-8 replaced, and the line's
// control characters (C0 and DEL, and C1 as UTF-8 C2 80-9F) written as
// "\xNN" with their code point, so that a name holding an escape sequence
// cannot drive the terminal. With keepFinalNewline a newline that ends the
// text stays: it is the line's own end. Every line that carries outside
// text (names, paths) goes this way.
void ConsoleWriteVisibleLine(std::string_view text, bool keepFinalNewline = false);

// Waits for one character on standard input; returns at once on end of file
// or a closed stream.
void ConsoleWaitKey();

}  // namespace VELDRUN::Platform
