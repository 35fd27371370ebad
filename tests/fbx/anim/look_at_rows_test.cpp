// A node with a look-at target, evaluated with the target applied: its
// global rotation becomes the aim frame (first axis towards the target, up
// from the up-vector node or +Y), then the post-target rotation, turning
// that frame about the scene's axes; its position and scaling stay its own.
#include <gtest/gtest.h>

#include "fbx/base/FbxAffineMatrix.h"
#include "fbx/base/FbxTime.h"
#include "fbx/base/FbxVector4.h"
#include "fbx/object/FbxProperty.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "tests/fbx/anim/AnimSceneManager.h"
#include "tests/fixtures/Rows.h"

namespace look_at_rows_test {

class LookAtRowsTest : public AnimSceneManagerTest
{
protected:
    // A node of the scene at a local position, under parent (the root node
    // when null).
    FbxNode* Place(const char* name, double x, double y, double z, FbxNode* parent = nullptr)
    {
        FbxNode* node = FbxNode::Create(mScene, name);
        (parent ? parent : mScene->GetRootNode())->AddChild(node);
        node->LclTranslation.Set(FbxDouble3{{x, y, z}});
        return node;
    }

    // The node's global matrix with its target applied, evaluated afresh.
    static const FbxAffineMatrix& Aimed(FbxNode* node)
    {
        return node->EvaluateGlobalTransform(FbxTime(0), FbxNode::eSourcePivot, true, true);
    }
};

// Row r of the matrix is (x, y, z, w), to 1e-12.
void ExpectRow(const FbxAffineMatrix& m, int r, double x, double y, double z, double w)
{
    SCOPED_TRACE(r);
    EXPECT_NEAR(m.Get(r, 0), x, 1e-12);
    EXPECT_NEAR(m.Get(r, 1), y, 1e-12);
    EXPECT_NEAR(m.Get(r, 2), z, 1e-12);
    EXPECT_NEAR(m.Get(r, 3), w, 1e-12);
}

TEST_F(LookAtRowsTest, TheAimFrameReplacesTheRotation)
{
    VELDRUN::Testing::RunRows({
        {"the first axis points at the target and +Y stays up",
         [&] {
             // From (1, 2, 3) to (4, 6, 3): direction (3, 4, 0) / 5. The third
             // axis is that direction x (0, 1, 0) = (0, 0, 0.6), made unit;
             // the second is third x first.
             FbxNode* node = Place("eye", 1, 2, 3);
             node->LclRotation.Set(FbxDouble3{{10, 20, 30}});
             node->SetTarget(Place("spot", 4, 6, 3));
             const FbxAffineMatrix& m = Aimed(node);
             ExpectRow(m, 0, 0.6, 0.8, 0, 0);
             ExpectRow(m, 1, -0.8, 0.6, 0, 0);
             ExpectRow(m, 2, 0, 0, 1, 0);
             ExpectRow(m, 3, 1, 2, 3, 1);
         }},
        {"without the target applied the node keeps its own rotation",
         [&] {
             FbxNode* node = Place("eye", 1, 2, 3);
             node->LclRotation.Set(FbxDouble3{{0, 0, 90}});
             node->SetTarget(Place("spot", 1, 2, 8));
             const FbxAffineMatrix& m = node->EvaluateGlobalTransform(FbxTime(0), FbxNode::eSourcePivot, false, true);
             ExpectRow(m, 0, 0, 1, 0, 0);
             ExpectRow(m, 1, -1, 0, 0, 0);
             ExpectRow(m, 2, 0, 0, 1, 0);
         }},
        {"the up-vector node gives up as its position minus the node's global position",
         [&] {
             // The node sits at (0, 5, 0) through its parent; the target is
             // along +X and the up node 6 along +Z from the node: first
             // axis (1, 0, 0), third (1, 0, 0) x (0, 0, 6) -> (0, -1, 0),
             // second (0, 0, 1). The up node's own position (0, 5, 6) or the
             // node's local position would tilt the frame.
             FbxNode* node = Place("eye", 0, 0, 0, Place("stand", 0, 5, 0));
             node->SetTarget(Place("spot", 4, 5, 0));
             node->SetTargetUp(Place("sky", 0, 5, 6));
             const FbxAffineMatrix& m = Aimed(node);
             ExpectRow(m, 0, 1, 0, 0, 0);
             ExpectRow(m, 1, 0, 0, 1, 0);
             ExpectRow(m, 2, 0, -1, 0, 0);
             ExpectRow(m, 3, 0, 5, 0, 1);
         }},
        {"the post-target rotation follows the aim",
         [&] {
             // Aimed along +Z from (1, 2, 3): rows (0, 0, 1), (0, 1, 0),
             // (-1, 0, 0). Then 90 degrees about Z, which takes (x, y, z) to
             // (-y, x, z), turns each row.
             FbxNode* node = Place("eye", 1, 2, 3);
             node->SetTarget(Place("spot", 1, 2, 8));
             node->SetPostTargetRotation(FbxVector4(0, 0, 90, 0));
             const FbxAffineMatrix& m = Aimed(node);
             ExpectRow(m, 0, 0, 0, 1, 0);
             ExpectRow(m, 1, -1, 0, 0, 0);
             ExpectRow(m, 2, 0, -1, 0, 0);
             ExpectRow(m, 3, 1, 2, 3, 1);
         }},
        {"a post-target rotation across the aim turns the aimed frame about the scene's axes",
         [&] {
             // Aimed along +Z from (1, 2, 3) as above, then 90 degrees about
             // X, which takes (x, y, z) to (x, -z, y), turns each row: the
             // first axis ends along -Y, off the target. Turned first about
             // the aim frame's own X instead, the rows would be (0, 0, 1),
             // (-1, 0, 0), (0, -1, 0), still aimed at the target.
             FbxNode* node = Place("eye", 1, 2, 3);
             node->SetTarget(Place("spot", 1, 2, 8));
             node->SetPostTargetRotation(FbxVector4(90, 0, 0, 0));
             const FbxAffineMatrix& m = Aimed(node);
             ExpectRow(m, 0, 0, -1, 0, 0);
             ExpectRow(m, 1, 0, 0, 1, 0);
             ExpectRow(m, 2, -1, 0, 0, 0);
             ExpectRow(m, 3, 1, 2, 3, 1);
         }},
        {"the node's scaling stays on the aimed axes",
         [&] {
             FbxNode* node = Place("eye", 1, 2, 3);
             node->LclScaling.Set(FbxDouble3{{2, 3, 4}});
             node->SetTarget(Place("spot", 1, 2, 8));
             const FbxAffineMatrix& m = Aimed(node);
             ExpectRow(m, 0, 0, 0, 2, 0);
             ExpectRow(m, 1, 0, 3, 0, 0);
             ExpectRow(m, 2, -4, 0, 0, 0);
             ExpectRow(m, 3, 1, 2, 3, 1);
         }},
    });
}

} // namespace look_at_rows_test
