// The exporter: initialisation, the writer it picks, status texts of its
// failures, the document URLs and the progress of an export.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "fbx/io/FbxExporter.h"
#include "fbx/io/FbxFieldIO.h"
#include "fbx/io/FbxIOPluginRegistry.h"
#include "fbx/io/FbxIOSettings.h"
#include "fbx/scene/FbxDocumentInfo.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "tests/fbx/io/FieldTestSupport.h"
#include "tests/fbx/io/ManagerTestSupport.h"
#include "tests/fixtures/FileSizeLimit.h"
#include "tests/fixtures/Rows.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace exporter_test {

using VELDRUN::Testing::TestFolder;

class ExporterTest : public FbxIOManagerTest
{
protected:
    void SetUp() override
    {
        FbxIOManagerTest::SetUp();
        exporter = FbxExporter::Create(manager, "");
        ASSERT_NE(exporter, nullptr);
    }

    FbxScene* MakeScene()
    {
        FbxScene* scene = FbxScene::Create(manager, "");
        scene->SetDocumentInfo(FbxDocumentInfo::Create(manager, "SceneInfo"));
        return scene;
    }

    int TextFormat() const { return textFormat; }
    const char* Message() const { return exporter->GetStatus().GetMessage().Buffer(); }

    FbxExporter* exporter = nullptr;
    TestFolder folder;
};

TEST_F(ExporterTest, IsRegisteredUnderTheIOBase)
{
    EXPECT_TRUE(exporter->Is(FbxIOBase::ClassId));
    EXPECT_STREQ(exporter->GetClassId().GetName(), "FbxExporter");
    EXPECT_FALSE(exporter->GetObjectFlags(FbxObject::eFlagSavable));
    EXPECT_EQ(exporter->GetFileFormat(), -1);
    EXPECT_NE(exporter->GetFileHeaderInfo(), nullptr);
}

TEST_F(ExporterTest, InitializePicksTheFormatAndTheOptionTree)
{
    // Without a format the extension decides, in any letter case: the first
    // writer of "fbx" is the binary FBX 7 one.
    const int binary = registry->FindWriterIDByDescription("FBX binary (*.fbx)");
    ASSERT_GE(binary, 0);
    for (const char* name : {"a.fbx", "b.FBX", "dir.x/c.FbX"}) {
        EXPECT_TRUE(exporter->Initialize(name, -1, nullptr));
        EXPECT_EQ(exporter->GetFileFormat(), binary) << name;
        EXPECT_TRUE(exporter->IsFBX());
        EXPECT_STREQ(exporter->GetFileName().Buffer(), name);
    }
    // An unknown extension falls back to the native writer.
    exporter->Initialize("model.unknown", -1, nullptr);
    EXPECT_EQ(exporter->GetFileFormat(), registry->GetNativeWriterFormat());
    exporter->Initialize("x.fbx", TextFormat(), nullptr);
    EXPECT_EQ(exporter->GetFileFormat(), TextFormat());

    // With no tree given the exporter makes and owns one "IOSRoot"; a tree
    // given later replaces it and stays its owner's.
    FbxIOSettings* own = exporter->GetIOSettings();
    ASSERT_NE(own, nullptr);
    EXPECT_STREQ(own->GetName(), "IOSRoot");
    exporter->Initialize("x.fbx", -1, nullptr);
    EXPECT_EQ(exporter->GetIOSettings(), own);
    FbxIOSettings* given = FbxIOSettings::Create(manager, "IOSRoot");
    exporter->Initialize("x.fbx", -1, given);
    EXPECT_EQ(exporter->GetIOSettings(), given);
    exporter->Destroy();
    exporter = nullptr;
    EXPECT_TRUE(given->GetBoolOption("Export|AdvOptGrp|Fbx|Animation", false));
}

