// The parallel job queue: slicing, worker lifecycle and a stress run in
// which every item must run exactly once (also run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/JobQueue.h"

using LibKW::CachedPararellThreadQueue;

namespace {

using Slices = std::vector<std::pair<uint32_t, uint32_t>>;

Slices RunAndCollect(CachedPararellThreadQueue& queue, uint32_t total) {
  std::mutex m;
  Slices calls;
  queue.Run(
      [&](uint32_t first, uint32_t count) {
        std::lock_guard<std::mutex> lock(m);
        calls.push_back({first, count});
      },
      total);
  queue.WaitAll();
  std::sort(calls.begin(), calls.end());
  return calls;
}

}  // namespace

TEST(JobQueue, Slicing) {
  struct Case {
    unsigned processors;
    uint32_t total;
    Slices expected;
  };
  const Case cases[] = {
      {4, 10, {{0, 3}, {3, 3}, {6, 3}, {9, 1}}},
      {4, 2, {{0, 1}, {1, 1}}},
      {4, 0, {}},
      {4, 4, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
      {3, 7, {{0, 3}, {3, 3}, {6, 1}}},
      {1, 1000, {{0, 1000}}},
      {0, 8, {{0, 2}, {2, 2}, {4, 2}, {6, 2}}},  // an unknown count means 4
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.processors << " processors, total " << c.total);
    CachedPararellThreadQueue queue(c.processors);
    EXPECT_EQ(queue.WorkerCount(), c.processors == 0 ? 4u : c.processors);
    EXPECT_EQ(queue.StartedWorkers(), 0u);  // threads start on first use
    EXPECT_EQ(RunAndCollect(queue, c.total), c.expected);
    EXPECT_EQ(queue.StartedWorkers(), queue.WorkerCount());
  }
  // A total near the top of the range does not wrap the slice arithmetic.
  CachedPararellThreadQueue queue(4);
  std::atomic<uint64_t> covered{0};
  queue.Run([&](uint32_t, uint32_t count) { covered += count; }, 0xFFFFFFFFu);
  queue.WaitAll();
  EXPECT_EQ(covered.load(), 0xFFFFFFFFull);
}

TEST(JobQueue, StopAndRestart) {
  CachedPararellThreadQueue queue(3);
  queue.WaitAll();  // nothing submitted: returns at once
  queue.Stop();     // no workers: only the flag is set and cleared
  EXPECT_EQ(queue.StartedWorkers(), 0u);
  EXPECT_EQ(RunAndCollect(queue, 6), (Slices{{0, 2}, {2, 2}, {4, 2}}));
  EXPECT_EQ(queue.StartedWorkers(), 3u);
  queue.Stop();
  EXPECT_EQ(queue.StartedWorkers(), 0u);
  EXPECT_EQ(RunAndCollect(queue, 3), (Slices{{0, 1}, {1, 1}, {2, 1}}));
  EXPECT_EQ(queue.StartedWorkers(), 3u);

  // Jobs submitted without waiting are all finished by Stop.
  std::atomic<int> items{0};
  for (int i = 0; i < 20; ++i) queue.Run([&](uint32_t, uint32_t count) { items += count; }, 100);
  queue.Stop();
  EXPECT_EQ(items.load(), 2000);
}

// A Stop made while another is joining returns at once.
TEST(JobQueue, SecondStopReturnsWhileFirstJoins) {
  CachedPararellThreadQueue queue(2);
  std::mutex m;
  std::condition_variable cv;
  bool started = false, release = false;
  queue.Run(
      [&](uint32_t, uint32_t count) {
        if (count == 0) return;
        std::unique_lock<std::mutex> lock(m);
        started = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
      },
      1);
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return started; });
  }
  auto first = std::async(std::launch::async, [&] { queue.Stop(); });
  auto second = std::async(std::launch::async, [&] { queue.Stop(); });
  // One of the two joins the blocked worker; the other must come back
  // while the job is still held. It is given a minute, far above the
  // moment it needs, for a loaded machine.
  bool oneReturned = false;
  for (int i = 0; i < 3000 && !oneReturned; ++i) {
    oneReturned = first.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready ||
                  second.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready;
  }
  EXPECT_TRUE(oneReturned);
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  first.get();
  second.get();
  EXPECT_EQ(queue.StartedWorkers(), 0u);
}

// A job submitted while Stop is joining the workers runs at once on the
// submitting thread, over its whole range, rather than waiting for workers
// that are ending; what was queued before the stop still runs.
TEST(JobQueue, RunDuringStopCallsTheJobDirectly) {
  CachedPararellThreadQueue queue(1);
  // The one worker runs everything below, so these need no lock; Stop's
  // join hands them to this thread.
  std::thread::id holder;
  bool holding = false;
  Slices direct;
  int submitted = 0, fromQueue = 0;
  const auto probe = [&](uint32_t first, uint32_t count) {
    if (holding && std::this_thread::get_id() == holder) {
      direct.push_back({first, count});
    } else {
      ++fromQueue;
    }
  };
  // Holds the worker, submitting until a submission runs directly (the
  // queue is stopping by then); gives up after a minute, far above the
  // moment that takes even on a loaded machine.
  queue.Run(
      [&](uint32_t, uint32_t) {
        holder = std::this_thread::get_id();
        holding = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (direct.empty() && std::chrono::steady_clock::now() < deadline) {
          ++submitted;
          queue.Run(probe, 7);
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        holding = false;
      },
      1);
  queue.Stop();
  EXPECT_EQ(direct, (Slices{{0, 7}}));
  EXPECT_EQ(fromQueue, submitted - 1);
  EXPECT_EQ(queue.StartedWorkers(), 0u);
}

// Many jobs of every size, back to back and across restarts: each item runs
// exactly once, and WaitAll returns only after all of them.
TEST(JobQueue, StressEveryItemOnce) {
  CachedPararellThreadQueue queue(std::max(4u, std::thread::hardware_concurrency()));
  for (int round = 0; round < 6; ++round) {
    std::vector<std::vector<int>> hits;
    for (uint32_t total = 0; total < 64; ++total) hits.emplace_back(total * 7 % 257, 0);
    for (std::vector<int>& h : hits) {
      std::vector<int>* target = &h;
      queue.Run(
          [target](uint32_t first, uint32_t count) {
            for (uint32_t i = first; i < first + count; ++i) (*target)[i] += 1;
          },
          static_cast<uint32_t>(h.size()));
    }
    queue.WaitAll();
    for (const std::vector<int>& h : hits)
      for (int v : h) ASSERT_EQ(v, 1);
    if (round % 2 == 1) queue.Stop();
  }
  // The global queue serves in the same way.
  std::vector<int> items(1000, 0);
  LibKW::GlobalThreadQueue().Run(
      [&](uint32_t first, uint32_t count) {
        for (uint32_t i = first; i < first + count; ++i) items[i] += 1;
      },
      1000);
  LibKW::GlobalThreadQueue().WaitAll();
  for (int v : items) ASSERT_EQ(v, 1);
  LibKW::GlobalThreadQueue().Stop();
}
