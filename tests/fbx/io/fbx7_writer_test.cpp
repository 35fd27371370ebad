// The FBX 7 writer: creation through the registry, file versions, options,
// the section order of an empty scene and its failures.
#include <gtest/gtest.h>

#include <string>

#include "fbx/io/Fbx7Writer.h"
#include "fbx/io/FbxIOBase.h"
#include "fbx/io/FbxIOPluginRegistry.h"
#include "fbx/io/FbxIOSettings.h"
#include "fbx/scene/FbxDocumentInfo.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxSurfaceMaterial.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "tests/fbx/io/FieldTestSupport.h"
#include "tests/fbx/io/ManagerTestSupport.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace {

using VELDRUN::Testing::TestFolder;

// Fills every field written under CreationTimeStamp, so two writes of the same scene produce
// identical text; the values reappear in the expected header below.
void FixedClock(FbxLocalTime& time)
{
    time.mYear = 2024;
    time.mMonth = 5;
    time.mDay = 6;
    time.mHour = 7;
    time.mMinute = 8;
    time.mSecond = 9;
    time.mMillisecond = 10;
}

// SetUp makes the exporter, whose status every writer reports into, and the settings tree the
// writers read their options from.
class Fbx7WriterTest : public FbxIOManagerTest
{
protected:
    void SetUp() override
    {
        FbxIOManagerTest::SetUp();
        exporter = FbxIOBase::Create(manager, "Exporter");
        ASSERT_NE(exporter, nullptr);
        settings = FbxIOSettings::Create(manager, "IOSRoot");
        ASSERT_NE(settings, nullptr);
    }

    // A writer made the way the exporter makes one: through the registry.
    Fbx7Writer* MakeWriter(int subFormat)
    {
        // The last argument is passed as 0 throughout; an out-of-range sub-format or a null
        // exporter yields null, and settings are attached only when a writer was made, so callers
        // check for null.
        FbxWriter* writer = Fbx7WriterCreate(*manager, exporter, subFormat, 0);
        if (writer) writer->SetIOSettings(settings);
        return static_cast<Fbx7Writer*>(writer);
    }

    FbxScene* MakeScene()
    {
        // The scene name is empty and the six metadata strings are distinct, so the expected text
        // can show each in its own MetaData line.
        FbxScene* scene = FbxScene::Create(manager, "");
        FbxDocumentInfo* info = FbxDocumentInfo::Create(manager, "SceneInfo");
        info->mTitle = "Title";
        info->mSubject = "Subject";
        info->mAuthor = "Author";
        info->mKeywords = "Keywords";
        info->mRevision = "Revision";
        info->mComment = "Comment";
        scene->SetDocumentInfo(info);
        return scene;
    }

    // The text file of a scene written with the fixed clock.
    std::string WriteText(FbxDocument* document, const std::string& name = "out.fbx")
    {
        // Sub-format 1 is the ASCII mode. The clock is set before FileCreate so the header
        // timestamp is fixed. Failures are EXPECTs, so whatever reached the file is still returned
        // for comparison.
        Fbx7Writer* writer = MakeWriter(1);
        writer->SetClock(&FixedClock);
        std::string path = folder.File(name);
        EXPECT_TRUE(writer->FileCreate(path.c_str()));
        EXPECT_TRUE(writer->Write(document)) << exporter->GetStatus().GetMessage().Buffer();
        delete writer;
        return ReadWholeFile(path);
    }

    FbxIOBase* exporter = nullptr;
    FbxIOSettings* settings = nullptr;
    TestFolder folder;
};

std::string Banner(const char* title)
{
    // A section banner: a newline, ';' and the title, then ';' and 66 dashes, then a blank line;
    // titles are passed with a leading space, as in " Object definitions".
    return "\n;" + std::string(title) + "\n;" + std::string(66, '-') + "\n\n";
}

