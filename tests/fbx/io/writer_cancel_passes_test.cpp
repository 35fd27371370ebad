// A write cancelled through its progress in the passes that step no
// progress of their own: the externals collapse, the references, the
// counting of the definitions, the class loops' gathering and the
// connections ask the callback as they walk, so that a cancel (the
// converter's CPU ceiling) stops each where it stands.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "fbx/base/FbxProgress.h"
#include "fbx/io/Fbx7Writer.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "tests/fbx/io/Fbx7WholeWriteSupport.h"

namespace writer_cancel_passes_test {

// The callback's questions; it cancels at question number cancelAt (0:
// never).
struct Questions
{
    int asked = 0;
    int cancelAt = 0;

    static bool Answer(void* data, float, const char*)
    {
        auto* questions = static_cast<Questions*>(data);
        return ++questions->asked != questions->cancelAt;
    }
};

// The last of the file's top-level sections that was begun; empty for the
// header alone.
std::string LastSection(const std::string& text)
{
    std::string last;
    for (const char* name : {"Documents", "References", "Definitions", "Objects", "Connections", "Takes"})
        if (text.find("\n" + std::string(name) + ":  {\n") != std::string::npos) last = name;
    return last;
}

class WriterCancelPasses : public Fbx7SceneWriteTest
{
protected:
    // A few nodes under the root, and twice the stride of nodes that are
    // not to be saved: no section writes them, every pass walks them.
    void SetUp() override
    {
        Fbx7SceneWriteTest::SetUp();
        for (int i = 0; i < 4; ++i)
            scene->GetRootNode()->AddChild(FbxNode::Create(scene, ("Kept" + std::to_string(i)).c_str()));
        for (uint64_t i = 0; i < 2 * Fbx7Writer::kPollStride; ++i)
            FbxNode::Create(scene, "Unsaved")->SetObjectFlags(FbxObject::eFlagSavable, false);
    }

    // The scene written with a progress whose steps never ask the callback
    // (a threshold of 100 %): only the questions between steps reach it.
    std::string WriteAsking(Questions& questions, bool& ok)
    {
        FbxProgress progress;
        progress.SetThreshold(100.0f);
        progress.SetCallback(&Questions::Answer, &questions);
        exporter->GetStatus().Clear();
        return WriteScene(nullptr, &progress, &ok);
    }
};

// The text from the Documents section on: the header holds the time of
// writing.
std::string AfterTheHeader(const std::string& text)
{
    const size_t at = text.find("\nDocuments:  {\n");
    return at == std::string::npos ? std::string() : text.substr(at);
}

// The passes ask between steps, and asking writes nothing: the file is the
// one written without a progress.
TEST_F(WriterCancelPasses, ThePassesAskBetweenStepsAndWriteTheSameBytes)
{
    const std::string plain = WriteScene();
    Questions questions;
    bool ok = false;
    const std::string asked = WriteAsking(questions, ok);
    EXPECT_TRUE(ok) << exporter->GetStatus().GetMessage().Buffer();
    EXPECT_GT(questions.asked, 4);
    EXPECT_FALSE(AfterTheHeader(plain).empty());
    EXPECT_EQ(AfterTheHeader(asked), AfterTheHeader(plain));
}

// A cancel at any question fails the write as cancelled, with nothing after
// the section it fell in; the questions fall in the collapse (before the
// Documents section), the references and the counting (before the
// Definitions section), the Objects section and the Connections section.
TEST_F(WriterCancelPasses, ACancelAtAnyQuestionStopsThePassItFallsIn)
{
    Questions all;
    bool ok = false;
    WriteAsking(all, ok);
    ASSERT_TRUE(ok);
    std::set<std::string> stoppedIn;
    for (int k = 1; k <= all.asked; ++k) {
        SCOPED_TRACE(k);
        Questions questions;
        questions.cancelAt = k;
        const std::string text = WriteAsking(questions, ok);
        EXPECT_FALSE(ok);
        EXPECT_STREQ(exporter->GetStatus().GetMessage().Buffer(), "Export cancelled");
        EXPECT_EQ(questions.asked, k);
        const std::string last = LastSection(text);
        EXPECT_NE(last, "Takes");
        if (last == "Connections")
        {
            EXPECT_LT(text.find("\nObjects:  {\n"), text.find("\nConnections:  {\n"));
        }
        stoppedIn.insert(last);
    }
    EXPECT_EQ(stoppedIn, (std::set<std::string>{"", "References", "Objects", "Connections"}));
}

}  // namespace writer_cancel_passes_test
