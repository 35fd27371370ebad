#pragma once
// The process's console: one UTF-8 line at a time on standard output.
#include <string_view>

namespace VELDRUN::Platform {

// Writes the text followed by a newline and flushes, so that lines from the
// converter and from child processes interleave in order.
void ConsoleWriteLine(std::string_view utf8);

// Waits for one character on standard input; returns at once on end of file
// or a closed stream.
void ConsoleWaitKey();

}  // namespace VELDRUN::Platform
