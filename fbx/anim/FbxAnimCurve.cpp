/*
 * Implements animation curve objects whose FbxAnimCurveKFCurve form wraps one KFCurve engine,
 * created in Construct and destroyed in DestructOwnParts or when SetKFCurve swaps it out. Nearly
 * every key method forwards to that engine, and when the engine is null it returns a fixed
 * fallback instead (0, -1, -1.0, false, an infinite time or a default flag). Extrapolation lives
 * in FbxAnimCurveBase fields. PushExtrapolation copies it into the engine before Store and
 * GetKFCurve, and Retrieve copies it back out. Key handles carry key objects made and destroyed by
 * global hooks, which RegisterAsCurveClass resets to the FbxAnimCurveKey functions.
 */
#include "fbx/anim/FbxAnimCurve.h"

#include "fbx/object/FbxManager.h"

#include <utility>

FBX_ABSTRACT_OBJECT_IMPLEMENT(FbxAnimCurveBase)
FBX_ABSTRACT_OBJECT_IMPLEMENT(FbxAnimCurve)
FBX_OBJECT_IMPLEMENT(FbxAnimCurveKFCurve)

// ---------------------------------------------------------------- key hooks

namespace {

// These hooks start as the FbxAnimCurveKey functions and are shared by every handle. A null create
// hook makes MakeOwned produce a handle with no key, and a null destroy hook means owned keys are
// never destroyed.
FbxAnimCurveKeyCreateFn gKeyCreate = &FbxAnimCurveKeyCreate;
FbxAnimCurveKeyCopyFn gKeyCopy = &FbxAnimCurveKeyCopy;
FbxAnimCurveKeyDestroyFn gKeyDestroy = &FbxAnimCurveKeyDestroy;

// Returns the engine key inside a handle, or null when the handle has no key object or its key
// object is not an FbxAnimCurveKey, as happens when a replaced create hook makes another type.
const KFCurveKey* KeyOf(const FbxAnimCurveKeyHandle& handle)
{
    auto* key = dynamic_cast<FbxAnimCurveKey*>(handle.GetKey());
    return key ? &key->GetKey() : nullptr;
}

} // namespace

void FbxAnimCurveKeySetCreateCallback(FbxAnimCurveKeyCreateFn fn) { gKeyCreate = fn; }
void FbxAnimCurveKeySetCopyCallback(FbxAnimCurveKeyCopyFn fn) { gKeyCopy = fn; }
void FbxAnimCurveKeySetDestroyCallback(FbxAnimCurveKeyDestroyFn fn) { gKeyDestroy = fn; }

// Moves the time, the key and the ownership, leaving the source with a null key and no ownership
// so that only this handle will destroy the key.
FbxAnimCurveKeyHandle::FbxAnimCurveKeyHandle(FbxAnimCurveKeyHandle&& other) noexcept
    : mTime(other.mTime), mKey(std::exchange(other.mKey, nullptr)), mOwnsKey(std::exchange(other.mOwnsKey, false))
{
}

FbxAnimCurveKeyHandle& FbxAnimCurveKeyHandle::operator=(FbxAnimCurveKeyHandle&& other) noexcept
{
    // A self-move must be skipped, or the owned key would be destroyed and then taken back as a
    // dangling pointer.
    if (this != &other) {
        // Releases the key this handle owns before taking the other's, through whichever destroy
        // hook is current at this moment.
        if (mOwnsKey && mKey && gKeyDestroy) gKeyDestroy(mKey);
        mTime = other.mTime;
        mKey = std::exchange(other.mKey, nullptr);
        mOwnsKey = std::exchange(other.mOwnsKey, false);
    }
    return *this;
}

FbxAnimCurveKeyHandle::~FbxAnimCurveKeyHandle()
{
    // The destroy hook is read at destruction, not at creation, so replacing it after a key was
    // made changes how that key is released.
    if (mOwnsKey && mKey && gKeyDestroy) gKeyDestroy(mKey);
}

FbxAnimCurveKeyHandle FbxAnimCurveKeyHandle::MakeOwned(FbxTime time)
{
    FbxAnimCurveKeyHandle handle(time, gKeyCreate ? gKeyCreate() : nullptr);
    // Ownership follows whether a key was actually made: with a null create hook, or one that
    // returns null, the handle holds no key and owns nothing.
    handle.mOwnsKey = handle.mKey != nullptr;
    return handle;
}