TEST_F(Fbx7WriterTest, TheRegistryMakesOneWriterPerSubFormat)
{
    // Indexed by sub-format: 0 binary, 1 ASCII, 2 encrypted; 3 and -1 are outside that range and
    // are rejected below.
    const int modes[3] = {Fbx7Writer::eBINARY, Fbx7Writer::eASCII, Fbx7Writer::eENCRYPTED};
    for (int sub = 0; sub < 3; ++sub) {
        Fbx7Writer* writer = MakeWriter(sub);
        ASSERT_NE(writer, nullptr) << sub;
        EXPECT_EQ(writer->GetMode(), modes[sub]);
        EXPECT_TRUE(writer->SupportsStreams());
        EXPECT_FALSE(writer->IsFileOpen());
        delete writer;
    }
    EXPECT_EQ(Fbx7WriterCreate(*manager, exporter, 3, 0), nullptr);
    EXPECT_EQ(Fbx7WriterCreate(*manager, exporter, -1, 0), nullptr);
    // Without an exporter there is no status to report into.
    EXPECT_EQ(Fbx7WriterCreate(*manager, nullptr, 1, 0), nullptr);
}

TEST_F(Fbx7WriterTest, AnEmptySceneIsWrittenSectionBySection)
{
    FbxScene* scene = MakeScene();
    // The Document line carries the scene's own unique id, so the expected text is built from it
    // rather than from a constant.
    const std::string id = std::to_string(scene->GetUniqueID());
    const std::string expected =
        "; FBX 7.4.0 project file\n"
        "; Copyright (C) the veldrun authors.\n"
        "; All rights reserved.\n"
        "; ----------------------------------------------------\n"
        "\n"
        "FBXHeaderExtension:  {\n"
        "\tFBXHeaderVersion: 1003\n"
        "\tFBXVersion: 7400\n"
        "\tCreationTimeStamp:  {\n"
        "\t\tVersion: 1000\n"
        "\t\tYear: 2024\n"
        "\t\tMonth: 5\n"
        "\t\tDay: 6\n"
        "\t\tHour: 7\n"
        "\t\tMinute: 8\n"
        "\t\tSecond: 9\n"
        "\t\tMillisecond: 10\n"
        "\t}\n"
        "\tCreator: \"FBX Core/FBX Plugins version 2015.1\"\n"
        "\tSceneInfo: \"SceneInfo::GlobalInfo\", \"UserData\" {\n"
        "\t\tType: \"UserData\"\n"
        "\t\tVersion: 100\n"
        "\t\tMetaData:  {\n"
        "\t\t\tVersion: 100\n"
        "\t\t\tTitle: \"Title\"\n"
        "\t\t\tSubject: \"Subject\"\n"
        "\t\t\tAuthor: \"Author\"\n"
        "\t\t\tKeywords: \"Keywords\"\n"
        "\t\t\tRevision: \"Revision\"\n"
        "\t\t\tComment: \"Comment\"\n"
        "\t\t}\n"
        "\t\tProperties70:  {\n"
        "\t\t\tP: \"DocumentUrl\", \"KString\", \"Url\", \"\", \"\"\n"
        "\t\t\tP: \"SrcDocumentUrl\", \"KString\", \"Url\", \"\", \"\"\n"
        "\t\t\tP: \"Original\", \"Compound\", \"\", \"\"\n"
        "\t\t\tP: \"Original|ApplicationVendor\", \"KString\", \"\", \"\", \"\"\n"
        "\t\t\tP: \"Original|ApplicationName\", \"KString\", \"\", \"\", \"\"\n"
        "\t\t\tP: \"Original|ApplicationVersion\", \"KString\", \"\", \"\", \"\"\n"
        "\t\t\tP: \"Original|DateTime_GMT\", \"DateTime\", \"\", \"\", \"\"\n"
        "\t\t\tP: \"Original|FileName\", \"KString\", \"\", \"\", \"\"\n"
        "\t\t\tP: \"LastSaved\", \"Compound\", \"\", \"\"\n"
        "\t\t\tP: \"LastSaved|ApplicationVendor\", \"KString\", \"\", \"\", \"\"\n"
        "\t\t\tP: \"LastSaved|ApplicationName\", \"KString\", \"\", \"\", \"\"\n"
        "\t\t\tP: \"LastSaved|ApplicationVersion\", \"KString\", \"\", \"\", \"\"\n"
        "\t\t\tP: \"LastSaved|DateTime_GMT\", \"DateTime\", \"\", \"\", \"\"\n"
        "\t\t}\n"
        "\t}\n"
        "}\n"
        "GlobalSettings:  {\n"
        "\tVersion: 1000\n"
        "\tProperties70:  {\n"
        "\t\tP: \"UpAxis\", \"int\", \"Integer\", \"\",1\n"
        "\t\tP: \"UpAxisSign\", \"int\", \"Integer\", \"\",1\n"
        "\t\tP: \"FrontAxis\", \"int\", \"Integer\", \"\",2\n"
        "\t\tP: \"FrontAxisSign\", \"int\", \"Integer\", \"\",1\n"
        "\t\tP: \"CoordAxis\", \"int\", \"Integer\", \"\",0\n"
        "\t\tP: \"CoordAxisSign\", \"int\", \"Integer\", \"\",1\n"
        "\t\tP: \"OriginalUpAxis\", \"int\", \"Integer\", \"\",-1\n"
        "\t\tP: \"OriginalUpAxisSign\", \"int\", \"Integer\", \"\",1\n"
        "\t\tP: \"UnitScaleFactor\", \"double\", \"Number\", \"\",1\n"
        "\t\tP: \"OriginalUnitScaleFactor\", \"double\", \"Number\", \"\",1\n"
        "\t\tP: \"AmbientColor\", \"ColorRGB\", \"Color\", \"\",0,0,0\n"
        "\t\tP: \"DefaultCamera\", \"KString\", \"\", \"\", \"Producer Perspective\"\n"
        "\t\tP: \"TimeMode\", \"enum\", \"\", \"\",0\n"
        "\t\tP: \"TimeProtocol\", \"enum\", \"\", \"\",2\n"
        "\t\tP: \"SnapOnFrameMode\", \"enum\", \"\", \"\",0\n"
        "\t\tP: \"TimeSpanStart\", \"KTime\", \"Time\", \"\",0\n"
        "\t\tP: \"TimeSpanStop\", \"KTime\", \"Time\", \"\",46186158000\n"
        "\t\tP: \"CustomFrameRate\", \"double\", \"Number\", \"\",-1\n"
        "\t\tP: \"TimeMarker\", \"Compound\", \"\", \"\"\n"
        "\t\tP: \"CurrentTimeMarker\", \"int\", \"Integer\", \"\",-1\n"
        "\t}\n"
        "}\n" +
        Banner(" Documents Description") +
        "Documents:  {\n"
        "\tCount: 1\n"
        "\tDocument: " + id + ", \"\", \"Scene\" {\n"
        "\t\tProperties70:  {\n"
        "\t\t\tP: \"SourceObject\", \"object\", \"\", \"\"\n"
        "\t\t\tP: \"ActiveAnimStackName\", \"KString\", \"\", \"\", \"\"\n"
        "\t\t}\n"
        "\t\tRootNode: 0\n"
        "\t}\n"
        "}\n" +
        Banner(" Document References") +
        "References:  {\n"
        "}\n" +
        Banner(" Object definitions") +
        "Definitions:  {\n"
        "\tVersion: 100\n"
        "\tCount: 1\n"
        "\tObjectType: \"GlobalSettings\" {\n"
        "\t\tCount: 1\n"
        "\t}\n"
        "}\n" +
        Banner(" Object properties") +
        "Objects:  {\n"
        "}\n" +
        Banner(" Object connections") +
        "Connections:  {\n"
        "}\n"
        ";Takes section\n"
        ";" + std::string(52, '-') + "\n"
        "\n"
        "Takes:  {\n"
        "\tCurrent: \"\"\n"
        "}\n";
    // The Takes banner below uses 52 dashes and no leading newline, unlike Banner, so it is
    // spelled out in the expected text.
    const std::string first = WriteText(scene, "first.fbx");
    EXPECT_EQ(first, expected);
    // Ids come from the objects, not from addresses: a second write is
    // byte for byte the same.
    EXPECT_EQ(WriteText(scene, "second.fbx"), first);
}

