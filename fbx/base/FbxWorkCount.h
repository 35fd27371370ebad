// Steps of the FBX side's walks that could grow with the square of their
// input, counted for a caller that passes a tally in.
#pragma once

// A caller that wants the count (the tests of how work grows with the input)
// passes a tally in for a stretch of its own thread's work (FbxWorkCounting);
// without one a count tests a null pointer and adds nothing.
enum class FbxWork {
    eIndexedList,  // the indexed lists and the connection walks: entries walked or moved, slots probed
    eXliff,        // characters the XLIFF reader's text decoding looked at
    ePreset,       // attribute names the preset reader compared
    eKinds
};

// Steps by kind.
struct FbxWorkTally
{
    unsigned long long steps[static_cast<int>(FbxWork::eKinds)] = {};

    unsigned long long Of(FbxWork kind) const { return steps[static_cast<int>(kind)]; }
};

// While it lives, this thread's steps go into the tally; afterwards the
// thread counts into whatever it counted into before (nothing, or an outer
// tally). Scopes nest; each belongs to the thread that made it.
class FbxWorkCounting
{
public:
    explicit FbxWorkCounting(FbxWorkTally& tally);
    ~FbxWorkCounting();
    FbxWorkCounting(const FbxWorkCounting&) = delete;
    FbxWorkCounting& operator=(const FbxWorkCounting&) = delete;

private:
    FbxWorkTally* mOuter;
};

// The tally this thread counts into, null when none; only FbxWorkCounting
// sets it. In the executable's static TLS: no lookup per count.
extern __thread FbxWorkTally* gFbxWorkTally __attribute__((tls_model("initial-exec")));

// Adds steps of a kind to this thread's tally, if it has one.
inline void FbxCountWork(FbxWork kind, unsigned long long steps)
{
    if (FbxWorkTally* tally = gFbxWorkTally) tally->steps[static_cast<int>(kind)] += steps;
}
