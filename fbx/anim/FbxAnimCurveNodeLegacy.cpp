// The legacy view of a curve node: built from the channels, released and
// destroyed, with the flags that mark temporary engines.
#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/anim/KFCurve.h"
#include "fbx/anim/KFCurveNode.h"
#include "fbx/base/FbxMemory.h"

#include <new>

// With one channel, the view itself holds the engine; with more, each channel gets a child leaf
// named after the channel. A channel's first curve lends its engine unowned. A channel without a
// curve gets a new engine, owned by its leaf, with the channel value as its default. When
// temporaryFlags is given, it records one byte per channel saying whether the leaf owns its
// engine.
KFCurveNode* FbxAnimCurveNode::BuildKFCurveNode(uint8_t* temporaryFlags)
{
    const int count = GetChannelsCount();
    // A node with no channels gets no view.
    if (count <= 0) return nullptr;
    int type = KFCurveNode::eOther;
    switch (mKind) {
    case eKindTranslation: type = KFCurveNode::eTranslation; break;
    case eKindRotation: type = KFCurveNode::eRotation; break;
    case eKindScaling: type = KFCurveNode::eScaling; break;
    case eKindQuaternion: type = KFCurveNode::eQuaternion; break;
    default: break;
    }
    auto* view = new (std::nothrow) KFCurveNode(GetName(), type);
    if (!view) return nullptr;
    for (int i = 0; i < count; ++i) {
        KFCurveNode* leaf = view;
        if (count > 1) {
            leaf = new (std::nothrow) KFCurveNode(GetChannelName(i), KFCurveNode::eOther);
            if (!leaf) {
                // On any failure, the partly built view is deleted and null is returned.
                delete view;
                return nullptr;
            }
            view->Add(leaf);
        }
        FbxAnimCurve* curve = GetChannel(i).GetSrcObject<FbxAnimCurve>(0);
        KFCurve* engine = curve ? curve->GetKFCurve() : nullptr;
        if (engine) {
            leaf->FCurveSet(engine, false);
        } else {
            engine = KFCurve::Create();
            if (!engine) {
                delete view;
                return nullptr;
            }
            engine->SetDefaultValue(GetChannelValueFloat(i, 0.0f));
            leaf->FCurveSet(engine, true);
        }
        if (temporaryFlags) temporaryFlags[i] = leaf->OwnsFCurve() ? 1 : 0;
    }
    return view;
}

KFCurveNode* FbxAnimCurveNode::GetKFCurveNode(bool onlyIfCreated)
{
    // A released view no longer holds the curves' engines: it is made anew.
    if (mLegacyView && !mTemporaryFlags) DestroyKFCurveNode();
    if (mLegacyView || onlyIfCreated) return mLegacyView;
    const int count = GetChannelsCount();
    if (count <= 0) return nullptr;
    // The flags are allocated zeroed, and before the build so that BuildKFCurveNode can fill them.
    // If either step fails, the node is left with neither view nor flags.
    mTemporaryFlags = static_cast<uint8_t*>(FbxMemAllocZeroed(static_cast<size_t>(count), 1));
    if (!mTemporaryFlags) return nullptr;
    mTemporaryFlagCount = count;
    mLegacyView = BuildKFCurveNode(mTemporaryFlags);
    if (!mLegacyView) {
        FbxFreeAndNull(mTemporaryFlags);
        mTemporaryFlagCount = 0;
        return nullptr;
    }
    // The view takes the node's current quaternion mode; later changes reach it through
    // SetQuaternionInterpolation.
    mLegacyView->SetQuaternionInterpolation(mQuaternionInterpolation);
    return mLegacyView;
}

void FbxAnimCurveNode::ReleaseKFCurveNode()
{
    // Borrowed engines are detached and the flags freed, but the view is kept. The next
    // GetKFCurveNode call sees a view without flags and rebuilds it.
    if (mLegacyView) mLegacyView->DetachBorrowed();
    FbxFreeAndNull(mTemporaryFlags);
    mTemporaryFlagCount = 0;
}

void FbxAnimCurveNode::DestroyKFCurveNode()
{
    ReleaseKFCurveNode();
    delete mLegacyView;
    mLegacyView = nullptr;
}

bool FbxAnimCurveNode::IsTemporaryCurve(int channel) const
{
    return mTemporaryFlags && channel >= 0 && channel < mTemporaryFlagCount && mTemporaryFlags[channel] != 0;
}

void FbxAnimCurveNode::ClearTemporaryFlag(int channel)
{
    if (!IsTemporaryCurve(channel)) return;
    mTemporaryFlags[channel] = 0;
    // The leaf then no longer owns the engine, so destroying the view will not free it.
    if (KFCurveNode* leaf = mLegacyView ? mLegacyView->GetLeaf(channel) : nullptr) leaf->DisownFCurve();
}
