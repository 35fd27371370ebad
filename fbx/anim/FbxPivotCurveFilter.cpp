// The pivot conversion's curve filter: a node's translation, rotation and
// scaling curves resampled, converted sample by sample and written back.
#include "fbx/anim/FbxPivotCurveFilter.h"

#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/anim/FbxAnimEvaluator.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kPivotKinds = FbxPivotConversionSetup::eKindCount;
constexpr int kPivotRotation = FbxPivotConversionSetup::eRotation;
// Frames of the grid sampled at most for one node in one layer (over two
// hours at 30 frames per second); a longer span is sampled at its key times
// only, which keeps time and memory bounded whatever times a file holds.
constexpr int64_t kPivotMaxGridFrames = int64_t(1) << 18;

using PivotSample = std::array<FbxVector4, kPivotKinds>;

// One component of one property in one layer: a curve with keys, or a
// fixed value (the channel's, a key-less curve's default or the property's).
struct PivotInput
{
    FbxAnimCurve* mCurve = nullptr;
    double mFixed = 0.0;
};

struct PivotLayerInputs
{
    FbxProperty mProperties[kPivotKinds];
    FbxAnimCurveNode* mNodes[kPivotKinds] = {};
    PivotInput mInputs[kPivotKinds][3];
    bool mAnimated[kPivotKinds] = {};
};

bool PivotChanges(const FbxPivotConversionSetup& setup, int kind)
{
    switch (kind) {
    case FbxPivotConversionSetup::eTranslation: return setup.ChangesTranslation();
    case FbxPivotConversionSetup::eRotation: return setup.ChangesRotation();
    default: return setup.ChangesScaling();
    }
}

void PivotLoadInputs(PivotLayerInputs& in, FbxNode* node, FbxAnimLayer* layer)
{
    in.mProperties[0] = node->LclTranslation;
    in.mProperties[1] = node->LclRotation;
    in.mProperties[2] = node->LclScaling;
    const FbxDouble3 fixed[kPivotKinds] = {node->LclTranslation.Get(), node->LclRotation.Get(),
                                           node->LclScaling.Get()};
    for (int k = 0; k < kPivotKinds; ++k) {
        FbxAnimCurveNode* curveNode = in.mProperties[k].GetCurveNode(layer, false);
        in.mNodes[k] = curveNode;
        for (int c = 0; c < 3; ++c) {
            PivotInput& input = in.mInputs[k][c];
            input.mFixed = fixed[k][c];
            if (!curveNode || c >= curveNode->GetChannelsCount()) continue;
            input.mFixed = curveNode->GetChannel(c).GetDouble();
            FbxAnimCurve* curve = curveNode->GetCurve(c);
            if (!curve) continue;
            if (curve->KeyGetCount() > 0) {
                input.mCurve = curve;
                in.mAnimated[k] = true;
            } else {
                input.mFixed = curve->Evaluate(FbxTime(0));
            }
        }
    }
}

PivotSample PivotFixedSample(const PivotLayerInputs& in)
{
    PivotSample sample;
    for (int k = 0; k < kPivotKinds; ++k)
        sample[k] = FbxVector4(in.mInputs[k][0].mFixed, in.mInputs[k][1].mFixed, in.mInputs[k][2].mFixed, 0.0);
    return sample;
}

PivotSample PivotSampleAt(const PivotLayerInputs& in, FbxTime time)
{
    PivotSample sample = PivotFixedSample(in);
    for (int k = 0; k < kPivotKinds; ++k)
        for (int c = 0; c < 3; ++c)
            if (FbxAnimCurve* curve = in.mInputs[k][c].mCurve) sample[k][c] = curve->Evaluate(time);
    return sample;
}

// Rates of the source per second, leaving the time (right) or reaching it (left).
PivotSample PivotRatesAt(const PivotLayerInputs& in, FbxTime time, bool right)
{
    PivotSample rates;
    for (int k = 0; k < kPivotKinds; ++k)
        for (int c = 0; c < 3; ++c)
            if (FbxAnimCurve* curve = in.mInputs[k][c].mCurve)
                rates[k][c] = right ? curve->EvaluateRightDerivative(time) : curve->EvaluateLeftDerivative(time);
    return rates;
}

// Whether the curve holds its value from the time until its next key: a
// constant key, or outside its keys with constant extrapolation. next says
// the held value is the next key's.
bool PivotHeldFrom(FbxAnimCurve* curve, FbxTime time, bool& next)
{
    next = false;
    const int count = curve->KeyGetCount();
    const double found = curve->KeyFind(time);
    const int index = static_cast<int>(std::floor(found));
    KFCurve* engine = curve->GetKFCurve();
    if (index < 0) return engine && engine->GetPreExtrapolation() == KFCurveExtrapolation::Constant;
    if (index >= count - 1) return engine && engine->GetPostExtrapolation() == KFCurveExtrapolation::Constant;
    if (curve->KeyGetInterpolation(index) != static_cast<int>(KFCurveFlag::Constant)) return false;
    next = curve->KeyGetConstantMode(index) == static_cast<int>(KFCurveFlag::ConstantNext);
    return true;
}

