// The camera record of the header information.
#include <gtest/gtest.h>

#include "fbx/io/FbxFieldIO.h"
#include "tests/fbx/io/FieldTestSupport.h"

namespace header_camera_info_test {

// The camera record goes into the header extension and comes back whole.
TEST(HeaderCameraInfo, RoundTripsThroughTheHeaderExtension)
{
    // A fresh record has no resolution and an empty mode, so the flags set below are what the
    // write must carry.
    FbxHeaderCameraInfo camera;
    EXPECT_FALSE(camera.mCameraResolutionPresent);
    EXPECT_TRUE(camera.mCameraResolutionMode.IsEmpty());
    camera.mCameraResolutionPresent = true;
    camera.mCameraName = "Producer Perspective";
    camera.mCameraResolutionMode = "Fixed Resolution";
    camera.mCameraResolutionW = 1920;
    camera.mCameraResolutionH = 1080;
    // The header info handed to the write carries the camera record.
    FbxHeaderInfo written;
    written.SetCameraInfo(camera);

    MemoryStream stream;
    {
        // The inner scope destroys the writer before the stream is rewound and read.
        FbxFieldIO io(nullptr);
        io.SetFbx7Mode(true);
        // Writes binary with the header information, whose camera record goes into the header
        // extension.
        ASSERT_TRUE(io.ProjectCreateOnStreamWithHeader(&stream, nullptr, nullptr, true, false, &written));
        ASSERT_TRUE(io.CloseFile());
    }
    // Rewinds the stream so reading starts at the first byte.
    stream.Seek(0, 0);
    FbxFieldIO io(nullptr);
    io.SetFbx7Mode(true);
    FbxHeaderInfo read;
    // The read fills this header info, camera fields included.
    ASSERT_TRUE(io.ProjectOpenOnStream(&stream, nullptr, nullptr, false, true, &read));
    EXPECT_TRUE(read.mCameraResolutionPresent);
    EXPECT_EQ(read.mCameraName, camera.mCameraName);
    EXPECT_EQ(read.mCameraResolutionMode, camera.mCameraResolutionMode);
    // Width and height come back as the doubles 1920.0 and 1080.0.
    EXPECT_EQ(read.mCameraResolutionW, 1920.0);
    EXPECT_EQ(read.mCameraResolutionH, 1080.0);
    // Reset must clear the presence flag that the read set.
    read.Reset();
    EXPECT_FALSE(read.mCameraResolutionPresent);
}

}  // namespace header_camera_info_test
