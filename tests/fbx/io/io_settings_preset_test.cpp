// Preset files of the option tree: written, read back into another tree,
// and refused when malformed or outside the named folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "fbx/base/FbxWorkCount.h"
#include "fbx/io/FbxIOSettings.h"
#include "fbx/object/FbxManager.h"
#include "tests/fbx/io/FieldTestSupport.h"
#include "tests/fbx/io/ManagerTestSupport.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace io_settings_preset_test {

using VELDRUN::Testing::TestFolder;

// These are the option paths that Values and Change read and write; the last three exist only in
// trees built by MakeTree.
const char* const kBool = "Export|IncludeGrp|Animation";
const char* const kEnum = "Export|AdvOptGrp|Fbx|AsciiFbx";
const char* const kString = "Export|PlugInGrp|PluginProductFamily";
const char* const kDouble = "Export|AdvOptGrp|Fbx|TestScale";
const char* const kInt = "Export|AdvOptGrp|Fbx|TestCount";
const char* const kTime = "Export|AdvOptGrp|Fbx|TestStart";

// Each test gets a fresh TestFolder that serves as the preset directory, and it builds its trees
// in the fixture's manager.
class PresetTest : public FbxIOManagerTest
{
protected:
    // A tree with a few options of the kinds the built-in ones lack.
    FbxIOSettings* MakeTree()
    {
        // Every tree is named "IOSRoot", so a preset written from one tree lines up with the paths
        // of another.
        FbxIOSettings* tree = FbxIOSettings::Create(manager, "IOSRoot");
        FbxProperty fbx = tree->GetProperty("Export|AdvOptGrp|Fbx");
        const double scale = 1.0, low = 0.0, high = 10.0;
        // The double option defaults to 1.0 within the range 0 to 10; its label "Scale" appears in
        // the written preset as lbENU="Scale".
        tree->AddPropertyMinMax(fbx, "TestScale", FbxManager::FindDataType("Number"), "Scale", &scale, &low, &high);
        const int count = 3;
        tree->AddProperty(fbx, "TestCount", FbxManager::FindDataType("Integer"), "", &count);
        const FbxTime start(0);
        tree->AddProperty(fbx, "TestStart", FbxManager::FindDataType("Time"), "Start", &start);
        const FbxString none;
        // This adds a second password option under IncludeGrp, next to the built-in one under Fbx,
        // so the round trip can check that neither value is written.
        tree->AddProperty(tree->GetProperty("Export|IncludeGrp"), "Password", FbxManager::FindDataType("KString"),
                          "", &none);
        return tree;
    }

    // The tree's values of the options above, as one text.
    static std::string Values(FbxIOSettings* tree)
    {
        // The six values are joined with "|", so one string comparison covers them all. The
        // fallbacks (false, "?", -1) make a missing option show up as a different text, and
        // std::to_string turns the bool into "0" or "1".
        return std::to_string(tree->GetBoolOption(kBool, false)) + "|" + tree->GetEnumOption(kEnum, "?").Buffer() +
               "|" + tree->GetStringOption(kString, "?").Buffer() + "|" +
               std::to_string(tree->GetDoubleOption(kDouble, -1)) + "|" + std::to_string(tree->GetIntOption(kInt, -1)) +
               "|" + std::to_string(tree->GetTimeOption(kTime, FbxTime(-1)).Get());
    }

    static void Change(FbxIOSettings* tree)
    {
        // The bool is toggled rather than set, so the changed tree differs from a fresh one
        // whatever the default is.
        tree->SetBoolOption(kBool, !tree->GetBoolOption(kBool, false));
        tree->SetEnumOption(kEnum, "ASCII");
        // The quote, ampersand, angle brackets and newline make the writer escape text and the
        // reader decode it.
        tree->SetStringOption(kString, "Take \"one\" & <two>\nthree");
        tree->SetDoubleOption(kDouble, 2.5e-3);
        tree->SetIntOption(kInt, -17);
        // Any nonzero time will do here, since MakeTree starts TestStart at 0.
        tree->SetTimeOption(kTime, FbxTime(46186158000LL * 3));
    }

    // The folder is fresh for each test, so files written by one test are never seen by another.
    TestFolder folder;
};

