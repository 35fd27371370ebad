// The manager's clean-up of unflagged objects with the scene and animation
// classes registered: system objects stay, and the default evaluator
// forgets what it had cached.
#include "DocumentTestSupport.h"

#include "fbx/anim/FbxAnimEvaluator.h"
#include "fbx/scene/FbxLibrary.h"
#include "fbx/scene/FbxNode.h"

namespace unflagged_objects_test {

using UnflaggedObjects = DocumentTest;

TEST_F(UnflaggedObjects, SystemObjectsStayAndTheDefaultEvaluatorIsReset)
{
    FbxAnimEvaluator* evaluator = manager->GetDefaultAnimEvaluator();
    ASSERT_NE(evaluator, nullptr);
    FbxNode* kept = FbxNode::Create(manager, "Kept");
    kept->SetObjectFlags(FbxObject::eFlagSystem, true);
    FbxNode* dropped = FbxNode::Create(manager, "Dropped");
    FbxDocument* document = FbxDocument::Create(manager, "Document");
    ASSERT_NE(dropped, nullptr);
    ASSERT_NE(document, nullptr);

    // The evaluator caches the value it read at a time.
    const FbxTime time(0);
    auto cachedX = [&] {
        const auto* value = static_cast<const double*>(evaluator->GetPropertyValue(kept->LclTranslation, time));
        return value ? value[0] : -1.0;
    };
    EXPECT_EQ(cachedX(), 0.0);
    kept->LclTranslation.Set(FbxDouble3{{5.0, 0.0, 0.0}});
    ASSERT_EQ(cachedX(), 0.0);  // still the cached value

    manager->DestroyUnflaggedObjects();
    EXPECT_EQ(cachedX(), 5.0);  // evaluated anew
    EXPECT_TRUE(IsAlive(kept));
    EXPECT_FALSE(IsAlive(dropped));
    EXPECT_EQ(manager->GetDefaultEvaluatorObject(), static_cast<FbxObject*>(evaluator));
    EXPECT_TRUE(IsAlive(evaluator));
    EXPECT_NE(manager->GetRootLibrary(), nullptr);
    for (int i = 0; i < manager->GetDocumentCount(); ++i)
        EXPECT_TRUE(manager->GetDocumentObject(i)->GetObjectFlags(FbxObject::eFlagSystem)) << i;
}

}  // namespace unflagged_objects_test
