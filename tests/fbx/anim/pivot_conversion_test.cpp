// Pivot conversion with animation: once a node's pivots, offsets and
// pre/post rotation move to the destination set, its global transform at
// every key time, between keys and outside them is what it was before.
#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "tests/fbx/anim/AnimSceneManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace pivot_conversion_test {

// Ticks per frame at 30 frames per second; every key time and checked time is built from it.
constexpr long long kFrame = FbxTicksPerSecond / 30;
// The five frames that Animate keys, matched by index with the five values in each kValues row.
constexpr double kKeyFrames[] = {0.0, 4.0, 10.0, 16.0, 24.0};
// Every key, the mid-point of every pair of neighbouring keys, and times
// before and after the keys: frames, where the conversion is exact to float
// precision.
constexpr double kCheckFrames[] = {-5.0, 0.0, 2.0, 4.0, 7.0, 10.0, 13.0, 16.0, 20.0, 24.0, 30.0};
// Between frames the converted keys' cubic segments stand in for the
// conversion, close but not exact.
constexpr double kBetweenFrames[] = {0.5, 1.25, 2.5, 5.5, 8.75, 11.5, 14.25, 17.5, 22.5, 23.75};

// Index into Animate's property array and into its kValues rows, in the order translation,
// rotation, scaling.
enum PivotKind
{
    kT = 0,
    kR = 1,
    kS = 2
};

// How a channel's keys join: cubic with auto tangents, straight, or held.
enum KeyShape
{
    kCubic = 0,
    kLinear = 1,
    kHeld = 2
};

// One animated axis. kind is a PivotKind, axis 0 to 2 picks X, Y or Z, and shape is a KeyShape.
// Rows pass false and true for shape, which convert to kCubic and kLinear.
struct AnimatedChannel
{
    int kind;
    int axis;
    int shape;
};

// One test row: the pivot values Arrange writes into a pivot set, the rotation order and inherit
// type, and the two channels to animate; rotationLimit is given as false, 1 or 2.
struct PivotArrangement
{
    const char* name;
    FbxVector4 rotationOffset, rotationPivot, scalingOffset, scalingPivot, preRotation, postRotation;
    int order;
    int inheritType;
    AnimatedChannel first, second;
    // 0 none, 1 a rotation limit, 2 one applied in the limit space.
    int rotationLimit;
};

// How far one global transform is from another.
struct GlobalDeviation
{
    // The largest per-axis translation difference, the rotation angle between the two in degrees,
    // the largest per-axis scaling difference, and the largest difference of any matrix entry.
    double translation = 0.0;
    double rotationDegrees = 0.0;
    double scaling = 0.0;
    double element = 0.0;

    // Takes the maximum of each component separately, so the result can join the worst translation
    // of one sample with the worst rotation of another.
    void Widen(const GlobalDeviation& other)
    {
        translation = std::max(translation, other.translation);
        rotationDegrees = std::max(rotationDegrees, other.rotationDegrees);
        scaling = std::max(scaling, other.scaling);
        element = std::max(element, other.element);
    }
};

// Compares two global matrices through their decomposed translation, scaling and quaternion, and
// also entry by entry. Only element is asserted on; the other parts are recorded.
GlobalDeviation DeviationOf(const FbxAffineMatrix& a, const FbxAffineMatrix& b)
{
    GlobalDeviation d;
    const FbxVector4 ta = a.GetTranslation(), tb = b.GetTranslation();
    const FbxVector4 sa = a.GetScaling(), sb = b.GetScaling();
    for (int i = 0; i < 3; ++i) {
        d.translation = std::max(d.translation, std::fabs(ta[i] - tb[i]));
        d.scaling = std::max(d.scaling, std::fabs(sa[i] - sb[i]));
    }
    const FbxQuaternion qa = a.GetQuaternion(), qb = b.GetQuaternion();
    // q and −q give the same rotation, so the smaller of the two distances is the chord between
    // them.
    double minus = 0.0, plus = 0.0;
    for (int i = 0; i < 4; ++i) {
        minus += (qa[i] - qb[i]) * (qa[i] - qb[i]);
        plus += (qa[i] + qb[i]) * (qa[i] + qb[i]);
    }
    // |qa - qb| = 2 sin(angle / 4) for unit quaternions.
    const double chord = std::sqrt(std::min(minus, plus));
    // The min keeps asin from rounding errors above 1, and 57.29… is degrees per radian. For
    // rotations 90 degrees apart the chord is 2 sin(22.5°) ≈ 0.765, giving 4 × 22.5 = 90.
    d.rotationDegrees = 4.0 * std::asin(std::min(1.0, chord / 2.0)) * 57.29577951308232;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) d.element = std::max(d.element, std::fabs(a.Get(r, c) - b.Get(r, c)));
    return d;
}

