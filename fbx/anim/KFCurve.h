#pragma once
// The curve engine behind an animation curve: keys in pooled blocks, their
// tangents, evaluation, and storing to and reading from FBX fields. Its
// members are defined by job:
//   KFCurve.cpp          creation, key lookup and setting, shared key
//                        attributes, change notification, selection,
//                        whole-curve value operations and statistics
//   KFCurveStorage.cpp   key storage: reserving, shrinking, moving key blocks
//   KFCurveEdit.cpp      editing keys: values, interpolation, tangent modes,
//                        weights, velocities; adding, removing, copying
//   KFCurveSpan.cpp      spans of keys: inserting while keeping the shape,
//                        replacing, moving, offsetting, appending curves
//   KFCurveEvaluate.cpp  tangent rules (auto, clamped, TCB), evaluation at a
//                        time, derivatives, extrema
//   KFCurveStore.cpp     storing a curve as FBX fields
//   KFCurveRetrieve.cpp  reading a curve back, older key formats included
//   KFCurvePools.cpp     the key-block and attribute pools all curves share
//   KFCurveKey.cpp       the packed bits of one key (KFCurveKey.h)

#include <cstddef>
#include <cstdint>

#include "fbx/anim/KFCurveKey.h"
#include "fbx/base/FbxArray.h"
#include "fbx/base/FbxTime.h"

class KFCurve;
class KFCurveFieldReader;
class KFCurveFieldWriter;

// One key slot of a key block.
struct KFCurveKeyEntry
{
    int64_t mTime;
    KFCurveKeyAttr* mAttr;
    float mValue;
};

// What listeners receive when changes are delivered.
struct KFCurveChangeRecord
{
    uint32_t mFlags;
    uint32_t mReserved;
    int mFirstIndex;
    int mLastIndex;
    int mCount;
};

using KFCurveCallback = void (*)(KFCurve* curve, KFCurveChangeRecord* change, void* data);

// Change kinds of the notification word.
struct KFCurveChange
{
    enum : uint32_t
    {
        DefaultValue = 0x1,
        Key = 0x10,
        Selection = 0x100,
        Destroyed = 0x200,
        KeyAdded = 0x800,
        KeyRemoved = 0x1000,
        KeyValue = 0x2000,
        KeyTime = 0x4000,
        KeyAttribute = 0x8000,

        Value = 0x2010,
        Time = 0x4010,
        Attribute = 0x8010,
        WholeKey = 0xE010,
        Added = 0x810,
        Removed = 0x1010
    };
};

// Extrapolation modes before the first and after the last key.
struct KFCurveExtrapolation
{
    enum : int
    {
        Constant = 1,
        Repetition = 2,
        Mirror = 3,
        KeepSlope = 4
    };
};

// A whole tangent side of a key. The left side lives in the previous key.
struct KeyTangent
{
    float mDerivative = 0.0f;
    float mWeight = KFCurveDefaultWeight;
    float mVelocity = 0.0f;
    float mAutoValue = 0.0f;
    bool mWeighted = false;
    bool mVelocityMode = false;
};
using KeyLeftTangent = KeyTangent;
using KeyRightTangent = KeyTangent;

// Bias formulas of auto tangents (slopes sL, sR on both sides of a key).
double AutoBiasToLeftDerivative(double bias, double sL, double sR);
double AutoBiasToRightDerivative(double bias, double sL, double sR);
double LeftDerivativeToAutoBias(double derivative, double sL, double sR);
double RightDerivativeToAutoBias(double derivative, double sL, double sR);

// The curve engine: keys in pooled blocks, each pointing at a possibly
// shared attribute; default value; extrapolation; change notification with
// nestable modification blocks.
class KFCurve
{
public:
    // Block size of the pool in bytes, and the keys one block holds with the
    // real slot size of this build.
    static constexpr int BlockBytes = 1024;
    static constexpr int KeysPerBlock = BlockBytes / static_cast<int>(sizeof(KFCurveKeyEntry));
    // The block table grows by this many entries.
    static constexpr int TableStep = 64;
    static constexpr int64_t OpenStart = -INT64_MAX;
    static constexpr int64_t OpenEnd = INT64_MAX;

