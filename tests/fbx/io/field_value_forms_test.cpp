// Every value form of the field layer written as text, binary and compressed
// binary and read back with its own read, present and absent.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "fbx/io/FbxFieldIO.h"
#include "tests/fbx/io/FieldTestSupport.h"

namespace field_value_forms_test {

// ---- Values as text, so that one column compares every kind -------------

template <class T>
std::string Text(T value)
{
    // Sixty-four bytes holds the longest text made below: a "%.17g" double or a twenty-digit
    // unsigned long long.
    char buffer[64];
    // The bool branch must come first: bool is not signed, so it would otherwise fall to "%llu"
    // and print 1 or 0 instead of the words.
    if constexpr (std::is_same_v<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_same_v<T, float>) {
        // Nine significant digits are enough to tell any two floats apart. They also set the
        // expected strings, so 1000000.125f prints as "1000000.12".
        std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(value));
    } else if constexpr (std::is_same_v<T, double>) {
        // Seventeen significant digits are enough to tell any two doubles apart, so 0.1 prints as
        // "0.10000000000000001" and 1e300 as "1.0000000000000001e+300".
        std::snprintf(buffer, sizeof buffer, "%.17g", value);
    } else if constexpr (std::is_signed_v<T>) {
        // Char types land here or in the next branch, so a char prints as its number: '"' prints
        // as "34" and the default 'x' as "120".
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
    } else {
        // Unsigned types, unsigned char among them, so the raw byte 0xFA prints as "250".
        std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(value));
    }
    return buffer;
}

// The quotes make an empty string show as "\"\"" rather than nothing. The content goes in
// unescaped, so a written newline stays a newline in the compared text.
inline std::string Text(const FbxString& value) { return std::string("\"") + value.Buffer() + "\""; }
// A time prints as the integer Get returns with a "t" suffix, for example FbxTime(11) gives "11t",
// so times can't be mistaken for plain integers in a failure message.
inline std::string Text(FbxTime value) { return Text(value.Get()) + "t"; }

// Count, then the elements: "3:[1,2,3]".
template <class T>
std::string Items(const T* values, int count)
{
    // The count is printed even when the pointer is null, so an absent array whose read left count
    // at 0 prints "0:[]".
    std::string out = Text(count) + ":[";
    // The null check stops the loop before any dereference, whatever the count says. The separator
    // goes before every element but the first.
    for (int i = 0; values && i < count; ++i) out += (i ? "," : "") + Text(values[i]);
    return out + "]";
}

// Raw bytes go through unsigned char so every byte prints in 0..255 whatever the platform's char
// sign.
inline std::string Bytes(const void* data, int size)
{
    return Items(static_cast<const unsigned char*>(data), size);
}

// ---- Array contents: values spread over each type's whole range ---------

constexpr int kArrayCount = 1500;  // 1500 bytes and more: compressed binary deflates them

// Builds kArrayCount elements, each from element(i) for i counting up from 0.
template <class T>
std::vector<T> Pattern(T (*element)(int))
{
    std::vector<T> out;
    for (int i = 0; i < kArrayCount; ++i) out.push_back(element(i));
    return out;
}

// 37 is odd, so i * 37 modulo 256 visits every byte value once in the first 256 elements.
const std::vector<signed char> kChars = Pattern<signed char>([](int i) { return static_cast<signed char>(i * 37); });
// The same byte pattern as kChars, so reading these bytes back as signed chars must give exactly
// kChars.
const std::vector<unsigned char> kUChars =
    Pattern<unsigned char>([](int i) { return static_cast<unsigned char>(i * 37); });
// Static storage keeps the array alive after the call, and both the write and the expected text
// can use it. Each call refills it with the same false, true, false pattern.
const bool* BoolData()
{
    static bool values[kArrayCount];
    for (int i = 0; i < kArrayCount; ++i) values[i] = i % 3 == 1;
    return values;
}
// Starts at -32768 (i = 0), then -28669 (i = 1). Larger products leave the short range and are
// narrowed by the cast, so the values spread over the whole range.
const std::vector<short> kShorts = Pattern<short>([](int i) { return static_cast<short>(i * 4099 - 32768); });
const std::vector<unsigned short> kUShorts =
    Pattern<unsigned short>([](int i) { return static_cast<unsigned short>(65535 - i * 4099); });
