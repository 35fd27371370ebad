#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>

// Number texts of FBX files. They give the same characters as printf in the
// "C" locale ("%f", "%.15g", "%.7g", "%d", "%u", "%lld", "%llu") but never
// read the process locale and allocate nothing. Every function writes into
// out (no terminator) and returns the number of characters; out must hold
// FbxNumberTextSize bytes.

constexpr size_t FbxNumberTextSize = 512;

// "%f" of a float widened to double, then trailing '0's and after them a
// trailing '.' removed: 2 -> "2", 0.25 -> "0.25", -0 -> "-0".
inline int FbxFormatFloatTrimmed(char* out, float value)
{
    std::to_chars_result r = std::to_chars(out, out + FbxNumberTextSize, static_cast<double>(value),
                                           std::chars_format::fixed, 6);
    char* end = r.ptr;
    // Only a text with a '.' has a fraction to trim ("inf" and "nan" have none).
    bool hasDot = false;
    for (char* p = out; p < end; ++p)
        if (*p == '.') hasDot = true;
    if (hasDot) {
        while (end > out && end[-1] == '0') --end;
        if (end > out && end[-1] == '.') --end;
    }
    return static_cast<int>(end - out);
}

// "%.15g".
inline int FbxFormatDouble(char* out, double value)
{
    std::to_chars_result r = std::to_chars(out, out + FbxNumberTextSize, value, std::chars_format::general, 15);
    return static_cast<int>(r.ptr - out);
}

// "%.7g" of a float widened to double (array elements).
inline int FbxFormatFloatArray(char* out, float value)
{
    std::to_chars_result r = std::to_chars(out, out + FbxNumberTextSize, static_cast<double>(value),
                                           std::chars_format::general, 7);
    return static_cast<int>(r.ptr - out);
}

// Decimal integers of any width.
template <class T>
inline int FbxFormatInteger(char* out, T value)
{
    std::to_chars_result r = std::to_chars(out, out + FbxNumberTextSize, value);
    return static_cast<int>(r.ptr - out);
}