    // Process-wide pools: made by the first manager (or the first curve that
    // needs them) and freed by the last manager.
    static void InitGlobals();
    static void ReleaseGlobals();
    static int GetBlockSize();
    static int64_t GetBlockBytes();
    // The minimum spacing of moved keys (set by every construction).
    static FbxTime GetMinimumKeySpacing();

    static KFCurve* Create();
    static void Destroy(KFCurve* curve);

    KFCurve();
    virtual ~KFCurve();
    KFCurve(const KFCurve&) = delete;
    KFCurve& operator=(const KFCurve&) = delete;

    // Key access (indexes 0..count-1, unchecked).
    int KeyGetCount() const { return mKeyCount; }
    FbxTime KeyGetTime(int index) const { return FbxTime(Entry(index).mTime); }
    float KeyGetValue(int index) const { return Entry(index).mValue; }
    int KeyGetInterpolation(int index) const { return static_cast<int>(Flags(index) & KFCurveFlag::InterpolationMask); }
    int KeyGetConstantMode(int index) const { return static_cast<int>(Flags(index) & KFCurveFlag::ConstantMask); }
    int KeyGetTangentMode(int index, bool withGeneric = false) const;
    int KeyGetWeightedMode(int index) const { return static_cast<int>(Flags(index) & KFCurveFlag::WeightedMask); }
    float KeyGetDataFloat(int index, int word) const;
    KFCurveKey KeyGet(int index) const;
    KFCurveKeyEntry& KeyGetEntry(int index) { return Entry(index); }
    const KFCurveKeyEntry& KeyGetEntry(int index) const { return Entry(index); }
    bool KeyGetBreak(int index) const { return (Flags(index) & KFCurveFlag::GenericBreak) != 0; }

    // Fractional index of a time: whole on a key, -0.5 before the first,
    // count - 0.5 after the last, -1 without keys.
    double KeyFind(FbxTime time, int* hint = nullptr);

    // Writing keys in place.
    bool KeySet(int index, const KFCurveKey& key);
    bool KeySetFromCurve(int index, KFCurve& source, int sourceIndex);
    void KeyAttrSet(int index, const KFCurveKeyBits& contents);
    void SetDefaultValue(float value);
    float GetDefaultValue() const { return mDefaultValue; }
    float* GetColor() { return mColor; }
    void SetColor(const float* color);
    void SetUserInt(int value) { mUserInt = value; }
    int GetUserInt() const { return mUserInt; }

    // Attribute sharing.
    void KeyAttrUnshare(int index);
    void KeyAttrMerge(int first, int last);
    void KeyAttrMakeOwn(int index) { KeyAttrUnshare(index); }

    // Change notification.
    void NotifyChange(uint32_t flags, int index);
    void BeginKeyEdit();
    void EndKeyEdit();
    void CallbackRegister(KFCurveCallback callback, void* data);
    void CallbackUnregister(KFCurveCallback callback, void* data);
    void SetNotifyImmediate(bool on);
    void ResetChangeInfo();
    uint32_t GetModificationCount() const { return mModificationCount; }
    int GetKeyChangeCount() const { return static_cast<int>(mModificationCount & 0xFFFFu); }
    void AddModificationCount(uint32_t n) { mModificationCount += n; }

    void SetMergeAttributes(bool on) { SetState(0x2, on); }
    void SetMergeThreshold(int n) { mMergeThreshold = n <= 2 ? 2 : n; }
    void SetCompactionHoldA(bool on) { SetState(0x4, on); }
    bool GetCompactionHoldA() const { return (mState & 0x4) != 0; }
    void SetCompactionHoldB(bool on) { SetState(0x8, on); }
    bool GetCompactionHoldB() const { return (mState & 0x8) != 0; }
    bool IsCompactionHeld() const { return (mState & 0xC) != 0; }

