/*
 * Checks that the curve pools are created with the first manager, shared by later managers, and
 * taken down with the last one. It also checks that curves made without any manager create the
 * pools themselves. KFCurve::ReleaseGlobals runs first so the test starts with no pools, and
 * KFCurve::InitGlobals at the end brings them back for later tests.
 */
#include "tests/fbx/anim/curve_support.h"

#include "fbx/scene/FbxSceneModule.h"
#include "fbx/object/FbxManager.h"

using namespace curve_test;

TEST(AnimModule, PoolsLiveFromTheFirstManagerToTheLast)
{
    KFCurve::ReleaseGlobals();
    ASSERT_EQ(KFCurveGetAttrPool(), nullptr);
    FbxManager::AddModule(&FbxSceneModule());
    FbxManager* first = FbxManager::Create();
    ASSERT_NE(first, nullptr);
    KFCurveAttrPool* pool = KFCurveGetAttrPool();
    ASSERT_NE(pool, nullptr);
    ASSERT_NE(KFCurveGetKeyBlockPool(), nullptr);
    EXPECT_EQ(pool->GetDefault()->mFlags, 0x2108u);
    EXPECT_EQ(pool->GetDefault()->mRefCount, 1u);
    EXPECT_EQ(KFCurve::GetBlockBytes(), 1024) << "one free block made at once";

    FbxManager* second = FbxManager::Create();
    EXPECT_EQ(KFCurveGetAttrPool(), pool);
    second->Destroy();
    EXPECT_EQ(KFCurveGetAttrPool(), pool);

    {
        CurvePtr curve = NewCurve();
        AddKey(*curve, 0.0, 1.0f);
        EXPECT_EQ(pool->GetInUseCount(), 2);
    }
    // The curve was freed when its block ended, so the first manager is the last one, and its
    // Destroy takes the pools down.
    first->Destroy();
    EXPECT_EQ(KFCurveGetAttrPool(), nullptr);
    EXPECT_EQ(KFCurveGetKeyBlockPool(), nullptr);
    EXPECT_EQ(KFCurve::GetBlockBytes(), 0);
    FbxManager::RemoveModule(&FbxSceneModule());

    // Curves made without a manager bring the pools up themselves.
    {
        CurvePtr curve = NewCurve();
        AddKey(*curve, 0.0, 1.0f);
        EXPECT_NE(KFCurveGetAttrPool(), nullptr);
    }
    KFCurve::InitGlobals();
}
