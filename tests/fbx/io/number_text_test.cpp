/*
 * Checks the FBX number formatters against the C library's printf in the C locale. FbxFormatDouble
 * must match "%.15g", FbxFormatFloatArray "%.7g", FbxFormatFloatTrimmed "%f" with trailing zeros
 * removed, and FbxFormatInteger "%lld". Helpers build the expected text with snprintf and the
 * actual text through the formatter under test. One test runs hundreds of thousands of random
 * samples, the other a fixed table of edge values.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "fbx/io/FbxNumberText.h"

namespace {

// Drops trailing zeros, then a bare point, only when the text has a '.', so "inf", "nan" and
// integers stay as printed: 0.25 gives "0.250000", then "0.25"; 2.0 gives "2.000000", then "2.",
// then "2".
std::string Trimmed(float value)
{
    // Big enough for "%f" of the largest double, which has over 300 integer digits.
    char text[600];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    std::string s = text;
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
}

std::string Printf(const char* format, double value)
{
    char text[600];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

template <class F, class T>
std::string Ours(F format, T value)
{
    char text[FbxNumberTextSize];
    // The formatter returns the length it wrote, and the string is built from that length rather
    // than from a terminator.
    return std::string(text, static_cast<size_t>(format(text, value)));
}

// Doubles of every kind: random bit patterns (all exponents, NaN and
// infinities), short decimals, values on rounding ties and floats.
double Sample(std::mt19937_64& random, int kind)
{
    uint64_t bits = random();
    // Successive indices cycle through the four kinds in turn.
    switch (kind % 4) {
    case 0: {
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    case 1:
        // An integer below 10^8 scaled down by 2^0 to 2^39 is an exact binary fraction, so its
        // decimal digits often end on a 5 and land on rounding ties.
        return std::ldexp(static_cast<double>(bits % 100000000), -static_cast<int>((bits >> 40) % 40));
    case 2:
        // Thousandths from -1000.000 to 1000.000.
        return static_cast<double>(static_cast<int64_t>(bits % 2000001) - 1000000) / 1000.0;
    default: {
        uint32_t b32 = static_cast<uint32_t>(bits);
        float f;
        std::memcpy(&f, &b32, 4);
        return f;
    }
    }
}

TEST(NumberText, MatchesPrintfInTheCLocaleOnRandomValues)
{
    // printf's decimal point depends on LC_NUMERIC, so the expected text is only comparable in the
    // C locale.
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    std::mt19937_64 random(20261213);
    int mismatches = 0;
    // Stops early after five differing float or double comparisons so a broken formatter does not
    // flood the log; integer mismatches are not counted.
    for (int i = 0; i < 400000 && mismatches < 5; ++i) {
        double d = Sample(random, i);
        float f = static_cast<float>(d);
        std::string expected = Printf("%.15g", d), got = Ours(FbxFormatDouble, d);
        EXPECT_EQ(got, expected) << "%.15g", mismatches += got != expected;
        expected = Printf("%.7g", static_cast<double>(f)), got = Ours(FbxFormatFloatArray, f);
        EXPECT_EQ(got, expected) << "%.7g", mismatches += got != expected;
        expected = Trimmed(f), got = Ours(FbxFormatFloatTrimmed, f);
        EXPECT_EQ(got, expected) << "%f", mismatches += got != expected;
        long long ll = static_cast<long long>(random());
        char text[32];
        std::snprintf(text, sizeof text, "%lld", ll);
        EXPECT_EQ(Ours(FbxFormatInteger<long long>, ll), text);
    }
}

TEST(NumberText, EdgeValuesOfTheThreeForms)
{
    struct Case
    {
        double value;
        const char* fixedTrimmed;  // "%f" of the float, trimmed
        const char* general15;
        const char* general7;
    } cases[] = {
        {0.0, "0", "0", "0"},
        {-0.0, "-0", "-0", "-0"},
        {2.0, "2", "2", "2"},
        {100.0, "100", "100", "100"},
        {0.25, "0.25", "0.25", "0.25"},
        {0.0078125, "0.007812", "0.0078125", "0.0078125"},  // a tie: rounds to even
        {1e-7, "0", "1e-07", "1e-07"},
        {1e15, "999999986991104", "1e+15", "1e+15"},
        {1e20, "100000002004087734272", "1e+20", "1e+20"},
        {123456789.0, "123456792", "123456789", "1.234568e+08"},
        {INFINITY, "inf", "inf", "inf"},
        {-INFINITY, "-inf", "-inf", "-inf"},
        {NAN, "nan", "nan", "nan"},
    };
    for (const Case& c : cases) {
        float f = static_cast<float>(c.value);
        EXPECT_EQ(Ours(FbxFormatFloatTrimmed, f), c.fixedTrimmed) << c.general15;
        EXPECT_EQ(Ours(FbxFormatDouble, c.value), c.general15);
        EXPECT_EQ(Ours(FbxFormatFloatArray, f), c.general7) << c.general15;
    }
    // FLT_MAX printed with "%f" has 39 integer digits and no fraction left after trimming.
    EXPECT_EQ(Ours(FbxFormatFloatTrimmed, 3.4028235e38f).size(), 39u);
}

} // namespace