    // Whole-curve operations.
    void KeySelectAll();
    void KeyUnselectAll();
    int KeyGetSelectionCount() const;
    void KeyTangentHideAll();
    bool KeySetValueAll(bool selectedOnly, float value);
    bool KeyScaleValue(bool selectedOnly, float factor);
    bool KeyScaleValueAndTangent(bool selectedOnly, float factor);
    bool KeyScaleTangent(bool selectedOnly, float factor);
    void KeyFindValueRange(FbxArray<int>& indexes, int first, int last, float low, float high) const;
    void KeyGetIntervalStats(FbxTime& mean, FbxTime& shortest, FbxTime& longest) const;
    int IsUniformlySampled(FbxTime& firstTime, FbxTime& interval) const;
    bool HasFlatAutoKey() const;
    int KeyGetCountAll() const;
    int KeyMapExtendedIndex(int n, int& region) const;
    bool CheckBlockTable() const;

    // Extrapolation.
    void SetPreExtrapolation(int mode) { mPreExtrapolation = mode; }
    int GetPreExtrapolation() const { return mPreExtrapolation; }
    void SetPreExtrapolationCount(int count) { mPreExtrapolationCount = count; }
    int GetPreExtrapolationCount() const { return mPreExtrapolationCount; }
    void SetPostExtrapolation(int mode) { mPostExtrapolation = mode; }
    int GetPostExtrapolation() const { return mPostExtrapolation; }
    void SetPostExtrapolationCount(int count) { mPostExtrapolationCount = count; }
    int GetPostExtrapolationCount() const { return mPostExtrapolationCount; }

    // Evaluation.
    float Evaluate(FbxTime time, int* hint = nullptr);
    float EvaluateCached(FbxTime time, int* hint = nullptr);
    float EvaluateIndex(double index);
    double KeyFindExtrapolated(FbxTime time, int* hint = nullptr);
    float EvaluateLeftDerivative(FbxTime time, int* hint = nullptr);
    float EvaluateRightDerivative(FbxTime time, int* hint = nullptr);
    bool ResetEvaluationCache();
    void SetEvaluationCache(FbxTime time, double value);
    bool HasEvaluationCache() const { return mCachedTime != FbxTimeInfinite; }
    float GetCachedValue() const { return mCachedValue; }
    FbxTime GetCachedTime() const { return FbxTime(mCachedTime); }

    // Key derivatives, auto values, weights and velocities.
    float KeyGetRightDerivative(int index);
    float KeyGetLeftDerivative(int index);
    float KeyGetRightAuto(int index, bool applyClamp = false);
    float KeyGetLeftAuto(int index, bool applyClamp = false);
    bool KeyIsFlatAuto(int index);
    void KeyGetClampState(int index, bool& leftFlat, bool& rightFlat) const;
    bool KeyIsLeftWeighted(int index) const;
    bool KeyIsRightWeighted(int index) const;
    float KeyGetLeftTangentWeight(int index) const;
    float KeyGetRightTangentWeight(int index) const;
    bool KeyIsLeftVelocity(int index) const;
    bool KeyIsRightVelocity(int index) const;
    float KeyGetLeftVelocity(int index) const;
    float KeyGetRightVelocity(int index) const;
    void KeyGetNeighbourSlopes(int index, double& sL, double& sR) const;
    float KeyGetClampProgressiveDerivative(int index) const;
    float KeyLeftDerivativeFromBias(int index, double bias) const;
    float KeyRightDerivativeFromBias(int index, double bias) const;
    float KeyLeftBiasFromDerivative(int index, double derivative) const;
    float KeyRightBiasFromDerivative(int index, double derivative) const;
    void KeyDerivativesFromBiases(int index, double leftBias, double rightBias, float& left, float& right) const;
    void KeyDerivativesFromBiases(double sL, double sR, double leftBias, double rightBias, float& left,
                                  float& right) const;
    void KeyBiasesFromDerivatives(int index, double left, double right, float& leftBias, float& rightBias) const;
    void KeyBiasesFromDerivatives(double sL, double sR, double left, double right, float& leftBias,
                                  float& rightBias) const;

    // Extrema inside the plain cubic segment from key index to index + 1.
    int FindExtremumTimes(int index, FbxTime& time1, FbxTime& time2);
    int FindExtremumValues(int index, float& value1, float& value2);
    int FindExtrema(int index, FbxTime& time1, float& value1, FbxTime& time2, float& value2);