// ---------------------------------------------------------------- base

void FbxAnimCurveBase::Construct(const FbxObject* from)
{
    FbxObject::Construct(from);
    // The template's extrapolation is deliberately not taken over.
    mPreExtrapolation = KFCurveExtrapolation::Constant;
    mPreExtrapolationCount = 0;
    mPostExtrapolation = KFCurveExtrapolation::Constant;
    mPostExtrapolationCount = 0;
}

FbxObject& FbxAnimCurveBase::Copy(const FbxObject& other)
{
    // Nothing is copied when CanCopyFrom rejects other; the static_cast below is only reached once
    // that check has accepted it.
    if (CanCopyFrom(other)) {
        FbxObject::Copy(other);
        const auto& curve = static_cast<const FbxAnimCurveBase&>(other);
        mPreExtrapolation = curve.mPreExtrapolation;
        mPreExtrapolationCount = curve.mPreExtrapolationCount;
        mPostExtrapolation = curve.mPostExtrapolation;
        mPostExtrapolationCount = curve.mPostExtrapolationCount;
    }
    return *this;
}

bool FbxAnimCurveBase::GetTimeInterval(FbxTimeSpan& span)
{
    span.Set(FbxTime(0), FbxTime(0));
    return false;
}

// ---------------------------------------------------------------- curve

void FbxAnimCurveKFCurve::RegisterAsCurveClass(FbxManager&)
{
    // The allocator goes on FbxAnimCurve's class id, so objects requested through FbxAnimCurve are
    // made by FbxAnimCurveKFCurve::Allocate.
    FbxAnimCurve::ClassId.SetAllocator(&FbxAnimCurveKFCurve::Allocate);
    FbxAnimCurveKFCurve::ClassId = FbxAnimCurve::ClassId;
    FbxAnimCurveKFCurve::ClassId.SetNamePrefix("AnimCurve::");
    // Puts all three key hooks back to the FbxAnimCurveKey functions, undoing any earlier
    // replacement, so handles from KeyGet hold keys that KeyOf can read.
    FbxAnimCurveKeySetCreateCallback(&FbxAnimCurveKeyCreate);
    FbxAnimCurveKeySetCopyCallback(&FbxAnimCurveKeyCopy);
    FbxAnimCurveKeySetDestroyCallback(&FbxAnimCurveKeyDestroy);
}

void FbxAnimCurveKFCurve::Construct(const FbxObject* from)
{
    // The base runs first and resets extrapolation; then this curve gets its own engine, which it
    // owns until DestructOwnParts or SetKFCurve.
    FbxAnimCurveBase::Construct(from);
    mEngine = KFCurve::Create();
}

void FbxAnimCurveKFCurve::DestructOwnParts(bool recursive)
{
    // The engine is destroyed before the base parts. The pointer is nulled so that a second call
    // destroys nothing and later calls fall back to their no-engine results.
    if (mEngine) {
        KFCurve::Destroy(mEngine);
        mEngine = nullptr;
    }
    FbxObject::DestructOwnParts(recursive);
}

FbxObject& FbxAnimCurveKFCurve::Copy(const FbxObject& other)
{
    // The const_cast is needed because CopyFrom takes a mutable curve: it calls GetKFCurve on the
    // source, which pushes the source's extrapolation into the source's engine.
    if (CanCopyFrom(other))
        CopyFrom(const_cast<FbxAnimCurve&>(static_cast<const FbxAnimCurve&>(other)), true);
    return *this;
}

void FbxAnimCurveKFCurve::SetKFCurve(KFCurve* engine)
{
    // Passing the current engine keeps it. Passing null destroys it and leaves the curve without
    // an engine, after which the key methods return their fallbacks.
    if (mEngine && mEngine != engine) KFCurve::Destroy(mEngine);
    mEngine = engine;
}

void FbxAnimCurveKFCurve::SetColor(const float* color)
{
    // A null color, or a missing engine, leaves the color unchanged.
    if (mEngine && color) mEngine->SetColor(color);
}

