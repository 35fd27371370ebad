#pragma once
// A writer that gives only what every writer must give: for tests of the
// writer base and of a writer's registry entry, where nothing is written.
#include "fbx/io/FbxIOBase.h"

class BareWriter : public FbxWriter
{
public:
    using FbxWriter::FbxWriter;
    bool FileCreate(const char*) override { return false; }
    bool FileClose() override { return true; }
    bool IsFileOpen() override { return false; }
    void SetDefaultWriteOptions() override {}
    bool Write(FbxDocument*) override { return false; }
    bool PreprocessScene(FbxScene&) override { return true; }
    bool PostprocessScene(FbxScene&) override { return true; }
    double Rate() const { return mResamplingRate; }
};
