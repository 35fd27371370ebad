#pragma once

#include "fbx/base/FbxString.h"
#include "fbx/base/FbxSync.h"

// Told the percentage (0..100) and the status text; false cancels.
typedef bool (*FbxProgressCallback)(void* userData, float percentage, const char* status);

// Progress of a long operation. Without a callback the reads and writes
// are guarded by a spin lock so that another thread may poll; with a
// callback the callback runs on the updating thread and no lock is taken.
class FbxProgress
{
public:
    FbxProgress();
    ~FbxProgress();
    FbxProgress(const FbxProgress&) = delete;
    FbxProgress& operator=(const FbxProgress&) = delete;

    void Lock();
    void Unlock();

    void SetCallback(FbxProgressCallback callback, void* userData);
    // Stores the total, or 0 when not positive.
    void SetTotal(float total);
    // Stores the percentage clamped to 0..100 as a fraction.
    void SetThreshold(float percent);
    void Reset();
    void Update(float step, const char* status);
    bool Complete(const char* status);
    bool Report();
    float GetPercent() const;
    float GetProgress(FbxString* status = nullptr);
    void Cancel() { mCancelled = true; }

    bool IsCancelled() const { return mCancelled; }

private:
    FbxSpinLock* mLock;
    float mCurrent = 0.0f;
    float mLastReported = 0.0f;
    float mTotal = 100.0f;
    float mThreshold = 0.01f;
    FbxString mStatus;
    FbxProgressCallback mCallback = nullptr;
    void* mUserData = nullptr;
    bool mCancelled = false;
};