// The addition is unsigned and wraps modulo 2^32. At i = 0 it gives 0x80000000, which becomes
// -2147483648 as an int.
const std::vector<int> kInts = Pattern<int>([](int i) { return static_cast<int>(0x80000000u + i * 2863311u); });
const std::vector<unsigned int> kUInts =
    Pattern<unsigned int>([](int i) { return 0xFFFFFFFFu - static_cast<unsigned>(i) * 2863311u; });
const std::vector<long long> kLongs =
    Pattern<long long>([](int i) { return static_cast<long long>(0x8000000000000000ull + i * 12297829382473034ull); });
const std::vector<unsigned long long> kULongs =
    Pattern<unsigned long long>([](int i) { return ~0ull - static_cast<unsigned long long>(i) * 12297829382473034ull; });
// Quarter steps from -100 (i = 0) to 274.75 (i = 1499), all exact in float, so the text form can't
// introduce rounding.
const std::vector<float> kFloats = Pattern<float>([](int i) { return static_cast<float>(i) * 0.25f - 100.0f; });
// Three edge values come first: a huge magnitude, the smallest negative subnormal, and 0.1, which
// has no exact binary form. The rest are exact multiples of 0.375, for example i = 3 gives
// -280.125.
const std::vector<double> kDoubles =
    Pattern<double>([](int i) { return i == 0 ? 1e300 : i == 1 ? -4.9e-324 : i == 2 ? 0.1 : (i - 750) * 0.375; });

// -0.0f prints as "-0", so a lost sign of zero shows up. 1000000.125f needs all of a float's
// precision.
const float kF5[] = {0.5f, -2.25f, 1000000.125f, 0.0f, -0.0f};
// Defaults differ from every kF5 value, so a read that fell back to them can't pass as the written
// data.
const float kF5Defaults[] = {9.0f, 8.0f, 7.0f, 6.0f, 5.0f};
// -4.9e-324 is the smallest negative subnormal and prints in full as "-4.9406564584124654e-324".
const double kD5[] = {0.1, -1234.5625, 1e300, -4.9e-324, 0.375};
const double kD5Defaults[] = {-9.0, -8.0, -7.0, -6.0, -5.0};
// Bytes from both ends of the range and either side of 0x80, plus the quote and newline
// characters.
const unsigned char kRaw[] = {0, 1, 2, 0x7F, 0x80, 0xFA, 0xFF, '"', '\n'};

// ---- The table ------------------------------------------------------------

struct Row
{
    // The row's label, used in the scoped trace and in failure messages.
    const char* form;
    // Writes the field "V" (and nothing else).
    void (*write)(FbxFieldIO& io);
    // Reads the field of that name back, whatever it holds, as text.
    std::string (*read)(FbxFieldIO& io, const char* name);
    // Text that the read of "V" must give in every form.
    std::string expected;
    // What the read gives when the field is not in the file: the caller's
    // default for named reads, 0 or empty for the others.
    std::string absent;
    // An array that the compressed form deflates.
    bool deflated = false;
};

// The cursor forms: begin, the value or values, end.
#define CURSOR_READ(...)                             \
    [](FbxFieldIO& io, const char* name) {           \
        io.FieldReadBegin(name);                     \
        std::string out = __VA_ARGS__;               \
        io.FieldReadEnd();                           \
        return out;                                  \
    }
// Wraps a cursor write in FieldWriteBegin("V") and FieldWriteEnd, so the row writes exactly one
// field named "V". The capture-less lambda converts to Row::write's function pointer.
#define WRITE_FIELD(...)             \
    [](FbxFieldIO& io) {             \
        io.FieldWriteBegin("V");     \
        __VA_ARGS__;                 \
        io.FieldWriteEnd();          \
    }

