/*
 * Tracks a running value against a total and reports it as a percentage, guarding its fields with
 * a spin lock only while no callback is set. Update advances and clamps the value, then calls the
 * callback once the advance since the last report exceeds the threshold's share of the total. A
 * false answer cancels all further updates until Reset. Lock and Unlock test mCallback each time,
 * so SetCallback must not run between a Lock and its Unlock.
 */
#include "fbx/base/FbxProgress.h"

#include <new>

FbxProgress::FbxProgress() : mLock(nullptr)
{
    void* storage = FbxMemAlloc(sizeof(FbxSpinLock));
    if (storage)
        mLock = new (storage) FbxSpinLock;
}

FbxProgress::~FbxProgress()
{
    if (mLock)
    {
        mLock->~FbxSpinLock();
        FbxMemFree(mLock);
        mLock = nullptr;
    }
}

void FbxProgress::Lock()
{
    if (!mCallback && mLock)
        mLock->Acquire();
}

void FbxProgress::Unlock()
{
    if (!mCallback && mLock)
        mLock->Release();
}

void FbxProgress::SetCallback(FbxProgressCallback callback, void* userData)
{
    mCallback = callback;
    mUserData = userData;
}

void FbxProgress::SetTotal(float total)
{
    Lock();
    mTotal = total > 0.0f ? total : 0.0f;
    Unlock();
}

void FbxProgress::SetThreshold(float percent)
{
    // The negated test also turns NaN into 0.
    if (!(percent >= 0.0f))
        percent = 0.0f;
    else if (percent > 100.0f)
        percent = 100.0f;
    Lock();
    mThreshold = percent / 100.0f;
    Unlock();
}

void FbxProgress::Reset()
{
    Lock();
    mCurrent = 0.0f;
    mLastReported = 0.0f;
    mStatus.Clear();
    mCancelled = false;
    Unlock();
}

void FbxProgress::Update(float step, const char* status)
{
    Lock();
    if (!mCancelled)
    {
        // The sum is taken in double, then clamped to 0..mTotal; NaN fails the > 0 test and
        // becomes 0.
        float value = static_cast<float>(static_cast<double>(mCurrent) + static_cast<double>(step));
        if (value > mTotal)
            value = mTotal;
        if (!(value > 0.0f))
            value = 0.0f;
        mCurrent = value;
        mStatus = status;
        // With the defaults (total 100, threshold 0.01), a report fires once the value has moved
        // more than 1 since the last one.
        if (mCallback && static_cast<double>(mCurrent) - static_cast<double>(mLastReported) >
                             static_cast<double>(mThreshold) * static_cast<double>(mTotal))
        {
            mLastReported = mCurrent;
            if (!Report())
                mCancelled = true;
        }
    }
    Unlock();
}

bool FbxProgress::Complete(const char* status)
{
    Lock();
    mCurrent = mTotal;
    mLastReported = mTotal;
    mStatus = status;
    Unlock();
    // Complete reports even after a cancel and returns the callback's answer without setting
    // mCancelled.
    return mCallback ? mCallback(mUserData, GetPercent(), mStatus) : true;
}

bool FbxProgress::Report()
{
    return mCallback ? mCallback(mUserData, GetPercent(), mStatus) : true;
}

float FbxProgress::GetPercent() const
{
    float percent = mCurrent / mTotal * 100.0f;
    // A zero total gives an infinite or undefined quotient: done.
    if (!(percent < 100.0f))
        return 100.0f;
    if (!(percent > 0.0f))
        return 0.0f;
    return percent;
}

float FbxProgress::GetProgress(FbxString* status)
{
    Lock();
    float percent = GetPercent();
    if (status)
        *status = mStatus;
    Unlock();
    return percent;
}