TEST_F(ExporterTest, FailuresLeaveTheirTexts)
{
    FbxScene* scene = MakeScene();
    // Never initialised: no file name, then no file.
    EXPECT_FALSE(exporter->Export(scene));
    EXPECT_STREQ(Message(), "File not created");
    EXPECT_EQ(exporter->GetStatus().GetCode(), FbxStatusUnknownError);

    // The writer's own text about the file it could not create survives.
    const std::string missing = folder.File("no/such/folder/out.fbx");
    ASSERT_TRUE(exporter->Initialize(missing.c_str(), TextFormat(), nullptr));
    EXPECT_EQ(exporter->GetStatus().GetCode(), FbxStatusSuccess);
    EXPECT_FALSE(exporter->Export(scene));
    EXPECT_EQ(std::string(Message()).rfind("Unable to create file ", 0), 0u) << Message();

    // A format without a writer.
    ASSERT_TRUE(exporter->Initialize(folder.File("x.fbx").c_str(), 1000, nullptr));
    EXPECT_FALSE(exporter->Export(scene));
    EXPECT_STREQ(Message(), "File not created");

    // A null document is the writer's complaint; the file is left closed.
    ASSERT_TRUE(exporter->Initialize(folder.File("null.fbx").c_str(), TextFormat(), nullptr));
    EXPECT_FALSE(exporter->Export(nullptr));
    EXPECT_STREQ(Message(), "Invalid document handle");

    // The exporter can be initialised again after a failure.
    ASSERT_TRUE(exporter->Initialize(folder.File("ok.fbx").c_str(), TextFormat(), nullptr));
    EXPECT_TRUE(exporter->Export(scene)) << Message();
    EXPECT_EQ(exporter->GetStatus().GetCode(), FbxStatusSuccess);
}

// The whole file fits in the write buffer, so nothing fails until the close
// flushes it: that failure must fail the export and keep the old file.
TEST_F(ExporterTest, AFailingCloseFailsTheExportAndKeepsTheOldFile)
{
    FbxScene* scene = MakeScene();
    const std::string target = folder.File("kept.fbx");
    {
        std::ofstream old(target, std::ios::binary);
        old << "old file";
    }
    ASSERT_TRUE(exporter->Initialize(target.c_str(), TextFormat(), nullptr));
    ASSERT_NE(exporter->GetIOSettings(), nullptr);
    exporter->GetIOSettings()->SetIntOption("Export|AdvOptGrp|Cache|CacheSize", 4096);

    bool ok = true;
    {
        const VELDRUN::Testing::FileSizeLimit limit(512);
        ASSERT_TRUE(limit.InForce());
        ok = exporter->Export(scene);
    }

    EXPECT_FALSE(ok);
    EXPECT_NE(exporter->GetStatus().GetCode(), FbxStatusSuccess);
    EXPECT_EQ(ReadWholeFile(target), "old file");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++entries;
    EXPECT_EQ(entries, 1u) << "a temporary file was left behind";
}

// The file is written under the very bytes given; the document names it in
// UTF-8, each byte that is not part of UTF-8 as one U+FFFD.
TEST_F(ExporterTest, TheDocumentKeepsThePathAsGivenInUtf8)
{
    const struct {
        const char* name;
        const char* file;
        const char* url;  // after the folder
    } rows[] = {
        // Backslashes, colons and dot folders are ordinary on this platform.
        {"backslash and colon", "a\\b:c.fbx", "a\\b:c.fbx"},
        {"UTF-8 kept", "\xE6\x9D\xB1.fbx", "\xE6\x9D\xB1.fbx"},
        {"a byte 0xFF", "o\xFF.fbx", "o\xEF\xBF\xBD.fbx"},
        {"a cut sequence", "\xE6\x9D.fbx", "\xEF\xBF\xBD\xEF\xBF\xBD.fbx"},
    };
    VELDRUN::Testing::ForEachRow(rows, [&](const auto& row) {
        const std::string path = folder.File(row.file);
        const std::string url = folder.File(row.url);
        FbxScene* scene = MakeScene();
        ASSERT_TRUE(exporter->Initialize(path.c_str(), TextFormat(), nullptr));
        ASSERT_TRUE(exporter->Export(scene)) << Message();
        FbxDocumentInfo* info = scene->GetDocumentInfo();
        EXPECT_EQ(std::string(info->Url.Get().Buffer()), url);
        EXPECT_EQ(std::string(info->LastSavedUrl.Get().Buffer()), url);
        const std::string text = ReadWholeFile(path);
        EXPECT_EQ(text.rfind("; FBX 7.4.0 project file\n", 0), 0u);
        EXPECT_NE(text.find("P: \"DocumentUrl\", \"KString\", \"Url\", \"\", \"" + url + "\"\n"), std::string::npos) << text;
        EXPECT_NE(text.find("P: \"SrcDocumentUrl\", \"KString\", \"Url\", \"\", \"" + url + "\"\n"), std::string::npos);
    });
}