    // Tangent editing.
    void KeySetRightDerivative(int index, float derivative);
    void KeySetLeftDerivative(int index, float derivative);
    void KeySetRightAuto(int index, float bias);
    void KeySetLeftAuto(int index, float bias);
    void KeyIncRightDerivative(int index, float increment);
    void KeyIncLeftDerivative(int index, float increment);
    void KeyMultDerivative(int index, float factor);
    float KeyGetRightBezierTangent(int index);
    float KeyGetLeftBezierTangent(int index);
    void KeySetRightBezierTangent(int index, float handle);
    void KeySetLeftBezierTangent(int index, float handle);
    void KeySetRightTangentWeightedMode(int index, bool on);
    void KeySetLeftTangentWeightedMode(int index, bool on);
    void KeySetRightTangentVelocityMode(int index, bool on);
    void KeySetLeftTangentVelocityMode(int index, bool on);
    void KeySetRightTangentWeight(int index, float weight, bool adjustTangent = false);
    void KeySetLeftTangentWeight(int index, float weight, bool adjustTangent = false);
    void KeySetRightTangentVelocity(int index, float velocity);
    void KeySetLeftTangentVelocity(int index, float velocity);
    KeyRightTangent KeyGetRightTangent(int index);
    KeyLeftTangent KeyGetLeftTangent(int index);
    void KeySetRightTangent(int index, const KeyRightTangent& tangent, bool forceDerivative = false);
    void KeySetLeftTangent(int index, const KeyLeftTangent& tangent, bool useDerivative = false);
    static void KeyComputeTCBFromDerivatives(double& tension, double& continuity, double& bias, double left,
                                             double right, const KFCurve& curve, int index);

    // Adding, removing and setting keys.
    int KeyAdd(FbxTime time, const KFCurveKey& key, int* lastIndex = nullptr);
    int KeyAddFromCurve(FbxTime time, KFCurve& source, int sourceIndex, int* lastIndex = nullptr);
    int KeyInsert(FbxTime time, int* lastIndex = nullptr);
    int KeyAppendFromCurve(FbxTime time, KFCurve& source, int sourceIndex);
    int KeyAppendFast(FbxTime time, float value);
    bool KeyRemove(int index);
    bool KeyRemoveRange(int first, int last);
    bool KeyRemoveBetween(FbxTime start, FbxTime end, bool inclusive);
    void KeySetAll(int index, FbxTime time, float value, int interpolation, int tangentMode, float data0,
                   float data1, int weightedMode, float weight0, float weight1, float velocity0, float velocity1);
    void KeySetTCB(int index, FbxTime time, float value, float tension, float continuity, float bias);
    void KeySetValue(int index, float value);
    void KeySetTime(int index, FbxTime time);
    void KeySetInterpolation(int index, int interpolation);
    void KeySetConstantMode(int index, int mode);
    void KeySetBreak(int index, bool on);
    void KeySetInterpolationAll(bool selectedOnly, int interpolation);
    void KeySetTangentModeAll(bool selectedOnly, int tangentMode);
    void KeySetTangentMode(int index, int mode, bool noTimeIndependent = false);
    void KeySetTangentWeightMode(int index, int mode, int mask);
    void KeySetTangentVelocityMode(int index, int mode, int mask);
    void KeySetDataValue(int index, int column, float value);
    void KeySetDataFloat(int index, int word, float value);
    void KeyMultTangent(int index, float factor);