TEST_F(Fbx7WriterTest, TheVersionNameChoosesTheFileVersion)
{
    struct Case
    {
        const char* name;
        int version;
    };
    // Names map 2011 to 7100, 2012 to 7200 and 2013 to 7300; the empty name, "FBX201000" and
    // unknown names all fall back to 7400.
    const Case cases[] = {
        {"", 7400},          {"FBX201100", 7100}, {"FBX201200", 7200},
        {"FBX201300", 7300}, {"FBX201000", 7400}, {"nonsense", 7400},
    };
    for (const Case& c : cases) {
        Fbx7Writer* writer = MakeWriter(1);
        writer->SetFileExportVersion(c.name);
        MemoryStream stream;
        // The version is already fixed once the stream is created, before any Write.
        ASSERT_TRUE(writer->FileCreateOnStream(&stream, nullptr)) << c.name;
        EXPECT_EQ(writer->GetFieldIO()->GetFileVersion(), c.version) << c.name;
        delete writer;
    }
}

TEST_F(Fbx7WriterTest, ModesChooseTextBinaryAndEncrypted)
{
    for (int sub = 0; sub < 3; ++sub) {
        Fbx7Writer* writer = MakeWriter(sub);
        MemoryStream stream;
        ASSERT_TRUE(writer->FileCreateOnStream(&stream, nullptr));
        // The encrypted sub-format is binary too; only sub-format 1 writes text, and every mode
        // runs the field stream in FBX 7 mode.
        EXPECT_EQ(writer->GetFieldIO()->IsBinary(), sub != 1);
        EXPECT_EQ(writer->GetFieldIO()->IsEncrypted(), sub == 2);
        EXPECT_TRUE(writer->GetFieldIO()->GetFbx7Mode());
        delete writer;
    }
}

