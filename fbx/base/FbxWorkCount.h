#pragma once
// Step counters for the tests that check how work grows with the input.
// Only the test programs count: they link copies of the counting files
// compiled with VELDRUN_TEST_SEAMS (see veldrun_seams in cmake/Veldrun.cmake,
// which finds those files by their calls of FbxCountWork), and the counters
// (tests/fixtures/FbxWorkCounts.h reads them). In the libraries a count
// compiles to nothing, so the converter carries none of it. Code in headers
// must not count: the test programs hold both forms of the files.

enum class FbxWork {
    eIndexedList,  // the indexed lists and the connection walks: entries walked or moved, slots probed
    eXliff,        // characters the XLIFF reader's text decoding looked at
    ePreset,       // attribute names the preset reader compared
    eKinds
};

// Per thread, in the executable's own static TLS: no lookup per count.
// Defined only in the test programs; only the seamed copies refer to it.
extern __thread unsigned long long gFbxWorkCounts[static_cast<int>(FbxWork::eKinds)]
    __attribute__((tls_model("initial-exec")));

// One definition for both forms, on the same lines: the coverage report
// merges the two compilations of a file by function and line.
inline void FbxCountWork([[maybe_unused]] FbxWork kind, [[maybe_unused]] unsigned long long steps)
{
#ifdef VELDRUN_TEST_SEAMS
    gFbxWorkCounts[static_cast<int>(kind)] += steps;
#endif
}