TEST_F(PresetTest, RoundTripsIntoAnotherTree)
{
    FbxIOSettings* written = MakeTree();
    Change(written);
    // A password never reaches a preset, whether its option is savable or not.
    written->SetStringOption("Export|AdvOptGrp|Fbx|Password", "secret");
    written->SetStringOption("Export|IncludeGrp|Password", "hidden");
    FbxString message;
    // A null branch writes the whole tree, and on failure the reason lands in message, which the
    // assertion prints.
    ASSERT_TRUE(written->WritePreset(folder.path().c_str(), "mine.xml", nullptr, &message)) << message.Buffer();
    const std::string text = ReadWholeFile(folder.File("mine.xml"));
    EXPECT_EQ(text.find("secret"), std::string::npos);
    EXPECT_EQ(text.find("hidden"), std::string::npos);
    EXPECT_NE(text.find("lbENU=\"Scale\""), std::string::npos);
    // The enum's item list is written out with the items numbered; item 1 is the "ASCII" that
    // Change chose.
    EXPECT_NE(text.find("enumItem_1=\"ASCII\""), std::string::npos);

    FbxIOSettings* read = MakeTree();
    // This precondition makes sure the two trees differ before reading, since otherwise an equal
    // result would prove nothing.
    ASSERT_NE(Values(read), Values(written));
    ASSERT_TRUE(read->ReadPreset(folder.path().c_str(), "mine.xml", &message)) << message.Buffer();
    EXPECT_EQ(Values(read), Values(written));
    // The read-back password is empty, because the written value never reached the file.
    EXPECT_EQ(read->GetStringOption("Export|AdvOptGrp|Fbx|Password", "?"), FbxString(""));

    // A branch: only its options come back.
    FbxIOSettings* branch = MakeTree();
    // Writing with the branch "Export|IncludeGrp" keeps only the options below that group.
    ASSERT_TRUE(written->WritePreset(folder.path().c_str(), "include.xml", "Export|IncludeGrp", &message))
        << message.Buffer();
    ASSERT_TRUE(branch->ReadPreset(folder.path().c_str(), "include.xml", &message)) << message.Buffer();
    EXPECT_EQ(branch->GetBoolOption(kBool, true), written->GetBoolOption(kBool, true));
    // The enum lives under AdvOptGrp, outside the branch, so the branch tree keeps its default
    // "Binary" even though the written tree holds "ASCII".
    EXPECT_EQ(branch->GetEnumOption(kEnum, "?"), FbxString("Binary"));
}

TEST_F(PresetTest, AMalformedPresetIsRefusedWhole)
{
    FbxIOSettings* tree = MakeTree();
    const std::string before = Values(tree);
    // Each file changes the bool option first, then goes wrong.
    const std::string good = "<option name=\"Animation\" type=\"bool\" value=\"0\"/>";
    const std::string head = "<FbxPreset version=\"1\" root=\"Export|IncludeGrp\">" + good;
    // The list covers an empty file, non-XML text, an unclosed root, a bad or missing value, an
    // unknown type, a missing name, a name with "|", a wrong element, a repeated attribute, an
    // unquoted value, an unknown entity, a mismatched close, a second root, loose text, a wrong
    // version, an unknown root group, a wrong root element and a run of '<'.
    const std::vector<std::string> bad = {
        "",
        "not xml at all",
        head,
        head + "<option name=\"Texture\" type=\"bool\" value=\"maybe\"/></FbxPreset>",
        head + "<option name=\"Texture\" type=\"bool\"/></FbxPreset>",
        head + "<option name=\"Texture\" type=\"colour\" value=\"1\"/></FbxPreset>",
        head + "<option type=\"bool\" value=\"1\"/></FbxPreset>",
        head + "<option name=\"A|B\" type=\"bool\" value=\"1\"/></FbxPreset>",
        head + "<thing name=\"Texture\"/></FbxPreset>",
        head + "<option name=\"Texture\" type=\"bool\" value=\"1\" value=\"0\"/></FbxPreset>",
        head + "<option name=\"Texture\" type=\"bool\" value=1/></FbxPreset>",
        head + "<option name=\"Texture\" type=\"bool\" value=\"&bogus;\"/></FbxPreset>",
        head + "<option name=\"Texture\" type=\"bool\" value=\"1\"/></Other>",
        head + "</FbxPreset><FbxPreset/>",
        head + "loose text</FbxPreset>",
        "<FbxPreset version=\"2\" root=\"Export|IncludeGrp\">" + good + "</FbxPreset>",
        "<FbxPreset version=\"1\" root=\"No|Such|Group\">" + good + "</FbxPreset>",
        "<Other version=\"1\" root=\"Export|IncludeGrp\">" + good + "</Other>",
        std::string(100, '<'),
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        // Each case gets its own file name, so a refusal cannot be caused by an earlier file.
        std::string name = "bad" + std::to_string(i) + ".xml";
        folder.Write(name, std::vector<uint8_t>(bad[i].begin(), bad[i].end()));
        FbxString message;
        EXPECT_FALSE(tree->ReadPreset(folder.path().c_str(), name.c_str(), &message)) << bad[i];
        EXPECT_NE(std::string(message.Buffer()).find("malformed"), std::string::npos) << message.Buffer();
        // An unchanged tree after each refusal shows that nothing was applied, not even the good
        // option at the head.
        EXPECT_EQ(Values(tree), before) << bad[i];
    }
    // The same option in a well-formed file does change it.
    const std::string fine = head + "</FbxPreset>";
    folder.Write("fine.xml", std::vector<uint8_t>(fine.begin(), fine.end()));
    // The option is set to true first, so reading false back proves that this file was applied.
    tree->SetBoolOption(kBool, true);
    EXPECT_TRUE(tree->ReadPreset(folder.path().c_str(), "fine.xml"));
    EXPECT_FALSE(tree->GetBoolOption(kBool, true));
}

