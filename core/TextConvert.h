#pragma once
// Conversions between the program's strings and number formatting. Numbers
// always use '.' as the decimal point.
#include <cstdint>

#include "core/WideString.h"

namespace VELDRUN {

NarrowString WideToCp932(const WideString& text);
NarrowString WideToUtf8(const WideString& text);
void WideToUtf8Into(const WideString& text, NarrowString& out);
WideString Utf8ToWide(const char* bytes, int64_t count);
WideString Utf8ToWideString(const NarrowString& text);
// A path as the operating system hands it over: UTF-8, with each byte that
// is not valid UTF-8 kept so that the path opens the same file again.
WideString PathBytesToWide(const char* bytes, int64_t count);
WideString Cp932ToWide(const char* bytes, int64_t count);

// Byte length of a bounded code page 932 field (stops at NUL or the limit,
// never splitting a two-byte character at the limit).
int32_t Cp932FieldLength(const uint8_t* bytes, int32_t limit);
inline int32_t Cp932Field20Length(const uint8_t* bytes) { return Cp932FieldLength(bytes, 20); }
inline int32_t Cp932Field256Length(const uint8_t* bytes) { return Cp932FieldLength(bytes, 256); }
WideString Cp932Field20ToWide(const uint8_t* bytes);
WideString Cp932Field256ToWide(const uint8_t* bytes);

// printf formatting of one value into a 32-byte buffer (at most 31 chars).
int FormatNumberText(char (&buffer)[32], const char* format, ...);
NarrowString IntToString(int32_t value);
NarrowString UIntToString(uint32_t value);
NarrowString ByteToString(uint8_t value);
NarrowString FloatToString(float value);
NarrowString DoubleToString(double value);

}  // namespace VELDRUN
