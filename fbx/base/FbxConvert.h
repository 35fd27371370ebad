/*
 * Declares FbxTypeCopy, the general converter that works on untyped pointers plus value type
 * codes. It also declares the typed parsers and one-to-one converters, which share their clamping
 * and text helpers with FbxTypeCopy's paths. Every function returns bool. The parsers and small
 * converters return true whatever the input, so only FbxTypeCopy's result can signal failure.
 */
#pragma once

#include "fbx/base/FbxBlob.h"
#include "fbx/base/FbxDateTime.h"
#include "fbx/base/FbxDistance.h"
#include "fbx/base/FbxHalfFloat.h"
#include "fbx/base/FbxString.h"
#include "fbx/base/FbxTime.h"
#include "fbx/base/FbxVectorTypes.h"

#include <cstdint>

// Converts a value of one value type code into a value of another; false for
// an unsupported pair (the destination is then untouched). The destination
// must already hold a value of its code.
bool FbxTypeCopy(void* destination, int destinationCode, const void* source, int sourceCode);

// Parsers; each always succeeds: a text that is not a number gives 0.
bool FbxParseDouble(double& destination, const FbxString& text);
bool FbxParseBool(bool& destination, const FbxString& text);  // exactly "true"
bool FbxParseInt(int& destination, const FbxString& text);
// The text is read as a 32-bit signed value and only its low 8 bits are kept, so "300" gives 44.
bool FbxParseByte(int8_t& destination, const FbxString& text);
// Also keeps the low 8 bits of a 32-bit parse, so "-1" gives 255.
bool FbxParseUByte(uint8_t& destination, const FbxString& text);
bool FbxParseShort(int16_t& destination, const FbxString& text);
bool FbxParseUShort(uint16_t& destination, const FbxString& text);
// Negative text wraps, so "-1" gives 4294967295; a magnitude beyond 32 bits gives 4294967295 too.
bool FbxParseUInt(uint32_t& destination, const FbxString& text);
bool FbxParseInt64(int64_t& destination, const FbxString& text);   // 32-bit range
bool FbxParseUInt64(uint64_t& destination, const FbxString& text); // 32-bit range
// Values beyond float range become infinity before narrowing to half.
bool FbxParseHalf(FbxHalfFloat& destination, const FbxString& text);

// Small conversions (destination, source); each returns true.
bool FbxConvertInt64ToBool(bool& destination, const int64_t& source);
bool FbxConvertFloatToBool(bool& destination, const float& source);
bool FbxConvertDoubleToBool(bool& destination, const double& source);
// Out-of-range values, NaN included, give 0; negatives wrap, so -1 gives 4294967295.
bool FbxConvertFloatToUInt(uint32_t& destination, const float& source);
bool FbxConvertDoubleToUInt(uint32_t& destination, const double& source);
bool FbxConvertByteToHalf(FbxHalfFloat& destination, const int8_t& source);
bool FbxConvertUByteToHalf(FbxHalfFloat& destination, const uint8_t& source);
bool FbxConvertShortToHalf(FbxHalfFloat& destination, const int16_t& source);
bool FbxConvertUShortToHalf(FbxHalfFloat& destination, const uint16_t& source);
bool FbxConvertIntToHalf(FbxHalfFloat& destination, const int& source);
bool FbxConvertUIntToHalf(FbxHalfFloat& destination, const uint32_t& source);
// Converted to float first, then to half.
bool FbxConvertInt64ToHalf(FbxHalfFloat& destination, const int64_t& source);
bool FbxConvertUInt64ToHalf(FbxHalfFloat& destination, const uint64_t& source);
bool FbxConvertFloatToHalf(FbxHalfFloat& destination, const float& source);
bool FbxConvertDoubleToHalf(FbxHalfFloat& destination, const double& source);
bool FbxConvertDistanceToHalf(FbxHalfFloat& destination, const FbxDistance& source);
bool FbxConvertUInt64ToDouble(double& destination, const uint64_t& source);
bool FbxConvertByteToString(FbxString& destination, const int8_t& source);
bool FbxConvertUByteToString(FbxString& destination, const uint8_t& source);
bool FbxConvertShortToString(FbxString& destination, const int16_t& source);
bool FbxConvertUShortToString(FbxString& destination, const uint16_t& source);
bool FbxConvertIntToString(FbxString& destination, const int& source);
// Only the low 32 bits are printed, as a signed number.
bool FbxConvertInt64ToString(FbxString& destination, const int64_t& source);
bool FbxConvertHalfToString(FbxString& destination, const FbxHalfFloat& source);
bool FbxConvertBoolToString(FbxString& destination, const bool& source);
bool FbxConvertFloatToString(FbxString& destination, const float& source);
bool FbxConvertDoubleToString(FbxString& destination, const double& source);
bool FbxConvertTimeToString(FbxString& destination, const FbxTime& source);
// Value in the distance's own unit, then a space and the unit name.
bool FbxConvertDistanceToString(FbxString& destination, const FbxDistance& source);
bool FbxConvertDateTimeToString(FbxString& destination, const FbxDateTime& source);
bool FbxConvertVector2ToString(FbxString& destination, const FbxVector2D& source);
bool FbxConvertVector3ToString(FbxString& destination, const FbxVector3D& source);
bool FbxConvertVector4ToString(FbxString& destination, const FbxVector4D& source);
// Copies the raw bytes of the matrix object.
bool FbxConvertMatrixToBlob(FbxBlob& destination, const FbxMatrix4x4& source);
bool FbxConvertStringToBlob(FbxBlob& destination, const FbxString& source);
// Stores the 8-byte tick count.
bool FbxConvertTimeToBlob(FbxBlob& destination, const FbxTime& source);
bool FbxConvertUInt64ToVector2(FbxVector2D& destination, const uint64_t& source);
bool FbxConvertUIntToVector3(FbxVector3D& destination, const uint32_t& source);
bool FbxConvertUInt64ToVector3(FbxVector3D& destination, const uint64_t& source);
bool FbxConvertHalfToVector3(FbxVector3D& destination, const FbxHalfFloat& source);
bool FbxConvertVector4ToVector4(FbxVector4D& destination, const FbxVector4D& source);