TEST_F(PresetTest, PresetsComeOnlyFromTheNamedFolder)
{
    FbxIOSettings* tree = MakeTree();
    TestFolder elsewhere;
    ASSERT_TRUE(tree->WritePreset(elsewhere.path().c_str(), "outside.xml"));
    // link.xml inside the folder points at a preset outside it, so following the link would read a
    // file from elsewhere.
    ASSERT_EQ(symlink(elsewhere.File("outside.xml").c_str(), folder.File("link.xml").c_str()), 0);
    // Each name must be refused with a message: the link, a missing file, a parent escape, a
    // subfolder, an empty name, the dot names and null.
    const char* names[] = {"link.xml", "missing.xml", "../outside.xml", "sub/x.xml", "", ".", "..", nullptr};
    for (const char* name : names) {
        FbxString message;
        EXPECT_FALSE(tree->ReadPreset(folder.path().c_str(), name, &message)) << (name ? name : "null");
        EXPECT_FALSE(message.IsEmpty()) << (name ? name : "null");
    }
    FbxString message;
    // Writing refuses an escaping name as well.
    EXPECT_FALSE(tree->WritePreset(folder.path().c_str(), "../escape.xml", nullptr, &message));
    EXPECT_FALSE(message.IsEmpty());
    // The branch path names a single option rather than a group, so the write is refused.
    EXPECT_FALSE(tree->WritePreset(folder.path().c_str(), "x.xml", "Export|AdvOptGrp|Fbx|Animation", &message));
    EXPECT_FALSE(message.IsEmpty());
}

// The reader's work grows with the attributes of one element, not with
// their square; a repeated attribute is still refused wherever it stands.
TEST_F(PresetTest, ManyAttributesOfOneElementAreReadInLinearWork)
{
    FbxIOSettings* tree = MakeTree();
    // The lambda builds one option element with the given number of extra attributes, then appends
    // the repeated text. It returns an empty string on success or the reader's message on refusal,
    // and puts the preset work tally into work.
    auto read = [&](int attributes, const char* repeated, unsigned long long& work) {
        std::string text = "<FbxPreset version=\"1\" root=\"Export|IncludeGrp\">"
                           "<option name=\"Animation\" type=\"bool\" value=\"0\"";
        for (int i = 0; i < attributes; ++i) text += " extra" + std::to_string(i) + "=\"1\"";
        text += repeated;
        text += "/></FbxPreset>";
        folder.Write("wide.xml", std::vector<uint8_t>(text.begin(), text.end()));
        // The option is reset to true before each read, so a successful read shows as false.
        tree->SetBoolOption(kBool, true);
        FbxWorkTally tally;
        FbxWorkCounting counting(tally);
        FbxString message;
        const bool ok = tree->ReadPreset(folder.path().c_str(), "wide.xml", &message);
        // Only the preset category of the tally is compared, so other work counted during the read
        // is left out.
        work = tally.Of(FbxWork::ePreset);
        return ok ? std::string() : std::string(message.Buffer());
    };
    unsigned long long small = 0, large = 0, unused = 0;
    ASSERT_EQ(read(2000, "", small), "");
    EXPECT_FALSE(tree->GetBoolOption(kBool, true));
    ASSERT_EQ(read(8000, "", large), "");
    // Four times the attributes should cost about four times the work if growth is linear and
    // sixteen times if quadratic; the bound of 6 leaves room above 4.
    EXPECT_LT(large, small * 6) << "work at n " << small << ", at 4n " << large;

    const struct
    {
        const char* repeated;
        const char* line;
    } rows[] = {{" extra0=\"2\"", "line 1"}, {" extra7999=\"1\"", "line 1"}, {"\nname=\"Again\"", "line 2"}};
    for (const auto& row : rows) {
        const std::string message = read(8000, row.repeated, unused);
        EXPECT_NE(message.find("an attribute is repeated (" + std::string(row.line) + ")"), std::string::npos)
            << row.repeated << ": " << message;
        // The option set to true before the read stays true, so a refused file sets nothing.
        EXPECT_TRUE(tree->GetBoolOption(kBool, false)) << "nothing is set from a refused file";
    }
}

}  // namespace io_settings_preset_test
