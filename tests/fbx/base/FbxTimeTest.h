#pragma once
// The fixture of the time tests: the process-wide time state they change.
#include <gtest/gtest.h>

#include "fbx/base/FbxTime.h"

// Puts the process-wide time mode, custom rate and protocol back after each test.
class FbxTimeTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        FbxTime::SetGlobalTimeMode(FbxTime::Custom, 12.5);
        FbxTime::SetGlobalTimeMode(FbxTime::Frames30);
        FbxTime::SetGlobalTimeProtocol(FbxTime::FrameCount);
    }
};
