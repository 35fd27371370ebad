/*
 * Checks deformers: the class records of the deformer and sub-deformer bases and of skin and
 * cluster, and the defaults of a fresh skin and cluster. It covers how each stores control-point
 * indices and weights, and the cluster's link, associate model, user data and four matrices. It
 * also follows a skin's cluster list through Copy, Clone and removal, and a skin moving between
 * geometries. The skin clamps weights into 0 to 1 while the cluster keeps them as given, which the
 * weight test shows row by row.
 */
#include <gtest/gtest.h>

#include <string>

#include "NodeTestManager.h"
#include "fbx/base/FbxStringList.h"
#include "fbx/scene/FbxCluster.h"
#include "fbx/scene/FbxGeometry.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxSkin.h"

namespace {

// Compares all sixteen entries within the tolerance, naming the row and column of any that differ.
void ExpectNear(const FbxAffineMatrix& expected, const FbxAffineMatrix& actual, double tolerance)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(expected.Get(r, c), actual.Get(r, c), tolerance) << "row " << r << " column " << c;
}

// Gives the single flag when there is exactly one, otherwise a count marker such as "(0 flags)",
// so a failure shows how many flags there were.
std::string FirstFlag(const FbxObject& object)
{
    FbxStringList flags = object.GetTypeFlags();
    return flags.GetCount() == 1 ? flags.GetStringAt(0) : "(" + std::to_string(flags.GetCount()) + " flags)";
}

}  // namespace

TEST_F(NodeManagerTest, DeformerClassRecords)
{
    // The two bases are not written under their own type: no file lookup.
    ExpectClassRecords({
        {&FbxDeformer::ClassId, &FbxObject::ClassId, "Deformer", "", "Deformer::"},
        {&FbxSubDeformer::ClassId, &FbxObject::ClassId, "SubDeformer", "", "SubDeformer::"},
    }, false);
    // Skin and cluster share the type name Deformer and differ by subtype, while each keeps its
    // own base's prefix.
    ExpectClassRecords({
        {&FbxSkin::ClassId, &FbxDeformer::ClassId, "Deformer", "Skin", "Deformer::"},
        {&FbxCluster::ClassId, &FbxSubDeformer::ClassId, "Deformer", "Cluster", "SubDeformer::"},
    });
}

TEST_F(NodeManagerTest, FreshSkinAndCluster)
{
    FbxSkin* skin = FbxSkin::Create(manager, "");
    ASSERT_NE(skin, nullptr);
    // A fresh skin has accuracy 50, rigid skinning and no clusters; GetCluster on the empty list
    // gives null.
    EXPECT_EQ(skin->GetDeformAccuracy(), 50.0);
    EXPECT_EQ(skin->GetSkinningType(), FbxSkin::eRigid);
    EXPECT_EQ(skin->GetDeformerType(), FbxDeformer::eSkin);
    EXPECT_EQ(skin->GetClusterCount(), 0);
    EXPECT_EQ(skin->GetCluster(0), nullptr);
    EXPECT_EQ(skin->GetControlPointIndicesCount(), 0);
    // With no entries the weight array is null rather than an empty array.
    EXPECT_EQ(skin->GetControlPointBlendWeights(), nullptr);
    EXPECT_FALSE(skin->GetMultiLayer());
    EXPECT_EQ(FirstFlag(*skin), "Deformer");
    // A skin keeps the object's property list: nothing of its own.
    FbxObject* plain = FbxObject::Create(manager, "");
    // The same count as a plain object: a skin adds no property.
    EXPECT_EQ(skin->GetPropertyCount(), plain->GetPropertyCount());

    FbxCluster* cluster = FbxCluster::Create(manager, "");
    ASSERT_NE(cluster, nullptr);
    EXPECT_EQ(cluster->GetLinkMode(), FbxCluster::eAdditive);
    EXPECT_EQ(cluster->GetSubDeformerType(), FbxSubDeformer::eCluster);
    EXPECT_EQ(cluster->GetLink(), nullptr);
    EXPECT_EQ(cluster->GetAssociateModel(), nullptr);
    EXPECT_FALSE(cluster->IsTransformParentSet());
    EXPECT_EQ(cluster->GetControlPointIndicesCount(), 0);
    EXPECT_EQ(cluster->GetControlPointWeights(), nullptr);
    EXPECT_EQ(FirstFlag(*cluster), "SubDeformer");
    FbxAffineMatrix out;
    // out is preloaded with a translation so that an identity result proves each getter wrote into
    // it.
    out.SetTranslation(FbxVector4(5.0, 5.0, 5.0));
    // Identity even though IsTransformParentSet is false.
    EXPECT_TRUE(cluster->GetTransformParentMatrix(out).IsIdentity(1e-15));
    EXPECT_TRUE(cluster->GetTransformMatrix(out).IsIdentity(1e-15));

    FbxProperty reference = cluster->FindProperty("SrcModelReference");
    ASSERT_TRUE(reference.IsValid());
    EXPECT_EQ(reference.GetPropertyDataType().GetType(), eFbxReference);
    EXPECT_TRUE(reference.GetFlag(FbxPropertyFlags::eClassDefined));
    EXPECT_EQ(reference.GetSrcObjectCount(), 0);

    FbxDeformer* deformer = FbxDeformer::Create(manager, "");
    FbxSubDeformer* subDeformer = FbxSubDeformer::Create(manager, "");
    // The bases report eUnknown and carry no type flags, where skin and cluster each carry one.
    EXPECT_EQ(deformer->GetDeformerType(), FbxDeformer::eUnknown);
    EXPECT_EQ(subDeformer->GetSubDeformerType(), FbxSubDeformer::eUnknown);
    EXPECT_EQ(deformer->GetTypeFlags().GetCount(), 0);
    EXPECT_EQ(subDeformer->GetTypeFlags().GetCount(), 0);
}

