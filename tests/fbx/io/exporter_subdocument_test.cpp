// The exporter's clearing operation and the sub-document export through a
// temporary FBX 5 writer.
#include <gtest/gtest.h>

#include <string>

#include "fbx/io/FbxExporter.h"
#include "fbx/io/FbxFieldIO.h"
#include "fbx/io/FbxIOSettings.h"
#include "fbx/scene/FbxScene.h"
#include "tests/fbx/io/FieldTestSupport.h"
#include "tests/fbx/io/ManagerTestSupport.h"

namespace exporter_subdocument_test {

int gWritersAlive = 0;
bool gWriteSucceeds = true;

// Stands in for an FBX 5 writer, which this program does not have.
class StandInWriter : public FbxWriter
{
public:
    StandInWriter(FbxManager& manager, FbxStatus& status) : FbxWriter(manager, -1, status) { ++gWritersAlive; }
    ~StandInWriter() override { --gWritersAlive; }
    // Only opening on a stream succeeds and FileCreate always refuses a file name, so these
    // writers can write nothing without a stream.
    bool FileCreateOnStream(FbxStream*, void*) override { return mOpen = true; }
    bool FileCreate(const char*) override { return false; }
    // Marks the writer closed and always reports success.
    bool FileClose() override { return !(mOpen = false); }
    bool IsFileOpen() override { return mOpen; }
    void SetDefaultWriteOptions() override {}
    bool PreprocessScene(FbxScene&) override { return true; }
    bool PostprocessScene(FbxScene&) override { return true; }
    // This class sets no status text, so the "Out of disk space" text in the failing case does not
    // come from here.
    bool Write(FbxDocument*) override { return gWriteSucceeds; }

private:
    bool mOpen = false;
};

// Has the factory shape that ExportSubDocumentToStream and ProbeFbx5Writer accept; the writer is
// allocated with new and left for the caller to delete.
FbxWriter* MakeStandIn(FbxManager& manager, FbxObject*, FbxStatus& status)
{
    return new StandInWriter(manager, status);
}

class ExporterSubDocumentTest : public FbxIOManagerTest
{
protected:
    void SetUp() override
    {
        FbxIOManagerTest::SetUp();
        exporter = FbxExporter::Create(manager, "");
        ASSERT_NE(exporter, nullptr);
        // The globals are reset per test so that one test's writers or failure setting cannot leak
        // into the next.
        gWritersAlive = 0;
        gWriteSucceeds = true;
    }
    void TearDown() override
    {
        EXPECT_EQ(gWritersAlive, 0);
        FbxIOManagerTest::TearDown();
    }
    std::string Message() const { return exporter->GetStatus().GetMessage().Buffer(); }

    FbxExporter* exporter = nullptr;
};

TEST_F(ExporterSubDocumentTest, ClearForgetsTheStreamAndStatusButKeepsTheOptionTree)
{
    FbxIOSettings* settings = FbxIOSettings::Create(manager, "IOSRoot");
    MemoryStream stream;
    // The tree is given, not made by the exporter, so the check after Clear shows a given tree
    // survives clearing.
    ASSERT_TRUE(exporter->InitializeOnStream(&stream, nullptr, textFormat, settings));
    exporter->SetDefaultRenderResolution("Camera", "Fixed", 640, 480);
    ASSERT_TRUE(exporter->GetFileHeaderInfo()->mCameraResolutionPresent);
    exporter->GetStatus().SetCode(FbxStatusUnknownError, "earlier failure");

    // Clear must reset the status code, the header's camera resolution and the stream, but not the
    // option tree.
    exporter->Clear();
    EXPECT_EQ(exporter->GetStatus().GetCode(), 0);
    EXPECT_EQ(exporter->GetIOSettings(), settings);
    const FbxHeaderInfo& camera = *exporter->GetFileHeaderInfo();
    EXPECT_FALSE(camera.mCameraResolutionPresent);
    EXPECT_TRUE(camera.mCameraName.IsEmpty());
    EXPECT_EQ(camera.mCameraResolutionW, 0.0);
    // Without the stream and without a file name nothing can be written.
    FbxScene* scene = FbxScene::Create(manager, "");
    EXPECT_FALSE(exporter->Export(scene));
    EXPECT_EQ(Message(), "File not created");
    EXPECT_TRUE(stream.Bytes().empty());
}

TEST_F(ExporterSubDocumentTest, SubDocumentExportGoesThroughATemporaryFbx5Writer)
{
    FbxScene* scene = FbxScene::Create(manager, "");
    MemoryStream stream;
    struct Case
    {
        const char* what;
        bool factory;
        bool stream;
        bool writes;
        bool result;
        const char* message;
    } cases[] = {
        {"no FBX 5 writer in this program", false, true, true, false, "File not created"},
        {"no stream", true, false, true, false, "File not created"},
        {"the writer fails", true, true, false, false, "Out of disk space"},
        {"the writer succeeds", true, true, true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing between cases drops the previous case's status text; without it the succeeding
        // case could not expect an empty message.
        exporter->Clear();
        gWriteSucceeds = c.writes;
        EXPECT_EQ(exporter->ExportSubDocumentToStream(scene, c.stream ? &stream : nullptr, nullptr,
                                                      c.factory ? &MakeStandIn : nullptr),
                  c.result);
        EXPECT_EQ(Message(), c.message);
        EXPECT_EQ(gWritersAlive, 0);
    }
}

TEST_F(ExporterSubDocumentTest, TheFbx5WriterProbeDropsWhatItMade)
{
    // With no factory there is no writer to probe, so it fails and leaves "File not created".
    EXPECT_FALSE(exporter->ProbeFbx5Writer(true));
    EXPECT_EQ(Message(), "File not created");
    exporter->Clear();
    EXPECT_TRUE(exporter->ProbeFbx5Writer(true, &MakeStandIn));
    EXPECT_EQ(exporter->GetStatus().GetCode(), 0);
    // The same factory with false fails again, yet the writer it made is still deleted, as the
    // final count shows.
    EXPECT_FALSE(exporter->ProbeFbx5Writer(false, &MakeStandIn));
    EXPECT_EQ(Message(), "File not created");
    EXPECT_EQ(gWritersAlive, 0);
}

}  // namespace exporter_subdocument_test