TEST_F(ExporterTest, TheVersionNameReachesTheFile)
{
    ASSERT_TRUE(exporter->Initialize(folder.File("v.fbx").c_str(), TextFormat(), nullptr));
    EXPECT_TRUE(exporter->SetFileExportVersion("FBX201300"));
    ASSERT_TRUE(exporter->Export(MakeScene())) << Message();
    EXPECT_NE(ReadWholeFile(folder.File("v.fbx")).find("FBXVersion: 7300\n"), std::string::npos);
}

TEST_F(ExporterTest, WritableVersionsFollowTheCurrentFormat)
{
    EXPECT_EQ(exporter->GetCurrentWritableVersions(), nullptr);  // no format yet
    ASSERT_TRUE(exporter->Initialize("x.fbx", TextFormat(), nullptr));
    const char* const* versions = exporter->GetCurrentWritableVersions();
    ASSERT_NE(versions, nullptr);
    EXPECT_EQ(versions, registry->GetWritableVersions(TextFormat()));
    EXPECT_STREQ(versions[0], "FBX201400");
    EXPECT_EQ(MakeScene()->GetCurrentWritableVersions(), nullptr);  // not an exporter
}

TEST_F(ExporterTest, ANonBlockingExportHandsItsResultOver)
{
    ASSERT_TRUE(exporter->Initialize(folder.File("thread.fbx").c_str(), TextFormat(), nullptr));
    ASSERT_TRUE(exporter->Export(MakeScene(), true));
    bool result = false;
    while (exporter->IsExporting(result)) {
    }
    EXPECT_TRUE(result) << Message();
    EXPECT_FALSE(ReadWholeFile(folder.File("thread.fbx")).empty());
}

// Progress calls seen by the callback; it cancels at call number cancelAt.
struct ExporterProgressLog
{
    std::vector<float> percentages;
    size_t cancelAt = 0;

    static bool Callback(void* data, float percentage, const char*)
    {
        auto* log = static_cast<ExporterProgressLog*>(data);
        log->percentages.push_back(percentage);
        return log->percentages.size() != log->cancelAt;
    }
};

FbxScene* SceneWithNodes(FbxManager* manager, int count)
{
    FbxScene* scene = FbxScene::Create(manager, "");
    scene->SetDocumentInfo(FbxDocumentInfo::Create(manager, "SceneInfo"));
    for (int i = 0; i < count; ++i) scene->GetRootNode()->AddChild(FbxNode::Create(scene, ("Node" + std::to_string(i)).c_str()));
    return scene;
}

TEST_F(ExporterTest, ProgressRunsToTheEnd)
{
    ExporterProgressLog log;
    exporter->SetProgressCallback(&ExporterProgressLog::Callback, &log);
    ASSERT_TRUE(exporter->Initialize(folder.File("progress.fbx").c_str(), TextFormat(), nullptr));
    ASSERT_TRUE(exporter->Export(SceneWithNodes(manager, 8))) << Message();
    ASSERT_GE(log.percentages.size(), 8u);
    for (size_t i = 1; i < log.percentages.size(); ++i) EXPECT_GE(log.percentages[i], log.percentages[i - 1]);
    EXPECT_FLOAT_EQ(log.percentages.back(), 100.0f);
    EXPECT_FLOAT_EQ(exporter->GetProgress(), 100.0f);
}