    // Span operations.
    static constexpr int ContinuitySmooth = 0;
    static constexpr int ContinuityTension = 0x100000;
    static constexpr int ContinuityBreak = 0x200000;
    static constexpr int ContinuityKeepShape = 0x400000;
    // Keys the curve at its cached time with its cached value (a time other
    // than infinite first becomes the cached time).
    void KeyAddCached(int* lastIndex, int interpolation, int tangentMode, int continuity, bool setAttributes,
                      FbxTime time = FbxTime(FbxTimeInfinite), double indexTolerance = 0.0);
    int KeyInsertKeepShape(FbxTime time, int* lastIndex = nullptr);
    void Replace(KFCurve& source, FbxTime start, FbxTime end, bool keepSpanTimes, bool fillEmpty,
                 FbxTime timeOffset);
    void ReplaceOffset(KFCurve& source, FbxTime start, FbxTime end, float valueOffset, float afterOffset,
                       bool mirror, bool mirrorAfter, bool keepSpanTimes, bool fillEmpty, FbxTime timeOffset);
    void ReplaceScaled(KFCurve& source, FbxTime start, FbxTime end, float scaleStart, float scaleEnd,
                       bool keepSpanTimes, bool fillEmpty, FbxTime timeOffset);
    int KeyMove(int index, FbxTime time);
    bool KeyOffsetAll(bool selectedOnly, FbxTime deltaTime, float deltaValue);
    void AppendCurve(KFCurve& source, FbxTime firstKeyTime, const KeyLeftTangent& junction);
    void AppendCurve(KFCurve& source, FbxTime firstKeyTime, float derivative, float weight, float velocity,
                     float autoValue, bool weighted, bool velocityMode);

    // Whole-curve copies.
    void CopyFrom(KFCurve& source, bool withKeys = true);
    KFCurve* Copy(FbxTime start = FbxTime(OpenStart), FbxTime end = FbxTime(OpenEnd));

    // Stored form: the body of a curve in a file. Key versions 4007 and
    // 4008 write key arrays, older ones the per-key list.
    bool StoreToFile(KFCurveFieldWriter& out, bool onlyDefault = false, bool withColor = false, int keyVersion = 4008);
    void StoreKeyArrays(KFCurveFieldWriter& out, int keyVersion);
    // The comment lines naming stored flag words and data words (text files).
    static void StoreFlagComments(KFCurveFieldWriter& out, const uint32_t* flags, int runs);
    static void StoreDataComments(KFCurveFieldWriter& out, const uint32_t* flags, const uint32_t* words, int runs);

    // Reading a stored body back. Retrieve and the create forms need a
    // "Default" field in the current block; RetrieveFromFile expects it
    // current. A read replaces the whole curve and runs no change callbacks.
    bool Retrieve(KFCurveFieldReader& in, bool onlyDefault = false, bool withColor = false);
    static KFCurve* CreateOrRetrieve(KFCurveFieldReader& in, KFCurve* curve, bool onlyDefault = false,
                                     bool withColor = false);
    static KFCurve* CreateFromFile(KFCurveFieldReader& in, bool onlyDefault = false, bool withColor = false);
    bool RetrieveFromFile(KFCurveFieldReader& in, bool onlyDefault = false, bool withColor = false);
    void RetrieveKeyArrays(KFCurveFieldReader& in, int keyVersion);
    // Nothing without a reader.
    void RetrieveExtrapolation(KFCurveFieldReader* in);