TEST_F(Fbx7WriterTest, OptionsComeFromTheTree)
{
    settings->SetIntOption("Export|AdvOptGrp|Cache|CacheSize", 64);
    settings->SetBoolOption("Export|AdvOptGrp|Fbx|Compress_Arrays", false);
    settings->SetIntOption("Export|AdvOptGrp|Fbx|Compress_Minsize", 77);
    settings->SetIntOption("Export|AdvOptGrp|Fbx|Compress_Level", 5);
    Fbx7Writer* writer = MakeWriter(0);
    MemoryStream first;
    ASSERT_TRUE(writer->FileCreateOnStream(&first, nullptr));
    // The cache size is checked right after creation; the compression options are checked only
    // after a Write.
    EXPECT_EQ(writer->GetFieldIO()->GetCacheSize(), 64);
    EXPECT_TRUE(writer->Write(MakeScene()));
    EXPECT_FALSE(writer->GetFieldIO()->GetCompressArrays());
    EXPECT_EQ(writer->GetFieldIO()->GetCompressMinSize(), 77);
    EXPECT_EQ(writer->GetFieldIO()->GetCompressLevel(), 5);
    // A second file on the same writer keeps the field stream and its size.
    settings->SetIntOption("Export|AdvOptGrp|Cache|CacheSize", 16);
    MemoryStream second;
    ASSERT_TRUE(writer->FileCreateOnStream(&second, nullptr));
    // Although the option now says 16, the reused field stream still reports 64.
    EXPECT_EQ(writer->GetFieldIO()->GetCacheSize(), 64);
    delete writer;

    // Without the Animation option there is no Takes section.
    settings->SetBoolOption("Export|AdvOptGrp|Fbx|Animation", false);
    std::string text = WriteText(MakeScene());
    // Connections is looked for so the missing Takes is shown not to come from a shortened file.
    EXPECT_NE(text.find("Connections:  {"), std::string::npos);
    EXPECT_EQ(text.find("Takes"), std::string::npos);
}

// A direct material element is turned into indices into the node's
// materials before anything is written.
TEST_F(Fbx7WriterTest, DirectMaterialsAreConnectedBeforeWriting)
{
    FbxScene* scene = MakeScene();
    FbxNode* node = FbxNode::Create(scene, "node");
    scene->GetRootNode()->AddChild(node);
    FbxMesh* mesh = FbxMesh::Create(scene, "mesh");
    node->SetNodeAttribute(mesh);
    FbxLayerElementMaterial* element = mesh->CreateElementMaterial();
    ASSERT_NE(element, nullptr);
    element->SetMappingMode(FbxLayerElement::eAllSame);
    element->SetReferenceMode(FbxLayerElement::eDirect);
    FbxSurfacePhong* material = FbxSurfacePhong::Create(scene, "material");
    element->GetDirectArray().Add(material);

    WriteText(scene);
    // After writing, the element refers to the material by index, and the node holds that material
    // as its only one, at index 0.
    EXPECT_EQ(element->GetReferenceMode(), FbxLayerElement::eIndexToDirect);
    ASSERT_EQ(node->GetMaterialCount(), 1);
    EXPECT_EQ(node->GetMaterial(0), material);
}