// Precondition: mEngine is non-null, which Store and GetKFCurve check before calling. Each of the
// four settings gets its own attribute notification.
void FbxAnimCurveKFCurve::PushExtrapolation()
{
    const int count = mEngine->KeyGetCount();
    // The notification index is the last key, or 0 for an empty curve; with 5 keys it is 4.
    const int last = count > 0 ? count - 1 : 0;
    mEngine->SetPreExtrapolation(mPreExtrapolation);
    mEngine->NotifyChange(KFCurveChange::Attribute, last);
    mEngine->SetPreExtrapolationCount(mPreExtrapolationCount);
    mEngine->NotifyChange(KFCurveChange::Attribute, last);
    mEngine->SetPostExtrapolation(mPostExtrapolation);
    mEngine->NotifyChange(KFCurveChange::Attribute, last);
    mEngine->SetPostExtrapolationCount(mPostExtrapolationCount);
    mEngine->NotifyChange(KFCurveChange::Attribute, last);
}

void FbxAnimCurveKFCurve::KeyClear()
{
    if (mEngine) mEngine->KeyClear();
}

int FbxAnimCurveKFCurve::KeyGetCount() const { return mEngine ? mEngine->KeyGetCount() : 0; }

int FbxAnimCurveKFCurve::KeyAdd(FbxTime time, const FbxAnimCurveKeyHandle& key, int* lastIndex)
{
    // The fallbacks differ: 0 when there is no engine, -1 when the handle carries no readable
    // engine key, and otherwise the engine's index.
    if (!mEngine) return 0;
    const KFCurveKey* k = KeyOf(key);
    // The key's time comes from the time argument; the handle's own time field is not used.
    return k ? KeyAdd(time, *k, lastIndex) : -1;
}

bool FbxAnimCurveKFCurve::KeySet(int index, const FbxAnimCurveKeyHandle& key)
{
    const KFCurveKey* k = KeyOf(key);
    // Returns false, without touching the engine, when there is no engine or the handle has no
    // readable key.
    return mEngine && k && KeySet(index, *k);
}

bool FbxAnimCurveKFCurve::KeyRemove(int first, int last) { return mEngine && mEngine->KeyRemoveRange(first, last); }
bool FbxAnimCurveKFCurve::KeyRemove(int index) { return mEngine && mEngine->KeyRemove(index); }

FbxTime FbxAnimCurveKFCurve::KeyGetTime(int index) const
{
    // Without an engine the result is FbxTimeInfinite, not time 0.
    return mEngine ? mEngine->KeyGetTime(index) : FbxTime(FbxTimeInfinite);
}

void FbxAnimCurveKFCurve::KeySetTime(int index, FbxTime time)
{
    if (mEngine) mEngine->KeySetTime(index, time);
}

float FbxAnimCurveKFCurve::Evaluate(FbxTime time, int* lastIndex)
{
    return mEngine ? mEngine->Evaluate(time, lastIndex) : 0.0f;
}

float FbxAnimCurveKFCurve::EvaluateIndex(double index) { return mEngine ? mEngine->EvaluateIndex(index) : 0.0f; }

bool FbxAnimCurveKFCurve::GetTimeInterval(FbxTimeSpan& span)
{
    // Needs at least two keys; with fewer it returns false and leaves span as the caller passed
    // it, unlike the base, which writes {0, 0}. Keys at 0, 10 and 20 give the span [0, 20].
    if (!mEngine || mEngine->KeyGetCount() < 2) return false;
    span.Set(mEngine->KeyGetTime(0), mEngine->KeyGetTime(mEngine->KeyGetCount() - 1));
    return true;
}

bool FbxAnimCurveKFCurve::Store(KFCurveFieldWriter& out, bool legacy)
{
    if (!mEngine) return false;
    // Extrapolation is pushed first so that the written curve carries the object's current
    // settings. The legacy flag changes only the last argument, 4007 instead of 4008.
    PushExtrapolation();
    return mEngine->StoreToFile(out, false, false, legacy ? 4007 : 4008);
}

