/*
 * Runs a function over item ranges on a thread pool that starts on first use. Run queues a pooled
 * ParallelJob, and each woken worker takes the current job's next slice index under the mutex,
 * then runs that range with the lock released. The worker that reports the last slice returns the
 * record to the free list and signals allDone for WaitAll. Records move from queue to current to
 * running to freeList, all guarded by one mutex; Shutdown deletes them all.
 */
#include "core/JobQueue.h"

#include <new>
#include <system_error>

#include "platform/Files.h"

namespace LibKW {

CachedPararellThreadQueue::CachedPararellThreadQueue() { Initialize(VELDRUN::Platform::ProcessorCount()); }

CachedPararellThreadQueue::CachedPararellThreadQueue(unsigned processorCount) { Initialize(processorCount); }

CachedPararellThreadQueue::~CachedPararellThreadQueue() { Shutdown(); }

void CachedPararellThreadQueue::Initialize(unsigned processorCount) {
  // Zero falls back to four threads; every job is cut into this many slices whether or not all of
  // the threads start.
  workerCount = processorCount == 0 ? 4u : processorCount;
  workers.Reserve(workerCount);
}

void CachedPararellThreadQueue::Shutdown() {
  bool haveWorkers;
  {
    std::lock_guard<std::mutex> lock(mutex);
    haveWorkers = workers.count != 0;
  }
  // Stop takes the mutex itself and joins the threads, so it must run with the lock released.
  if (haveWorkers) Stop();
  std::lock_guard<std::mutex> lock(mutex);
  for (ParallelJob* job : freeList) delete job;
  for (ParallelJob* job : queue) delete job;
  for (ParallelJob* job : running) delete job;
  delete current;
  current = nullptr;
  freeList.Release();
  queue.Release();
  running.Release();
}

uint32_t CachedPararellThreadQueue::StartedWorkers() {
  std::lock_guard<std::mutex> lock(mutex);
  return workers.count;
}

// Called with the mutex held. False when not a single thread could start.
bool CachedPararellThreadQueue::StartWorkers() {
  if (workers.count != 0) return true;
  if (!workers.Reserve(workerCount)) return false;
  for (uint32_t i = 0; i < workerCount; ++i) {
    std::thread* t = nullptr;
    try {
      t = new std::thread(&CachedPararellThreadQueue::WorkerLoop, this, i);
    } catch (const std::system_error&) {
      // A thread that cannot start ends the loop; the workers started so far are kept.
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
    workers.PushBack(t);
  }
  // Any worker may take any slice, so fewer threads still finish every job.
  return workers.count != 0;
}

void CachedPararellThreadQueue::Run(const JobFunction& function, uint32_t total) {
  std::unique_lock<std::mutex> lock(mutex);
  bool direct = stopping || !StartWorkers();
  ParallelJob* job = nullptr;
  if (!direct) {
    if (freeList.count != 0) {
      job = freeList[freeList.count - 1];
      freeList.Erase(freeList.count - 1);
    } else {
      job = new (std::nothrow) ParallelJob();
    }
    if (job) {
      job->Assign(function, total);
      if (!queue.PushBack(job)) {
        delete job;
        job = nullptr;
      }
    }
    direct = job == nullptr;
  }
  lock.unlock();
  if (direct) {
    // Nothing can carry the job: it runs here rather than being lost.
    if (function) function(0, total);
    return;
  }
  jobAvailable.notify_all();
}

void CachedPararellThreadQueue::WorkerLoop(uint32_t index) {
  (void)index;
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex);
    jobAvailable.wait(lock, [this] { return current != nullptr || queue.count != 0 || stopping; });
    ParallelJob* job = nullptr;
    uint32_t slice = 0;
    if (!current && queue.count != 0) {
      current = queue[0];
      queue.Erase(0);
    }
    if (current) {
      job = current;
      slice = job->slicesTaken++;
      // Once the last slice is handed out, the record moves to running, so the next worker
      // promotes the next queued job.
      if (job->slicesTaken == workerCount) {
        current = nullptr;
        running.PushBack(job);
      }
    }
    bool stop = stopping;
    bool idle = Idle();
    lock.unlock();

    if (job) {
      uint64_t total = job->total;
      // This is ceiling division: total 10 with 4 workers gives chunk 3 and slices starting at 0,
      // 3, 6 and 9, the last holding 1; with total 2, slices 2 and 3 start past the end and run
      // nothing.
      uint64_t chunk = (total + workerCount - 1) / workerCount;
      uint64_t first = chunk * slice;
      if (first < total) {
        uint64_t count = first + chunk > total ? total - first : chunk;
        job->function(static_cast<uint32_t>(first), static_cast<uint32_t>(count));
      }
      lock.lock();
      // Empty slices are counted too, so a job finishes once every slice index has reported back.
      bool finished = ++job->slicesDone == workerCount;
      if (finished) {
        job->Reset();
        for (uint32_t i = 0; i < running.count; ++i) {
          if (running[i] == job) {
            running.Erase(i);
            break;
          }
        }
        if (!freeList.PushBack(job)) delete job;
        stop = stopping;
        idle = Idle();
      }
      lock.unlock();
      if (finished) allDone.notify_all();
    }
    // A worker quits only after it has seen the stop flag with nothing current or queued, so Stop
    // lets queued jobs drain first.
    if (idle && stop) return;
  }
}

void CachedPararellThreadQueue::WaitAll() {
  // Blocks until the last job reports back instead of polling.
  std::unique_lock<std::mutex> lock(mutex);
  allDone.wait(lock, [this] { return Idle() && running.count == 0; });
}

void CachedPararellThreadQueue::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (stopping) return;
    stopping = true;
  }
  jobAvailable.notify_all();
  // Only the thread that set the flag touches the worker list until it is
  // cleared again.
  for (uint32_t i = 0; i < workers.count; ++i) {
    workers[i]->join();
    delete workers[i];
  }
  std::lock_guard<std::mutex> lock(mutex);
  workers.Release();
  // Clearing the flag lets a later Run start a fresh set of workers.
  stopping = false;
}

namespace {
CachedPararellThreadQueue globalQueue;
}  // namespace

CachedPararellThreadQueue& GlobalThreadQueue() { return globalQueue; }

}  // namespace LibKW
