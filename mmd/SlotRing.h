#pragma once
// Hands numbered slots of a fixed ring from one producing thread to one
// consuming thread: slot n lives at n % depth, the producer may fill it once
// the consumer has freed slot n - depth. The bake uses it to run work ahead
// of or behind its own thread.
#include <atomic>
#include <cstdint>

namespace VELDRUN {

class SlotRing {
 public:
  explicit SlotRing(uint64_t depth) : depth_(depth < 1 ? 1 : depth) {}
  SlotRing(const SlotRing&) = delete;
  SlotRing& operator=(const SlotRing&) = delete;

  uint64_t Depth() const { return depth_; }

  // Producer: waits until slot n may be filled; false once stopped.
  bool WaitFree(uint64_t n) {
    uint64_t freed = consumed_.load(std::memory_order_acquire);
    while (!(freed & kStopped) && n - freed >= depth_) {
      consumed_.wait(freed, std::memory_order_acquire);
      freed = consumed_.load(std::memory_order_acquire);
    }
    return !(freed & kStopped);
  }
  // Producer: the next slot (slots are published in order) is filled.
  void Publish() {
    produced_.fetch_add(1, std::memory_order_release);
    produced_.notify_one();
  }
  // Consumer: waits until slot n is filled; false when the ring stopped
  // before it was.
  bool WaitReady(uint64_t n) {
    uint64_t ready = produced_.load(std::memory_order_acquire);
    while ((ready & ~kStopped) <= n) {
      if (ready & kStopped) return false;
      produced_.wait(ready, std::memory_order_acquire);
      ready = produced_.load(std::memory_order_acquire);
    }
    return true;
  }
  // Consumer: the oldest filled slot may be filled again.
  void Free() {
    consumed_.fetch_add(1, std::memory_order_release);
    consumed_.notify_one();
  }
  // Either side: no more slots; slots already published stay readable.
  // Wakes a waiting partner.
  void Stop() {
    produced_.fetch_or(kStopped, std::memory_order_acq_rel);
    consumed_.fetch_or(kStopped, std::memory_order_acq_rel);
    produced_.notify_all();
    consumed_.notify_all();
  }

 private:
  // The stop is a bit of both counts, so that a sleeping wait sees a change.
  static constexpr uint64_t kStopped = uint64_t{1} << 63;
  const uint64_t depth_;
  std::atomic<uint64_t> produced_{0};
  std::atomic<uint64_t> consumed_{0};
};

}  // namespace VELDRUN
