// The unit's rescaling steps on node limits, skin clusters and camera clip
// planes: known inputs, exactly scaled outputs.
#include "NodeTestManager.h"

#include "fbx/base/FbxSystemUnit.h"
#include "fbx/scene/FbxCamera.h"
#include "fbx/scene/FbxCluster.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxSkin.h"

namespace system_unit_adjust_test {

using SystemUnitAdjustTest = NodeManagerTest;

// Compares only the first three components, each by exact equality; the fourth is never checked,
// so callers pass plain x, y and z.
void ExpectVector(const FbxVector4& v, double x, double y, double z)
{
    EXPECT_EQ(v[0], x);
    EXPECT_EQ(v[1], y);
    EXPECT_EQ(v[2], z);
}

// A tolerance of zero, the default, demands identical entries, and any other value switches to
// EXPECT_NEAR. Each failure is tagged with its row and column so one wrong entry of the 4x4 can be
// found.
void ExpectMatrix(const FbxAffineMatrix& actual, const FbxAffineMatrix& expected, double tolerance = 0.0)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            if (tolerance == 0.0) {
                EXPECT_EQ(actual.Get(row, column), expected.Get(row, column)) << row << "," << column;
            } else {
                EXPECT_NEAR(actual.Get(row, column), expected.Get(row, column), tolerance) << row << "," << column;
            }
        }
}

// Builds input and expected matrices from translation, rotation and scaling, with rotation given
// as the tests pass it, such as 90 about z for a quarter turn.
FbxAffineMatrix Trs(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s)
{
    return FbxAffineMatrix(t, r, s);
}

// Translation and scaling limits are multiplied by the factor, rotation limits keep their angles,
// and the per-axis enable flags and the active switch must come through unchanged.
TEST_F(SystemUnitAdjustTest, LimitsScaleTranslationAndScalingBoundsOnly)
{
    FbxNode* node = FbxNode::Create(manager, "node");
    node->GetTranslationLimits().SetMin(FbxVector4(-1.0, -2.0, -3.0));
    node->GetTranslationLimits().SetMax(FbxVector4(10.0, 20.0, 30.0));
    node->GetTranslationLimits().SetMinActive(true, false, true);
    node->GetTranslationLimits().SetActive(true);
    node->GetScalingLimits().SetMin(FbxVector4(0.5, 0.25, 0.125));
    node->GetScalingLimits().SetMax(FbxVector4(4.0, 5.0, 6.0));
    node->GetRotationLimits().SetMin(FbxVector4(-90.0, -45.0, 0.0));
    node->GetRotationLimits().SetMax(FbxVector4(90.0, 45.0, 180.0));

    // With 2.54 the translation minimum (-1, -2, -3) should become (-2.54, -5.08, -7.62);
    // expectations are written as the same products so exact comparison sees the same rounding.
    const double f = 2.54;
    FbxSystemUnit::AdjustLimits(node, f);
    ExpectVector(node->GetTranslationLimits().GetMin(), -1.0 * f, -2.0 * f, -3.0 * f);
    ExpectVector(node->GetTranslationLimits().GetMax(), 10.0 * f, 20.0 * f, 30.0 * f);
    ExpectVector(node->GetScalingLimits().GetMin(), 0.5 * f, 0.25 * f, 0.125 * f);
    ExpectVector(node->GetScalingLimits().GetMax(), 4.0 * f, 5.0 * f, 6.0 * f);
    ExpectVector(node->GetRotationLimits().GetMin(), -90.0, -45.0, 0.0);
    ExpectVector(node->GetRotationLimits().GetMax(), 90.0, 45.0, 180.0);
    bool x, y, z;
    node->GetTranslationLimits().GetMinActive(x, y, z);
    EXPECT_TRUE(x && !y && z) << "enable bits are not lengths";
    EXPECT_TRUE(node->GetTranslationLimits().GetActive());

    // What the writer stores comes from the record.
    node->UpdatePropertiesFromPivots();
    // UpdatePropertiesFromPivots copies the limit record into the node's properties, so the stored
    // maximum must already carry the factor: 10 becomes 25.4 and 30 becomes 76.2.
    const FbxVector3D max = node->TranslationMax.Get();
    EXPECT_EQ(max[0], 10.0 * f);
    EXPECT_EQ(max[2], 30.0 * f);

    // A null node is accepted; the test only requires the call to return.
    FbxSystemUnit::AdjustLimits(nullptr, f);
}

