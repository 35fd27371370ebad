// The step counters of the work tests; only their copy in the test programs
// holds anything.
#include "fbx/base/FbxWorkCount.h"

#ifdef VELDRUN_TEST_SEAMS
__thread unsigned long long gFbxWorkCounts[static_cast<int>(FbxWork::eKinds)]
    __attribute__((tls_model("initial-exec")));

unsigned long long FbxWorkCount(FbxWork kind) { return gFbxWorkCounts[static_cast<int>(kind)]; }
#endif