// The worst deviations over every case of this program, for the record.
GlobalDeviation gWorstOnFrames;
// Worst deviation between frames on rows without a rotation limit, kept apart from rows whose
// limit is reached between frames.
GlobalDeviation gWorstBetweenFrames;
GlobalDeviation gWorstAtLimitCorner;

class PivotConversionTest : public AnimSceneManagerTest
{
protected:
    // Each test gets a stack with one layer, set as the active stack, so EvaluateGlobalTransform
    // reads the curves made on mLayer. It also gets a fresh, turned parent for its nodes.
    void SetUp() override
    {
        AnimSceneManagerTest::SetUp();
        mStack = FbxAnimStack::Create(mScene, "take");
        mLayer = FbxAnimLayer::Create(mScene, "Base Layer");
        mStack->AddMember(mLayer);
        mScene->SetActiveAnimStack(mStack);
        mParent = AddParent();
    }

    // A parent with its own static pivots, turned and unevenly scaled.
    FbxNode* AddParent()
    {
        FbxNode* parent = AddNode(mScene->GetRootNode(), "parent");
        parent->LclTranslation.Set(FbxDouble3{{1.0, 2.0, 3.0}});
        parent->LclRotation.Set(FbxDouble3{{10.0, 20.0, 30.0}});
        parent->LclScaling.Set(FbxDouble3{{1.5, 1.0, 0.8}});
        parent->SetRotationPivot(0, FbxVector4(0.5, 0.0, 0.0, 0.0));
        parent->SetPreRotation(0, FbxVector4(0.0, 15.0, 0.0, 0.0));
        // Applies pivot set 0 once its values are in, as Arrange does for set 0.
        parent->UpdateTransformFromPivots(0);
        return parent;
    }

    FbxNode* AddNode(FbxNode* parent, const char* name)
    {
        FbxNode* node = FbxNode::Create(mScene, name);
        parent->AddChild(node);
        return node;
    }

    // Writes a row's values into the given pivot set; only set 0 is then applied with
    // UpdateTransformFromPivots.
    static void Arrange(FbxNode* node, int set, const PivotArrangement& a)
    {
        node->SetRotationOffset(set, a.rotationOffset);
        node->SetRotationPivot(set, a.rotationPivot);
        node->SetScalingOffset(set, a.scalingOffset);
        node->SetScalingPivot(set, a.scalingPivot);
        node->SetPreRotation(set, a.preRotation);
        node->SetPostRotation(set, a.postRotation);
        node->SetRotationOrder(set, a.order);
        if (set == 0) node->UpdateTransformFromPivots(0);
    }