// A pointer to the reader's member function lets one helper serve every array type.
template <class T>
std::string ReadArrayText(FbxFieldIO& io, const char* name, const T* (FbxFieldIO::*read)(int&))
{
    io.FieldReadBegin(name);
    // A count of -1 would show up as "-1:[]", so the absent rows' "0:[]" requires the read to set
    // the count to 0.
    int count = -1;
    // Items turns the elements into text before FieldReadEnd runs.
    const T* values = (io.*read)(count);
    std::string out = Items(values, count);
    io.FieldReadEnd();
    return out;
}

// Each write and read is a capture-less lambda, so it converts to the plain function pointers Row
// holds.
std::vector<Row> Rows()
{
    std::vector<Row> rows = {
        // Single values, named.
        {"NamedC quote", [](FbxFieldIO& io) { io.FieldWriteNamedC("V", '"'); },
         [](FbxFieldIO& io, const char* name) { return Text(io.FieldReadNamedC(name, 'x')); }, "34", "120"},
        {"NamedB false", [](FbxFieldIO& io) { io.FieldWriteNamedB("V", false); },
         [](FbxFieldIO& io, const char* name) { return Text(io.FieldReadNamedB(name, true)); }, "false", "true"},
        {"NamedS escapes", [](FbxFieldIO& io) { io.FieldWriteNamedS("V", "a \"b\"\nc\rd"); },
         [](FbxFieldIO& io, const char* name) { return Text(io.FieldReadNamedS(name, "none")); },
         "\"a \"b\"\nc\rd\"", "\"none\""},
        {"NamedFbxString with ::", [](FbxFieldIO& io) { io.FieldWriteNamedFbxString("V", FbxString("Model::A::B")); },
         [](FbxFieldIO& io, const char* name) { return Text(io.FieldReadNamedS(name)); }, "\"Model::A::B\"",
         "\"\""},
        {"NamedF", [](FbxFieldIO& io) { io.FieldWriteNamedF("V", -2.25f); },
         [](FbxFieldIO& io, const char* name) { return Text(io.FieldReadNamedF(name, 9.5f)); }, "-2.25", "9.5"},
        {"NamedD", [](FbxFieldIO& io) { io.FieldWriteNamedD("V", -1234.5625); },
         [](FbxFieldIO& io, const char* name) { return Text(io.FieldReadNamedD(name, 0.75)); }, "-1234.5625",
         "0.75"},
        {"NamedI", [](FbxFieldIO& io) { io.FieldWriteNamedI("V", -2147483647 - 1); },
         [](FbxFieldIO& io, const char* name) { return Text(io.FieldReadNamedI(name, 5)); }, "-2147483648", "5"},
        {"NamedLL", [](FbxFieldIO& io) { io.FieldWriteNamedLL("V", -9223372036854775807LL - 1); },
         [](FbxFieldIO& io, const char* name) { return Text(io.FieldReadNamedLL(name, 6)); },
         "-9223372036854775808", "6"},
        {"ULL read by NamedULL", WRITE_FIELD(io.FieldWriteULL(18446744073709551615ull)),
         [](FbxFieldIO& io, const char* name) { return Text(io.FieldReadNamedULL(name, 7)); },
         "18446744073709551615", "7"},
        {"NamedShort", [](FbxFieldIO& io) { io.FieldWriteNamedShort("V", -32768); },
         [](FbxFieldIO& io, const char* name) { return Text(io.FieldReadNamedShort(name, 8)); }, "-32768", "8"},
        {"NamedUShort", [](FbxFieldIO& io) { io.FieldWriteNamedUShort("V", 65535); },
         [](FbxFieldIO& io, const char* name) { return Text(io.FieldReadNamedUShort(name, 9)); }, "65535", "9"},
        {"NamedByte", [](FbxFieldIO& io) { io.FieldWriteNamedByte("V", -6); },
         [](FbxFieldIO& io, const char* name) { return Text(io.FieldReadNamedByte(name, 12)); }, "-6", "12"},
        {"NamedUByte", [](FbxFieldIO& io) { io.FieldWriteNamedUByte("V", 250); },
         [](FbxFieldIO& io, const char* name) { return Text(io.FieldReadNamedUByte(name, 13)); }, "250", "13"},
        {"UI read by NamedUI", WRITE_FIELD(io.FieldWriteUI(4000000000u)),
         [](FbxFieldIO& io, const char* name) { return Text(io.FieldReadNamedUI(name, 14)); }, "4000000000", "14"},
        {"NamedR", [](FbxFieldIO& io) { io.FieldWriteNamedR("V", kRaw, static_cast<int>(sizeof kRaw)); },
         [](FbxFieldIO& io, const char* name) {
             // Starts at -1 so a read that left size untouched can't match either expectation.
             int size = -1;
             // The default is kRaw's bytes 5 and 6, 0xFA and 0xFF, so an absent field gives
             // "2:[250,255]".
             const void* data = io.FieldReadNamedR(name, &size, kRaw + 5, 2);
             return Bytes(data, size);
         },
         "9:[0,1,2,127,128,250,255,34,10]", "2:[250,255]"},
        {"NamedT", [](FbxFieldIO& io) { io.FieldWriteNamedT("V", FbxTime(-46186158000LL * 3 + 1)); },
         [](FbxFieldIO& io, const char* name) { return Text(io.FieldReadNamedT(name, FbxTime(11))); },
         "-138558473999t", "11t"},

        // Several values, named: the caller's defaults when absent.
        {"NamedFn", [](FbxFieldIO& io) { io.FieldWriteNamedFn("V", kF5, 5); },
         [](FbxFieldIO& io, const char* name) {
             // No initializer: every slot must come from either the file or kF5Defaults.
             float v[5];
             io.FieldReadNamedFn(name, v, kF5Defaults, 5);
             return Items(v, 5);
         },
         "5:[0.5,-2.25,1000000.12,0,-0]", "5:[9,8,7,6,5]"},
        {"NamedF3", [](FbxFieldIO& io) { io.FieldWriteNamedF3("V", kF5); },
         [](FbxFieldIO& io, const char* name) {
             // Three slots: the first three of kF5, or 9, 8, 7 from the defaults.
             float v[3];
             io.FieldReadNamed3F(name, v, kF5Defaults);
             return Items(v, 3);
         },
         "3:[0.5,-2.25,1000000.12]", "3:[9,8,7]"},
        {"NamedF4", [](FbxFieldIO& io) { io.FieldWriteNamedF4("V", kF5 + 1); },
         [](FbxFieldIO& io, const char* name) {
             // Written from kF5 + 1, so the file holds elements 1..4. The defaults are still read
             // from kF5Defaults' start, giving 9, 8, 7, 6.
             float v[4];
             io.FieldReadNamed4F(name, v, kF5Defaults);
             return Items(v, 4);
         },
         "4:[-2.25,1000000.12,0,-0]", "4:[9,8,7,6]"},
        {"NamedDn", [](FbxFieldIO& io) { io.FieldWriteNamedDn("V", kD5, 5); },
         [](FbxFieldIO& io, const char* name) {
             // Five doubles, checked at full "%.17g" precision.
             double v[5];
             io.FieldReadNamedDn(name, v, kD5Defaults, 5);
             return Items(v, 5);
         },
         "5:[0.10000000000000001,-1234.5625,1.0000000000000001e+300,-4.9406564584124654e-324,0.375]",
         "5:[-9,-8,-7,-6,-5]"},
        {"NamedD3", [](FbxFieldIO& io) { io.FieldWriteNamedD3("V", kD5); },
         [](FbxFieldIO& io, const char* name) {
             // The first three of kD5, or -9, -8, -7 when absent.
             double v[3];
             io.FieldReadNamed3D(name, v, kD5Defaults);
             return Items(v, 3);
         },
         "3:[0.10000000000000001,-1234.5625,1.0000000000000001e+300]", "3:[-9,-8,-7]"},
        {"NamedD4", [](FbxFieldIO& io) { io.FieldWriteNamedD4("V", kD5 + 1); },
         [](FbxFieldIO& io, const char* name) {
             // Written from kD5 + 1; absent gives the defaults' first four, -9 to -6.
             double v[4];
             io.FieldReadNamed4D(name, v, kD5Defaults);
             return Items(v, 4);
         },
         "4:[-1234.5625,1.0000000000000001e+300,-4.9406564584124654e-324,0.375]", "4:[-9,-8,-7,-6]"},

        // Cursor forms: the value count, the values, and nothing left; 0 when absent.
        {"Fn", WRITE_FIELD(io.FieldWriteFn(kF5, 5)), CURSOR_READ([&] {
             // One slot more than the five written. The expected trailing 0 requires the read to
             // zero slots it has no value for, and to zero all six when the field is absent.
             float v[6];
             // Taken before reading: 5 when present, 0 when absent.
             int total = io.FieldReadGetValueCount();
             io.FieldReadFn(v, 6);
             // After the read, a remaining count of 0 shows FieldReadFn used up every value.
             return Text(total) + " " + Items(v, 6) + " " + Text(io.FieldReadGetCount());
         }()),
         "5 6:[0.5,-2.25,1000000.12,0,-0,0] 0", "0 6:[0,0,0,0,0,0] 0"},
        {"F3", WRITE_FIELD(io.FieldWriteF3(kF5)), CURSOR_READ([&] {
             // Uninitialized, so the absent expectation "0 3:[0,0,0]" requires the read to write
             // zeros.
             float v[3];
             int total = io.FieldReadGetValueCount();
             io.FieldRead3F(v);
             return Text(total) + " " + Items(v, 3);
         }()),
         "3 3:[0.5,-2.25,1000000.12]", "0 3:[0,0,0]"},
        {"F4", WRITE_FIELD(io.FieldWriteF4(kF5 + 1)), CURSOR_READ([&] {
             // Written from kF5 + 1, so elements 1..4, including both zeros.
             float v[4];
             int total = io.FieldReadGetValueCount();
             io.FieldRead4F(v);
             return Text(total) + " " + Items(v, 4);
         }()),
         "4 4:[-2.25,1000000.12,0,-0]", "0 4:[0,0,0,0]"},
        {"Dn", WRITE_FIELD(io.FieldWriteDn(kD5, 5)), CURSOR_READ([&] {
             // Exactly the five written; total is checked before the read.
             double v[5];
             int total = io.FieldReadGetValueCount();
             io.FieldReadDn(v, 5);
             return Text(total) + " " + Items(v, 5);
         }()),
         "5 5:[0.10000000000000001,-1234.5625,1.0000000000000001e+300,-4.9406564584124654e-324,0.375]",
         "0 5:[0,0,0,0,0]"},
        {"D3", WRITE_FIELD(io.FieldWriteD3(kD5)), CURSOR_READ([&] {
             // No count check here; only the three values and the zeros on absence are compared.
             double v[3];
             io.FieldRead3D(v);
             return Items(v, 3);
         }()),
         "3:[0.10000000000000001,-1234.5625,1.0000000000000001e+300]", "3:[0,0,0]"},
        {"D4", WRITE_FIELD(io.FieldWriteD4(kD5 + 1)), CURSOR_READ([&] {
             // Written from kD5 + 1, the last four elements.
             double v[4];
             io.FieldRead4D(v);
             return Items(v, 4);
         }()),
         "4:[-1234.5625,1.0000000000000001e+300,-4.9406564584124654e-324,0.375]", "4:[0,0,0,0]"},

        // One value under the cursor.
        {"Short", WRITE_FIELD(io.FieldWriteShort(-2)), CURSOR_READ(Text(io.FieldReadShort())), "-2", "0"},
        {"UShort", WRITE_FIELD(io.FieldWriteUShort(65534)), CURSOR_READ(Text(io.FieldReadUShort())), "65534", "0"},
        {"ULL", WRITE_FIELD(io.FieldWriteULL(9223372036854775808ull)), CURSOR_READ(Text(io.FieldReadULL())),
         "9223372036854775808", "0"},
        {"Byte read as int", WRITE_FIELD(io.FieldWriteByte(-6)), CURSOR_READ(Text(io.FieldReadI())), "-6", "0"},
        {"Byte", WRITE_FIELD(io.FieldWriteByte(-128)), CURSOR_READ(Text(io.FieldReadByte())), "-128", "0"},
        {"UByte", WRITE_FIELD(io.FieldWriteUByte(255)), CURSOR_READ(Text(io.FieldReadUByte())), "255", "0"},
        {"UI", WRITE_FIELD(io.FieldWriteUI(4294967295u)), CURSOR_READ(Text(io.FieldReadUI())), "4294967295", "0"},
        {"R", WRITE_FIELD(io.FieldWriteR(kRaw, static_cast<int>(sizeof kRaw))), CURSOR_READ([&] {
             // Absent, the read must set size to 0, giving "0:[]".
             int size = -1;
             const void* data = io.FieldReadR(&size);
             return Bytes(data, size);
         }()),
         "9:[0,1,2,127,128,250,255,34,10]", "0:[]"},
        {"NamedR read by cursor", [](FbxFieldIO& io) { io.FieldWriteNamedR("V", kRaw, 3); },
         CURSOR_READ([&] {
             // A named raw write of three bytes read through the cursor must yield the same bytes,
             // so both forms share one layout.
             int size = -1;
             const void* data = io.FieldReadR(&size);
             return Bytes(data, size);
         }()),
         "3:[0,1,2]", "0:[]"},

        // Unsigned values read by a wider unsigned read keep their value.
        {"NamedUByte read by NamedULL", [](FbxFieldIO& io) { io.FieldWriteNamedUByte("V", 250); },
         [](FbxFieldIO& io, const char* name) { return Text(io.FieldReadNamedULL(name, 1)); }, "250", "1"},
        {"UByte read by UShort", WRITE_FIELD(io.FieldWriteUByte(255)), CURSOR_READ(Text(io.FieldReadUShort())),
         "255", "0"},
        {"NamedUShort read by NamedULL", [](FbxFieldIO& io) { io.FieldWriteNamedUShort("V", 65000); },
         [](FbxFieldIO& io, const char* name) { return Text(io.FieldReadNamedULL(name, 2)); }, "65000", "2"},
        {"UI read by ULL", WRITE_FIELD(io.FieldWriteUI(4000000000u)), CURSOR_READ(Text(io.FieldReadULL())),
         "4000000000", "0"},
        // Signed values read by a wider signed read keep their sign.
        {"NamedByte read by NamedLL", [](FbxFieldIO& io) { io.FieldWriteNamedByte("V", -128); },
         [](FbxFieldIO& io, const char* name) { return Text(io.FieldReadNamedLL(name, 3)); }, "-128", "3"},

        // Times: ticks in files of version 7, a start and a stop for spans.
        {"TimeSpan", WRITE_FIELD(io.FieldWriteTimeSpan(FbxTimeSpan(FbxTime(-5), FbxTime(46186158000LL * 60)))),
         CURSOR_READ([&] {
             // Starts at 1 and 2 so an absent read that leaves the span alone shows as "false 1t
             // 2t".
             FbxTimeSpan span(FbxTime(1), FbxTime(2));
             // The result says whether the field was found: true for "V", false for "Missing".
             bool read = io.FieldReadTimeSpan(span);
             return Text(read) + " " + Text(span.GetStart()) + " " + Text(span.GetStop());
         }()),
         "true -5t 2771169480000t", "false 1t 2t"},
        {"NamedTimeSpan", [](FbxFieldIO& io) { io.FieldWriteNamedTimeSpan("V", FbxTimeSpan(FbxTime(7), FbxTime(3))); },
         CURSOR_READ([&] {
             // Default-constructed; the absent expectation "0t 0t" holds it at its default.
             FbxTimeSpan span;
             io.FieldReadTimeSpan(span);
             return Text(span.GetStart()) + " " + Text(span.GetStop());
         }()),
         "7t 3t", "0t 0t"},
        {"T", WRITE_FIELD(io.FieldWriteT(FbxTime(123456789012345LL))), CURSOR_READ(Text(io.FieldReadT())),
         "123456789012345t", "0t"},
    };

    // Arrays: every element back, in every form.
    auto array = [&rows](const char* form, void (*write)(FbxFieldIO&),
                         std::string (*read)(FbxFieldIO&, const char*), std::string expected) {
        // Array rows share the absent text "0:[]" and are the only rows marked deflated.
        rows.push_back({form, write, read, std::move(expected), "0:[]", true});
    };
    // 1500 one-byte elements, the smallest size that still reaches 1500 bytes.
    array("ArrayC", WRITE_FIELD(io.FieldWriteArrayC(kArrayCount, kChars.data())),
          [](FbxFieldIO& io, const char* name) { return ReadArrayText(io, name, &FbxFieldIO::FieldReadArrayC); },
          Items(kChars.data(), kArrayCount));
    array("ArrayUC", WRITE_FIELD(io.FieldWriteArrayUC(kArrayCount, kUChars.data())),
          [](FbxFieldIO& io, const char* name) { return ReadArrayText(io, name, &FbxFieldIO::FieldReadArrayUC); },
          Items(kUChars.data(), kArrayCount));
    // BoolData refills the same static array, so the write and the expectation see the same
    // values.
    array("ArrayB", WRITE_FIELD(io.FieldWriteArrayB(kArrayCount, BoolData())),
          [](FbxFieldIO& io, const char* name) { return ReadArrayText(io, name, &FbxFieldIO::FieldReadArrayB); },
          Items(BoolData(), kArrayCount));
    // Shorts spanning the whole 16-bit range.
    array("ArrayS16", WRITE_FIELD(io.FieldWriteArrayS16(kArrayCount, kShorts.data())),
          [](FbxFieldIO& io, const char* name) { return ReadArrayText(io, name, &FbxFieldIO::FieldReadArrayS16); },
          Items(kShorts.data(), kArrayCount));
    array("ArrayU16", WRITE_FIELD(io.FieldWriteArrayU16(kArrayCount, kUShorts.data())),
          [](FbxFieldIO& io, const char* name) { return ReadArrayText(io, name, &FbxFieldIO::FieldReadArrayU16); },
          Items(kUShorts.data(), kArrayCount));
    // Ints from INT_MIN upward, crossing zero.
    array("ArrayI", WRITE_FIELD(io.FieldWriteArrayI(kArrayCount, kInts.data())),
          [](FbxFieldIO& io, const char* name) { return ReadArrayText(io, name, &FbxFieldIO::FieldReadArrayI); },
          Items(kInts.data(), kArrayCount));
    array("ArrayUI", WRITE_FIELD(io.FieldWriteArrayUI(kArrayCount, kUInts.data())),
          [](FbxFieldIO& io, const char* name) { return ReadArrayText(io, name, &FbxFieldIO::FieldReadArrayUI); },
          Items(kUInts.data(), kArrayCount));
    // 64-bit values starting at the smallest long long.
    array("ArrayLL", WRITE_FIELD(io.FieldWriteArrayLL(kArrayCount, kLongs.data())),
          [](FbxFieldIO& io, const char* name) { return ReadArrayText(io, name, &FbxFieldIO::FieldReadArrayLL); },
          Items(kLongs.data(), kArrayCount));
    array("ArrayULL", WRITE_FIELD(io.FieldWriteArrayULL(kArrayCount, kULongs.data())),
          [](FbxFieldIO& io, const char* name) { return ReadArrayText(io, name, &FbxFieldIO::FieldReadArrayULL); },
          Items(kULongs.data(), kArrayCount));
    // Elements outside the read's type keep their low bits in every form.
    array("ArrayULL read by ArrayLL", WRITE_FIELD(io.FieldWriteArrayULL(kArrayCount, kULongs.data())),
          [](FbxFieldIO& io, const char* name) { return ReadArrayText(io, name, &FbxFieldIO::FieldReadArrayLL); },
          Items(reinterpret_cast<const long long*>(kULongs.data()), kArrayCount));
    // The same bytes read signed must give kChars, built from the same i * 37 pattern.
    array("ArrayUC read by ArrayC", WRITE_FIELD(io.FieldWriteArrayUC(kArrayCount, kUChars.data())),
          [](FbxFieldIO& io, const char* name) { return ReadArrayText(io, name, &FbxFieldIO::FieldReadArrayC); },
          Items(kChars.data(), kArrayCount));
    // Exact quarter-step floats, so each form must give the same text.
    array("ArrayF", WRITE_FIELD(io.FieldWriteArrayF(kArrayCount, kFloats.data())),
          [](FbxFieldIO& io, const char* name) { return ReadArrayText(io, name, &FbxFieldIO::FieldReadArrayF); },
          Items(kFloats.data(), kArrayCount));
    // Includes the huge, subnormal and inexact values at the start.
    array("ArrayD", WRITE_FIELD(io.FieldWriteArrayD(kArrayCount, kDoubles.data())),
          [](FbxFieldIO& io, const char* name) { return ReadArrayText(io, name, &FbxFieldIO::FieldReadArrayD); },
          Items(kDoubles.data(), kArrayCount));
    // Returned by value; each call builds a fresh table.
    return rows;
}

