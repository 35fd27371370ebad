#pragma once
// A manager fixture that writes a scene with the converter's text writer into
// a folder of its own, for the tests that open the file with assimp.
#include <gtest/gtest.h>

#include <string>

#include "fbx/io/FbxExporter.h"
#include "fbx/scene/FbxScene.h"
#include "tests/fbx/io/ManagerTestSupport.h"
#include "tests/fixtures/XmlConfigWriter.h"

class AssimpWriteTest : public FbxIOManagerTest
{
protected:
    // Writes the scene with the converter's writer, "FBX ascii (*.fbx)".
    std::string Write(FbxScene* scene, const char* name)
    {
        const std::string path = folder.File(name);
        FbxExporter* exporter = FbxExporter::Create(manager, "");
        EXPECT_TRUE(exporter->Initialize(path.c_str(), textFormat, nullptr));
        EXPECT_TRUE(exporter->Export(scene)) << exporter->GetStatus().GetMessage().Buffer();
        exporter->Destroy();
        return path;
    }

    VELDRUN::Testing::TestFolder folder;
};
