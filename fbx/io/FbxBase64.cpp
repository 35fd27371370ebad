/*
 * Converts bytes to and from Base64 text using the alphabet order in kAlphabet and '=' padding.
 * The encoder packs each three input bytes into a 24-bit value and emits four 6-bit alphabet
 * indices. The decoder reverses this, with DecodeChar mapping each character back to its index.
 * The wrappers either size a buffer through EncodeCapacity or measure the input with strlen, then
 * hand off to the raw functions.
 */
#include "fbx/io/FbxBase64.h"

#include <cstring>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a character to its 6-bit index by ranges that follow kAlphabet's order; for example, 'c'
// gives 2 + 26 = 28. Any other character, including '=', gives -1.
int DecodeChar(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// The capacity the encoder demands, computed without overflow.
long long EncodeCapacity(int length)
{
    // Worked example: a length of 4 gives (16 + 8) / 3 = 8, which is exactly the two groups of
    // four written. The 64-bit arithmetic keeps 4 * length from overflowing int.
    return (4LL * length + 8) / 3;
}

} // namespace

FbxString FbxBase64Alphabet()
{
    return FbxString(kAlphabet);
}

bool FbxIsBase64Char(char character)
{
    return DecodeChar(character) >= 0;
}

int FbxBase64Encode(const void* input, int length, char* output, int capacity)
{
    if (!input) return length == 0 ? 0 : -1;
    if (length < 1) return 0;
    if (!output || capacity < 4 || capacity < EncodeCapacity(length)) return -1;
    const unsigned char* in = static_cast<const unsigned char*>(input);
    char* out = output;
    int i = 0;
    for (; i + 3 <= length; i += 3) {
        unsigned v = (unsigned(in[i]) << 16) | (unsigned(in[i + 1]) << 8) | in[i + 2];
        *out++ = kAlphabet[(v >> 18) & 63];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = kAlphabet[(v >> 6) & 63];
        *out++ = kAlphabet[v & 63];
    }
    // rest is 0, 1 or 2. One leftover byte yields two characters plus "==", and two yield three
    // characters plus "=", so the output length is always a multiple of 4.
    int rest = length - i;
    if (rest > 0) {
        unsigned v = unsigned(in[i]) << 16;
        if (rest == 2) v |= unsigned(in[i + 1]) << 8;
        *out++ = kAlphabet[(v >> 18) & 63];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        *out++ = '=';
    }
    return static_cast<int>(out - output);
}

int FbxBase64EncodeToString(const void* input, int length, FbxString& output)
{
    if (!input) {
        if (length != 0) return -1;
        output.Clear();
        return 0;
    }
    long long size = EncodeCapacity(length);
    if (size < 4) size = 4;
    // A size above int range could not be passed on as the capacity argument.
    if (size > 0x7FFFFFFF) return -1;
    FbxString text(' ', static_cast<int>(size));
    if (text.Length() != static_cast<size_t>(size)) return -1;
    int n = FbxBase64Encode(input, length, text.MutableData(), static_cast<int>(size));
    if (n > 0)
        output = text.Left(n);
    else
        output.Clear();
    return n;
}

int FbxBase64Decode(const char* input, int length, void* output, int capacity)
{
    if (length <= 0) return 0;
    if (!input || !output || length % 4 != 0 || capacity < 3LL * length / 4) return -1;
    unsigned char* out = static_cast<unsigned char*>(output);
    int written = 0;
    unsigned v = 0;
    int inGroup = 0;
    for (int i = 0; i < length; ++i) {
        // '=' stops the loop; any partial group is finished after it.
        if (input[i] == '=') break;
        int d = DecodeChar(input[i]);
        if (d < 0) return -1;
        v = (v << 6) | unsigned(d);
        if (++inGroup == 4) {
            out[written++] = static_cast<unsigned char>(v >> 16);
            out[written++] = static_cast<unsigned char>(v >> 8);
            out[written++] = static_cast<unsigned char>(v);
            v = 0;
            inGroup = 0;
        }
    }
    // A trailing group of 2 or 3 characters carries 1 or 2 bytes. The shift fills the missing
    // 6-bit slots: 3 characters (18 bits) shift by 6 into 24 bits and yield 2 bytes. A lone
    // leftover character yields nothing.
    if (inGroup >= 2) {
        v <<= 6 * (4 - inGroup);
        out[written++] = static_cast<unsigned char>(v >> 16);
        if (inGroup == 3) out[written++] = static_cast<unsigned char>(v >> 8);
    }
    return written;
}

int FbxBase64DecodeString(const char* input, void* output, int capacity)
{
    if (!input) return 0;
    size_t n = std::strlen(input);
    return FbxBase64Decode(input, n > 0x7FFFFFFF ? -1 : static_cast<int>(n), output, capacity);
}
