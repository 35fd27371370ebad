// The run's CPU ceiling: it counts the CPU of every thread of the process
// from its start, stays passed once found passed, and its meter reads the
// clock only once a stride of work is counted.
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/CpuCeiling.h"
#include "core/WideString.h"
#include "platform/CpuClock.h"
#include "platform/CpuLimit.h"
#include "platform/TextCodec.h"
#include "tests/fixtures/ClockAhead.h"
#include "tests/fixtures/ConsoleCapture.h"
#include "tests/fixtures/CpuSpin.h"
#include "tests/fixtures/Rows.h"
#include "tests/fixtures/RunProcess.h"

namespace cpu_ceiling_test {

using namespace VELDRUN;
using Testing::SpendCpu;

// The work of a thread other than the one reading counts; sleeping does not.
TEST(CpuCeiling, CountsEveryThreadsWorkNotItsSleep) {
  const CpuCeiling ceiling(50000000);  // 50 ms
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(ceiling.Passed());
  std::thread worker([] { SpendCpu(80000000); });
  worker.join();
  EXPECT_TRUE(ceiling.Passed());
  EXPECT_GT(ceiling.SpentNs(), 50000000u);
}

// Once found past, the figure the line shows stays the one found. A run
// has one ceiling, held by reference: it cannot be copied or overwritten,
// and a meter is made from a ceiling, never from none.
TEST(CpuCeiling, StaysPassedWithTheFigureFound) {
  static_assert(!std::is_copy_constructible_v<CpuCeiling> && !std::is_copy_assignable_v<CpuCeiling>);
  static_assert(!std::is_constructible_v<CeilingMeter, const CpuCeiling*> &&
                !std::is_constructible_v<CeilingMeter, std::nullptr_t>);
  const CpuCeiling ceiling(1000000);  // 1 ms
  SpendCpu(3000000);
  EXPECT_FALSE(ceiling.Stopped());  // nobody read the clock yet
  ASSERT_TRUE(ceiling.Passed());
  const uint64_t found = ceiling.SpentNs();
  EXPECT_GT(found, 1000000u);
  SpendCpu(3000000);
  EXPECT_EQ(ceiling.SpentNs(), found);
  EXPECT_TRUE(ceiling.Stopped());
  EXPECT_TRUE(ceiling.Passed());
  EXPECT_EQ(ceiling.SpentNs(), found);
}

// The converter's ceiling counts from the process's start: the CPU this
// test program has used so far.
TEST(CpuCeiling, FromTheProcessStartCountsWhatCameBefore) {
  SpendCpu(2000000);
  const CpuCeiling sinceStart = CpuCeiling::FromProcessStart(1000000);
  const CpuCeiling fromNow(1000000);
  EXPECT_TRUE(sinceStart.Passed());
  EXPECT_FALSE(fromNow.Passed());
  EXPECT_EQ(sinceStart.LimitNs(), 1000000u);
  EXPECT_EQ(CpuCeiling().LimitNs(), kRunCpuCeilingNs);
}

// The kernel charges the process a whole clock tick each time a tick finds
// one of its threads running: beside processes that run in short bursts
// it charges far more than the CPU used (10 s for 7.3 s), and its limit
// came before a ceiling set a second under it. The ceiling counts the
// larger of the two clocks: the limit's, ahead, passes it.
TEST(CpuCeiling, CountsTheCpuTheLimitCharges) {
  const CpuCeiling fromNow(1000000000);  // 1 s
  const CpuCeiling sinceStart = CpuCeiling::FromProcessStart(Platform::ProcessCpuNanoseconds() + 1000000000);
  EXPECT_FALSE(fromNow.Passed());
  EXPECT_FALSE(sinceStart.Passed());
  Testing::SetClockAhead(Platform::kLimitClock, 3000000000);
  EXPECT_TRUE(fromNow.Passed());
  EXPECT_TRUE(sinceStart.Passed());
  Testing::SetClockAhead(Platform::kLimitClock, 0);
  EXPECT_GT(fromNow.SpentNs(), 2000000000u);
  EXPECT_LT(Platform::ProcessCpuNanoseconds(), sinceStart.LimitNs());
}

// A meter reads the clock at its first count and when a stride of work is
// full, and between reads answers what another reader found.
TEST(CeilingMeter, ReadsOncePerStride) {
  using VELDRUN::Testing::RunRows;
  RunRows({
      {"TheFirstCountReadsTheClock",
       [] {
         const CpuCeiling tiny(1);
         SpendCpu(100000);
         CeilingMeter meter(tiny, 1000000);
         EXPECT_TRUE(meter.Passed(1));
         EXPECT_TRUE(tiny.Stopped());
       }},
      {"BelowTheStrideTheClockIsNotRead",
       [] {
         const CpuCeiling soon(2000000);  // 2 ms
         CeilingMeter meter(soon, 100);
         EXPECT_FALSE(meter.Passed(1));
         SpendCpu(4000000);
         EXPECT_FALSE(meter.Passed(50));
         EXPECT_FALSE(soon.Stopped());
         EXPECT_TRUE(meter.Passed(50));
         EXPECT_TRUE(soon.Stopped());
       }},
      {"AfterAStrideTheFirstCountsDoNotRead",
       [] {
         const CpuCeiling tiny(1);
         SpendCpu(100000);
         CeilingMeter meter(tiny, 100, CeilingMeter::FirstRead::AfterAStride);
         EXPECT_FALSE(meter.Passed(99));
         EXPECT_FALSE(tiny.Stopped());
         EXPECT_TRUE(meter.Passed(1));
         EXPECT_TRUE(tiny.Stopped());
       }},
      {"AnotherReadersFindingIsSeenAtOnce",
       [] {
         const CpuCeiling soon(2000000);
         CeilingMeter meter(soon, 1000000);
         EXPECT_FALSE(meter.Passed(1));
         SpendCpu(4000000);
         EXPECT_TRUE(soon.Passed());
         EXPECT_TRUE(meter.Passed(1));
       }},
      // Work whose first stride is always done: another reader's finding
      // stops it only from the meter's own first read on.
      {"AnUnstoppedFirstStrideIsStoppedOnlyByItsRead",
       [] {
         const CpuCeiling tiny(1);
         SpendCpu(100000);
         ASSERT_TRUE(tiny.Passed());
         CeilingMeter meter(tiny, 100, CeilingMeter::FirstRead::AfterAStrideUnstopped);
         EXPECT_FALSE(meter.Passed(99));
         EXPECT_TRUE(meter.Passed(1));
       }},
      {"AfterItsFirstReadAnUnstoppedMeterSeesAnotherReadersFinding",
       [] {
         const CpuCeiling soon(2000000);
         CeilingMeter meter(soon, 100, CeilingMeter::FirstRead::AfterAStrideUnstopped);
         EXPECT_FALSE(meter.Passed(100));
         SpendCpu(4000000);
         EXPECT_TRUE(soon.Passed());
         EXPECT_TRUE(meter.Passed(1));
       }},
      // A step charged before it is done is stopped by the work before it:
      // a full stride charged at once reads at the next step, not at its own.
      {"PassedBeforeReadsForTheWorkBeforeTheStep",
       [] {
         const CpuCeiling tiny(1);
         SpendCpu(100000);
         CeilingMeter meter(tiny, 100, CeilingMeter::FirstRead::AfterAStrideUnstopped);
         EXPECT_FALSE(meter.PassedBefore(100));
         EXPECT_FALSE(tiny.Stopped());
         EXPECT_TRUE(meter.PassedBefore(1));
         EXPECT_TRUE(tiny.Stopped());
       }},
  });
}

// A stop line names where the run stood with the path as the run holds
// it: an output's path, the system's bytes, shows those bytes (the console
// makes a broken UTF-8 sequence one U+FFFD), a model's or motion's, text
// that keeps each such byte apart, one U+FFFD a byte; without a path the
// place follows the kind.
TEST(CeilingStopPlace, ShowsThePathAsTheRunHoldsIt) {
  const std::string broken = "/o/\xe3\x81.x";  // a sequence cut after its second byte
  const std::u16string asText = Platform::PathToUtf16(broken.data(), broken.size());
  const struct {
    const char* name;
    std::string where;
    const char* line;
  } rows[] = {
      {"bytes", CeilingStopPlace("FBX", broken, "in its writing"), "FBX /o/\uFFFD.x: in its writing"},
      {"text", CeilingStopPlace("Motion", WideString(asText), "at frame 3"), "Motion /o/\uFFFD\uFFFD.x: at frame 3"},
      {"no path", CeilingStopPlace("Outputs", std::string(), "before they were put in place"),
       "Outputs: before they were put in place"},
  };
  const CpuCeiling ceiling;
  Testing::ForEachRow(rows, [&](const auto& row) {
    const std::string out = Testing::Captured([&] { PrintCeilingStop(ceiling, row.where.c_str()); });
    EXPECT_EQ(out.rfind(std::string("[Error] ") + row.line + " the run has taken ", 0), 0u) << out;
  });
}

// A run stopped at its ceiling says so once: should the process's CPU
// limit come while it still lets go of what it holds, the limit ends it
// (exit code 1) without a line of its own. In a child, whose limit it sets.
TEST(CpuCeiling, AStoppedRunShowsOneStopLine) {
  const Testing::ProcessResult ended = Testing::RunInChild([]() -> int {
    if (!Platform::InstallCpuLimit(1, 5)) return 4;
    const CpuCeiling ceiling(0);
    SpendCpu(1000000, &Platform::ProcessCpuNanoseconds);
    if (!ceiling.Passed()) return 5;
    PrintCeilingStop(ceiling, "Somewhere:");
    SpendCpu(10000000000ull, &Platform::ProcessCpuNanoseconds);
    return 0;
  });
  EXPECT_EQ(ended.exitCode, 1);
  const std::vector<std::string> lines = ended.Lines();
  ASSERT_EQ(lines.size(), 1u) << ended.out;
  EXPECT_EQ(lines[0].rfind("[Error] Somewhere: the run has taken ", 0), 0u) << ended.out;
}

}  // namespace cpu_ceiling_test
