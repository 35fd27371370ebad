#pragma once
// The one CPU ceiling of a run, on the process's CPU clocks: every thread of
// the run counts (the bake's, the one posing ahead of it, the recorder's,
// the key reduction's workers), whatever the work is (poses, morphs, IK,
// physics, key reduction, the scene, the writing). The loops a model or a
// motion can make long read it and, past it, stop the run where they stand.
#include <atomic>
#include <cstdint>
#include <string>

namespace VELDRUN {

class WideString;

// The CPU one conversion may take: 10 minutes, whatever the machine and
// whatever it is spent on.
constexpr uint64_t kRunCpuCeilingNs = 600ull * 1000000000ull;

class CpuCeiling {
 public:
  // A ceiling of limitNs on the process's CPU from now on: what a test or a
  // bake outside a run is held to.
  explicit CpuCeiling(uint64_t limitNs = kRunCpuCeilingNs);
  // A ceiling of limitNs on the process's CPU since the process started:
  // the converter's, which counts the reading of the inputs too.
  static CpuCeiling FromProcessStart(uint64_t limitNs = kRunCpuCeilingNs);
  // One ceiling a run: whatever reads it holds it by reference.
  CpuCeiling(const CpuCeiling&) = delete;
  CpuCeiling& operator=(const CpuCeiling&) = delete;

  // Reads the clocks (any thread may): true once the CPU since the start is
  // past the limit, and from then on without reading them again.
  bool Passed() const;
  // True once a Passed() found the limit passed; reads no clock.
  bool Stopped() const { return spentAtStop_.load(std::memory_order_relaxed) != 0; }
  // The CPU since the start when the limit was found passed; until then,
  // the CPU now: the CPU clock's figure, or the one the kernel's CPU limit
  // counts when that runs ahead by more than its step of a clock tick, as
  // it does on a loaded machine (see Platform::LimitCpuNanoseconds), so
  // that a ceiling set below that limit comes before it on any machine.
  uint64_t SpentNs() const;
  uint64_t LimitNs() const { return limit_; }

 private:
  CpuCeiling(uint64_t start, uint64_t limitStart, uint64_t limitNs);

  // A meter looks at the stop figure between its reads.
  friend class CeilingMeter;

  uint64_t start_ = 0;       // on the CPU clock
  uint64_t limitStart_ = 0;  // on the limit's clock
  uint64_t limit_ = 0;
  mutable std::atomic<uint64_t> spentAtStop_{0};  // 0 until found past
};

// Reads a ceiling's clock at its first count and then once every `stride`
// units of work, for loops whose single steps cost a few nanoseconds;
// between reads it only looks whether another thread found the ceiling
// passed. One meter per thread. The one way the run's loops count their
// work between two reads of the ceiling.
class CeilingMeter {
 public:
  // About a millisecond of the cheapest loops between two reads.
  static constexpr uint64_t kDefaultStride = uint64_t{1} << 20;
  // When the first read comes: at the first count, or once a stride is
  // counted, for work that is short unless large (a stride of it never
  // reads the clock). AfterAStrideUnstopped: the same, and before that
  // read the meter answers no whatever another reader found, for work
  // whose first stride is always done (a few bodies entering the world).
  enum class FirstRead { AtOnce, AfterAStride, AfterAStrideUnstopped };

  // The meter reads `ceiling`, which outlives it.
  explicit CeilingMeter(const CpuCeiling& ceiling, uint64_t stride = kDefaultStride,
                        FirstRead first = FirstRead::AtOnce)
      : ceiling_(ceiling),
        stride_(stride),
        counted_(first == FirstRead::AtOnce ? stride : 0),
        found_(first == FirstRead::AfterAStrideUnstopped ? &kNothingFound : &ceiling.spentAtStop_) {}

  // Counts `units` of work; true once the ceiling is passed.
  bool Passed(uint64_t units = 1) {
    counted_ += units;
    if (counted_ < stride_) return found_->load(std::memory_order_relaxed) != 0;
    counted_ = 0;
    found_ = &ceiling_.spentAtStop_;
    return ceiling_.Passed();
  }
  // Counts `units` of work about to be done, the read (when one is due)
  // coming before them: true once the ceiling is passed for the work
  // counted before, so that a step is stopped only by what came before it.
  bool PassedBefore(uint64_t units) {
    const bool passed = Passed(0);
    counted_ += units;
    return passed;
  }

 private:
  // What a meter whose first stride is always done looks at until its
  // first read: never set.
  static inline const std::atomic<uint64_t> kNothingFound{0};

  const CpuCeiling& ceiling_;
  uint64_t stride_;
  uint64_t counted_;
  const std::atomic<uint64_t>* found_;  // the stop figure looked at between reads
};

// Where a run stood in one of its files, as its stop line names it:
// "<kind> <path>: <place>" ("Motion", m.vmd, "at frame 12"), or "<kind>:
// <place>" without a path, for a step over several files. A path the run
// holds as the system's bytes (an output's) is shown as those bytes, the
// console then replacing what is not UTF-8; one it holds as text (the
// model's, a motion's) in UTF-8. The one builder of every stop line's place.
std::string CeilingStopPlace(const char* kind, const std::string& path, const std::string& place);
std::string CeilingStopPlace(const char* kind, const WideString& path, const std::string& place);

// The one line of a run stopped at its ceiling: "[Error] <where> the run has
// taken <s> s of CPU, past its ceiling of <s> s." (where: a CeilingStopPlace,
// or a test's own). The process's CPU limit, should it come before the
// run's end, then ends it without a line of its own.
void PrintCeilingStop(const CpuCeiling& ceiling, const char* where);
// The same line at CeilingStopPlace(kind, path, place).
void PrintCeilingStop(const CpuCeiling& ceiling, const char* kind, const WideString& path, const std::string& place);

}  // namespace VELDRUN