// Three clusters spread over two skins of one mesh, so the adjustment has to walk every skin, not
// only the first.
TEST_F(SystemUnitAdjustTest, ClustersOfEverySkinTakeTheScaleAfterTheirMatrices)
{
    FbxNode* node = FbxNode::Create(manager, "body");
    FbxMesh* mesh = FbxMesh::Create(manager, "mesh");
    node->SetNodeAttribute(mesh);
    FbxSkin* skins[2] = {FbxSkin::Create(manager, "a"), FbxSkin::Create(manager, "b")};
    FbxCluster* clusters[3] = {FbxCluster::Create(manager, "c0"), FbxCluster::Create(manager, "c1"),
                               FbxCluster::Create(manager, "c2")};
    // AddDeformer reports the new deformer's index, so a negative result means the skin was not
    // attached and the checks below would be meaningless.
    ASSERT_GE(mesh->AddDeformer(skins[0]), 0);
    ASSERT_GE(mesh->AddDeformer(skins[1]), 0);
    ASSERT_TRUE(skins[0]->AddCluster(clusters[0]));
    ASSERT_TRUE(skins[0]->AddCluster(clusters[1]));
    ASSERT_TRUE(skins[1]->AddCluster(clusters[2]));

    const FbxVector4 zero(0.0, 0.0, 0.0);
    const FbxVector4 one(1.0, 1.0, 1.0);
    struct Row
    {
        FbxAffineMatrix transform, link, associate;
    };
    // The rows mix identity matrices, pure translations and uniform and non-uniform scalings so
    // that both the translation part and the diagonal are seen to scale.
    const Row rows[3] = {
        {Trs(FbxVector4(1.0, 2.0, 3.0), zero, one), Trs(zero, zero, FbxVector4(2.0, 2.0, 2.0)),
         Trs(FbxVector4(-4.0, 0.5, 8.0), zero, FbxVector4(1.0, 3.0, 0.5))},
        {FbxAffineMatrix(), Trs(FbxVector4(0.0, 96.0, 0.0), zero, one), FbxAffineMatrix()},
        {Trs(FbxVector4(5.0, 6.0, 7.0), zero, FbxVector4(0.25, 0.25, 0.25)), FbxAffineMatrix(),
         Trs(FbxVector4(1.0, 1.0, 1.0), zero, one)},
    };
    // The same parent matrix goes on every cluster and is expected back unchanged, since only the
    // transform, link and associate-model matrices are scaled.
    const FbxAffineMatrix parent = Trs(FbxVector4(9.0, 9.0, 9.0), zero, one);
    for (int i = 0; i < 3; ++i) {
        clusters[i]->SetTransformMatrix(rows[i].transform);
        clusters[i]->SetTransformLinkMatrix(rows[i].link);
        clusters[i]->SetTransformAssociateModelMatrix(rows[i].associate);
        clusters[i]->SetTransformParentMatrix(parent);
    }

    const double f = 10.0;
    FbxSystemUnit::AdjustClusters(node, f);
    // S x M applies M first: every row of M, translation included, times f.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        FbxAffineMatrix m;
        // Each expected matrix is its translation and scaling both times f with no rotation: row
        // 0's link with scaling 2 becomes scaling 20, and row 1's link translation (0, 96, 0)
        // becomes (0, 960, 0).
        ExpectMatrix(clusters[i]->GetTransformMatrix(m), Trs(rows[i].transform.GetTranslation() * f, zero,
                                                             rows[i].transform.GetScaling() * f));
        ExpectMatrix(clusters[i]->GetTransformLinkMatrix(m),
                     Trs(rows[i].link.GetTranslation() * f, zero, rows[i].link.GetScaling() * f));
        ExpectMatrix(clusters[i]->GetTransformAssociateModelMatrix(m),
                     Trs(rows[i].associate.GetTranslation() * f, zero, rows[i].associate.GetScaling() * f));
        ExpectMatrix(clusters[i]->GetTransformParentMatrix(m), parent);
    }
    FbxAffineMatrix m;
    // Spot check of row 0's transform: translation (1, 2, 3) times 10.
    ExpectVector(clusters[0]->GetTransformMatrix(m).GetTranslation(), 10.0, 20.0, 30.0);

    // A rotated link: the rotation stays, the lengths scale.
    const FbxAffineMatrix turned = Trs(FbxVector4(1.0, 0.0, 0.0), FbxVector4(0.0, 0.0, 90.0), one);
    // The second call compounds on the first factor for the other clusters; only clusters[1]'s
    // link is reset here and checked.
    clusters[1]->SetTransformLinkMatrix(turned);
    FbxSystemUnit::AdjustClusters(node, 0.5);
    // Translation (1, 0, 0) becomes (0.5, 0, 0) and the quarter turn remains; the 1e-12 tolerance
    // absorbs rounding in the sine and cosine terms that exact comparison would trip on.
    ExpectMatrix(clusters[1]->GetTransformLinkMatrix(m),
                 Trs(FbxVector4(0.5, 0.0, 0.0), FbxVector4(0.0, 0.0, 90.0), FbxVector4(0.5, 0.5, 0.5)), 1e-12);
}

