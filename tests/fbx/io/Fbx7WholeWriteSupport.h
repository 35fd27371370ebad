#pragma once

// Tests of whole writes: a scene written as FBX 7 text to memory, and its
// top-level sections read back.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fbx/io/Fbx7Writer.h"
#include "fbx/io/FbxIOBase.h"
#include "fbx/io/FbxIOSettings.h"
#include "fbx/object/FbxObject.h"
#include "fbx/scene/FbxDocument.h"
#include "fbx/scene/FbxScene.h"
#include "tests/fbx/io/FieldTestSupport.h"
#include "tests/fbx/io/ManagerTestSupport.h"
#include "tests/fixtures/TextSearch.h"

class FbxProgress;

// An exporter, the option tree and an empty scene, made for each test.
class Fbx7SceneWriteTest : public FbxIOManagerTest
{
protected:
    void SetUp() override
    {
        FbxIOManagerTest::SetUp();
        exporter = FbxIOBase::Create(manager, "Exporter");
        settings = FbxIOSettings::Create(manager, "IOSRoot");
        scene = FbxScene::Create(manager, "");
    }

    // The scene as a text file of the version (null: the writer's own).
    // With result the write's outcome goes there; without, it must succeed.
    std::string WriteScene(const char* version = nullptr, FbxProgress* progress = nullptr, bool* result = nullptr)
    {
        return WriteDocument(scene, version, progress, result);
    }

    // The same for any document.
    std::string WriteDocument(FbxDocument* document, const char* version = nullptr, FbxProgress* progress = nullptr,
                              bool* result = nullptr)
    {
        Fbx7Writer* writer = NewWriter(1, version);
        if (progress) writer->SetProgress(progress);
        MemoryStream stream;
        EXPECT_TRUE(writer->FileCreateOnStream(&stream, nullptr));
        const bool ok = writer->Write(document);
        if (result)
            *result = ok;
        else
            EXPECT_TRUE(ok) << exporter->GetStatus().GetMessage().Buffer();
        writer->FileClose();
        delete writer;
        return stream.Bytes();
    }

    // The scene written to the file (sub-format 0 binary, 1 text) of the
    // version (null: the writer's own); the write must succeed.
    void WriteSceneFile(const std::string& path, int subFormat = 1, const char* version = nullptr)
    {
        Fbx7Writer* writer = NewWriter(subFormat, version);
        EXPECT_TRUE(writer->FileCreate(path.c_str()));
        EXPECT_TRUE(writer->Write(scene)) << exporter->GetStatus().GetMessage().Buffer();
        writer->FileClose();
        delete writer;
    }

    FbxIOBase* exporter = nullptr;
    FbxIOSettings* settings = nullptr;
    FbxScene* scene = nullptr;

private:
    Fbx7Writer* NewWriter(int subFormat, const char* version)
    {
        Fbx7Writer* writer = static_cast<Fbx7Writer*>(Fbx7WriterCreate(*manager, exporter, subFormat, 0));
        writer->SetIOSettings(settings);
        if (version) writer->SetFileExportVersion(version);
        return writer;
    }
};

// The text between "name:  {" at depth 0 and its closing brace; empty when
// the section is missing.
inline std::string Fbx7TextSection(const std::string& text, const std::string& name)
{
    size_t start = text.find("\n" + name + ":  {\n");
    if (start == std::string::npos) return "";
    start += name.size() + 6;
    const size_t end = text.find("\n}\n", start);
    return text.substr(start, end - start + 1);
}

// The block of the Objects section from the first `marker` (an object's
// header or its start) to the block's closing brace; empty when there is
// none.
inline std::string Fbx7ObjectBlock(const std::string& text, const std::string& marker)
{
    const std::string objects = Fbx7TextSection(text, "Objects");
    const size_t start = objects.find(marker);
    if (start == std::string::npos) return "";
    const size_t end = objects.find("\n\t}\n", start);
    return objects.substr(start, end == std::string::npos ? std::string::npos : end + 4 - start);
}

// The object's unique id as the file writes it.
inline std::string Fbx7Id(const FbxObject* object)
{
    return std::to_string(object->GetUniqueID());
}

// The Definitions section's "Count" of each "ObjectType", and in total the
// section's own count (left as it was when the section has none).
inline std::map<std::string, int> Fbx7DefinitionCounts(const std::string& text, int* total)
{
    std::map<std::string, int> counts;
    std::istringstream lines(Fbx7TextSection(text, "Definitions"));
    std::string line, current;
    std::vector<std::string> parts;
    while (std::getline(lines, line)) {
        using VELDRUN::Testing::MatchesPattern;
        if (MatchesPattern(line, "\tCount: <n>", &parts)) *total = std::stoi(parts[0]);
        if (MatchesPattern(line, "\tObjectType: \"*\" {", &parts)) current = parts[0];
        if (MatchesPattern(line, "\t\tCount: <n>", &parts)) counts[current] = std::stoi(parts[0]);
    }
    return counts;
}