    FbxAnimCurve* Animate(FbxNode* node, const AnimatedChannel& channel, double scale)
    {
        // One row per PivotKind, one value per key frame.
        static const double kValues[3][5] = {
            {0.0, 2.0, -1.5, 3.0, 0.5}, {0.0, 50.0, -35.0, 80.0, 10.0}, {1.0, 1.4, 0.7, 1.25, 0.9}};
        static const char* const kAxes[] = {"X", "Y", "Z"};
        FbxProperty properties[] = {node->LclTranslation, node->LclRotation, node->LclScaling};
        FbxProperty& property = properties[channel.kind];
        // The last argument creates the curve when the channel has none yet.
        FbxAnimCurve* curve = property.GetCurve(mLayer, property.GetNameAsCStr(), kAxes[channel.axis], true);
        EXPECT_NE(curve, nullptr);
        if (!curve) return nullptr;
        for (int i = 0; i < 5; ++i) {
            const FbxTime time(static_cast<long long>(kKeyFrames[i]) * kFrame);
            // scale stretches a value away from its rest, which is 0 for translation and rotation
            // and 1 for scaling. With scale −0.6, a scaling of 1.4 becomes 1 + 0.4 × −0.6 = 0.76
            // and a rotation of 80 becomes −48.
            const double base = channel.kind == kS ? 1.0 : 0.0;
            const float value = static_cast<float>(base + (kValues[channel.kind][i] - base) * scale);
            const int index = curve->KeyAdd(time);
            // Linear keys join straight, constant keys with ConstantStandard hold until the next
            // key, and anything else is cubic with automatic tangents.
            if (channel.shape == kLinear)
                curve->KeySet(index, time, value, KFCurveFlag::Linear);
            else if (channel.shape == kHeld)
                curve->KeySet(index, time, value, KFCurveFlag::Constant, KFCurveFlag::ConstantStandard);
            else
                curve->KeySet(index, time, value, KFCurveFlag::Cubic, KFCurveFlag::TangeantAuto);
        }
        return curve;
    }

    // Rounds to the nearest tick, so a fractional frame such as 1.25 lands on a whole tick.
    static FbxTime AtFrame(double frame) { return FbxTime(static_cast<long long>(std::llround(frame * kFrame))); }

    template <size_t N>
    std::vector<FbxAffineMatrix> Globals(FbxNode* node, const double (&frames)[N], int set = 0)
    {
        std::vector<FbxAffineMatrix> globals;
        // One matrix per frame, in the frames' order, evaluated through the given pivot set, so
        // results line up by index with the frame array.
        for (double frame : frames) globals.push_back(node->EvaluateGlobalTransform(AtFrame(frame), set, false, true));
        return globals;
    }
    std::vector<FbxAffineMatrix> Globals(FbxNode* node, int set = 0) { return Globals(node, kCheckFrames, set); }

    // Writes the translation, rotation and scaling parts as gtest properties; element is not
    // recorded.
    static void Record(const char* what, const GlobalDeviation& d)
    {
        RecordProperty(std::string(what) + "_translation", std::to_string(d.translation));
        RecordProperty(std::string(what) + "_rotation_degrees", std::to_string(d.rotationDegrees));
        RecordProperty(std::string(what) + "_scaling", std::to_string(d.scaling));
    }

    // Within float precision on every checked frame.
    void ExpectSameGlobals(const std::vector<FbxAffineMatrix>& before, const std::vector<FbxAffineMatrix>& after)
    {
        GlobalDeviation worst;
        // Pairs are compared by index, and the message names kCheckFrames[i], so both vectors are
        // expected to come from kCheckFrames; a shorter vector ends the loop.
        for (size_t i = 0; i < before.size() && i < after.size(); ++i) {
            const GlobalDeviation d = DeviationOf(before[i], after[i]);
            EXPECT_LT(d.element, 1e-5) << "at frame " << kCheckFrames[i];
            worst.Widen(d);
        }
        // The global worst only ever grows, so each record covers every call so far in the
        // program.
        gWorstOnFrames.Widen(worst);
        Record("worst_on_frames", gWorstOnFrames);
    }

    // Counts the curve nodes connected to the scene, to show whether a conversion added any.
    int CurveNodeCount() const { return mScene->GetSrcObjectCount<FbxAnimCurveNode>(); }

    FbxAnimStack* mStack = nullptr;
    FbxAnimLayer* mLayer = nullptr;
    FbxNode* mParent = nullptr;
};

// The value for every pivot field a row leaves unset.
const FbxVector4 kZero;