TEST_F(NodeManagerTest, SkinClampsWeightsButClusterKeepsThem)
{
    // stored says whether the entry is kept at all; skinWeight is what the skin stores, while the
    // cluster stores weight unchanged.
    struct Row
    {
        int index;
        double weight;
        bool stored;
        double skinWeight;
    };
    // In the skin 1.5 becomes 1.0 and -0.5 becomes 0.0; index -1 is dropped by both; kept indices
    // stay in the order given, 3, 7, 2, 0, 9.
    const Row rows[] = {
        {3, 1.5, true, 1.0}, {7, 1.0, true, 1.0},  {2, 0.25, true, 0.25},
        {0, -0.5, true, 0.0}, {-1, 0.5, false, 0.0}, {9, 0.0, true, 0.0},
    };
    FbxSkin* skin = FbxSkin::Create(manager, "");
    FbxCluster* cluster = FbxCluster::Create(manager, "");
    int count = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        skin->AddControlPointIndex(row.index, row.weight);
        cluster->AddControlPointIndex(row.index, row.weight);
        if (!row.stored) {
            EXPECT_EQ(skin->GetControlPointIndicesCount(), count);
            EXPECT_EQ(cluster->GetControlPointIndicesCount(), count);
            // A dropped entry leaves count where it was, so later rows still line up.
            continue;
        }
        ASSERT_EQ(skin->GetControlPointIndicesCount(), count + 1);
        ASSERT_EQ(cluster->GetControlPointIndicesCount(), count + 1);
        EXPECT_EQ(skin->GetControlPointIndices()[count], row.index);
        EXPECT_EQ(skin->GetControlPointBlendWeights()[count], row.skinWeight);
        EXPECT_EQ(cluster->GetControlPointIndices()[count], row.index);
        EXPECT_EQ(cluster->GetControlPointWeights()[count], row.weight);
        ++count;
    }

    FbxSkin* sized = FbxSkin::Create(manager, "");
    // On an empty skin the size call makes 4 zeroed index and weight entries.
    sized->SetControlPointIWCount(4);
    ASSERT_EQ(sized->GetControlPointIndicesCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sized->GetControlPointIndices()[i], 0);
        EXPECT_EQ(sized->GetControlPointBlendWeights()[i], 0.0);
    }
    // Shrinking the cluster from its 5 entries to 2 keeps the first two, so entry 1 is still index
    // 7 with weight 1.0.
    cluster->SetControlPointIWCount(2);
    ASSERT_EQ(cluster->GetControlPointIndicesCount(), 2);
    EXPECT_EQ(cluster->GetControlPointIndices()[1], 7);
    EXPECT_EQ(cluster->GetControlPointWeights()[1], 1.0);
}

