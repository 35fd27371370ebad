// A scene whose held objects went with their class (its global settings,
// its nodes with the root node, its cameras, its document info) is still
// written whole: the writer takes what the scene no longer holds as absent,
// never as an object to read.
#include "tests/fbx/io/Fbx7WholeWriteSupport.h"

#include "fbx/scene/FbxCamera.h"
#include "fbx/scene/FbxDocumentInfo.h"
#include "fbx/scene/FbxGlobalSettings.h"
#include "fbx/scene/FbxNode.h"

namespace held_class_write_test {

struct Row
{
    const char* name;  // a test name
    FbxClassId* unregistered;
    bool globalSettingsWritten;
};

// Each row on a manager of its own: a class unregistered stays so.
class HeldClassWriteTest : public Fbx7SceneWriteTest, public ::testing::WithParamInterface<Row>
{
};

TEST_P(HeldClassWriteTest, ASceneWithoutWhatItsClassTookIsWrittenWhole)
{
    const Row& row = GetParam();
    FbxNode* child = FbxNode::Create(scene, "Child");
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(scene->GetRootNode()->AddChild(child));
    manager->UnregisterClass(*row.unregistered);
    const std::string text = WriteScene();
    EXPECT_NE(text.find("\nTakes:"), std::string::npos) << "the file ends with its takes";
    EXPECT_EQ(text.find("\nGlobalSettings:") != std::string::npos, row.globalSettingsWritten);
}

INSTANTIATE_TEST_SUITE_P(Classes, HeldClassWriteTest,
                         ::testing::Values(Row{"GlobalSettings", &FbxGlobalSettings::ClassId, false},
                                           Row{"Nodes", &FbxNode::ClassId, true},
                                           Row{"Cameras", &FbxCamera::ClassId, true},
                                           Row{"DocumentInfos", &FbxDocumentInfo::ClassId, true}),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace held_class_write_test