TEST_F(PivotConversionTest, GlobalTransformHoldsForEveryPivotArrangement)
{
    const FbxVector4 roff(3.0, 0.0, -2.0, 0.0), rp(2.0, -1.0, 0.5, 0.0), soff(0.5, 0.0, -0.25, 0.0),
        sp(1.0, 2.0, -1.0, 0.0), pre(30.0, 0.0, -20.0, 0.0), post(0.0, 45.0, 10.0, 0.0);
    // Each row moves one kind of pivot value and animates two channels; the second is scaled by
    // −0.6, so its keys differ from the first's.
    const PivotArrangement rows[] = {
        {"rotation pivot", kZero, rp, kZero, kZero, kZero, kZero, 0, 0, {kR, 1, false}, {kR, 0, true}, false},
        {"scaling pivot and offset", kZero, kZero, soff, sp, kZero, kZero, 0, 0, {kS, 0, true}, {kR, 2, false},
         false},
        {"rotation offset", roff, kZero, kZero, kZero, kZero, kZero, 0, 0, {kT, 0, false}, {kR, 1, true}, false},
        {"pre and post rotation", kZero, kZero, kZero, kZero, pre, post, 0, 0, {kR, 0, false}, {kR, 2, false},
         false},
        {"everything in order ZXY", roff, rp, soff, sp, pre, post, 4, 0, {kR, 1, false}, {kS, 1, true}, false},
        {"everything in order ZYX, translated", roff, rp, soff, sp, pre, post, 5, 0, {kT, 2, true},
         {kR, 0, false}, false},
        {"pivots under inherit type RSrs", kZero, rp, kZero, sp, kZero, kZero, 0, 1, {kR, 2, false},
         {kS, 0, false}, false},
        {"pivots under inherit type Rrs", roff, rp, soff, kZero, pre, kZero, 0, 2, {kS, 2, true}, {kR, 1, false},
         false},
        // Held keys stay held: the converted keys jump where the source's do.
        {"held keys under pivots and pre-rotation", roff, rp, soff, sp, pre, kZero, 0, 0, {kR, 2, kHeld},
         {kS, 1, kHeld}, false},
        {"rotation limit baked in", kZero, rp, kZero, kZero, pre, kZero, 0, 0, {kR, 1, false}, {kT, 0, true}, 1},
        {"rotation limit in the limit space", kZero, rp, kZero, kZero, pre, post, 3, 0, {kR, 1, false},
         {kR, 0, true}, 2},
    };
    for (const PivotArrangement& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row's bone sits under a new parent and starts from the same local translation and
        // rotation.
        FbxNode* bone = AddNode(mParent, row.name);
        bone->LclTranslation.Set(FbxDouble3{{4.0, -1.0, 2.0}});
        bone->LclRotation.Set(FbxDouble3{{5.0, -10.0, 15.0}});
        bone->InheritType.Set(row.inheritType);
        Arrange(bone, 0, row);
        // Limits only the Y rotation, to at most 30 degrees. With rotationLimit 2, set 0's
        // rotation space is also marked as used for the limit only, and the set is applied again.
        if (row.rotationLimit) {
            FbxTransformLimits& limits = bone->GetRotationLimits();
            limits.SetMaxActive(false, true, false);
            limits.SetMax(FbxVector4(0.0, 30.0, 0.0, 0.0));
            bone->SetRotationActive(true);
            if (row.rotationLimit == 2) {
                bone->GetPivots().Get(0)->SetRotationSpaceForLimitOnly(true);
                bone->UpdateTransformFromPivots(0);
            }
        }
        Animate(bone, row.first, 1.0);
        Animate(bone, row.second, -0.6);
        // Captured before conversion: the bone on key frames and between frames, and the parent on
        // key frames.
        const std::vector<FbxAffineMatrix> before = Globals(bone);
        const std::vector<FbxAffineMatrix> between = Globals(bone, kBetweenFrames);
        const std::vector<FbxAffineMatrix> parentBefore = Globals(mParent);
        if (row.rotationLimit) {
            // The limit does clamp: at frame 16 the curve asks for 80 degrees.
            if (row.rotationLimit == 1) {
                // The first channel of both limit rows is rotation Y at scale 1, so index 1 of the
                // local rotation is the clamped axis.
                EXPECT_NEAR(bone->EvaluateLocalRotation(AtFrame(16.0), 0, false, true)[1], 30.0, 1e-9);
            }
        }

        // Runs from the root, so the parent is converted too. 30 is the sampling rate in frames
        // per second, one sample per kFrame.
        mScene->GetRootNode()->ResetPivotSetAndConvertAnimation(30.0, 0, false, false);
        // Writing the file copies the record into the properties first.
        bone->UpdatePropertiesFromPivots();

        ExpectSameGlobals(before, Globals(bone));
        // The parent's own rotation pivot and pre-rotation were converted too, and its globals
        // must not change.
        ExpectSameGlobals(parentBefore, Globals(mParent));
        // Between frames the cubic keys follow the converted motion closely
        // (their slopes matter: flat or straight segments miss by far more);
        // a limit reached between two frames is a corner no cubic follows,
        // so that row is only recorded.
        const std::vector<FbxAffineMatrix> betweenAfter = Globals(bone, kBetweenFrames);
        // Indexes match kBetweenFrames, since both vectors come from that array.
        for (size_t i = 0; i < between.size(); ++i) {
            const GlobalDeviation d = DeviationOf(between[i], betweenAfter[i]);
            if (!row.rotationLimit) {
                EXPECT_LT(d.element, 5e-3) << "at frame " << kBetweenFrames[i];
            }
            (row.rotationLimit ? gWorstAtLimitCorner : gWorstBetweenFrames).Widen(d);
        }
        Record("worst_between_frames", gWorstBetweenFrames);
        Record("worst_at_limit_corner", gWorstAtLimitCorner);
        // Set 0 ends with no rotation pivot and no pre- or post-rotation, order 0, and the
        // rotation limit switched off.
        EXPECT_FALSE(FbxHasNonZeroXYZ(bone->GetRotationPivot(0)));
        EXPECT_FALSE(FbxHasNonZeroXYZ(bone->GetPreRotation(0)));
        EXPECT_FALSE(FbxHasNonZeroXYZ(bone->GetPostRotation(0)));
        int order = -1;
        bone->GetRotationOrder(0, order);
        EXPECT_EQ(order, 0);
        EXPECT_FALSE(bone->RotationActive.Get());
        // Rows stay apart: each has its own parent, taken out of the scene
        // (not destroyed, so no later node reuses its address).
        mScene->GetRootNode()->RemoveChild(mParent);
        mParent = AddParent();
    }
}