TEST_F(NodeManagerTest, ClusterLinkModeUserDataAndLinks)
{
    FbxCluster* cluster = FbxCluster::Create(manager, "Bone");
    cluster->SetLinkMode(FbxCluster::eNormalize);
    EXPECT_EQ(cluster->GetLinkMode(), FbxCluster::eNormalize);
    cluster->SetLinkMode(FbxCluster::eTotalOne);
    EXPECT_EQ(cluster->GetLinkMode(), FbxCluster::eTotalOne);

    cluster->SetUserData("MaxId", "payload");
    EXPECT_STREQ(cluster->GetUserDataId().Buffer(), "MaxId");
    EXPECT_STREQ(cluster->GetUserData().Buffer(), "payload");
    // The id lookup ignores case, so "maxid" finds the "MaxId" data; an unknown id gives an empty
    // string.
    EXPECT_STREQ(cluster->GetUserData("maxid").Buffer(), "payload");
    EXPECT_STREQ(cluster->GetUserData("Other").Buffer(), "");

    FbxNode* a = FbxNode::Create(manager, "A");
    FbxNode* b = FbxNode::Create(manager, "B");
    // Linking to null leaves no link.
    cluster->SetLink(nullptr);
    EXPECT_EQ(cluster->GetLink(), nullptr);
    cluster->SetLink(a);
    // A second SetLink adds a connection without dropping the first.
    cluster->SetLink(b);
    // Both stay connected; the first is the link.
    EXPECT_TRUE(cluster->IsConnectedSrcObject(a));
    EXPECT_TRUE(cluster->IsConnectedSrcObject(b));
    EXPECT_EQ(cluster->GetLink(), a);

    cluster->SetAssociateModel(a);
    cluster->SetAssociateModel(b);
    // Unlike SetLink, SetAssociateModel replaces: only one source stays on SrcModelReference.
    EXPECT_EQ(cluster->GetAssociateModel(), b);
    EXPECT_EQ(cluster->SrcModelReference.GetSrcObjectCount(), 1);
    cluster->SetAssociateModel(nullptr);
    EXPECT_EQ(cluster->GetAssociateModel(), nullptr);
    // A non-node source is not an associate model.
    cluster->SrcModelReference.ConnectSrcObject(FbxObject::Create(manager, "x"));
    EXPECT_EQ(cluster->GetAssociateModel(), nullptr);

    // Associate model, parent matrix and an index are all set so that Reset can be seen clearing
    // each.
    cluster->SetAssociateModel(a);
    cluster->SetTransformParentMatrix(FbxAffineMatrix());
    cluster->AddControlPointIndex(1, 0.5);
    cluster->Reset();
    EXPECT_EQ(cluster->GetLinkMode(), FbxCluster::eAdditive);
    EXPECT_EQ(cluster->GetLink(), b);  // the first link is disconnected, the second remains
    EXPECT_FALSE(cluster->IsConnectedSrcObject(a));
    // The associate model and its reference source are cleared, as are the parent flag, the
    // indices and the user data id.
    EXPECT_EQ(cluster->GetAssociateModel(), nullptr);
    EXPECT_EQ(cluster->SrcModelReference.GetSrcObjectCount(), 0);
    EXPECT_FALSE(cluster->IsTransformParentSet());
    EXPECT_EQ(cluster->GetControlPointIndicesCount(), 0);
    EXPECT_STREQ(cluster->GetUserDataId().Buffer(), "");
}

