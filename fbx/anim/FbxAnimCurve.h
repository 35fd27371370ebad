/*
 * Declares animation curves as FBX objects whose key data lives in a KFCurve engine, together with
 * the key handles used to pass keys in and out. FbxAnimCurveBase keeps the four extrapolation
 * settings as plain fields, and FbxAnimCurve is the abstract key interface, addressed by key
 * index. FbxAnimCurveKFCurve implements it over one owned engine. It copies the extrapolation
 * fields into the engine before storing it or handing it out, and back out after retrieving. Key
 * handles pair a time with a key object made and freed through global hooks, so the hooks in place
 * when a handle is made and when it goes decide what it holds and how it is released.
 */
#pragma once

// Animation curves: FBX objects that own one curve engine and expose its key
// interface. FbxAnimCurve declares the interface; FbxAnimCurveKFCurve is the
// one implementation, and every curve is created through the FbxAnimCurve
// class (its allocator makes an FbxAnimCurveKFCurve), so a curve's class id
// is always FbxAnimCurve.

#include "fbx/anim/KFCurve.h"
#include "fbx/anim/KFCurveKey.h"
#include "fbx/base/FbxTime.h"
#include "fbx/object/FbxObject.h"


// Tangent side of a key, passed through from the engine unchanged.
using FbxAnimCurveTangentInfo = KeyTangent;

// Hooks that make, copy and destroy the key objects behind key handles.
using FbxAnimCurveKeyCreateFn = FbxAnimCurveKeyBase* (*)();
using FbxAnimCurveKeyCopyFn = FbxAnimCurveKeyBase* (*)(const FbxAnimCurveKeyBase*);
using FbxAnimCurveKeyDestroyFn = void (*)(FbxAnimCurveKeyBase*);
// Each setter replaces one global hook, affecting every handle made or destroyed afterwards,
// including handles made earlier that are destroyed later.
void FbxAnimCurveKeySetCreateCallback(FbxAnimCurveKeyCreateFn fn);
void FbxAnimCurveKeySetCopyCallback(FbxAnimCurveKeyCopyFn fn);
void FbxAnimCurveKeySetDestroyCallback(FbxAnimCurveKeyDestroyFn fn);

// A time with a key object. A handle returned by KeyGet owns its key object
// and hands it to the destroy hook when it goes.
class FbxAnimCurveKeyHandle
{
public:
    FbxAnimCurveKeyHandle() = default;
    // This constructor does not take ownership: the key stays the caller's, and the handle never
    // destroys it.
    FbxAnimCurveKeyHandle(FbxTime time, FbxAnimCurveKeyBase* key) : mTime(time), mKey(key) {}
    // Copying is deleted so that an owned key has exactly one handle; moves transfer it and leave
    // the source empty.
    FbxAnimCurveKeyHandle(const FbxAnimCurveKeyHandle&) = delete;
    FbxAnimCurveKeyHandle& operator=(const FbxAnimCurveKeyHandle&) = delete;
    FbxAnimCurveKeyHandle(FbxAnimCurveKeyHandle&& other) noexcept;
    FbxAnimCurveKeyHandle& operator=(FbxAnimCurveKeyHandle&& other) noexcept;
    // Destroys the key only when it is owned, through the destroy hook current at that moment.
    virtual ~FbxAnimCurveKeyHandle();

    FbxTime GetTime() const { return mTime; }
    void SetTime(FbxTime time) { mTime = time; }
    // May be null, and may not be an FbxAnimCurveKey; FbxAnimCurveKFCurve reads only keys of that
    // type.
    FbxAnimCurveKeyBase* GetKey() const { return mKey; }

    // A handle that owns a key object made by the create hook.
    static FbxAnimCurveKeyHandle MakeOwned(FbxTime time);

private:
    FbxTime mTime;
    FbxAnimCurveKeyBase* mKey = nullptr;
    // True only for handles from MakeOwned whose create hook returned a key, and for handles moved
    // from those.
    bool mOwnsKey = false;
};

class FbxAnimCurveBase : public FbxObject
{
    FBX_ABSTRACT_OBJECT_DECLARE(FbxAnimCurveBase, FbxObject);

public:
    // These are plain fields: the engine sees changes only when FbxAnimCurveKFCurve pushes them
    // in, on Store or GetKFCurve.
    int GetPreExtrapolation() const { return mPreExtrapolation; }
    void SetPreExtrapolation(int mode) { mPreExtrapolation = mode; }
    int GetPreExtrapolationCount() const { return mPreExtrapolationCount; }
    void SetPreExtrapolationCount(int count) { mPreExtrapolationCount = count; }
    int GetPostExtrapolation() const { return mPostExtrapolation; }
    void SetPostExtrapolation(int mode) { mPostExtrapolation = mode; }
    int GetPostExtrapolationCount() const { return mPostExtrapolationCount; }
    void SetPostExtrapolationCount(int count) { mPostExtrapolationCount = count; }