TEST_F(PivotConversionTest, KeysLandOnSourceKeysAndEveryFrameBetween)
{
    FbxNode* bone = AddNode(mParent, "bone");
    const PivotArrangement pivot = {"rotation pivot", kZero, FbxVector4(1.0, 0.0, 0.0, 0.0), kZero, kZero, kZero,
                                    kZero, 0, 0, {kR, 2, false}, {kR, 2, false}, false};
    // A rotation about Z around a pivot at X = 1 moves the bone, so the conversion has to write
    // translation keys.
    Arrange(bone, 0, pivot);
    FbxAnimCurve* rotation = Animate(bone, pivot.first, 1.0);
    // A key off the frame grid is kept where it is.
    const FbxTime offGrid(10 * kFrame + kFrame / 3);
    const int index = rotation->KeyAdd(offGrid);
    rotation->KeySet(index, offGrid, 5.0f, KFCurveFlag::Linear);

    // Only the bone is converted, sampling every frame.
    bone->ResetPivotSetAndConvertAnimation(30.0, 0, false, false);

    FbxAnimCurve* translation = bone->LclTranslation.GetCurve(mLayer, "Lcl Translation", "X", false);
    ASSERT_NE(translation, nullptr);
    // Frames 0 to 24 inclusive are 25 keys, and the off-grid key makes 26. The rotation curve's 6
    // keys are the five from Animate plus the off-grid one.
    ASSERT_EQ(translation->KeyGetCount(), 26); // frames 0 to 24 and the one off the grid
    std::vector<long long> times;
    for (int i = 0; i < translation->KeyGetCount(); ++i) times.push_back(translation->KeyGetTime(i).Get());
    EXPECT_NE(std::find(times.begin(), times.end(), offGrid.Get()), times.end());
    for (int frame = 0; frame <= 24; ++frame)
        EXPECT_NE(std::find(times.begin(), times.end(), frame * kFrame), times.end()) << frame;
    // Only what changed was resampled: the rotation curve keeps its keys.
    EXPECT_EQ(rotation->KeyGetCount(), 6);
}

