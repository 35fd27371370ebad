#pragma once
// Step counters for the tests that check how work grows with the input.
// Only builds with the tests count (VELDRUN_TEST_SEAMS, defined for every
// library then): elsewhere a count compiles to nothing and every counter
// reads 0, so the product's release build carries none of it.

enum class FbxWork {
    eIndexedList,  // the indexed lists and the connection walks: entries walked or moved, slots probed
    eXliff,        // characters the XLIFF reader's text decoding looked at
    ePreset,       // attribute names the preset reader compared
    eKinds
};

#ifdef VELDRUN_TEST_SEAMS
// Per thread, in the executable's own static TLS: no lookup per count.
extern __thread unsigned long long gFbxWorkCounts[static_cast<int>(FbxWork::eKinds)]
    __attribute__((tls_model("initial-exec")));
inline void FbxCountWork(FbxWork kind, unsigned long long steps)
{
    gFbxWorkCounts[static_cast<int>(kind)] += steps;
}
#else
inline void FbxCountWork(FbxWork, unsigned long long) {}
#endif

// This thread's steps of that kind so far; 0 in a build that does not count.
unsigned long long FbxWorkCount(FbxWork kind);
// Whether this build counts.
bool FbxCountsWork();