#undef CURSOR_READ
#undef WRITE_FIELD

// The values also index kFormNames and the test's files array.
enum Form { kText, kBinary, kCompressed };
const char* const kFormNames[] = {"text", "binary", "compressed binary"};

// A fixed clock makes two writes of the same content byte-identical, which the binary against
// compressed comparison in the test relies on.
void FixedClock(FbxLocalTime& t)
{
    // Resets every member first, so only year, month and day are set and the rest keep their
    // defaults.
    t = FbxLocalTime();
    t.mYear = 2026, t.mMonth = 12, t.mDay = 14;
}

// The whole file holding what write puts in its section.
std::string WriteFile(void (*write)(FbxFieldIO&), Form form, FbxStatus& status)
{
    // In-memory target; its bytes become the file.
    MemoryStream stream;
    // Errors land in the caller's status, which the test checks after each write.
    FbxFieldIO io(&status);
    io.SetClock(&FixedClock);
    io.SetFbx7Mode(true);
    // Only the compressed form turns on array compression; otherwise it writes exactly as binary.
    io.SetCompressArrays(form == kCompressed);
    // The fourth argument chooses binary, which the test confirms through IsBinary. An empty
    // result on failure leaves the reason in status.
    if (!io.ProjectCreateOnStreamWithHeader(&stream, nullptr, nullptr, form != kText, false, nullptr)) return "";
    // Between opening and closing, so the row's field lands inside the written section.
    write(io);
    // Bytes are taken only after CloseFile succeeds.
    if (!io.CloseFile()) return "";
    return stream.Bytes();
}