TEST_F(PivotConversionTest, KeysFarApartAtAFineStepAreSampledAtTheirTimesOnly)
{
    FbxNode* bone = AddNode(mParent, "bone");
    const PivotArrangement pivot = {"rotation pivot", kZero, FbxVector4(1.0, 0.0, 0.0, 0.0), kZero, kZero, kZero,
                                    kZero, 0, 0, {kR, 2, false}, {kR, 2, false}, false};
    Arrange(bone, 0, pivot);
    FbxAnimCurve* rotation = bone->LclRotation.GetCurve(mLayer, "Lcl Rotation", "Z", true);
    ASSERT_NE(rotation, nullptr);
    // More grid frames between the keys than a 64-bit count holds.
    const long long far = 1LL << 62;
    for (long long t : {-far, far})
        rotation->KeySet(rotation->KeyAdd(FbxTime(t)), FbxTime(t), 30.0f, KFCurveFlag::Linear);

    // A step of one tick.
    bone->ResetPivotSetAndConvertAnimation(static_cast<double>(FbxTicksPerSecond), 0, false, false);

    FbxAnimCurve* translation = bone->LclTranslation.GetCurve(mLayer, "Lcl Translation", "X", false);
    ASSERT_NE(translation, nullptr);
    // Only the two key times are sampled, so exactly those two keys come out.
    ASSERT_EQ(translation->KeyGetCount(), 2);
    EXPECT_EQ(translation->KeyGetTime(0).Get(), -far);
    EXPECT_EQ(translation->KeyGetTime(1).Get(), far);
}

TEST_F(PivotConversionTest, KeptSourceSetEvaluatesThroughTheDestinationSet)
{
    FbxNode* bone = AddNode(mParent, "bone");
    const PivotArrangement destination = {"everything",
                                          FbxVector4(-1.0, 0.5, 2.0, 0.0),
                                          FbxVector4(0.0, 3.0, -1.0, 0.0),
                                          FbxVector4(0.25, 0.0, 0.5, 0.0),
                                          FbxVector4(-2.0, 1.0, 0.0, 0.0),
                                          FbxVector4(0.0, -40.0, 25.0, 0.0),
                                          FbxVector4(60.0, 0.0, 0.0, 0.0),
                                          3,
                                          0,
                                          {kR, 0, false},
                                          {kT, 1, true},
                                          false};
    // Set 1 gets the full arrangement while set 0 keeps the bone's defaults; both sets are then
    // made active across the tree.
    Arrange(bone, 1, destination);
    FbxNode::SetPivotStateRecursive(mScene->GetRootNode(), 0, FbxNode::ePivotActive);
    FbxNode::SetPivotStateRecursive(mScene->GetRootNode(), 1, FbxNode::ePivotActive);
    Animate(bone, destination.first, 1.0);
    Animate(bone, destination.second, 1.0);
    // Evaluated through set 0 before the conversion and through set 1 after it.
    const std::vector<FbxAffineMatrix> before = Globals(bone, 0);

    // Converts the stack's animation at 30 samples per second. The checks below show set 0 emptied
    // and set 1 keeping its pivot and order 3.
    mScene->GetRootNode()->ConvertPivotAnimation(mStack, true, 30.0, 0);

    ExpectSameGlobals(before, Globals(bone, 1));
    EXPECT_FALSE(FbxHasNonZeroXYZ(bone->GetRotationPivot(0)));
    // Set 1's rotation pivot Y, written as 3.0 by Arrange, is unchanged.
    EXPECT_EQ(bone->GetRotationPivot(1)[1], 3.0);
    int order = -1;
    bone->GetRotationOrder(1, order);
    EXPECT_EQ(order, 3);
}

