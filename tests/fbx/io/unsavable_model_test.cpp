// A node that is not savable: the writer leaves its "Model" out, as the
// Definitions count and the Connections leave it out, so the file names no
// object it does not hold.
#include <gtest/gtest.h>

#include <string>

#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "tests/fbx/io/Fbx7WholeWriteSupport.h"

namespace unsavable_model_test {

using UnsavableModelTest = Fbx7SceneWriteTest;

TEST_F(UnsavableModelTest, LeftOutOfObjectsDefinitionsAndConnections)
{
    FbxNode* kept = FbxNode::Create(scene, "Kept");
    FbxNode* hidden = FbxNode::Create(scene, "Hidden");
    ASSERT_TRUE(kept && hidden);
    ASSERT_TRUE(scene->GetRootNode()->AddChild(kept));
    ASSERT_TRUE(scene->GetRootNode()->AddChild(hidden));
    hidden->SetObjectFlags(FbxObject::eFlagSavable, false);

    const std::string text = WriteScene();
    const std::string objects = Fbx7TextSection(text, "Objects");
    EXPECT_NE(objects.find("\"Model::Kept\""), std::string::npos);
    EXPECT_EQ(objects.find("\"Model::Hidden\""), std::string::npos);
    int total = 0;
    EXPECT_EQ(Fbx7DefinitionCounts(text, &total)["Model"], 1);
    const std::string connections = Fbx7TextSection(text, "Connections");
    EXPECT_NE(connections.find(Fbx7Id(kept)), std::string::npos);
    EXPECT_EQ(text.find(Fbx7Id(hidden)), std::string::npos);
}

}  // namespace unsavable_model_test