TEST_F(SystemUnitAdjustTest, NodesWithoutGeometryOrSkinAreLeftAlone)
{
    FbxNode* bare = FbxNode::Create(manager, "bare");
    // A node with no attribute has no mesh to search for skins and no camera, and null nodes are
    // accepted by both adjustments.
    FbxSystemUnit::AdjustClusters(bare, 3.0);
    FbxSystemUnit::AdjustClusters(nullptr, 3.0);
    FbxSystemUnit::AdjustCameraClipPlanes(bare, 3.0);
    FbxSystemUnit::AdjustCameraClipPlanes(nullptr, 3.0);

    // A mesh without skins, and a cluster hanging on no skin of the mesh.
    FbxNode* node = FbxNode::Create(manager, "node");
    FbxMesh* mesh = FbxMesh::Create(manager, "mesh");
    node->SetNodeAttribute(mesh);
    // This cluster belongs to no skin, so AdjustClusters must not reach it; with factor 3 its
    // translation would otherwise read (3, 6, 9).
    FbxCluster* loose = FbxCluster::Create(manager, "loose");
    loose->SetTransformMatrix(Trs(FbxVector4(1.0, 2.0, 3.0), FbxVector4(0.0, 0.0, 0.0), FbxVector4(1.0, 1.0, 1.0)));
    FbxSystemUnit::AdjustClusters(node, 3.0);
    FbxAffineMatrix m;
    ExpectVector(loose->GetTransformMatrix(m).GetTranslation(), 1.0, 2.0, 3.0);
}

TEST_F(SystemUnitAdjustTest, CameraClipPlanesScaleWithoutTheSettersRules)
{
    FbxNode* node = FbxNode::Create(manager, "eye");
    FbxCamera* camera = FbxCamera::Create(manager, "camera");
    node->SetNodeAttribute(camera);
    ASSERT_EQ(node->GetCamera(), camera);
    // The defaults, 10 and 4000, are asserted first so the scaled values below have a known base.
    const double nearPlane = camera->NearPlane.Get();
    const double farPlane = camera->FarPlane.Get();
    EXPECT_EQ(nearPlane, 10.0);
    EXPECT_EQ(farPlane, 4000.0);

    // 10 times 2.54 gives a near plane of 25.4, and 4000 times 2.54 a far plane of 10160.
    FbxSystemUnit::AdjustCameraClipPlanes(node, 2.54);
    EXPECT_EQ(camera->NearPlane.Get(), 10.0 * 2.54);
    EXPECT_EQ(camera->FarPlane.Get(), 4000.0 * 2.54);

    // The properties are multiplied as they are: no clamping to the
    // setters' limits.
    FbxSystemUnit::AdjustCameraClipPlanes(node, 1000.0);
    // Scaling compounds: 10160 times 1000 is 10160000, well past 600000, showing the property was
    // written directly.
    EXPECT_EQ(camera->FarPlane.Get(), 4000.0 * 2.54 * 1000.0);
    EXPECT_GT(camera->FarPlane.Get(), 600000.0);
}

}  // namespace system_unit_adjust_test
