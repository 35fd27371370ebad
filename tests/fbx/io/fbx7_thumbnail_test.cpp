// A scene's preview image written in SceneInfo, in the animation stack and
// in the take, and read back through the field reader, as text and binary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/scene/FbxDocumentInfo.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxThumbnail.h"
#include "tests/fbx/io/Fbx7WholeWriteSupport.h"
#include "tests/fbx/io/FieldTestSupport.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace fbx7_thumbnail_test {

using VELDRUN::Testing::TestFolder;

// Each number starts at -1, which is also the default passed to FieldReadNamedI, so a field absent
// from the file shows as -1; image stays empty when there is no ImageData or no bytes.
struct ReadThumbnail
{
    int version = -1;
    int format = -1;
    int size = -1;
    int encoding = -1;
    std::vector<unsigned char> image;
};

// Reads the "Thumbnail" block the reader stands in front of.
bool ReadThumbnailBlock(FbxFieldIO& io, ReadThumbnail& out)
{
    // Returns false only when the Thumbnail field or its block can't be entered; the four named
    // integers and ImageData are then read in the order they are written, and ImageData is
    // optional.
    if (!io.FieldReadBegin("Thumbnail")) return false;
    if (!io.FieldReadBlockBegin()) return false;
    out.version = io.FieldReadNamedI("Version", -1);
    out.format = io.FieldReadNamedI("Format", -1);
    out.size = io.FieldReadNamedI("Size", -1);
    out.encoding = io.FieldReadNamedI("ImageEncoding", -1);
    if (io.FieldReadBegin("ImageData")) {
        int count = 0;
        const unsigned char* bytes = io.FieldReadArrayUC(count);
        // The array pointer is checked before copying, so an ImageData with no readable array
        // leaves image empty instead of failing the read.
        if (bytes) out.image.assign(bytes, bytes + count);
        io.FieldReadEnd();
    }
    // The block is closed before the field, mirroring the two begins above; Leave below keeps the
    // same order.
    io.FieldReadBlockEnd();
    io.FieldReadEnd();
    return true;
}

bool Enter(FbxFieldIO& io, const char* field)
{
    // The && short-circuits, so the block is only opened when the named field was found; a false
    // result means nothing has to be left.
    return io.FieldReadBegin(field) && io.FieldReadBlockBegin();
}

void Leave(FbxFieldIO& io)
{
    // Must follow a successful Enter, and nested Enters are left innermost first, as the test does
    // with two Leaves per section.
    io.FieldReadBlockEnd();
    io.FieldReadEnd();
}

class Fbx7ThumbnailTest : public Fbx7SceneWriteTest
{
protected:
    // Adds a SceneInfo document info and an animation stack named Take with one layer, so the
    // written file has a SceneInfo, an AnimationStack and a Take for the test to search for the
    // thumbnail.
    void SetUp() override
    {
        Fbx7SceneWriteTest::SetUp();
        scene->SetDocumentInfo(FbxDocumentInfo::Create(manager, "SceneInfo"));
        FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
        stack->AddMember(FbxAnimLayer::Create(scene, "Base Layer"));
    }

    // Writes the scene (sub-format 0 binary, 1 text) and returns the path.
    std::string Write(int subFormat, const char* name)
    {
        const std::string path = folder.File(name);
        WriteSceneFile(path, subFormat);
        return path;
    }

    // Owns the directory the written files go in; Write asks it for a path per file name.
    TestFolder folder;
};

}  // namespace fbx7_thumbnail_test

using namespace fbx7_thumbnail_test;

TEST_F(Fbx7ThumbnailTest, TheImageReadsBackFromSceneInfoStackAndTake)
{
    FbxThumbnail* thumbnail = FbxThumbnail::Create(manager, "Preview");
    thumbnail->SetDataFormat(FbxThumbnail::eRGBA_32);
    ASSERT_TRUE(thumbnail->SetSize(FbxThumbnail::e64x64));
    // The buffer size comes from the thumbnail itself, after format and size are set, so it always
    // matches what SetThumbnailImage copies.
    std::vector<unsigned char> image(static_cast<size_t>(thumbnail->GetSizeInBytes()));
    // The i / 256 term breaks the 256-byte period of i * 7: byte 256 becomes (1792 + 1) mod 256 =
    // 1 instead of equalling byte 0, so a shifted or repeated row is caught.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<unsigned char>(i * 7 + i / 256);
    ASSERT_TRUE(thumbnail->SetThumbnailImage(image.data()));
    scene->GetDocumentInfo()->SetSceneThumbnail(thumbnail);

    for (int subFormat : {0, 1}) {
        SCOPED_TRACE(subFormat == 0 ? "binary" : "text");
        const std::string path = Write(subFormat, subFormat == 0 ? "binary.fbx" : "text.fbx");
        FbxStatus status;
        FbxFieldIO io(&status);
        // FBX 7 mode is set before ProjectOpen so the file is opened with the same layout the
        // writer used.
        io.SetFbx7Mode(true);
        ASSERT_TRUE(io.ProjectOpen(path.c_str())) << status.GetMessage().Buffer();

        ReadThumbnail read;
        // Each section is entered and fully left before the next top-level one, so the reader is
        // back at the top level for Objects and then Takes.
        ASSERT_TRUE(Enter(io, "FBXHeaderExtension"));
        ASSERT_TRUE(Enter(io, "SceneInfo"));
        ASSERT_TRUE(ReadThumbnailBlock(io, read));
        Leave(io);
        Leave(io);
        // Version 100 and encoding 0 are constants the writer emits; size 64 is the side length of
        // e64x64.
        EXPECT_EQ(read.version, 100);
        EXPECT_EQ(read.format, FbxThumbnail::eRGBA_32);
        EXPECT_EQ(read.size, 64);
        EXPECT_EQ(read.encoding, 0);
        EXPECT_EQ(read.image, image);

        ASSERT_TRUE(Enter(io, "Objects"));
        ASSERT_TRUE(Enter(io, "AnimationStack"));
        ReadThumbnail inStack;
        // EXPECT rather than ASSERT so a missing stack copy still leaves the Take check to run.
        EXPECT_TRUE(ReadThumbnailBlock(io, inStack));
        EXPECT_EQ(inStack.image, image);
        Leave(io);
        Leave(io);

        ASSERT_TRUE(Enter(io, "Takes"));
        ASSERT_TRUE(Enter(io, "Take"));
        ReadThumbnail inTake;
        EXPECT_TRUE(ReadThumbnailBlock(io, inTake));
        EXPECT_EQ(inTake.image, image);
        Leave(io);
        Leave(io);
    }
}

TEST_F(Fbx7ThumbnailTest, AThumbnailWithoutSizeOrImageWritesNothing)
{
    FbxThumbnail* thumbnail = FbxThumbnail::Create(manager, "Preview");
    scene->GetDocumentInfo()->SetSceneThumbnail(thumbnail);
    // Only the text sub-format is used, because the search is for the field's text marker
    // "Thumbnail:".
    EXPECT_EQ(ReadWholeFile(Write(1, "unsized.fbx")).find("Thumbnail:"), std::string::npos);
    // A size without image bytes has nothing to write either.
    ASSERT_TRUE(thumbnail->SetSize(FbxThumbnail::e128x128));
    // Confirms that setting a size did not create image bytes, so the second file tests a sized
    // thumbnail with no image.
    ASSERT_EQ(thumbnail->GetThumbnailImage(), nullptr);
    EXPECT_EQ(ReadWholeFile(Write(1, "empty.fbx")).find("Thumbnail:"), std::string::npos);
}