// Every bind pose goes through these getters: a row/column slip shows here.
TEST_F(NodeManagerTest, ClusterMatricesRoundTrip)
{
    struct Row
    {
        // name labels the row; t, r and s are passed to SetTRS.
        const char* name;
        FbxVector4 t;
        FbxVector4 r;
        FbxVector4 s;
    };
    // The rotation angles make entries inexact, hence the 1e-12 tolerance below; the mirror row
    // has a negative x scale.
    const Row rows[] = {
        {"identity", FbxVector4(0, 0, 0), FbxVector4(0, 0, 0), FbxVector4(1, 1, 1)},
        {"translation", FbxVector4(1, 2, 3), FbxVector4(0, 0, 0), FbxVector4(1, 1, 1)},
        {"rotation and translation", FbxVector4(-4, 0.5, 12), FbxVector4(30, -45, 60), FbxVector4(1, 1, 1)},
        {"uniform scale", FbxVector4(0, 0, 0), FbxVector4(0, 0, 0), FbxVector4(2.5, 2.5, 2.5)},
        {"mirror", FbxVector4(3, -2, 1), FbxVector4(0, 90, 0), FbxVector4(-1, 1, 1)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FbxAffineMatrix m;
        m.SetTRS(row.t, row.r, row.s);
        // A fresh cluster for each row, with all four matrices set to the same value.
        FbxCluster* cluster = FbxCluster::Create(manager, "");
        cluster->SetTransformMatrix(m);
        cluster->SetTransformLinkMatrix(m);
        cluster->SetTransformAssociateModelMatrix(m);
        cluster->SetTransformParentMatrix(m);
        EXPECT_TRUE(cluster->IsTransformParentSet());
        FbxAffineMatrix out;
        ExpectNear(m, cluster->GetTransformMatrix(out), 1e-12);
        // Reset to identity between getters so each check sees only its own getter's write.
        out.SetIdentity();
        ExpectNear(m, cluster->GetTransformLinkMatrix(out), 1e-12);
        out.SetIdentity();
        ExpectNear(m, cluster->GetTransformAssociateModelMatrix(out), 1e-12);
        out.SetIdentity();
        ExpectNear(m, cluster->GetTransformParentMatrix(out), 1e-12);
    }

    // The translation lands in row 3, the points' side.
    FbxAffineMatrix translation;
    translation.SetTranslation(FbxVector4(1, 2, 3));
    FbxCluster* cluster = FbxCluster::Create(manager, "");
    cluster->SetTransformLinkMatrix(translation);
    FbxAffineMatrix out;
    cluster->GetTransformLinkMatrix(out);
    EXPECT_EQ(out.Get(3, 0), 1.0);
    EXPECT_EQ(out.Get(3, 1), 2.0);
    EXPECT_EQ(out.Get(3, 2), 3.0);
    // Column 3 stays 0, so the translation is not stored in column form.
    EXPECT_EQ(out.Get(0, 3), 0.0);
    // The other matrices are untouched.
    EXPECT_TRUE(cluster->GetTransformMatrix(out).IsIdentity(1e-15));
}

TEST_F(NodeManagerTest, SkinClusterListAndCopy)
{
    FbxNode* boneA = FbxNode::Create(manager, "BoneA");
    FbxNode* boneB = FbxNode::Create(manager, "BoneB");
    FbxSkin* skin = FbxSkin::Create(manager, "");
    // A null cluster is refused.
    EXPECT_FALSE(skin->AddCluster(nullptr));
    FbxAffineMatrix bind;
    bind.SetTRS(FbxVector4(0, 1, 0), FbxVector4(0, 0, 90), FbxVector4(1, 1, 1));
    FbxCluster* clusters[2];
    FbxNode* bones[2] = {boneA, boneB};
    for (int i = 0; i < 2; ++i) {
        clusters[i] = FbxCluster::Create(manager, bones[i]->GetName());
        clusters[i]->SetLink(bones[i]);
        clusters[i]->SetLinkMode(FbxCluster::eNormalize);
        // Cluster i covers point i with weight 0.75.
        clusters[i]->AddControlPointIndex(i, 0.75);
        clusters[i]->SetTransformLinkMatrix(bind);
        EXPECT_TRUE(skin->AddCluster(clusters[i]));
    }
    skin->AddControlPointIndex(5, 0.5);
    skin->SetDeformAccuracy(80.0);
    skin->SetSkinningType(FbxSkin::eDualQuaternion);
    ASSERT_EQ(skin->GetClusterCount(), 2);
    EXPECT_EQ(skin->GetCluster(1), clusters[1]);
    // Indices past either end give null.
    EXPECT_EQ(skin->GetCluster(2), nullptr);
    EXPECT_EQ(skin->GetCluster(-1), nullptr);

    FbxSkin* target = FbxSkin::Create(manager, "");
    FbxCluster* own = FbxCluster::Create(manager, "own");
    target->AddCluster(own);
    // The target starts with its own cluster and one index, to show what Copy keeps.
    target->AddControlPointIndex(1, 0.25);
    target->Copy(*skin);
    // Accuracy and skinning type are taken from the source.
    EXPECT_EQ(target->GetDeformAccuracy(), 80.0);
    EXPECT_EQ(target->GetSkinningType(), FbxSkin::eDualQuaternion);
    // Its own arrays stay; the copied clusters follow its own one.
    ASSERT_EQ(target->GetControlPointIndicesCount(), 1);
    EXPECT_EQ(target->GetControlPointIndices()[0], 1);
    ASSERT_EQ(target->GetClusterCount(), 3);
    EXPECT_EQ(target->GetCluster(0), own);
    for (int i = 0; i < 2; ++i) {
        const FbxCluster* copy = target->GetCluster(i + 1);
        // Each copied cluster is a new object with the source's link, link mode, weights and bind
        // matrix.
        EXPECT_NE(copy, clusters[i]);
        EXPECT_EQ(copy->GetLink(), bones[i]);
        EXPECT_EQ(copy->GetLinkMode(), FbxCluster::eNormalize);
        ASSERT_EQ(copy->GetControlPointIndicesCount(), 1);
        EXPECT_EQ(copy->GetControlPointIndices()[0], i);
        EXPECT_EQ(copy->GetControlPointWeights()[0], 0.75);
        FbxAffineMatrix out;
        ExpectNear(bind, copy->GetTransformLinkMatrix(out), 1e-12);
    }
    // The source keeps its clusters.
    EXPECT_EQ(skin->GetClusterCount(), 2);

    // Removal returns the cluster; a second removal finds nothing and gives null.
    EXPECT_EQ(skin->RemoveCluster(clusters[0]), clusters[0]);
    EXPECT_EQ(skin->RemoveCluster(clusters[0]), nullptr);
    EXPECT_EQ(skin->GetClusterCount(), 1);
    EXPECT_EQ(skin->GetCluster(0), clusters[1]);
}

TEST_F(NodeManagerTest, SkinCloneClonesEachClusterOnce)
{
    FbxNode* bone = FbxNode::Create(manager, "Bone");
    FbxSkin* skin = FbxSkin::Create(manager, "Skin");
    FbxCluster* cluster = FbxCluster::Create(manager, "Bone");
    cluster->SetLink(bone);
    cluster->AddControlPointIndex(4, 0.5);
    skin->AddCluster(cluster);
    skin->SetDeformAccuracy(10.0);

    // Cast to FbxSkin, so a null result means the clone is not a skin.
    auto* clone = FbxCast<FbxSkin>(skin->Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->GetName(), "Skin");
    EXPECT_EQ(clone->GetDeformAccuracy(), 10.0);
    // The cloning flag is cleared once Clone returns.
    EXPECT_FALSE(clone->GetObjectFlags(FbxObject::eFlagCloning));
    // One cluster, a new object with the original's link and index.
    ASSERT_EQ(clone->GetClusterCount(), 1);
    const FbxCluster* copy = clone->GetCluster(0);
    EXPECT_NE(copy, cluster);
    EXPECT_EQ(copy->GetLink(), bone);
    ASSERT_EQ(copy->GetControlPointIndicesCount(), 1);
    EXPECT_EQ(copy->GetControlPointIndices()[0], 4);
}

TEST_F(NodeManagerTest, SkinMovesBetweenGeometries)
{
    FbxSkin* skin = FbxSkin::Create(manager, "");
    FbxGeometry* first = FbxGeometry::Create(manager, "first");
    FbxGeometry* second = FbxGeometry::Create(manager, "second");
    EXPECT_EQ(skin->GetGeometry(), nullptr);
    EXPECT_TRUE(skin->SetGeometry(first));
    EXPECT_EQ(skin->GetGeometry(), first);
    // Setting the same geometry again succeeds and leaves one destination, not two.
    EXPECT_TRUE(skin->SetGeometry(first));
    EXPECT_EQ(skin->GetDstObjectCount(), 1);
    EXPECT_TRUE(skin->SetGeometry(second));
    EXPECT_EQ(skin->GetGeometry(), second);
    // Moving to the second geometry disconnects the first.
    EXPECT_FALSE(first->IsConnectedSrcObject(skin));
    // Null detaches and still counts as success.
    EXPECT_TRUE(skin->SetGeometry(nullptr));
    EXPECT_EQ(skin->GetGeometry(), nullptr);
}