TEST_F(PivotConversionTest, RecursiveConversionVisitsEveryDescendantOnce)
{
    // a -> b -> c, a -> d; e beside a stays as it is. Rotation offsets alone
    // shift the translations: a node converted twice, or not at all, moves.
    FbxNode* a = AddNode(mParent, "a");
    FbxNode* b = AddNode(a, "b");
    FbxNode* c = AddNode(b, "c");
    FbxNode* d = AddNode(a, "d");
    FbxNode* e = AddNode(mParent, "e");
    // The nodes get shifts 1 to 5 in order, so b's rotation offset X is 2 and e's is 5.
    double shift = 1.0;
    for (FbxNode* node : {a, b, c, d, e}) {
        node->SetRotationOffset(0, FbxVector4(shift, -shift, 0.5 * shift, 0.0));
        node->UpdateTransformFromPivots(0);
        node->LclRotation.Set(FbxDouble3{{0.0, 10.0 * shift, 0.0}});
        shift += 1.0;
    }
    // b's translation X, c's rotation Z and e's translation Y are animated; only b and c lie under
    // a.
    FbxAnimCurve* bTranslation = Animate(b, {kT, 0, true}, 1.0);
    FbxAnimCurve* cRotation = Animate(c, {kR, 2, false}, 1.0);
    FbxAnimCurve* eTranslation = Animate(e, {kT, 1, true}, 1.0);
    std::vector<std::vector<FbxAffineMatrix>> before;
    for (FbxNode* node : {a, b, c, d}) before.push_back(Globals(node));
    // Index 1 is the key at frame 4.
    const float bFirstKey = bTranslation->KeyGetValue(1), eFirstKey = eTranslation->KeyGetValue(1);

    // Called with default arguments from a, so only a's subtree is converted and e is left alone.
    a->ResetPivotSetAndConvertAnimation();

    int i = 0;
    for (FbxNode* node : {a, b, c, d}) {
        SCOPED_TRACE(node->GetName());
        ExpectSameGlobals(before[i++], Globals(node));
        EXPECT_FALSE(FbxHasNonZeroXYZ(node->GetRotationOffset(0)));
    }
    // b's rotation offset X of 2 is added into its translation X keys.
    EXPECT_FLOAT_EQ(bTranslation->KeyGetValue(1), bFirstKey + 2.0f);
    // c's rotation keys are not resampled; it still has the five that Animate added.
    EXPECT_EQ(cRotation->KeyGetCount(), 5);
    // e was not visited: its offset X stays 5 and its translation keys are unchanged.
    EXPECT_EQ(e->GetRotationOffset(0)[0], 5.0);
    EXPECT_EQ(eTranslation->KeyGetValue(1), eFirstKey);
}

TEST_F(PivotConversionTest, NodeWithoutAnimationConvertsItsStaticValuesOnly)
{
    FbxNode* bone = AddNode(mParent, "bone");
    const FbxVector4 v(1.0, -2.0, 0.5, 0.0);
    // The row names channels, but Animate is never called, so the bone has no curves.
    const PivotArrangement everything = {"everything", v, v * 2.0, v * -1.0, v * 0.5, FbxVector4(20.0, 30.0, 0.0, 0.0),
                                         FbxVector4(0.0, 0.0, -45.0, 0.0), 2, 0, {kT, 0, false}, {kT, 0, false},
                                         false};
    Arrange(bone, 0, everything);
    bone->LclTranslation.Set(FbxDouble3{{4.0, -1.0, 2.0}});
    bone->LclRotation.Set(FbxDouble3{{5.0, -10.0, 15.0}});
    bone->LclScaling.Set(FbxDouble3{{2.0, 0.5, 1.0}});
    const std::vector<FbxAffineMatrix> before = Globals(bone);
    const int curveNodes = CurveNodeCount();

    mScene->GetRootNode()->ResetPivotSetAndConvertAnimation();

    ExpectSameGlobals(before, Globals(bone));
    // Where there was no animation, the conversion creates no curve node.
    EXPECT_EQ(CurveNodeCount(), curveNodes);
    EXPECT_EQ(bone->LclTranslation.GetCurveNode(mLayer, false), nullptr);
    // The static translation takes in the folded pivot values, so it no longer reads 4.0, while
    // scaling Y keeps 0.5.
    EXPECT_NE(bone->LclTranslation.Get()[0], 4.0);
    EXPECT_EQ(bone->LclScaling.Get()[1], 0.5);
}

} // namespace pivot_conversion_test