TEST_F(ExporterTest, ACancellingCallbackStopsAfterTheObjects)
{
    FbxScene* scene = SceneWithNodes(manager, 8);
    ExporterProgressLog log;
    log.cancelAt = 2;
    exporter->SetProgressCallback(&ExporterProgressLog::Callback, &log);

    // On a stream: the content ends with the Objects section.
    MemoryStream stream;
    ASSERT_TRUE(exporter->InitializeOnStream(&stream, nullptr, TextFormat(), nullptr));
    EXPECT_FALSE(exporter->Export(scene));
    EXPECT_STREQ(Message(), "Export cancelled");
    const std::string& text = stream.Bytes();
    EXPECT_NE(text.find("Objects:  {"), std::string::npos);
    EXPECT_EQ(text.find("Connections:"), std::string::npos);
    EXPECT_EQ(text.find("Takes:"), std::string::npos);
    EXPECT_EQ(text.find("Node7"), std::string::npos) << text;

    // Over an existing file: the old file stays and nothing else is left.
    const std::string path = folder.File("old.fbx");
    folder.Write("old.fbx", {'o', 'l', 'd'});
    log.percentages.clear();
    ASSERT_TRUE(exporter->Initialize(path.c_str(), TextFormat(), nullptr));
    EXPECT_FALSE(exporter->Export(scene));
    EXPECT_STREQ(Message(), "Export cancelled");
    EXPECT_EQ(ReadWholeFile(path), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
    // The next export runs again from the start.
    log.cancelAt = 0;
    ASSERT_TRUE(exporter->Initialize(path.c_str(), TextFormat(), nullptr));
    EXPECT_TRUE(exporter->Export(scene)) << Message();
    EXPECT_NE(ReadWholeFile(path).find("Node7"), std::string::npos);
}

TEST_F(ExporterTest, RenderResolutionNeedsACameraAndASize)
{
    FbxHeaderInfo* info = exporter->GetFileHeaderInfo();
    exporter->SetDefaultRenderResolution("", "Fixed", 640, 480);
    exporter->SetDefaultRenderResolution("Camera", "Fixed", 0, 480);
    EXPECT_FALSE(info->mCameraResolutionPresent);
    exporter->SetDefaultRenderResolution("Camera", "Fixed", 640, 480);
    EXPECT_TRUE(info->mCameraResolutionPresent);
    EXPECT_EQ(info->mCameraResolutionW, 640);
    exporter->Initialize("x.fbx", -1, nullptr);
    EXPECT_FALSE(info->mCameraResolutionPresent);
}

// A writer that, in the middle of its write, asks its exporter for another
// version: what it holds before and after is logged.
struct VersionLog
{
    std::vector<std::pair<std::string, int>> held;  // {version name, renaming mode}
    bool answer = false;
};
VersionLog* gVersionLog = nullptr;

class VersionProbeWriter : public FbxWriter
{
public:
    VersionProbeWriter(FbxManager& manager, FbxExporter* exporter, int index)
        : FbxWriter(manager, index, exporter->GetStatus()), mExporter(exporter)
    {
    }
    bool FileCreate(const char*) override { return true; }
    bool FileClose() override { return true; }
    bool IsFileOpen() override { return false; }
    void SetDefaultWriteOptions() override {}
    bool Write(FbxDocument*) override
    {
        gVersionLog->held.emplace_back(mFileExportVersion.Buffer(), mRenamingMode);
        gVersionLog->answer = mExporter->SetFileExportVersion("FBX201300", 3);
        gVersionLog->held.emplace_back(mFileExportVersion.Buffer(), mRenamingMode);
        return true;
    }
    bool PreprocessScene(FbxScene&) override { return true; }
    bool PostprocessScene(FbxScene&) override { return true; }

private:
    FbxExporter* mExporter;
};

FbxWriter* CreateVersionProbe(FbxManager& manager, FbxObject* exporter, int, int index)
{
    return new VersionProbeWriter(manager, static_cast<FbxExporter*>(exporter), index);
}

TEST_F(ExporterTest, AVersionAskedForDuringTheExportReachesTheWriterAtOnce)
{
    int first = -1, count = 0;
    registry->RegisterWriter(&CreateVersionProbe, &Fbx7WriterInfo, first, count);
    ASSERT_GE(first, 0);
    VersionLog log;
    gVersionLog = &log;
    // Without a writer the exporter keeps both for the next one.
    EXPECT_TRUE(exporter->SetFileExportVersion("FBX201200", 2));
    ASSERT_TRUE(exporter->Initialize(folder.File("probe.fbx").c_str(), first, nullptr));
    EXPECT_TRUE(exporter->Export(MakeScene())) << Message();
    gVersionLog = nullptr;
    EXPECT_TRUE(log.answer);
    EXPECT_EQ(log.held, (std::vector<std::pair<std::string, int>>{{"FBX201200", 2}, {"FBX201300", 3}}));

    // The export's writer is gone with it: the next one gets what was asked last.
    log = VersionLog();
    gVersionLog = &log;
    ASSERT_TRUE(exporter->Initialize(folder.File("probe.fbx").c_str(), first, nullptr));
    EXPECT_TRUE(exporter->Export(MakeScene())) << Message();
    gVersionLog = nullptr;
    ASSERT_FALSE(log.held.empty());
    EXPECT_EQ(log.held.front(), (std::pair<std::string, int>{"FBX201300", 3}));
}

bool IsAlive(FbxManager* manager, const FbxObject* object)
{
    for (int i = 0; i < manager->GetObjectCount(); ++i)
        if (manager->GetObject(i) == object) return true;
    return false;
}

TEST_F(ExporterTest, SettingNoTreeLetsGoOfTheOneHeld)
{
    struct Row
    {
        const char* name;
        bool owned;         // the exporter made the tree it holds
        bool destroyOwned;  // the flag passed with no tree
        bool treeKept;      // it still holds that tree
        bool treeAlive;     // that tree still exists
        bool newTree;       // it holds a new "IOSRoot" of its own
    } rows[] = {
        {"an owned tree, destroyed", true, true, false, false, false},
        {"an owned tree, kept", true, false, true, true, false},
        {"a used tree, let go; none made in its place", false, true, false, true, false},
        {"a used tree, let go; a new one made and owned", false, false, false, true, true},
    };
    VELDRUN::Testing::ForEachRow(rows, [&](const Row& row) {
        FbxExporter* subject = FbxExporter::Create(manager, "");
        FbxIOSettings* given = row.owned ? nullptr : FbxIOSettings::Create(manager, "Given");
        ASSERT_TRUE(subject->Initialize("x.fbx", TextFormat(), given));
        FbxIOSettings* held = subject->GetIOSettings();
        ASSERT_NE(held, nullptr);
        subject->SetIOSettings(nullptr, row.destroyOwned);
        FbxIOSettings* now = subject->GetIOSettings();
        EXPECT_EQ(now == held, row.treeKept);
        EXPECT_EQ(IsAlive(manager, held), row.treeAlive);
        EXPECT_EQ(now != nullptr && now != held, row.newTree);
        if (row.newTree) {
            EXPECT_STREQ(now->GetName(), "IOSRoot");
            subject->Destroy();
            EXPECT_FALSE(IsAlive(manager, now)) << "the tree it made goes with it";
        } else {
            subject->Destroy();
        }
        if (given) {
            EXPECT_TRUE(IsAlive(manager, given)) << "a used tree stays its owner's";
            given->Destroy();
        }
    });
}

// A stream that names the writer to use.
class WriterNamingStream : public MemoryStream
{
public:
    explicit WriterNamingStream(int writer) : mWriter(writer) {}
    int GetWriterID() const override { return mWriter; }

private:
    int mWriter;
};

TEST_F(ExporterTest, AStreamNamesTheFormatWhenNoneIsGiven)
{
    const int binary = registry->FindWriterIDByDescription("FBX binary (*.fbx)");
    ASSERT_GE(binary, 0);
    ASSERT_NE(binary, TextFormat());
    struct Row
    {
        const char* name;
        int streamWriter;
        int given;
        int format;
    } rows[] = {
        {"the stream's writer", TextFormat(), -1, TextFormat()},
        {"a stream naming none: no writer, nothing written", -1, -1, -1},
        {"a given format before the stream's", TextFormat(), binary, binary},
    };
    VELDRUN::Testing::ForEachRow(rows, [&](const Row& row) {
        WriterNamingStream stream(row.streamWriter);
        ASSERT_TRUE(exporter->InitializeOnStream(&stream, nullptr, row.given, nullptr));
        EXPECT_EQ(exporter->GetFileFormat(), row.format);
        if (row.format < 0) {
            EXPECT_FALSE(exporter->Export(MakeScene()));
            EXPECT_STREQ(Message(), "File not created");
            EXPECT_TRUE(stream.Bytes().empty()) << stream.Bytes().size() << " bytes";
            return;
        }
        ASSERT_TRUE(exporter->Export(MakeScene())) << Message();
        const bool text = stream.Bytes().rfind("; FBX 7.4.0 project file\n", 0) == 0;
        EXPECT_EQ(text, row.format == TextFormat()) << stream.Bytes().substr(0, 24);
    });
}

}  // namespace exporter_test