bool FbxAnimCurveKFCurve::Retrieve(KFCurveFieldReader& in)
{
    if (!mEngine) return false;
    // The extrapolation fields are copied back from the engine whether or not the read succeeded,
    // so after a failed read they hold whatever the engine has.
    bool ok = mEngine->Retrieve(in);
    mPreExtrapolation = mEngine->GetPreExtrapolation();
    mPreExtrapolationCount = mEngine->GetPreExtrapolationCount();
    mPostExtrapolation = mEngine->GetPostExtrapolation();
    mPostExtrapolationCount = mEngine->GetPostExtrapolationCount();
    return ok;
}

void FbxAnimCurveKFCurve::KeyReserve(int count)
{
    if (mEngine) mEngine->KeyReserveChecked(count);
}

void FbxAnimCurveKFCurve::BeginKeyEdit()
{
    if (mEngine) mEngine->BeginKeyEdit();
}

void FbxAnimCurveKFCurve::EndKeyEdit()
{
    if (mEngine) mEngine->EndKeyEdit();
}

int FbxAnimCurveKFCurve::KeyAdd(FbxTime time, int* lastIndex)
{
    if (!mEngine) return 0;
    // Builds a key with value 0 at time and adds it through the KFCurveKey overload; without an
    // engine nothing is added and 0 is returned.
    KFCurveKey key;
    key.Set(time, 0.0f);
    return KeyAdd(time, key, lastIndex);
}

void FbxAnimCurveKFCurve::KeySet(int index, FbxTime time, float value, int interpolation, int tangentMode,
                                 float data0, float data1, int weightedMode, float weight0, float weight1,
                                 float velocity0, float velocity1)
{
    if (mEngine)
        mEngine->KeySetAll(index, time, value, interpolation, tangentMode, data0, data1, weightedMode, weight0,
                           weight1, velocity0, velocity1);
}

int FbxAnimCurveKFCurve::KeyInsert(FbxTime time, int* lastIndex)
{
    // Returns 0 without an engine.
    return mEngine ? mEngine->KeyInsertKeepShape(time, lastIndex) : 0;
}

double FbxAnimCurveKFCurve::KeyFind(FbxTime time, int* lastIndex)
{
    // Returns -1.0 without an engine.
    return mEngine ? mEngine->KeyFind(time, lastIndex) : -1.0;
}

// The first engine argument is always false here; without an engine the result is false.
bool FbxAnimCurveKFCurve::KeyScaleValue(float factor) { return mEngine && mEngine->KeyScaleValue(false, factor); }

bool FbxAnimCurveKFCurve::KeyScaleValueAndTangent(float factor)
{
    return mEngine && mEngine->KeyScaleValueAndTangent(false, factor);
}

void FbxAnimCurveKFCurve::KeySetTCB(int index, FbxTime time, float value, float tension, float continuity,
                                    float bias)
{
    if (mEngine) mEngine->KeySetTCB(index, time, value, tension, continuity, bias);
}

int FbxAnimCurveKFCurve::KeyGetInterpolation(int index) const
{
    // The no-engine fallbacks, cubic here and automatic tangent in KeyGetTangentMode, match the
    // default arguments of KeySet.
    return mEngine ? mEngine->KeyGetInterpolation(index) : static_cast<int>(KFCurveFlag::Cubic);
}

void FbxAnimCurveKFCurve::KeySetInterpolation(int index, int interpolation)
{
    if (mEngine) mEngine->KeySetInterpolation(index, interpolation);
}

int FbxAnimCurveKFCurve::KeyGetConstantMode(int index) const
{
    return mEngine ? mEngine->KeyGetConstantMode(index) : 0;
}

int FbxAnimCurveKFCurve::KeyGetTangentMode(int index, bool includeOverrides) const
{
    return mEngine ? mEngine->KeyGetTangentMode(index, includeOverrides) : static_cast<int>(KFCurveFlag::TangeantAuto);
}

void FbxAnimCurveKFCurve::KeySetConstantMode(int index, int mode)
{
    if (mEngine) mEngine->KeySetConstantMode(index, mode);
}

void FbxAnimCurveKFCurve::KeySetTangentMode(int index, int mode)
{
    if (mEngine) mEngine->KeySetTangentMode(index, mode);
}