    // Storage.
    bool KeyReserve(int count, bool releaseKeys = false);
    void KeyReserveChecked(int count, bool releaseKeys = false);
    void KeyClear();
    void KeyShrink();
    void KeyAdoptBlocks(KFCurveKeyEntry* const* blocks, int count);
    int GetCapacity() const { return mCapacity; }
    int GetLastBlockIndex() const { return mLastBlock; }
    int GetTableEntries() const { return mCapacity / KeysPerBlock; }
    KFCurveKeyEntry* GetBlock(int index) const { return mBlocks ? mBlocks[index] : nullptr; }

private:
    KFCurveKeyEntry& Entry(int index) const { return mBlocks[index / KeysPerBlock][index % KeysPerBlock]; }
    uint32_t Flags(int index) const
    {
        const KFCurveKeyAttr* attr = Entry(index).mAttr;
        return attr ? attr->mFlags : 0;
    }
    const KFCurveKeyAttr& Attr(int index) const;
    void SetState(uint32_t bit, bool on) { mState = on ? (mState | bit) : (mState & ~bit); }
    void Deliver();
    void InvalidateCache() { mCachedTime = FbxTimeInfinite; }
    // The attribute of a key made its own, ready to change.
    KFCurveKeyAttr& OwnAttr(int index);
    // Stores new attribute contents by the make-own rule; true when changed.
    bool ChangeAttr(int index, const KFCurveKeyBits& contents);
    // First index whose time is not before the time, with the exact-hit flag.
    int FindIndex(int64_t time, int* hint, bool& exact);
    // Room for count keys including their blocks; false when it cannot grow.
    bool EnsureStorage(int count);
    void MoveUpFrom(int position);
    void MoveDown(int from, int to, int count);
    void ReleaseAllAttrs();
    void FreeStorage();
    void SlopeValues(int index, double& sL, double& sR) const;
    float AutoLeftRule(int index, uint32_t genericFlags, double bias) const;
    float AutoRightRule(int index, double bias) const;
    double SolveWeightedParameter(double u, double wR, double wL) const;
    void SegmentControls(int i, int j, float& p0, float& p1, float& p2, float& p3, bool& weighted, float& wR,
                         float& wL, float& delta);
    void ScaleValues(bool selectedOnly, float factor, bool tangents, bool values);
    void StoreOldKeyList(KFCurveFieldWriter& out, int keyVersion);
    struct OldKeyReader;
    // Reads the per-key list; bad marks the keys to drop afterwards.
    void RetrieveOldKeyList(KFCurveFieldReader& in, int keyVersion, int count, FbxArray<int>& bad);
    // The key arrays, step by step: times (giving the count), values, attributes.
    int RetrieveKeyTimes(KFCurveFieldReader& in);
    void RetrieveKeyValues(KFCurveFieldReader& in, int count);
    struct RetrievedAttrs;
    void RetrieveShareAttrs(const RetrievedAttrs& attrs, int count);
    struct LegacyTangents;
    void ConvertLegacyTangents();
    void SetTangentSideBit(int index, bool left, uint32_t bit, bool on);
    bool RightSideHas(int i, uint32_t bit) const;
    bool LeftSideHas(int i, uint32_t bit) const;
    float FromSlopes(int i, double x, double (*formula)(double, double, double)) const;
    // Keying at the cached time, step by step.
    struct CachedKey;
    KFCurveKey DescribeCachedKey(const CachedKey& add) const;
    void SaveCachedKeyRecords(CachedKey& add, int low, int high);
    bool StoreCachedKey(CachedKey& add, const KFCurveKey& key, int low, int* lastIndex, bool setAttributes);
    void ApplyContinuityJump(CachedKey& add);
    void ApplyCachedKeyTangents(CachedKey& add);
    // The neighbour of a new last (before) or first key takes its saved
    // record again on the side facing the new key.
    void ReapplyNeighbourRecord(int k, const KeyTangent& record, bool before);
    void SplitWeightedSegment(CachedKey& add);
    void RefitKeptShape(CachedKey& add);
    // Replacing a span, phase by phase.
    struct SpanEdit;
    struct SpanPlace;
    void ReplaceSpan(KFCurve& source, FbxTime start, FbxTime end, bool keepSpanTimes, bool fillEmpty,
                     FbxTime timeOffset, const SpanEdit& edit);
    static SpanPlace LocateSpan(KFCurve& source, FbxTime start, FbxTime end, bool keepSpanTimes, FbxTime timeOffset);
    void FillEmptySpan(KFCurve& source, const SpanPlace& place);
    int CopySpanKeys(KFCurve& source, const SpanPlace& place, FbxTime timeOffset, const SpanEdit& edit);
    void RestoreSpanDerivatives(const SpanPlace& place, float leftDerivative, float rightDerivative, int lastAdded);
    void OffsetKeysAfterSpan(FbxTime destEnd, const SpanEdit& edit);
    int ReaddKey(int index, FbxTime time, float valueDelta);

    float mColor[3];
    float mDefaultValue;
    uint32_t mModificationCount;
    uint32_t mState;
    int mMergeThreshold;
    int mEditNesting;
    KFCurveKeyEntry** mBlocks;
    int mKeyCount;
    int mCapacity;
    int mLastBlock;
    int mPreExtrapolation;
    int mPreExtrapolationCount;
    int mPostExtrapolation;
    int mPostExtrapolationCount;
    int mUserInt;
    int mFindHint;
    int64_t mCachedTime;
    float mCachedValue;
    KFCurveChangeRecord mChange;
    FbxArray<KFCurveCallback> mCallbacks;
    FbxArray<void*> mCallbackData;
};
