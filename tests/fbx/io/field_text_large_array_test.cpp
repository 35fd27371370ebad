// Arrays large enough to be formatted by several threads write the text one
// thread writes: every element in order, separators, and line breaks after
// the tuple that passes column 2048, across chunk and round boundaries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fbx/io/FbxFieldIO.h"
#include "fbx/io/FbxNumberText.h"
#include "tests/fbx/io/FieldTestSupport.h"

namespace field_text_large_array_test {

// The text of "V: <array>" at depth 0 with the elements formatted by fmt.
template <class T, class Format>
std::string ExpectedArrayText(const std::vector<T>& values, int tupleSize, int stride, int count, Format fmt)
{
    std::string text = "V: *" + std::to_string(count * tupleSize) + " {\n\ta: ";
    // Column 4 ("V: " and the opening), then the header and "a: ".
    long long line = 3 + static_cast<long long>(std::to_string(count * tupleSize).size()) + 4 + 3;
    char buffer[FbxNumberTextSize];
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < tupleSize; ++j) {
            if (j > 0) {
                text += ',';
                ++line;
            }
            const int n = fmt(buffer, values[static_cast<size_t>(i * stride + j)]);
            text.append(buffer, static_cast<size_t>(n));
            line += n;
        }
        if (i + 1 < count) {
            text += ',';
            ++line;
        }
        if (line > 2048) {
            text += '\n';
            line = 0;
        }
    }
    if (line > 0) text += '\n';
    return text + "} \n";
}

TEST(FieldTextLargeArray, ThreadedTextEqualsTheOneThreadForm)
{
    // Doubles of every length, with the special values, in triples.
    std::vector<double> doubles;
    const double specials[] = {0.0, -0.0, std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(), std::nan(""), 1e-310, 1e300,
                               0.1, 123456.789, -2.5};
    for (int i = 0; i < 3 * 70001; ++i)
        doubles.push_back(i % 97 == 0 ? specials[(i / 97) % 10] : std::sin(i) * std::pow(10.0, i % 13 - 6));
    {
        MemoryFieldFile f(false);
        f.io.FieldWriteBegin("V");
        f.io.FieldWriteArrayD(70001, doubles.data(), 3);
        f.io.FieldWriteEnd();
        EXPECT_EQ(f.Bytes(), ExpectedArrayText(doubles, 3, 3, 70001, FbxFormatDouble));
    }
    // Ints one per tuple, enough for several rounds of chunks.
    std::vector<int> ints;
    for (int i = 0; i < 300000; ++i) ints.push_back(static_cast<int>((static_cast<int64_t>(i) * 7919) % 200003) - 100000);
    {
        MemoryFieldFile f(false);
        f.io.FieldWriteBegin("V");
        f.io.FieldWriteArrayI(300000, ints.data());
        f.io.FieldWriteEnd();
        EXPECT_EQ(f.Bytes(), ExpectedArrayText(ints, 1, 1, 300000, [](char* out, int v) {
                      return FbxFormatInteger(out, v);
                  }));
    }
    // Floats in strided records: four of each five.
    std::vector<float> floats;
    for (int i = 0; i < 5 * 20000; ++i) floats.push_back(static_cast<float>(i) / 3.0f);
    {
        MemoryFieldFile f(false);
        f.io.FieldWriteBegin("V");
        f.io.FieldWriteArrayF(20000, floats.data(), 4, 5 * static_cast<int>(sizeof(float)));
        f.io.FieldWriteEnd();
        EXPECT_EQ(f.Bytes(), ExpectedArrayText(floats, 4, 5, 20000, FbxFormatFloatArray));
    }
}

}  // namespace field_text_large_array_test
