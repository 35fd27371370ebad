#pragma once

#include <cstddef>

#include "fbx/base/FbxString.h"

// Base64 of raw values in text FBX files: the standard alphabet with '='
// padding and no line breaks.

FbxString FbxBase64Alphabet();
bool FbxIsBase64Char(char character);

// Characters written, or -1 for a null input of non-zero length or a
// capacity below 4 or below (4 * length + 8) / 3. Writes no terminator.
int FbxBase64Encode(const void* input, int length, char* output, int capacity);
// The same into a string; -1 for a null input of non-zero length.
int FbxBase64EncodeToString(const void* input, int length, FbxString& output);
// Bytes written, or -1 for a length that is not a multiple of 4, a capacity
// below 3 * length / 4 or a character outside the alphabet. The first '='
// ends the input.
int FbxBase64Decode(const char* input, int length, void* output, int capacity);
int FbxBase64DecodeString(const char* input, void* output, int capacity);
