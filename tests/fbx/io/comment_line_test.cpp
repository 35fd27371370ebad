// Comment lines end at the end of their line: a name with a line break or
// another control character must never turn part of a comment into a line
// that readers take for content.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbx/io/FbxFieldIO.h"

namespace comment_line_test {

TEST(FieldComments, ControlCharactersNeverReachACommentLine)
{
    struct Row
    {
        const char* text;
        const char* line;
    } rows[] = {
        {"Model::Joint, Model::Root", ";Model::Joint, Model::Root\n"},  // unchanged
        {"Model::a\nb", ";Model::a&lf;b\n"},
        {"Model::a\rb", ";Model::a&cr;b\n"},
        {"x\r\n", ";x&cr;&lf;\n"},
        {"f\fg\th\x7Fi\x01", ";f g h i \n"},
        {"\"quoted\" & <kept>", ";\"quoted\" & <kept>\n"},
        {"\xE5\x8F\xB3\xE8\x85\x95\n", ";\xE5\x8F\xB3\xE8\x85\x95&lf;\n"},
    };
    for (const Row& row : rows) {
        std::vector<char> block(4096, 0);
        FbxStatus status;
        FbxFieldIO io(&status);
        ASSERT_TRUE(io.ProjectCreateOnMemory(block.data(), block.size(), nullptr, false, false, nullptr));
        io.WriteComment("BEGIN");
        io.WriteComment(row.text);
        io.WriteComment("END");
        io.CloseFile();
        const std::string all(block.data(), io.GetMemoryUsed());
        const size_t begin = all.find(";BEGIN\n");
        const size_t end = all.find(";END\n");
        ASSERT_TRUE(begin != std::string::npos && end != std::string::npos && end > begin) << all;
        const std::string written = all.substr(begin + 7, end - begin - 7);
        EXPECT_EQ(written, row.line) << row.text;
        for (size_t i = 0; i + 1 < written.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(written[i]);
            EXPECT_TRUE(c >= 0x20 && c != 0x7F) << row.text << " at " << i;
        }
    }
}

}  // namespace comment_line_test
