// The run's CPU ceiling on the process's CPU clocks.
#include "core/CpuCeiling.h"

#include <algorithm>

#include "core/Console.h"
#include "core/TextConvert.h"
#include "core/WideString.h"
#include "platform/CpuClock.h"
#include "platform/CpuLimit.h"

namespace VELDRUN {

CpuCeiling::CpuCeiling(uint64_t limitNs)
    : CpuCeiling(Platform::ProcessCpuNanoseconds(), Platform::LimitCpuNanoseconds(), limitNs) {}

CpuCeiling::CpuCeiling(uint64_t start, uint64_t limitStart, uint64_t limitNs)
    : start_(start), limitStart_(limitStart), limit_(limitNs) {}

CpuCeiling CpuCeiling::FromProcessStart(uint64_t limitNs) { return CpuCeiling(0, 0, limitNs); }

namespace {

// The limit's clock moves a clock tick at a time (at most 10 ms on any
// kernel's tick rate), ahead of the CPU clock or behind it by as much:
// within that it is the CPU clock, which moves with every nanosecond run,
// that counts.
constexpr uint64_t kLimitClockStepNs = 10000000;

}  // namespace

uint64_t CpuCeiling::SpentNs() const {
  const uint64_t stopped = spentAtStop_.load(std::memory_order_relaxed);
  if (stopped != 0) return stopped;
  const uint64_t now = Platform::ProcessCpuNanoseconds();
  const uint64_t charged = Platform::LimitCpuNanoseconds();
  const uint64_t spent = now > start_ ? now - start_ : 0;
  const uint64_t chargedSince = charged > limitStart_ ? charged - limitStart_ : 0;
  return std::max(spent, chargedSince > kLimitClockStepNs ? chargedSince - kLimitClockStepNs : 0);
}

bool CpuCeiling::Passed() const {
  if (Stopped()) return true;
  const uint64_t spent = SpentNs();
  if (spent <= limit_) return false;
  // The first thread to find it keeps its figure for the line.
  uint64_t none = 0;
  spentAtStop_.compare_exchange_strong(none, spent, std::memory_order_relaxed);
  return true;
}

void PrintCeilingStop(const CpuCeiling& ceiling, const char* where) {
  ConsolePrint("[Error] %s the run has taken %.3f s of CPU, past its ceiling of %.3f s.", where,
               static_cast<double>(ceiling.SpentNs()) / 1e9, static_cast<double>(ceiling.LimitNs()) / 1e9);
  // The run ends after this line; should the process's CPU limit come
  // first, it ends the run without another.
  Platform::NoteStopLinePrinted();
}

std::string CeilingStopPlace(const char* kind, const std::string& path, const std::string& place) {
  std::string where(kind);
  if (!path.empty()) where += " " + path;
  return where + ": " + place;
}

std::string CeilingStopPlace(const char* kind, const WideString& path, const std::string& place) {
  return CeilingStopPlace(kind, std::string(WideToUtf8(path).c_str()), place);
}

void PrintCeilingStop(const CpuCeiling& ceiling, const char* kind, const WideString& path, const std::string& place) {
  PrintCeilingStop(ceiling, CeilingStopPlace(kind, path, place).c_str());
}

}  // namespace VELDRUN