// Every row is checked in each of the three forms, present and absent.
TEST(FieldValueForms, EveryFormReadsBackWhatItWrote)
{
    // Rows is built once for the whole loop.
    for (const Row& row : Rows()) {
        // Bytes of each form are kept for the comparison after the inner loop.
        std::string files[3];
        for (Form form : {kText, kBinary, kCompressed}) {
            // Labels every failure with the row and the form.
            SCOPED_TRACE(std::string(row.form) + " in " + kFormNames[form]);
            FbxStatus status;
            std::string bytes = WriteFile(row.write, form, status);
            // A failed write stops this row; reading empty bytes would give only noise.
            ASSERT_EQ(status.GetCode(), 0) << status.GetMessage().Buffer();
            files[form] = bytes;
            // The block is declared before the reader, so it outlives the reader that reads from
            // it.
            std::vector<unsigned char> block(bytes.begin(), bytes.end());
            FbxFieldIO reader(&status);
            reader.SetFbx7Mode(true);
            // Opens the bytes just written, with no stream.
            ASSERT_TRUE(reader.ProjectOpenOnMemory(block.data(), block.size())) << status.GetMessage().Buffer();
            // The reader must detect the form from the bytes alone.
            EXPECT_EQ(reader.IsBinary(), form != kText);
            // The present read comes first; the absent read then runs on the same reader.
            EXPECT_EQ(row.read(reader, "V"), row.expected);
            EXPECT_EQ(row.read(reader, "Missing"), row.absent);
            // Reading a missing field must not set an error in the status.
            EXPECT_EQ(status.GetCode(), 0) << status.GetMessage().Buffer();
        }
        // The compressed form is a form of its own only where it deflates.
        EXPECT_EQ(files[kCompressed] != files[kBinary], row.deflated) << row.form;
    }
}

} // namespace field_value_forms_test
