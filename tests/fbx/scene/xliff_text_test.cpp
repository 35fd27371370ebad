// The text decoding of a translation table: entities, character references
// and lone ampersands, and the work a long run of ampersands costs.
#include <gtest/gtest.h>

#include <string>

#include "fbx/base/FbxWorkCount.h"
#include "fbx/scene/FbxLibraryLocalization.h"

namespace xliff_text_test {

// The target of a one-unit table whose source is "key".
std::string TargetOf(const std::string& target)
{
    const std::string text =
        "<xliff><trans-unit><source>key</source><target>" + target + "</target></trans-unit></xliff>";
    const auto units = FbxReadXliffUnits(text.data(), text.size());
    const auto found = units.find("key");
    return found == units.end() ? "(no unit)" : found->second;
}

TEST(XliffText, EntitiesAndReferencesDecodeAndLoneAmpersandsStay)
{
    const struct
    {
        const char* written;
        const char* read;
    } rows[] = {
        {"Salt &amp; &lt;pepper&gt; &quot;x&quot; &apos;y&apos;", "Salt & <pepper> \"x\" 'y'"},
        {"&#65;&#x42;&#X43;", "ABC"},
        {"&#xE9;&#x1F600;", "\xC3\xA9\xF0\x9F\x98\x80"},
        {"&#0;&#xD800;&#x110000;", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // never a character
        {"&#00000065;", "A"},                                                  // ';' ten places on
        {"&#000000065;", "&#000000065;"},                                      // eleven: left as written
        {"a & b; &#x; &#12a; &", "a & b; &#x; &#12a; &"},
        {"&&amp;&", "&&&"},
    };
    for (const auto& row : rows) EXPECT_EQ(TargetOf(row.written), row.read) << row.written;
}

TEST(XliffText, AmpersandsWithoutSemicolonCostLinearWork)
{
    auto work = [](size_t ampersands) {
        const std::string run(ampersands, '&');
        FbxWorkTally tally;
        FbxWorkCounting counting(tally);
        EXPECT_EQ(TargetOf(run + ";"), run + ";");
        return tally.Of(FbxWork::eXliff);
    };
    const unsigned long long small = work(20000), large = work(80000);
    EXPECT_LT(large, small * 6) << "work at n " << small << ", at 4n " << large;
}

}  // namespace xliff_text_test
