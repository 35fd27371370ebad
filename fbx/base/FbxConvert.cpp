/*
 * Converts values between the value type codes. FbxTypeCopy reads the source according to its code
 * and sends it down one of four paths. Integer and bool sources go through CopyFromInteger, which
 * checks a per-source list of allowed destination codes. Float, double and half sources go through
 * CopyFromReal, strings through CopyFromString, and vectors through CopyDoubles. Matrix, time,
 * blob, distance and date-time sources are handled inline. Both pointers are untyped, so each path
 * casts the destination to the layout its code implies, and the caller must pass matching memory.
 * The parsers and the named one-to-one converters reuse the same helpers, so clamping and text
 * formats match FbxTypeCopy.
 */
#include "fbx/base/FbxConvert.h"

#include "fbx/base/FbxValueType.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Reads a T from memory of any alignment or declared type; memcpy avoids the alignment and
// aliasing rules that a pointer cast would be bound by.
template <class T>
T Load(const void* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Writes a T with the same freedom from alignment and aliasing rules as Load.
template <class T>
void Store(void* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// Out-of-range and NaN conversions give the lowest value of the signed type,
// the pattern the x86 conversion instructions produce; a plain cast would be
// undefined.
int32_t ToInt32(double v)
{
    // The bounds lie one past each end, so -2147483648.9 still truncates to INT32_MIN and
    // 2147483647.9 to INT32_MAX. The negated test also catches NaN, because every comparison with
    // NaN is false.
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(v);
}

int64_t ToInt64(double v)
{
    // -2^63 is exact in double and allowed; 2^63 is the first value out of range.
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(v);
}

// Truncates through 64 bits and keeps the low 32, so -1.0 gives 4294967295 and 4294967301.0 gives
// 5. A value outside the 64-bit range gives INT64_MIN, whose low 32 bits are 0.
uint32_t ToUInt32Via64(double v) { return static_cast<uint32_t>(static_cast<uint64_t>(ToInt64(v))); }

// Double to float with IEEE overflow to infinity (the plain conversion of an
// out-of-range double is undefined).
float ToFloat(double v)
{
    if (std::isnan(v)) return static_cast<float>(v);
    const double limit = 3.4028235677973366e38;  // FLT_MAX plus half an ulp: rounds up to infinity
    if (v >= limit) return HUGE_VALF;
    if (v <= -limit) return -HUGE_VALF;
    return static_cast<float>(v);
}

FbxString IntText(int64_t v)
{
    // The low 32 bits read as signed, as the string's int constructor prints them.
    char buffer[16];
    // Example: 4294967303 keeps 7 and prints "7", and a uint32 of 4294967295 prints "-1". The
    // buffer holds the eleven characters of "-2147483648" plus the terminator.
    std::snprintf(buffer, sizeof buffer, "%d", static_cast<int32_t>(static_cast<uint32_t>(v & 0xFFFFFFFF)));
    return FbxString(buffer);
}

FbxString FloatText(double v)
{
    char buffer[400];  // "%f" of the largest double needs 317 characters
    // Always six decimals: 1.5 gives "1.500000" and 1e-9 gives "0.000000".
    std::snprintf(buffer, sizeof buffer, "%f", v);
    return FbxString(buffer);
}

FbxString JoinedText(const double* values, int count)
{
    // Items are joined by a comma without spaces, so {1, 2} gives "1.000000,2.000000"; a count of
    // 0 gives an empty text.
    FbxString text;
    for (int i = 0; i < count; ++i) {
        if (i) text += ",";
        text += FloatText(values[i]);
    }
    return text;
}

void ToBlob(void* destination, const void* source, int size)
{
    // The destination must be an FbxBlob, and size is in bytes.
    static_cast<FbxBlob*>(destination)->Assign(source, size);
}

// Optional white space and sign, then decimal digits, as strtol reads them;
// the magnitude saturates instead of overflowing.
bool ReadDecimal(const char* text, bool& negative, uint64_t& magnitude)
{
    negative = false;
    magnitude = 0;
    // A null text counts as not a number, which every caller turns into 0.
    if (!text) return false;
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    // A sign with no digit after it fails at the digit test below.
    if (*text == '+' || *text == '-') negative = (*text++ == '-');
    if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
    for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
        // Once the magnitude reaches 10^17, further digits are dropped. That is far past every
        // 32-bit limit the callers test, so the clamped result is unchanged and the multiply
        // cannot overflow.
        if (magnitude < 100000000000000000ull) magnitude = magnitude * 10 + static_cast<uint64_t>(*text - '0');
    }
    return true;
}

// strtol with a 32-bit long: held at the limits when out of range.
int32_t StrToLong32(const char* text)
{
    bool negative;
    uint64_t m;
    if (!ReadDecimal(text, negative, m)) return 0;
    // Example: "-2147483648" gives exactly INT32_MIN, "-3000000000" also gives INT32_MIN, and
    // "3000000000" gives INT32_MAX.
    if (negative) return m > 2147483648ull ? INT32_MIN : static_cast<int32_t>(-static_cast<int64_t>(m));
    return m > 2147483647ull ? INT32_MAX : static_cast<int32_t>(m);
}

// strtoul with a 32-bit long: a negative text wraps, out of range gives the
// limit.
uint32_t StrToULong32(const char* text)
{
    bool negative;
    uint64_t m;
    if (!ReadDecimal(text, negative, m)) return 0;
    // This is checked before the sign, so "-5000000000" also gives 0xFFFFFFFF.
    if (m > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    uint32_t v = static_cast<uint32_t>(m);
    // Example: "-1" gives 4294967295 and "-2" gives 4294967294.
    return negative ? static_cast<uint32_t>(0u - v) : v;
}

// Integer sources: the value widened by the source's signedness.
struct IntSource
{
    // For an unsigned 64-bit source this is the raw bit pattern, which may read as negative.
    int64_t bits;  // sign- or zero-extended
    // Makes the double and float conversions read the bits as unsigned, so 2^64-1 becomes about
    // 1.8e19 rather than -1.
    bool isUnsigned64;
};

bool CopyFromInteger(void* d, int dc, const IntSource& s, const void* raw, int rawSize, const int* allowed)
{
    // The list check comes first: a destination that the switch supports but the list omits still
    // fails and leaves d untouched.
    bool ok = false;
    for (const int* a = allowed; *a >= 0; ++a)
        if (*a == dc) ok = true;
    if (!ok) return false;
    // Both are converted straight from the integer, so the float is rounded once, not a second
    // time through double.
    double asDouble = s.isUnsigned64 ? static_cast<double>(static_cast<uint64_t>(s.bits)) : static_cast<double>(s.bits);
    float asFloat = s.isUnsigned64 ? static_cast<float>(static_cast<uint64_t>(s.bits)) : static_cast<float>(s.bits);
    switch (dc) {
    case eFbxByte:
    // Narrowing keeps the low bytes: a short 300 stored as a byte becomes 44.
    case eFbxUByte: Store<uint8_t>(d, static_cast<uint8_t>(s.bits)); break;
    case eFbxShort:
    case eFbxUShort: Store<uint16_t>(d, static_cast<uint16_t>(s.bits)); break;
    case eFbxUInteger:
    case eFbxInteger:
    case eFbxEnum: Store<uint32_t>(d, static_cast<uint32_t>(s.bits)); break;
    case eFbxLongLong:
    // The 64 bits are copied as they are, so an unsigned value above INT64_MAX keeps its pattern
    // in a signed destination.
    case eFbxULongLong: Store<int64_t>(d, s.bits); break;
    case eFbxHalfFloat: *static_cast<FbxHalfFloat*>(d) = FbxHalfFloat(asFloat); break;
    case eFbxBool: Store<uint8_t>(d, s.bits != 0 ? 1 : 0); break;
    case eFbxFloat: Store<float>(d, asFloat); break;
    case eFbxNumber: Store<double>(d, asDouble); break;
    case eFbxVector2: {
        // Every component gets the same value; the same holds for the three-component case.
        double v[2] = {asDouble, asDouble};
        std::memcpy(d, v, sizeof v);
        break;
    }
    case eFbxVector: {
        double v[3] = {asDouble, asDouble, asDouble};
        std::memcpy(d, v, sizeof v);
        break;
    }
    case eFbxKString: *static_cast<FbxString*>(d) = IntText(s.bits); break;
    // The blob receives the source's own bytes, rawSize long, not the widened value.
    case eFbxBlob: ToBlob(d, raw, rawSize); break;
    default: return false;
    }
    return true;
}

// Real sources have no allowed list: every destination in the switch is accepted, and integer
// destinations go through the saturating helpers.
bool CopyFromReal(void* d, int dc, double v, const void* raw, int rawSize, bool sourceIsFloat)
{
    switch (dc) {
    case eFbxByte:
    // Truncates toward zero at 32 bits, then keeps the low byte: 300.7 becomes 300, then 44. 1e20
    // gives INT32_MIN, whose low byte is 0.
    case eFbxUByte: Store<uint8_t>(d, static_cast<uint8_t>(ToInt32(v))); break;
    case eFbxShort:
    case eFbxUShort: Store<uint16_t>(d, static_cast<uint16_t>(ToInt32(v))); break;
    case eFbxInteger:
    case eFbxEnum: Store<int32_t>(d, ToInt32(v)); break;
    // Unsigned goes through 64 bits so that 3e9 fits and stores 3000000000, where ToInt32 would
    // give INT32_MIN.
    case eFbxUInteger: Store<uint32_t>(d, ToUInt32Via64(v)); break;
    case eFbxLongLong:
    case eFbxULongLong: Store<int64_t>(d, ToInt64(v)); break;
    case eFbxHalfFloat: *static_cast<FbxHalfFloat*>(d) = FbxHalfFloat(ToFloat(v)); break;
    // NaN compares unequal to 0, so it gives true.
    case eFbxBool: Store<uint8_t>(d, v != 0.0 ? 1 : 0); break;
    case eFbxFloat: Store<float>(d, ToFloat(v)); break;
    case eFbxNumber: Store<double>(d, v); break;
    case eFbxVector2: {
        double a[2] = {v, v};
        std::memcpy(d, a, sizeof a);
        break;
    }
    case eFbxVector: {
        double a[3] = {v, v, v};
        std::memcpy(d, a, sizeof a);
        break;
    }
    // A float or half source prints from its float value; a double source prints as it is.
    case eFbxKString: *static_cast<FbxString*>(d) = FloatText(sourceIsFloat ? static_cast<double>(static_cast<float>(v)) : v); break;
    case eFbxBlob: ToBlob(d, raw, rawSize); break;
    default: return false;
    }
    return true;
}

// Each case writes the destination directly. The parsers return true for any text, so only the
// date-time case and unsupported codes report false.
bool CopyFromString(void* d, int dc, const FbxString& s)
{
    switch (dc) {
    case eFbxByte: return FbxParseByte(*static_cast<int8_t*>(d), s);
    case eFbxUByte: return FbxParseUByte(*static_cast<uint8_t*>(d), s);
    case eFbxShort: return FbxParseShort(*static_cast<int16_t*>(d), s);
    case eFbxUShort: return FbxParseUShort(*static_cast<uint16_t*>(d), s);
    case eFbxUInteger: return FbxParseUInt(*static_cast<uint32_t*>(d), s);
    case eFbxLongLong: return FbxParseInt64(*static_cast<int64_t*>(d), s);
    case eFbxULongLong: return FbxParseUInt64(*static_cast<uint64_t*>(d), s);
    case eFbxBool: {
        bool b;
        // Only the exact text "true" gives 1; "True" or "1" give 0.
        FbxParseBool(b, s);
        Store<uint8_t>(d, b ? 1 : 0);
        return true;
    }
    case eFbxInteger:
    case eFbxEnum: return FbxParseInt(*static_cast<int*>(d), s);
    case eFbxNumber: return FbxParseDouble(*static_cast<double*>(d), s);
    case eFbxKString: *static_cast<FbxString*>(d) = s; return true;
    // Copies Length() bytes, without the terminating zero.
    case eFbxBlob: ToBlob(d, s.Buffer(), static_cast<int>(s.Length())); return true;
    // On a malformed text FromString returns false before assigning, so the date keeps its value.
    case eFbxDateTime: return static_cast<FbxDateTime*>(d)->FromString(s.Buffer());
    default: return false;
    }
}

// v holds count doubles laid out as the source code's type, and a destination of the same code
// receives all of them.
bool CopyDoubles(void* d, int dc, const double* v, int count, int code)
{
    switch (dc) {
    // Only the first component survives.
    case eFbxNumber: Store<double>(d, v[0]); return true;
    case eFbxKString: *static_cast<FbxString*>(d) = JoinedText(v, count); return true;
    // count * 8 is the byte size of count doubles.
    case eFbxBlob: ToBlob(d, v, count * 8); return true;
    default: break;
    }
    if (dc == code) {
        // memmove rather than memcpy, so d and v may be the same or overlapping memory.
        std::memmove(d, v, static_cast<size_t>(count) * sizeof(double));
        return true;
    }
    if (code == eFbxVector && dc == eFbxVector4) {
        std::memmove(d, v, 3 * sizeof(double));  // the fourth keeps its value
        return true;
    }
    if (code == eFbxVector4 && dc == eFbxVector) {
        std::memmove(d, v, 3 * sizeof(double));
        return true;
    }
    // Size pairs not listed above, such as Vector2 with Vector, are refused.
    return false;
}

// Allowed destinations of the integer sources (-1 ends a list).
const int kFromByte[] = {1, 2, 3, 4, 5, 10, 17, 6, 7, 8, 9, 11, 12, 13, 14, 18, 21, -1};
// CopyFromInteger only tests membership, so order within a list does not matter. Adding a code
// enables a pair only if CopyFromInteger's switch also handles that code.
const int kFromShort[] = {3, 4, 5, 10, 17, 6, 7, 8, 9, 11, 12, 13, 14, 18, 21, -1};
const int kFromUShort[] = {4, 5, 10, 17, 6, 7, 8, 9, 11, 12, 13, 14, 18, 21, -1};
const int kFromUInt[] = {5, 10, 17, 6, 7, 8, 9, 11, 12, 13, 14, 18, 21, -1};
// Shared by signed and unsigned 64-bit sources.
const int kFrom64[] = {6, 7, 5, 10, 17, 8, 9, 12, 13, 14, 18, 21, -1};
const int kFromBool[] = {1, 2, 9, 3, 4, 5, 10, 17, 6, 7, 8, 11, 12, 13, 14, 21, -1};
// Used for both Integer and Enum sources.
const int kFromInt[] = {1, 2, 3, 4, 5, 10, 17, 6, 7, 8, 9, 11, 12, 13, 14, 18, 21, -1};

}  // namespace

// Destination codes outside 1..eFbxTypeCount-1 fail at once. Otherwise the source code chooses the
// path, and each path returns false for a destination it does not handle before writing anything.
bool FbxTypeCopy(void* d, int dc, const void* s, int sc)
{
    if (!d || !s || dc <= 0 || dc >= eFbxTypeCount) return false;
    switch (sc) {
    case eFbxByte: return CopyFromInteger(d, dc, {Load<int8_t>(s), false}, s, 1, kFromByte);
    // Unsigned bytes use the byte list too, zero-extended.
    case eFbxUByte: return CopyFromInteger(d, dc, {Load<uint8_t>(s), false}, s, 1, kFromByte);
    case eFbxShort: return CopyFromInteger(d, dc, {Load<int16_t>(s), false}, s, 2, kFromShort);
    case eFbxUShort: return CopyFromInteger(d, dc, {Load<uint16_t>(s), false}, s, 2, kFromUShort);
    case eFbxUInteger: return CopyFromInteger(d, dc, {Load<uint32_t>(s), false}, s, 4, kFromUInt);
    case eFbxLongLong: return CopyFromInteger(d, dc, {Load<int64_t>(s), false}, s, 8, kFrom64);
    // The bit pattern is loaded as signed and flagged unsigned, so the widening conversions read
    // it as unsigned.
    case eFbxULongLong: return CopyFromInteger(d, dc, {Load<int64_t>(s), true}, s, 8, kFrom64);
    case eFbxBool:
        // Any nonzero stored byte prints as "true".
        if (dc == eFbxKString) {
            *static_cast<FbxString*>(d) = Load<uint8_t>(s) ? "true" : "false";
            return true;
        }
        if (dc == eFbxBool || dc == eFbxByte || dc == eFbxUByte) {
            // The raw byte is copied, so a bool byte of 2 stays 2 rather than becoming 1.
            Store<uint8_t>(d, Load<uint8_t>(s));
            return true;
        }
        return CopyFromInteger(d, dc, {Load<uint8_t>(s), false}, s, 1, kFromBool);
    case eFbxInteger:
    case eFbxEnum: return CopyFromInteger(d, dc, {Load<int32_t>(s), false}, s, 4, kFromInt);
    case eFbxHalfFloat: {
        // A half source reaches only half, floating, vector, string and blob destinations; integer
        // and bool destinations fail.
        FbxHalfFloat h = Load<FbxHalfFloat>(s);
        switch (dc) {
        case eFbxHalfFloat: Store(d, h); return true;
        case eFbxFloat:
        case eFbxNumber:
        case eFbxVector2:
        case eFbxVector:
        // The half widens exactly to float and then to double.
        case eFbxKString: return CopyFromReal(d, dc, h.ToFloat(), s, 2, true);
        case eFbxBlob: ToBlob(d, s, 2); return true;
        default: return false;
        }
    }
    case eFbxFloat: {
        float f = Load<float>(s);
        if (dc == eFbxFloat) {
            // A float-to-float copy is stored directly; every other destination gets the float
            // widened exactly to double.
            Store(d, f);
            return true;
        }
        return CopyFromReal(d, dc, f, s, 4, true);
    }
    // Double sources print at six decimals and narrow to float with ToFloat, which overflows to
    // infinity.
    case eFbxNumber: return CopyFromReal(d, dc, Load<double>(s), s, 8, false);
    case eFbxVector2: return CopyDoubles(d, dc, static_cast<const double*>(s), 2, eFbxVector2);
    case eFbxVector: return CopyDoubles(d, dc, static_cast<const double*>(s), 3, eFbxVector);
    case eFbxVector4: return CopyDoubles(d, dc, static_cast<const double*>(s), 4, eFbxVector4);
    case eFbxMatrix: {
        const FbxMatrix4x4& m = *static_cast<const FbxMatrix4x4*>(s);
        switch (dc) {
        // Number takes element [0][0].
        case eFbxNumber: Store<double>(d, m[0][0]); return true;
        case eFbxMatrix: *static_cast<FbxMatrix4x4*>(d) = m; return true;
        // The text holds only the four values of row 0.
        case eFbxKString: *static_cast<FbxString*>(d) = JoinedText(m[0].mData, 4); return true;
        case eFbxBlob: return FbxConvertMatrixToBlob(*static_cast<FbxBlob*>(d), m);
        default: return false;
        }
    }
    case eFbxKString: return CopyFromString(d, dc, *static_cast<const FbxString*>(s));
    case eFbxTime: {
        const FbxTime& t = *static_cast<const FbxTime*>(s);
        switch (dc) {
        case eFbxNumber: Store<double>(d, t.GetSeconds()); return true;
        case eFbxKString: return FbxConvertTimeToString(*static_cast<FbxString*>(d), t);
        case eFbxTime: *static_cast<FbxTime*>(d) = t; return true;
        case eFbxBlob: return FbxConvertTimeToBlob(*static_cast<FbxBlob*>(d), t);
        default: return false;
        }
    }
    case eFbxBlob:
        // A blob's contents never become text; the destination gets a fixed placeholder.
        if (dc == eFbxKString) {
            *static_cast<FbxString*>(d) = "<blob>";
            return true;
        }
        if (dc == eFbxBlob) {
            *static_cast<FbxBlob*>(d) = *static_cast<const FbxBlob*>(s);
            return true;
        }
        return false;
    case eFbxDistance: {
        const FbxDistance& dist = *static_cast<const FbxDistance*>(s);
        switch (dc) {
        case eFbxHalfFloat: return FbxConvertDistanceToHalf(*static_cast<FbxHalfFloat*>(d), dist);
        // Float and Number take the length in inches whatever the distance's unit, while the
        // string form keeps the distance's own unit.
        case eFbxFloat: Store<float>(d, dist.GetValueInInches()); return true;
        case eFbxNumber: Store<double>(d, dist.GetValueInInches()); return true;
        case eFbxKString: return FbxConvertDistanceToString(*static_cast<FbxString*>(d), dist);
        case eFbxDistance: *static_cast<FbxDistance*>(d) = dist; return true;
        default: return false;
        }
    }
    case eFbxDateTime:
        if (dc == eFbxKString) return FbxConvertDateTimeToString(*static_cast<FbxString*>(d), *static_cast<const FbxDateTime*>(s));
        if (dc == eFbxDateTime) {
            *static_cast<FbxDateTime*>(d) = *static_cast<const FbxDateTime*>(s);
            return true;
        }
        return false;
    default: return false;  // undefined, Reference and invalid sources
    }
}

// strtod reads a leading number and ignores the rest. No number gives 0.0, and the call always
// reports success.
bool FbxParseDouble(double& destination, const FbxString& text)
{
    destination = std::strtod(text.Buffer(), nullptr);
    return true;
}

bool FbxParseBool(bool& destination, const FbxString& text)
{
    // Case-sensitive and whole-text: "true " with a trailing space gives false.
    destination = std::strcmp(text.Buffer(), "true") == 0;
    return true;
}

bool FbxParseInt(int& destination, const FbxString& text)
{
    destination = StrToLong32(text.Buffer());
    return true;
}

bool FbxParseByte(int8_t& destination, const FbxString& text)
{
    // Parsed at 32 bits, then cut to the low byte: "200" gives -56 and "300" gives 44.
    destination = static_cast<int8_t>(StrToLong32(text.Buffer()));
    return true;
}

bool FbxParseUByte(uint8_t& destination, const FbxString& text)
{
    // "-1" gives 255.
    destination = static_cast<uint8_t>(StrToLong32(text.Buffer()));
    return true;
}

bool FbxParseShort(int16_t& destination, const FbxString& text)
{
    destination = static_cast<int16_t>(StrToLong32(text.Buffer()));
    return true;
}

bool FbxParseUShort(uint16_t& destination, const FbxString& text)
{
    // "70000" gives 4464, its value modulo 65536.
    destination = static_cast<uint16_t>(StrToLong32(text.Buffer()));
    return true;
}

bool FbxParseUInt(uint32_t& destination, const FbxString& text)
{
    destination = StrToULong32(text.Buffer());
    return true;
}

bool FbxParseInt64(int64_t& destination, const FbxString& text)
{
    // Example: "5000000000" gives 2147483647.
    destination = StrToLong32(text.Buffer());
    return true;
}

bool FbxParseUInt64(uint64_t& destination, const FbxString& text)
{
    // "-1" gives 4294967295, not 2^64-1.
    destination = StrToULong32(text.Buffer());
    return true;
}

bool FbxParseHalf(FbxHalfFloat& destination, const FbxString& text)
{
    // 1e300 becomes infinity before the half conversion.
    destination = FbxHalfFloat(ToFloat(std::strtod(text.Buffer(), nullptr)));
    return true;
}

bool FbxConvertInt64ToBool(bool& d, const int64_t& s) { d = s != 0; return true; }
bool FbxConvertFloatToBool(bool& d, const float& s) { d = s != 0.0f; return true; }
bool FbxConvertDoubleToBool(bool& d, const double& s) { d = s != 0.0; return true; }
// A float widens to double exactly, so the clamping matches FbxConvertDoubleToUInt.
bool FbxConvertFloatToUInt(uint32_t& d, const float& s) { d = ToUInt32Via64(s); return true; }
bool FbxConvertDoubleToUInt(uint32_t& d, const double& s) { d = ToUInt32Via64(s); return true; }
bool FbxConvertByteToHalf(FbxHalfFloat& d, const int8_t& s) { d = FbxHalfFloat(static_cast<float>(s)); return true; }
bool FbxConvertUByteToHalf(FbxHalfFloat& d, const uint8_t& s) { d = FbxHalfFloat(static_cast<float>(s)); return true; }
bool FbxConvertShortToHalf(FbxHalfFloat& d, const int16_t& s) { d = FbxHalfFloat(static_cast<float>(s)); return true; }
bool FbxConvertUShortToHalf(FbxHalfFloat& d, const uint16_t& s) { d = FbxHalfFloat(static_cast<float>(s)); return true; }
bool FbxConvertIntToHalf(FbxHalfFloat& d, const int& s) { d = FbxHalfFloat(static_cast<float>(s)); return true; }
bool FbxConvertUIntToHalf(FbxHalfFloat& d, const uint32_t& s) { d = FbxHalfFloat(static_cast<float>(s)); return true; }
// 64-bit values round to float first, then to half.
bool FbxConvertInt64ToHalf(FbxHalfFloat& d, const int64_t& s) { d = FbxHalfFloat(static_cast<float>(s)); return true; }
bool FbxConvertUInt64ToHalf(FbxHalfFloat& d, const uint64_t& s) { d = FbxHalfFloat(static_cast<float>(s)); return true; }
bool FbxConvertFloatToHalf(FbxHalfFloat& d, const float& s) { d = FbxHalfFloat(s); return true; }
bool FbxConvertDoubleToHalf(FbxHalfFloat& d, const double& s) { d = FbxHalfFloat(ToFloat(s)); return true; }
bool FbxConvertDistanceToHalf(FbxHalfFloat& d, const FbxDistance& s) { d = FbxHalfFloat(s.GetValueInInches()); return true; }
bool FbxConvertUInt64ToDouble(double& d, const uint64_t& s) { d = static_cast<double>(s); return true; }

bool FbxConvertByteToString(FbxString& d, const int8_t& s) { d = IntText(s); return true; }
bool FbxConvertUByteToString(FbxString& d, const uint8_t& s) { d = IntText(s); return true; }
bool FbxConvertShortToString(FbxString& d, const int16_t& s) { d = IntText(s); return true; }
bool FbxConvertUShortToString(FbxString& d, const uint16_t& s) { d = IntText(s); return true; }
bool FbxConvertIntToString(FbxString& d, const int& s) { d = IntText(s); return true; }
// Only the low 32 bits print: 4294967297 gives "1".
bool FbxConvertInt64ToString(FbxString& d, const int64_t& s) { d = IntText(s); return true; }
bool FbxConvertHalfToString(FbxString& d, const FbxHalfFloat& s) { d = FloatText(s.ToFloat()); return true; }
bool FbxConvertBoolToString(FbxString& d, const bool& s) { d = s ? "true" : "false"; return true; }
bool FbxConvertFloatToString(FbxString& d, const float& s) { d = FloatText(s); return true; }
bool FbxConvertDoubleToString(FbxString& d, const double& s) { d = FloatText(s); return true; }

bool FbxConvertTimeToString(FbxString& d, const FbxTime& s)
{
    char buffer[128];
    // Cleared first, so a call that writes nothing leaves an empty text.
    buffer[0] = 0;
    s.GetTimeString(buffer, sizeof buffer, FbxTime::eResidual, FbxTime::Default, FbxTime::DefaultProtocol);
    // The forced terminator keeps the copy into d inside the buffer even if the call filled all of
    // it.
    buffer[sizeof buffer - 1] = 0;
    d = buffer;
    return true;
}

bool FbxConvertDistanceToString(FbxString& d, const FbxDistance& s)
{
    // The value in the distance's own unit at six decimals, a space, then the unit name: 2.5 gives
    // "2.500000 " followed by the name.
    d = FloatText(s.GetValue()) + " " + s.GetUnitName();
    return true;
}

bool FbxConvertDateTimeToString(FbxString& d, const FbxDateTime& s)
{
    d = s.ToString();
    return true;
}

bool FbxConvertVector2ToString(FbxString& d, const FbxVector2D& s) { d = JoinedText(s.mData, 2); return true; }
bool FbxConvertVector3ToString(FbxString& d, const FbxVector3D& s) { d = JoinedText(s.mData, 3); return true; }
bool FbxConvertVector4ToString(FbxString& d, const FbxVector4D& s) { d = JoinedText(s.mData, 4); return true; }

bool FbxConvertMatrixToBlob(FbxBlob& d, const FbxMatrix4x4& s)
{
    // Stores the raw bytes of the matrix object in host layout.
    d.Assign(&s, static_cast<int>(sizeof s));
    return true;
}

bool FbxConvertStringToBlob(FbxBlob& d, const FbxString& s)
{
    // No terminating zero is stored.
    d.Assign(s.Buffer(), static_cast<int>(s.Length()));
    return true;
}

bool FbxConvertTimeToBlob(FbxBlob& d, const FbxTime& s)
{
    int64_t ticks = s.Get();
    // The blob holds the 8 bytes of the tick count in host byte order.
    d.Assign(&ticks, static_cast<int>(sizeof ticks));
    return true;
}

bool FbxConvertUInt64ToVector2(FbxVector2D& d, const uint64_t& s)
{
    // Values above 2^53 round when widened to double.
    d[0] = d[1] = static_cast<double>(s);
    return true;
}

bool FbxConvertUIntToVector3(FbxVector3D& d, const uint32_t& s)
{
    d[0] = d[1] = d[2] = static_cast<double>(s);
    return true;
}

bool FbxConvertUInt64ToVector3(FbxVector3D& d, const uint64_t& s)
{
    d[0] = d[1] = d[2] = static_cast<double>(s);
    return true;
}

bool FbxConvertHalfToVector3(FbxVector3D& d, const FbxHalfFloat& s)
{
    d[0] = d[1] = d[2] = static_cast<double>(s.ToFloat());
    return true;
}

bool FbxConvertVector4ToVector4(FbxVector4D& d, const FbxVector4D& s)
{
    d = s;
    return true;
}
