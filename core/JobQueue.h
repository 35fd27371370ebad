#pragma once
// The program's parallel job queue: a job over the items [0, total) is cut
// into one slice per worker and the slices run on a pool of threads that is
// started on first use and kept until Stop.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "core/AlignedArray.h"

namespace LibKW {

using JobFunction = std::function<void(uint32_t first, uint32_t count)>;

// A job record; finished records are kept for reuse.
struct ParallelJob {
  int refCount = 0;
  JobFunction function;
  uint32_t total = 0;
  uint32_t slicesTaken = 0;
  uint32_t slicesDone = 0;

  void Assign(const JobFunction& f, uint32_t n) {
    function = f;
    total = n;
  }
  void Reset() {
    function = nullptr;
    total = slicesTaken = slicesDone = 0;
  }
};

class CachedPararellThreadQueue {
 public:
  // Workers: the processor count, 4 when it reads 0.
  CachedPararellThreadQueue();
  explicit CachedPararellThreadQueue(unsigned processorCount);
  ~CachedPararellThreadQueue();
  CachedPararellThreadQueue(const CachedPararellThreadQueue&) = delete;
  CachedPararellThreadQueue& operator=(const CachedPararellThreadQueue&) = delete;

  // Submits a job and returns at once; while the queue is stopping the job
  // runs on the calling thread instead.
  void Run(const JobFunction& function, uint32_t total);
  // Returns when no job is current, queued or running.
  void WaitAll();
  // Lets the workers finish all work, then joins them; a later Run starts
  // new workers.
  void Stop();

  uint32_t WorkerCount() const { return workerCount; }
  uint32_t StartedWorkers();

 private:
  void Initialize(unsigned processorCount);
  void Shutdown();
  bool StartWorkers();
  void WorkerLoop(uint32_t index);
  bool Idle() const { return current == nullptr && queue.count == 0; }

  std::mutex mutex;
  std::condition_variable jobAvailable;
  std::condition_variable allDone;
  VELDRUN::AlignedArray<std::thread*> workers;
  uint32_t workerCount = 0;
  bool stopping = false;
  VELDRUN::AlignedArray<ParallelJob*> running;
  ParallelJob* current = nullptr;
  VELDRUN::AlignedArray<ParallelJob*> queue;
  VELDRUN::AlignedArray<ParallelJob*> freeList;
};

// The process-wide queue, constructed before main and stopped at exit.
CachedPararellThreadQueue& GlobalThreadQueue();

}  // namespace LibKW
