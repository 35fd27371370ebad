// The second setter of the process-wide time mode with the custom mode: it
// selects the custom row and applies its rate, but unlike the first setter
// does nothing while the custom mode is already selected, and an invalid rate
// still selects the mode with the rate it had.
#include <gtest/gtest.h>

#include <cstring>

#include "FbxTimeTest.h"
#include "fbx/base/FbxTime.h"
#include "tests/fixtures/Rows.h"

namespace time_select_rows_test {

using VELDRUN::Testing::RunRows;

// The current mode, its rate, the custom row's short name and frame length.
void ExpectCustom(double rate, const char* shortName, int64_t ticksPerFrame)
{
    EXPECT_EQ(FbxTime::GetGlobalTimeMode(), FbxTime::Custom);
    EXPECT_DOUBLE_EQ(FbxTime::GetFrameRate(FbxTime::Default), rate);
    EXPECT_STREQ(FbxGetTimeModeShortName(FbxTime::Custom), shortName);
    EXPECT_EQ(FbxTime::GetOneFrameValue(), ticksPerFrame);
}

TEST_F(FbxTimeTest, SelectingTheCustomModeAppliesItsRateOnce)
{
    FbxTime::SetGlobalTimeMode(FbxTime::Frames30);
    RunRows({
        {"selected from 30 fps: the rate applies",
         [] {
             FbxTime::SelectGlobalTimeMode(FbxTime::Custom, 50.0);
             ExpectCustom(50.0, "50", 923723160);
         }},
        {"selected again: nothing changes",
         [] {
             FbxTime::SelectGlobalTimeMode(FbxTime::Custom, 100.0);
             ExpectCustom(50.0, "50", 923723160);
         }},
        {"the first setter applies a rate to the selected custom mode",
         [] {
             FbxTime::SetGlobalTimeMode(FbxTime::Custom, 100.0);
             ExpectCustom(100.0, "100", 461861580);
         }},
        {"an invalid rate still selects the mode, with the rate it had",
         [] {
             FbxTime::SelectGlobalTimeMode(FbxTime::Frames24);
             EXPECT_EQ(FbxTime::GetGlobalTimeMode(), FbxTime::Frames24);
             FbxTime::SelectGlobalTimeMode(FbxTime::Custom, 7.0);
             ExpectCustom(100.0, "100", 461861580);
         }},
        {"no rate at all: likewise",
         [] {
             FbxTime::SelectGlobalTimeMode(FbxTime::Frames60);
             FbxTime::SelectGlobalTimeMode(FbxTime::Custom);
             ExpectCustom(100.0, "100", 461861580);
         }},
    });
}

}  // namespace time_select_rows_test
