#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fbx/anim/FbxAnimModule.h"
#include "fbx/io/Fbx7Writer.h"
#include "fbx/io/FbxIOBase.h"
#include "fbx/io/FbxIOModule.h"
#include "fbx/io/FbxIOPluginRegistry.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxSceneModule.h"
#include "tests/fbx/io/FieldTestSupport.h"

// A text writer on a memory stream, for calling object body writers
// directly and reading what they wrote.
class Fbx7BodyWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FbxManager::AddModule(&FbxSceneModule());
        FbxManager::AddModule(&FbxAnimModule());
        FbxManager::AddModule(&FbxIOModule());
        manager = FbxManager::Create();
        ASSERT_NE(manager, nullptr);
        exporter = FbxIOBase::Create(manager, "Exporter");
        ASSERT_NE(exporter, nullptr);
        OpenWriter("FBX201400");
    }
    void TearDown() override
    {
        delete writer;
        writer = nullptr;
        if (manager) manager->Destroy();
        FbxManager::RemoveModule(&FbxIOModule());
        FbxManager::RemoveModule(&FbxAnimModule());
        FbxManager::RemoveModule(&FbxSceneModule());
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
    FbxFieldIO& io() { return *writer->GetFieldIO(); }

    FbxManager* manager = nullptr;
    FbxIOBase* exporter = nullptr;
    Fbx7Writer* writer = nullptr;
    std::unique_ptr<MemoryStream> stream;
    size_t start = 0;
};