    // Copies the four extrapolation fields after the FbxObject copy, and copies nothing when
    // CanCopyFrom rejects the source.
    FbxObject& Copy(const FbxObject& other) override;
    // {0, 0} and false for a curve without keys behind it.
    virtual bool GetTimeInterval(FbxTimeSpan& span);

protected:
    FbxAnimCurveBase(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
    void Construct(const FbxObject* from) override;

    // Constant with count 0 is also what Construct resets to, so a curve built from a template
    // starts here too.
    int mPreExtrapolation = KFCurveExtrapolation::Constant;
    int mPreExtrapolationCount = 0;
    int mPostExtrapolation = KFCurveExtrapolation::Constant;
    int mPostExtrapolationCount = 0;
};

// Abstract key interface in which every method is pure virtual; FbxAnimCurveKFCurve below answers
// each one from its engine.
class FbxAnimCurve : public FbxAnimCurveBase
{
    FBX_ABSTRACT_OBJECT_DECLARE(FbxAnimCurve, FbxAnimCurveBase);

public:
    virtual void KeyClear() = 0;
    virtual int KeyGetCount() const = 0;
    // The key comes from the handle's key object and the time from the first argument; the
    // handle's own time is not used.
    virtual int KeyAdd(FbxTime time, const FbxAnimCurveKeyHandle& key, int* lastIndex = nullptr) = 0;
    virtual bool KeySet(int index, const FbxAnimCurveKeyHandle& key) = 0;
    virtual bool KeyRemove(int first, int last) = 0;
    virtual bool KeyRemove(int index) = 0;
    virtual FbxTime KeyGetTime(int index) const = 0;
    virtual void KeySetTime(int index, FbxTime time) = 0;
    virtual float Evaluate(FbxTime time, int* lastIndex = nullptr) = 0;
    virtual float EvaluateIndex(double index) = 0;
    bool GetTimeInterval(FbxTimeSpan& span) override = 0;
    virtual bool Store(KFCurveFieldWriter& out, bool legacy) = 0;
    // Reads a stored body (its "Default" field in the current block) and takes
    // the engine's extrapolation back.
    virtual bool Retrieve(KFCurveFieldReader& in) = 0;
    virtual void KeyReserve(int count) = 0;
    virtual void BeginKeyEdit() = 0;
    virtual void EndKeyEdit() = 0;
    // Adds a key with value 0 at time.
    virtual int KeyAdd(FbxTime time, int* lastIndex = nullptr) = 0;
    // The defaults give a cubic key with automatic tangent, weighted mode 0, the default weights
    // and zero velocities.
    virtual void KeySet(int index, FbxTime time, float value, int interpolation = KFCurveFlag::Cubic,
                        int tangentMode = KFCurveFlag::TangeantAuto, float data0 = 0.0f, float data1 = 0.0f,
                        int weightedMode = 0, float weight0 = KFCurveDefaultWeight,
                        float weight1 = KFCurveDefaultWeight, float velocity0 = 0.0f, float velocity1 = 0.0f) = 0;
    virtual int KeyInsert(FbxTime time, int* lastIndex = nullptr) = 0;
    virtual double KeyFind(FbxTime time, int* lastIndex = nullptr) = 0;
    virtual bool KeyScaleValue(float factor) = 0;
    virtual bool KeyScaleValueAndTangent(float factor) = 0;
    virtual void KeySetTCB(int index, FbxTime time, float value, float tension = 0.0f, float continuity = 0.0f,
                           float bias = 0.0f) = 0;
    virtual int KeyGetInterpolation(int index) const = 0;
    virtual void KeySetInterpolation(int index, int interpolation) = 0;
    virtual int KeyGetConstantMode(int index) const = 0;
    virtual int KeyGetTangentMode(int index, bool includeOverrides = false) const = 0;
    virtual void KeySetConstantMode(int index, int mode) = 0;
    virtual void KeySetTangentMode(int index, int mode) = 0;
    // Returns a handle that owns a fresh key object, even for a curve without an engine.
    virtual FbxAnimCurveKeyHandle KeyGet(int index) const = 0;
    virtual float KeyGetValue(int index) const = 0;
    virtual void KeySetValue(int index, float value) = 0;
    virtual void KeyIncValue(int index, float value) = 0;
    virtual void KeyMultValue(int index, float factor) = 0;
    virtual void KeyMultTangent(int index, float factor) = 0;
    virtual void KeySetBreak(int index, bool on) = 0;
    virtual bool KeyGetBreak(int index) const = 0;
    virtual float KeyGetLeftDerivative(int index) = 0;
    virtual void KeySetLeftDerivative(int index, float derivative) = 0;
    virtual float KeyGetLeftAuto(int index, bool applyOvershootProtection = false) = 0;
    virtual FbxAnimCurveTangentInfo KeyGetLeftTangentInfo(int index) = 0;
    virtual void KeySetLeftTangentInfo(int index, const FbxAnimCurveTangentInfo& info,
                                       bool forceDerivative = false) = 0;
    virtual float KeyGetRightDerivative(int index) = 0;
    virtual void KeySetRightDerivative(int index, float derivative) = 0;
    virtual float KeyGetRightAuto(int index, bool applyOvershootProtection = false) = 0;
    virtual FbxAnimCurveTangentInfo KeyGetRightTangentInfo(int index) = 0;
    virtual void KeySetRightTangentInfo(int index, const FbxAnimCurveTangentInfo& info,
                                        bool forceDerivative = false) = 0;
    virtual bool KeyIsLeftWeighted(int index) const = 0;
    virtual bool KeyIsRightWeighted(int index) const = 0;
    virtual float KeyGetLeftWeight(int index) const = 0;
    virtual float KeyGetRightWeight(int index) const = 0;
    virtual void KeySetLeftWeight(int index, float weight, bool adjustTangent = false) = 0;
    virtual void KeySetRightWeight(int index, float weight, bool adjustTangent = false) = 0;
    virtual float KeyGetLeftVelocity(int index) const = 0;
    virtual float KeyGetRightVelocity(int index) const = 0;
    virtual float EvaluateLeftDerivative(FbxTime time, int* lastIndex = nullptr) = 0;
    virtual float EvaluateRightDerivative(FbxTime time, int* lastIndex = nullptr) = 0;
    // Copies the extrapolation fields and, through the source's engine, its curve; withKeys is
    // handed on to the engine copy.
    virtual void CopyFrom(FbxAnimCurve& other, bool withKeys = true) = 0;
    // The index selects a destination property of the root property, and the engine default value
    // is the fallback.
    virtual float GetValue(int index = 0) const = 0;
    virtual void SetValue(float value, int index = 0) = 0;
    // Pushes the extrapolation fields into the engine before returning it, which is why the call
    // is not const.
    virtual KFCurve* GetKFCurve() = 0;
    virtual int KeyAdd(FbxTime time, const KFCurveKey& key, int* lastIndex = nullptr) = 0;
    virtual bool KeySet(int index, const KFCurveKey& key) = 0;

protected:
    FbxAnimCurve(FbxManager* manager, const char* name) : FbxAnimCurveBase(manager, name) {}
};

// Owns one engine for its lifetime. Each public method that reaches the engine checks it for null
// first and otherwise returns a fixed fallback.
class FbxAnimCurveKFCurve : public FbxAnimCurve
{
    FBX_OBJECT_DECLARE(FbxAnimCurveKFCurve, FbxAnimCurve);

public:
    // Takes the engine, destroying the current one when it is another.
    void SetKFCurve(KFCurve* engine);
    // Null when there is no engine.
    float* GetColor() { return mEngine ? mEngine->GetColor() : nullptr; }
    void SetColor(const float* color);

