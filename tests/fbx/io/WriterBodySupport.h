#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fbx/io/Fbx7Writer.h"
#include "fbx/io/FbxIOBase.h"
#include "tests/fbx/io/FieldTestSupport.h"
#include "tests/fbx/io/ManagerTestSupport.h"

// A text writer on a memory stream, for calling object body writers
// directly and reading what they wrote.
class Fbx7BodyWriterTest : public FbxIOManagerTest
{
protected:
    void SetUp() override
    {
        FbxIOManagerTest::SetUp();
        exporter = FbxIOBase::Create(manager, "Exporter");
        ASSERT_NE(exporter, nullptr);
        OpenWriter("FBX201400");
    }
    void TearDown() override
    {
        delete writer;
        writer = nullptr;
        FbxIOManagerTest::TearDown();
    }

    // A fresh text writer for the version name; the stream starts empty.
    void OpenWriter(const char* version)
    {
        delete writer;
        stream = std::make_unique<MemoryStream>();
        writer = static_cast<Fbx7Writer*>(Fbx7WriterCreate(*manager, exporter, 1, 0));
        ASSERT_NE(writer, nullptr);
        writer->SetFileExportVersion(version);
        ASSERT_TRUE(writer->FileCreateOnStream(stream.get(), nullptr));
        start = stream->Bytes().size();
    }

    // What the body writers wrote since the writer was opened.
    std::string Written() const { return stream->Bytes().substr(start); }

    FbxIOBase* exporter = nullptr;
    Fbx7Writer* writer = nullptr;
    std::unique_ptr<MemoryStream> stream;
    size_t start = 0;
};
