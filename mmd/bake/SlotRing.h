#pragma once
// Hands numbered slots of a fixed ring from one producing thread to one
// consuming thread: slot n lives at n % depth, the producer may fill it once
// the consumer has freed slot n - depth. The bake uses it to run work ahead
// of or behind its own thread. A side that has to sleep sleeps until its
// slack (slots to fill, or filled slots to take) is there, so that the
// other side does not wake it for every slot.
#include <atomic>
#include <cstdint>

namespace VELDRUN {

class SlotRing {
 public:
  explicit SlotRing(uint64_t depth, uint64_t producerSlack = 1, uint64_t consumerSlack = 1)
      : depth_(depth < 1 ? 1 : depth),
        producerSlack_(Bound(producerSlack, depth_)),
        consumerSlack_(Bound(consumerSlack, depth_)) {}
  SlotRing(const SlotRing&) = delete;
  SlotRing& operator=(const SlotRing&) = delete;

  uint64_t Depth() const { return depth_; }

  // Producer: waits until slot n may be filled; false once stopped.
  bool WaitFree(uint64_t n) {
    uint64_t freed = consumed_.load();
    if ((freed & kStopped) || n - freed < depth_) return !(freed & kStopped);
    const uint64_t want = n - depth_ + producerSlack_;
    producerWants_.store(want);
    freed = consumed_.load();
    while (!(freed & kStopped) && freed < want) {
      consumed_.wait(freed);
      freed = consumed_.load();
    }
    producerWants_.store(0);
    return !(freed & kStopped);
  }
  // Producer: the next slot (slots are published in order) is filled.
  void Publish() {
    const uint64_t ready = produced_.fetch_add(1) + 1;
    const uint64_t want = consumerWants_.load();
    if (want && (ready & ~kStopped) >= want) produced_.notify_one();
  }
  // Consumer: waits until slot n is filled; false when the ring stopped
  // before it was.
  bool WaitReady(uint64_t n) {
    uint64_t ready = produced_.load();
    if ((ready & ~kStopped) > n) return true;
    const uint64_t want = n + consumerSlack_;
    consumerWants_.store(want);
    ready = produced_.load();
    while (!(ready & kStopped) && ready < want) {
      produced_.wait(ready);
      ready = produced_.load();
    }
    consumerWants_.store(0);
    return (ready & ~kStopped) > n;
  }
  // Consumer: the oldest filled slot may be filled again.
  void Free() {
    const uint64_t freed = consumed_.fetch_add(1) + 1;
    const uint64_t want = producerWants_.load();
    if (want && (freed & ~kStopped) >= want) consumed_.notify_one();
  }
  // Either side: no more slots; slots already published stay readable.
  // Wakes a waiting partner.
  void Stop() {
    produced_.fetch_or(kStopped);
    consumed_.fetch_or(kStopped);
    produced_.notify_all();
    consumed_.notify_all();
  }

 private:
  // The stop is a bit of both counts, so that a sleeping wait sees a change.
  static constexpr uint64_t kStopped = uint64_t{1} << 63;
  static uint64_t Bound(uint64_t slack, uint64_t depth) { return slack < 1 ? 1 : (slack > depth ? depth : slack); }
  const uint64_t depth_;
  const uint64_t producerSlack_;
  const uint64_t consumerSlack_;
  std::atomic<uint64_t> produced_{0};
  std::atomic<uint64_t> consumed_{0};
  // The count a sleeping side waits for (0: none sleeps); the other side
  // wakes it only when the count gets there. Sequentially consistent, so
  // that a side going to sleep and the other moving on see each other.
  std::atomic<uint64_t> producerWants_{0};
  std::atomic<uint64_t> consumerWants_{0};
};

}  // namespace VELDRUN