FbxAnimCurveKeyHandle FbxAnimCurveKFCurve::KeyGet(int index) const
{
    // The handle is made before the engine check, so even without an engine the caller gets an
    // owned handle at time 0 holding a fresh key from the create hook.
    FbxAnimCurveKeyHandle handle = FbxAnimCurveKeyHandle::MakeOwned(FbxTime(0));
    if (!mEngine) return handle;
    const KFCurveKey key = mEngine->KeyGet(index);
    // The time always comes from the engine key. The full key is copied only when the create hook
    // made an FbxAnimCurveKey; otherwise the handle carries the time alone.
    handle.SetTime(FbxTime(key.mTime));
    if (auto* object = dynamic_cast<FbxAnimCurveKey*>(handle.GetKey())) object->GetKey() = key;
    return handle;
}

float FbxAnimCurveKFCurve::KeyGetValue(int index) const { return mEngine ? mEngine->KeyGetValue(index) : 0.0f; }

void FbxAnimCurveKFCurve::KeySetValue(int index, float value)
{
    if (mEngine) mEngine->KeySetValue(index, value);
}

void FbxAnimCurveKFCurve::KeyIncValue(int index, float value)
{
    if (!mEngine) return;
    // Edits the stored entry in place, then reports a value change for that key, since the direct
    // write alone does not notify the engine. A value of 2 with 3 added becomes 5.
    mEngine->KeyGetEntry(index).mValue += value;
    mEngine->NotifyChange(KFCurveChange::Value, index);
}

void FbxAnimCurveKFCurve::KeyMultValue(int index, float factor)
{
    if (!mEngine) return;
    // Same pattern as KeyIncValue: a value of 2 times 1.5 gives 3, followed by a value
    // notification for index.
    mEngine->KeyGetEntry(index).mValue *= factor;
    mEngine->NotifyChange(KFCurveChange::Value, index);
}

void FbxAnimCurveKFCurve::KeyMultTangent(int index, float factor)
{
    if (mEngine) mEngine->KeyMultTangent(index, factor);
}

void FbxAnimCurveKFCurve::KeySetBreak(int index, bool on)
{
    if (mEngine) mEngine->KeySetBreak(index, on);
}

bool FbxAnimCurveKFCurve::KeyGetBreak(int index) const { return mEngine && mEngine->KeyGetBreak(index); }

float FbxAnimCurveKFCurve::KeyGetLeftDerivative(int index)
{
    return mEngine ? mEngine->KeyGetLeftDerivative(index) : 0.0f;
}

void FbxAnimCurveKFCurve::KeySetLeftDerivative(int index, float derivative)
{
    if (mEngine) mEngine->KeySetLeftDerivative(index, derivative);
}

float FbxAnimCurveKFCurve::KeyGetLeftAuto(int index, bool applyOvershootProtection)
{
    return mEngine ? mEngine->KeyGetLeftAuto(index, applyOvershootProtection) : 0.0f;
}

FbxAnimCurveTangentInfo FbxAnimCurveKFCurve::KeyGetLeftTangentInfo(int index)
{
    // Without an engine a default-constructed tangent is returned.
    return mEngine ? mEngine->KeyGetLeftTangent(index) : FbxAnimCurveTangentInfo();
}

void FbxAnimCurveKFCurve::KeySetLeftTangentInfo(int index, const FbxAnimCurveTangentInfo& info, bool forceDerivative)
{
    if (mEngine) mEngine->KeySetLeftTangent(index, info, forceDerivative);
}

float FbxAnimCurveKFCurve::KeyGetRightDerivative(int index)
{
    return mEngine ? mEngine->KeyGetRightDerivative(index) : 0.0f;
}

void FbxAnimCurveKFCurve::KeySetRightDerivative(int index, float derivative)
{
    if (mEngine) mEngine->KeySetRightDerivative(index, derivative);
}

float FbxAnimCurveKFCurve::KeyGetRightAuto(int index, bool applyOvershootProtection)
{
    return mEngine ? mEngine->KeyGetRightAuto(index, applyOvershootProtection) : 0.0f;
}

FbxAnimCurveTangentInfo FbxAnimCurveKFCurve::KeyGetRightTangentInfo(int index)
{
    return mEngine ? mEngine->KeyGetRightTangent(index) : FbxAnimCurveTangentInfo();
}

