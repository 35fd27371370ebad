// The evaluator's cache must not answer for a destroyed node with the values
// of a new node that the allocator placed at the same address.

#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/anim/FbxAnimEvaluator.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/base/FbxMemory.h"
#include "fbx/scene/FbxNode.h"
#include "tests/fbx/anim/AnimSceneManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace evaluator_reused_address_test {

// While recycling, freed blocks are kept and handed out again, latest first,
// to the next requests of the same size: the next object made takes the
// addresses of the one just destroyed.
struct Recycler
{
    static inline std::map<void*, size_t> sizes;
    static inline std::map<size_t, std::vector<void*>> kept;
    static inline bool recycling = false;

    static void* Alloc(size_t size)
    {
        void* block = nullptr;
        auto pool = kept.find(size);
        if (pool != kept.end() && !pool->second.empty()) {
            block = pool->second.back();
            pool->second.pop_back();
        } else {
            block = std::malloc(size ? size : 1);
        }
        if (block) sizes[block] = size;
        return block;
    }
    static void* AllocZeroed(size_t count, size_t size)
    {
        void* block = Alloc(count * size);
        if (block) std::memset(block, 0, count * size);
        return block;
    }
    static void* Resize(void* block, size_t size)
    {
        if (!block) return Alloc(size);
        void* moved = std::realloc(block, size ? size : 1);
        if (moved) {
            sizes.erase(block);
            sizes[moved] = size;
        }
        return moved;
    }
    static void Free(void* block)
    {
        if (!block) return;
        auto known = sizes.find(block);
        if (recycling && known != sizes.end()) {
            kept[known->second].push_back(block);
        } else {
            std::free(block);
        }
        if (known != sizes.end()) sizes.erase(known);
    }
    static void Install()
    {
        FbxMemSetAllocHandler(&Alloc);
        FbxMemSetAllocZeroedHandler(&AllocZeroed);
        FbxMemSetResizeHandler(&Resize);
        FbxMemSetFreeHandler(&Free);
    }
    // Back to the C runtime, which frees what this handed out.
    static void Uninstall()
    {
        recycling = false;
        for (auto& pool : kept)
            for (void* block : pool.second) std::free(block);
        kept.clear();
        sizes.clear();
        FbxMemSetAllocHandler(FbxMemGetDefaultAllocHandler());
        FbxMemSetAllocZeroedHandler(FbxMemGetDefaultAllocZeroedHandler());
        FbxMemSetResizeHandler(FbxMemGetDefaultResizeHandler());
        FbxMemSetFreeHandler(FbxMemGetDefaultFreeHandler());
    }
};

class EvaluatorReusedAddressTest : public AnimSceneManagerTest
{
protected:
    void SetUp() override
    {
        Recycler::Install();
        AnimSceneManagerTest::SetUp();
        mStack = FbxAnimStack::Create(mScene, "motion");
        mLayer = FbxAnimLayer::Create(mScene, "Base Layer");
        mStack->AddMember(mLayer);
        mScene->SetActiveAnimStack(mStack);
    }
    void TearDown() override
    {
        AnimSceneManagerTest::TearDown();
        Recycler::Uninstall();
    }

    FbxAnimStack* mStack = nullptr;
    FbxAnimLayer* mLayer = nullptr;
};

TEST_F(EvaluatorReusedAddressTest, NewNodeAtADestroyedNodesAddressEvaluatesToItsOwnValues)
{
    const FbxTime time(0);
    FbxNode* a = FbxNode::Create(mScene, "a");
    mScene->GetRootNode()->AddChild(a);
    FbxAnimCurve* curve = a->LclRotation.GetCurve(mLayer, "Lcl Rotation", "Z", true);
    ASSERT_NE(curve, nullptr);
    curve->KeySetValue(curve->KeyAdd(time), 50.0f);

    // Every cached view of a is filled at the time.
    ASSERT_NEAR(a->EvaluateLocalRotation(time)[2], 50.0, 1e-9);
    const double* value = static_cast<const double*>(a->LclRotation.EvaluateValue(time));
    ASSERT_NE(value, nullptr);
    ASSERT_NEAR(value[2], 50.0, 1e-9);
    const FbxProperty rotationOfA = a->LclRotation;

    Recycler::recycling = true;
    a->Destroy();
    FbxNode* b = FbxNode::Create(mScene, "b");
    Recycler::recycling = false;
    ASSERT_EQ(b, a) << "the allocator did not reuse the address";
    mScene->GetRootNode()->AddChild(b);
    b->LclRotation.Set(FbxDouble3{{0.0, 0.0, 20.0}});

    // Same time, no force: b has no curves and answers its own rotation.
    EXPECT_NEAR(b->EvaluateLocalRotation(time)[2], 20.0, 1e-9);
    EXPECT_EQ(b->LclRotation.GetCurveNode(mLayer), nullptr);
    value = static_cast<const double*>(b->LclRotation.EvaluateValue(time));
    ASSERT_NE(value, nullptr);
    EXPECT_NEAR(value[2], 20.0, 1e-9);
    // The property's own page came back too, so its cached entries were
    // found under the same key.
    EXPECT_FALSE(rotationOfA < b->LclRotation || b->LclRotation < rotationOfA);
}

TEST_F(EvaluatorReusedAddressTest, NewLayerAtADestroyedLayersAddressHoldsNoCurveNode)
{
    FbxNode* bone = FbxNode::Create(mScene, "bone");
    mScene->GetRootNode()->AddChild(bone);
    FbxAnimLayer* old = FbxAnimLayer::Create(mScene, "old");
    FbxAnimCurveNode* node = bone->LclTranslation.GetCurveNode(old, true);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(bone->LclTranslation.GetCurveNode(old), node);

    Recycler::recycling = true;
    old->Destroy();
    FbxAnimLayer* fresh = FbxAnimLayer::Create(mScene, "fresh");
    Recycler::recycling = false;
    ASSERT_EQ(fresh, old) << "the allocator did not reuse the address";
    EXPECT_EQ(bone->LclTranslation.GetCurveNode(fresh), nullptr);
}

} // namespace evaluator_reused_address_test