// The sample times: every key time of the curves, and every frame of the
// grid between the first and the last.
std::vector<int64_t> PivotSampleTimes(const PivotLayerInputs& in, FbxTime step)
{
    std::vector<int64_t> times;
    for (int k = 0; k < kPivotKinds; ++k)
        for (int c = 0; c < 3; ++c)
            if (FbxAnimCurve* curve = in.mInputs[k][c].mCurve)
                for (int i = 0, n = curve->KeyGetCount(); i < n; ++i) times.push_back(curve->KeyGetTime(i).Get());
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    const int64_t spacing = step.Get();
    if (spacing <= 0 || times.size() < 2) return times;
    // Rounded without negating a time or subtracting two (either may
    // overflow for keys far apart at a fine step).
    const int64_t front = times.front(), back = times.back();
    const int64_t first = front / spacing + (front % spacing > 0);
    const int64_t last = back / spacing - (back % spacing < 0);
    if (last < first || static_cast<uint64_t>(last) - static_cast<uint64_t>(first) >= uint64_t(kPivotMaxGridFrames))
        return times;
    for (int64_t frame = first; frame <= last; ++frame) times.push_back(frame * spacing);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

// A fixed value of a channel: its own, and a key-less curve's default.
void PivotSetFixed(FbxAnimCurveNode* curveNode, int channel, double value)
{
    curveNode->SetChannelValueDouble(channel, value);
    FbxAnimCurve* curve = curveNode->GetCurve(channel);
    if (curve && curve->KeyGetCount() == 0) FbxAnimCurveNode::SetCurveDefault(curve, value);
}

struct PivotSegment
{
    PivotSample mRight;  // slopes leaving the segment's first key
    PivotSample mLeft;   // slopes reaching its last key
    bool mHeld[kPivotKinds] = {};
    bool mHeldNext[kPivotKinds] = {};
};

void PivotWriteCurve(FbxAnimCurve* curve, const std::vector<int64_t>& times, const std::vector<PivotSample>& values,
                     const std::vector<PivotSegment>& segments, int kind, int channel)
{
    const int count = static_cast<int>(times.size());
    curve->BeginKeyEdit();
    curve->KeyClear();
    curve->KeyReserve(count);
    for (int i = 0; i < count; ++i) {
        const FbxTime time(times[i]);
        const int index = curve->KeyAdd(time);
        const float value = static_cast<float>(values[i][kind][channel]);
        if (i + 1 < count && segments[i].mHeld[kind]) {
            curve->KeySet(index, time, value, KFCurveFlag::Constant,
                          segments[i].mHeldNext[kind] ? KFCurveFlag::ConstantNext : KFCurveFlag::ConstantStandard);
        } else if (i + 1 < count) {
            curve->KeySet(index, time, value, KFCurveFlag::Cubic, KFCurveFlag::TangeantUser,
                          static_cast<float>(segments[i].mRight[kind][channel]),
                          static_cast<float>(segments[i].mLeft[kind][channel]));
        } else {
            const float arriving = i > 0 ? static_cast<float>(segments[i - 1].mLeft[kind][channel]) : 0.0f;
            curve->KeySet(index, time, value, KFCurveFlag::Cubic, KFCurveFlag::TangeantUser, arriving, 0.0f);
        }
    }
    curve->EndKeyEdit();
}

void PivotConvertLayer(FbxNode* node, FbxAnimLayer* layer, const FbxPivotConversionSetup& setup,
                       std::vector<FbxAnimCurveNode*>& done)
{
    PivotLayerInputs in;
    PivotLoadInputs(in, node, layer);
    if (!in.mNodes[0] && !in.mNodes[1] && !in.mNodes[2]) return;
    // A curve node shared with a layer already converted is not converted twice.
    for (FbxAnimCurveNode* curveNode : in.mNodes)
        if (curveNode && std::find(done.begin(), done.end(), curveNode) != done.end()) return;
    for (FbxAnimCurveNode* curveNode : in.mNodes)
        if (curveNode) done.push_back(curveNode);

    if (in.mNodes[kPivotRotation]) in.mNodes[kPivotRotation]->SetQuaternionInterpolation(setup.mSourceInterpolation);

    bool write[kPivotKinds] = {};
    bool anyWrite = false;
    for (int k = 0; k < kPivotKinds; ++k) {
        if (!PivotChanges(setup, k)) continue;
        for (int source = 0; source < kPivotKinds; ++source)
            if (in.mAnimated[source] && setup.Reads(k, source)) write[k] = true;
        anyWrite = anyWrite || write[k];
    }

    // Kinds that change but stay fixed in this layer take their converted
    // fixed values.
    PivotSample fixed = PivotFixedSample(in);
    const FbxVector4 fixedRotation = fixed[kPivotRotation];
    setup.Convert(fixed.data(), fixedRotation);
    for (int k = 0; k < kPivotKinds; ++k)
        if (PivotChanges(setup, k) && !write[k] && in.mNodes[k])
            for (int c = 0; c < 3 && c < in.mNodes[k]->GetChannelsCount(); ++c) PivotSetFixed(in.mNodes[k], c, fixed[k][c]);

    if (anyWrite) {
        const std::vector<int64_t> times = PivotSampleTimes(in, setup.mStep);
        const size_t count = times.size();
        std::vector<PivotSample> source(count), converted(count);
        for (size_t i = 0; i < count; ++i) {
            source[i] = PivotSampleAt(in, FbxTime(times[i]));
            converted[i] = source[i];
            // Each rotation is the equivalent triple nearest the one before,
            // so the angles stay continuous.
            const FbxVector4& reference = i > 0 ? converted[i - 1][kPivotRotation] : source[i][kPivotRotation];
            setup.Convert(converted[i].data(), reference);
        }
        std::vector<PivotSegment> segments(count > 0 ? count - 1 : 0);
        for (size_t i = 0; i + 1 < count; ++i) {
            PivotSegment& segment = segments[i];
            const PivotSample leaving = PivotRatesAt(in, FbxTime(times[i]), true);
            const PivotSample reaching = PivotRatesAt(in, FbxTime(times[i + 1]), false);
            setup.ConvertRates(segment.mRight.data(), source[i].data(), leaving.data(), converted[i][kPivotRotation]);
            setup.ConvertRates(segment.mLeft.data(), source[i + 1].data(), reaching.data(),
                               converted[i + 1][kPivotRotation]);
            for (int k = 0; k < kPivotKinds; ++k) {
                bool held = true, next = false;
                for (int s = 0; s < kPivotKinds && held; ++s) {
                    if (!setup.Reads(k, s)) continue;
                    for (int c = 0; c < 3 && held; ++c) {
                        FbxAnimCurve* curve = in.mInputs[s][c].mCurve;
                        bool heldNext = false;
                        if (curve) held = PivotHeldFrom(curve, FbxTime(times[i]), heldNext);
                        next = next || heldNext;
                    }
                }
                segment.mHeld[k] = held;
                segment.mHeldNext[k] = held && next;
            }
        }
        for (int k = 0; k < kPivotKinds; ++k) {
            if (!write[k]) continue;
            FbxAnimCurveNode* curveNode = in.mNodes[k];
            if (!curveNode) curveNode = in.mNodes[k] = layer->CreateCurveNode(in.mProperties[k]);
            if (!curveNode) continue;
            for (int c = 0; c < 3 && c < curveNode->GetChannelsCount(); ++c) {
                FbxAnimCurve* curve = curveNode->GetCurve(c);
                if (!curve) curve = curveNode->CreateCurve(curveNode->GetName(), c);
                if (!curve) continue;
                PivotWriteCurve(curve, times, converted, segments, k, c);
            }
        }
    }

    // The rotation offsets' difference is a plain shift of the translation.
    const FbxVector4& shift = setup.mRotationOffsetShift;
    FbxAnimCurveNode* translation = in.mNodes[FbxPivotConversionSetup::eTranslation];
    if (!translation || !FbxHasNonZeroXYZ(shift)) return;
    for (int c = 0; c < 3 && c < translation->GetChannelsCount(); ++c) {
        FbxAnimCurve* curve = translation->GetCurve(c);
        if (curve && curve->KeyGetCount() > 0) {
            for (int i = 0, n = curve->KeyGetCount(); i < n; ++i)
                curve->KeyIncValue(i, static_cast<float>(shift[c]));
        } else {
            PivotSetFixed(translation, c, translation->GetChannel(c).GetDouble() + shift[c]);
        }
    }
}

} // namespace

void FbxConvertPivotCurves(FbxNode* node, FbxObject* stack, const FbxPivotConversionSetup& setup)
{
    if (!node) return;
    std::vector<FbxAnimStack*> stacks;
    if (stack) {
        if (FbxAnimStack* animStack = FbxCast<FbxAnimStack>(stack)) stacks.push_back(animStack);
    } else if (FbxScene* scene = node->GetScene()) {
        for (int i = 0, n = scene->GetSrcObjectCount<FbxAnimStack>(); i < n; ++i)
            stacks.push_back(scene->GetSrcObject<FbxAnimStack>(i));
    }
    std::vector<FbxAnimCurveNode*> done;
    for (FbxAnimStack* animStack : stacks)
        for (int i = 0, n = animStack->GetSrcObjectCount<FbxAnimLayer>(); i < n; ++i)
            if (FbxAnimLayer* layer = animStack->GetSrcObject<FbxAnimLayer>(i)) PivotConvertLayer(node, layer, setup, done);
    // The evaluator's cached answers were taken from the old curves.
    if (FbxAnimEvaluator* evaluator = node->RootProperty().GetAnimEvaluator()) evaluator->Reset();
}
