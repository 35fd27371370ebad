#pragma once
// Console log: every call prints one line. A line is at most 2046 units
// (bytes for the 8-bit call, UTF-16 units for the wide one): a longer text
// is cut in its middle, marked "...", so that both the start of a message
// and the end of a long file name still show.
#include <cstdarg>

namespace VELDRUN {

constexpr int kConsoleBufferUnits = 2047;
constexpr int kConsoleLineUnits = kConsoleBufferUnits - 1;

// 8-bit format; "%s" arguments are 8-bit (UTF-8 or ASCII) strings.
void ConsolePrint(const char* format, ...);
// UTF-16 format; "%s" arguments are UTF-16 (const char16_t*) strings.
void ConsolePrintW(const char16_t* format, ...);
void ConsolePrintWV(const char16_t* format, va_list args);

}  // namespace VELDRUN
