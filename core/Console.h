#pragma once
// Console log: every call prints one line. A text of 2047 units or more
// prints its format string unformatted instead.
#include <cstdarg>

namespace VELDRUN {

constexpr int kConsoleBufferUnits = 2047;

// 8-bit format; "%s" arguments are 8-bit (UTF-8 or ASCII) strings.
void ConsolePrint(const char* format, ...);
// UTF-16 format; "%s" arguments are UTF-16 (const char16_t*) strings.
void ConsolePrintW(const char16_t* format, ...);
void ConsolePrintWV(const char16_t* format, va_list args);

}  // namespace VELDRUN