    // Copies everything, keys included, through CopyFrom.
    FbxObject& Copy(const FbxObject& other) override;

    void KeyClear() override;
    int KeyGetCount() const override;
    int KeyAdd(FbxTime time, const FbxAnimCurveKeyHandle& key, int* lastIndex = nullptr) override;
    bool KeySet(int index, const FbxAnimCurveKeyHandle& key) override;
    bool KeyRemove(int first, int last) override;
    bool KeyRemove(int index) override;
    FbxTime KeyGetTime(int index) const override;
    void KeySetTime(int index, FbxTime time) override;
    float Evaluate(FbxTime time, int* lastIndex = nullptr) override;
    float EvaluateIndex(double index) override;
    bool GetTimeInterval(FbxTimeSpan& span) override;
    bool Store(KFCurveFieldWriter& out, bool legacy) override;
    bool Retrieve(KFCurveFieldReader& in) override;
    void KeyReserve(int count) override;
    void BeginKeyEdit() override;
    void EndKeyEdit() override;
    int KeyAdd(FbxTime time, int* lastIndex = nullptr) override;
    void KeySet(int index, FbxTime time, float value, int interpolation = KFCurveFlag::Cubic,
                int tangentMode = KFCurveFlag::TangeantAuto, float data0 = 0.0f, float data1 = 0.0f,
                int weightedMode = 0, float weight0 = KFCurveDefaultWeight, float weight1 = KFCurveDefaultWeight,
                float velocity0 = 0.0f, float velocity1 = 0.0f) override;
    int KeyInsert(FbxTime time, int* lastIndex = nullptr) override;
    double KeyFind(FbxTime time, int* lastIndex = nullptr) override;
    bool KeyScaleValue(float factor) override;
    bool KeyScaleValueAndTangent(float factor) override;
    void KeySetTCB(int index, FbxTime time, float value, float tension = 0.0f, float continuity = 0.0f,
                   float bias = 0.0f) override;
    int KeyGetInterpolation(int index) const override;
    void KeySetInterpolation(int index, int interpolation) override;
    int KeyGetConstantMode(int index) const override;
    int KeyGetTangentMode(int index, bool includeOverrides = false) const override;
    void KeySetConstantMode(int index, int mode) override;
    void KeySetTangentMode(int index, int mode) override;
    FbxAnimCurveKeyHandle KeyGet(int index) const override;
    float KeyGetValue(int index) const override;
    void KeySetValue(int index, float value) override;
    void KeyIncValue(int index, float value) override;
    void KeyMultValue(int index, float factor) override;
    void KeyMultTangent(int index, float factor) override;
    void KeySetBreak(int index, bool on) override;
    bool KeyGetBreak(int index) const override;
    float KeyGetLeftDerivative(int index) override;
    void KeySetLeftDerivative(int index, float derivative) override;
    float KeyGetLeftAuto(int index, bool applyOvershootProtection = false) override;
    FbxAnimCurveTangentInfo KeyGetLeftTangentInfo(int index) override;
    void KeySetLeftTangentInfo(int index, const FbxAnimCurveTangentInfo& info, bool forceDerivative = false) override;
    float KeyGetRightDerivative(int index) override;
    void KeySetRightDerivative(int index, float derivative) override;
    float KeyGetRightAuto(int index, bool applyOvershootProtection = false) override;
    FbxAnimCurveTangentInfo KeyGetRightTangentInfo(int index) override;
    void KeySetRightTangentInfo(int index, const FbxAnimCurveTangentInfo& info, bool forceDerivative = false) override;
    bool KeyIsLeftWeighted(int index) const override;
    bool KeyIsRightWeighted(int index) const override;
    float KeyGetLeftWeight(int index) const override;
    float KeyGetRightWeight(int index) const override;
    void KeySetLeftWeight(int index, float weight, bool adjustTangent = false) override;
    void KeySetRightWeight(int index, float weight, bool adjustTangent = false) override;
    float KeyGetLeftVelocity(int index) const override;
    float KeyGetRightVelocity(int index) const override;
    float EvaluateLeftDerivative(FbxTime time, int* lastIndex = nullptr) override;
    float EvaluateRightDerivative(FbxTime time, int* lastIndex = nullptr) override;
    void CopyFrom(FbxAnimCurve& other, bool withKeys = true) override;
    float GetValue(int index = 0) const override;
    void SetValue(float value, int index = 0) override;
    KFCurve* GetKFCurve() override;
    int KeyAdd(FbxTime time, const KFCurveKey& key, int* lastIndex = nullptr) override;
    bool KeySet(int index, const KFCurveKey& key) override;

    // Registration step: every curve is made through the FbxAnimCurve class.
    static void RegisterAsCurveClass(FbxManager& manager);

protected:
    FbxAnimCurveKFCurve(FbxManager* manager, const char* name) : FbxAnimCurve(manager, name) {}
    // Creates the engine after the base has reset extrapolation.
    void Construct(const FbxObject* from) override;
    // Destroys the engine and nulls it, so from then on the object behaves as engine-less.
    void DestructOwnParts(bool recursive) override;

private:
    // Requires a non-null engine; copies the four extrapolation fields in and notifies the engine
    // after each.
    void PushExtrapolation();

    // Owned by this object. It is null before Construct, after DestructOwnParts, or after
    // SetKFCurve(nullptr).
    KFCurve* mEngine = nullptr;
};