void FbxAnimCurveKFCurve::KeySetRightTangentInfo(int index, const FbxAnimCurveTangentInfo& info, bool forceDerivative)
{
    if (mEngine) mEngine->KeySetRightTangent(index, info, forceDerivative);
}

bool FbxAnimCurveKFCurve::KeyIsLeftWeighted(int index) const { return mEngine && mEngine->KeyIsLeftWeighted(index); }
bool FbxAnimCurveKFCurve::KeyIsRightWeighted(int index) const { return mEngine && mEngine->KeyIsRightWeighted(index); }

float FbxAnimCurveKFCurve::KeyGetLeftWeight(int index) const
{
    return mEngine ? mEngine->KeyGetLeftTangentWeight(index) : 0.0f;
}

float FbxAnimCurveKFCurve::KeyGetRightWeight(int index) const
{
    return mEngine ? mEngine->KeyGetRightTangentWeight(index) : 0.0f;
}

void FbxAnimCurveKFCurve::KeySetLeftWeight(int index, float weight, bool adjustTangent)
{
    if (mEngine) mEngine->KeySetLeftTangentWeight(index, weight, adjustTangent);
}

void FbxAnimCurveKFCurve::KeySetRightWeight(int index, float weight, bool adjustTangent)
{
    if (mEngine) mEngine->KeySetRightTangentWeight(index, weight, adjustTangent);
}

float FbxAnimCurveKFCurve::KeyGetLeftVelocity(int index) const
{
    return mEngine ? mEngine->KeyGetLeftVelocity(index) : 0.0f;
}

float FbxAnimCurveKFCurve::KeyGetRightVelocity(int index) const
{
    return mEngine ? mEngine->KeyGetRightVelocity(index) : 0.0f;
}

float FbxAnimCurveKFCurve::EvaluateLeftDerivative(FbxTime time, int* lastIndex)
{
    return mEngine ? mEngine->EvaluateLeftDerivative(time, lastIndex) : 0.0f;
}

float FbxAnimCurveKFCurve::EvaluateRightDerivative(FbxTime time, int* lastIndex)
{
    return mEngine ? mEngine->EvaluateRightDerivative(time, lastIndex) : 0.0f;
}

void FbxAnimCurveKFCurve::CopyFrom(FbxAnimCurve& other, bool withKeys)
{
    // The base copy brings over the extrapolation fields first. The source engine is then read
    // through GetKFCurve, which pushes the source's extrapolation into it before mEngine copies
    // from it, with withKeys passed through.
    FbxAnimCurveBase::Copy(other);
    KFCurve* source = other.GetKFCurve();
    if (mEngine && source) mEngine->CopyFrom(*source, withKeys);
}

float FbxAnimCurveKFCurve::GetValue(int index) const
{
    // The index picks a destination property of the root property. Its float is read when that
    // property is valid; otherwise the engine's default value, and with no engine 0.
    FbxProperty channel = RootProperty().GetDstProperty(index);
    if (channel.IsValid()) return channel.GetFloat();
    return mEngine ? mEngine->GetDefaultValue() : 0.0f;
}

void FbxAnimCurveKFCurve::SetValue(float value, int index)
{
    // Mirrors GetValue: writes the connected property when it is valid, else the engine default,
    // and with neither the value is dropped.
    FbxProperty channel = RootProperty().GetDstProperty(index);
    if (channel.IsValid())
        channel.SetFloat(value);
    else if (mEngine)
        mEngine->SetDefaultValue(value);
}

KFCurve* FbxAnimCurveKFCurve::GetKFCurve()
{
    if (!mEngine) return nullptr;
    // Extrapolation is pushed on every call, so a caller working on the engine directly sees the
    // object's current settings.
    PushExtrapolation();
    return mEngine;
}

int FbxAnimCurveKFCurve::KeyAdd(FbxTime time, const KFCurveKey& key, int* lastIndex)
{
    return mEngine ? mEngine->KeyAdd(time, key, lastIndex) : 0;
}

bool FbxAnimCurveKFCurve::KeySet(int index, const KFCurveKey& key) { return mEngine && mEngine->KeySet(index, key); }