TEST_F(Fbx7WriterTest, FailuresReportAndWriteNothingFurther)
{
    Fbx7Writer* writer = MakeWriter(1);
    // A reference to the exporter's status: the writer reports each failure there, and Clear
    // between cases makes each message stand on its own.
    FbxStatus& status = exporter->GetStatus();

    EXPECT_FALSE(writer->Write(nullptr));
    EXPECT_STREQ(status.GetMessage().Buffer(), "Invalid document handle");
    status.Clear();

    EXPECT_FALSE(writer->Write(MakeScene()));
    EXPECT_STREQ(status.GetMessage().Buffer(), "File not created");
    status.Clear();

    EXPECT_FALSE(writer->FileClose());
    EXPECT_STREQ(status.GetMessage().Buffer(), "File not opened");
    status.Clear();

    // A status already in error: nothing is written.
    MemoryStream stream;
    ASSERT_TRUE(writer->FileCreateOnStream(&stream, nullptr));
    const size_t before = stream.Bytes().size();
    // With the status already in error, Write returns false, the stream does not grow, and the
    // earlier message is kept rather than replaced.
    status.SetCode(FbxStatusUnknownError, "earlier");
    EXPECT_FALSE(writer->Write(MakeScene()));
    EXPECT_EQ(stream.Bytes().size(), before);
    EXPECT_STREQ(status.GetMessage().Buffer(), "earlier");
    delete writer;
}

TEST_F(Fbx7WriterTest, TheFirstErrorKeepsItsOwnText)
{
    // The stream fails inside each section in turn; the write fails and the
    // message is the stream's, not a generic one.
    const std::string whole = WriteText(MakeScene());
    // Cut positions are taken from a full text write, so the first two fall early in the file and
    // the last two near its end; each failure must leave a non-empty message that is neither of
    // the two generic ones.
    for (size_t cut : {size_t(40), size_t(700), whole.size() - 200, whole.size() - 20}) {
        exporter->GetStatus().Clear();
        Fbx7Writer* writer = MakeWriter(1);
        MemoryStream stream;
        // The stream starts failing once cut bytes have been written, so the error appears partway
        // through a section.
        stream.FailAfter(cut);
        ASSERT_TRUE(writer->FileCreateOnStream(&stream, nullptr));
        EXPECT_FALSE(writer->Write(MakeScene())) << cut;
        const FbxString message = exporter->GetStatus().GetMessage();
        EXPECT_FALSE(message.IsEmpty()) << cut;
        EXPECT_STRNE(message.Buffer(), "out of disk space") << cut;
        EXPECT_STRNE(message.Buffer(), "File is corrupted (or invalid)") << cut;
        delete writer;
    }
}

TEST_F(Fbx7WriterTest, TheRootNodeIsZeroAndOtherObjectsKeepTheirIds)
{
    FbxScene* scene = MakeScene();
    Fbx7Writer* writer = MakeWriter(1);
    MemoryStream stream;
    ASSERT_TRUE(writer->FileCreateOnStream(&stream, nullptr));
    // Outside a write there is no scene being written.
    EXPECT_EQ(writer->GetObjectId(scene->GetRootNode()), static_cast<int64_t>(scene->GetRootNode()->GetUniqueID()));
    EXPECT_NE(writer->GetObjectId(scene), 0);
    EXPECT_EQ(writer->GetObjectId(scene), static_cast<int64_t>(scene->GetUniqueID()));
    ASSERT_TRUE(writer->Write(scene));
    EXPECT_NE(stream.Bytes().find("RootNode: 0\n"), std::string::npos);
    delete writer;
}
}  // namespace
