// The thread's work tally and the scope that passes one in.
#include "fbx/base/FbxWorkCount.h"

__thread FbxWorkTally* gFbxWorkTally __attribute__((tls_model("initial-exec"))) = nullptr;

FbxWorkCounting::FbxWorkCounting(FbxWorkTally& tally) : mOuter(gFbxWorkTally) { gFbxWorkTally = &tally; }

FbxWorkCounting::~FbxWorkCounting() { gFbxWorkTally = mOuter; }
