#pragma once
// Per-frame bone transforms of one baked motion and their reduction to the
// frames that need a key, one decision per frame and channel.
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "core/AlignedArray.h"
#include "core/CpuCeiling.h"
#include "core/PoseMath.h"
#include "core/XMLConfig.h"

namespace LibKW {
class CachedPararellThreadQueue;
}

namespace VELDRUN {

class PMXModel;

// A recorded 4x4 matrix: rows of four floats, translation in 12, 13, 14.
struct RecordedMatrix {
  float m[16];
};

// Frame storage that a helper thread is still writing its pages into: the
// frames' writers wait until it opens.
struct FrameStorageGate {
  std::atomic<bool> open{false};
  void Open() {
    open.store(true, std::memory_order_release);
    open.notify_all();
  }
  void Wait() const {
    while (!open.load(std::memory_order_acquire)) open.wait(false, std::memory_order_acquire);
  }
};

// One record's frames, in storage of its own or in a slice of a block that
// all records of a recorder share: the block is one large allocation the
// kernel may back with huge pages, so that recording a long motion does not
// fault in tens of thousands of small pages one at a time. Reserves grow
// exactly; growth past a slice moves the frames into storage of their own.
class RecordedFrames {
 public:
  RecordedMatrix* data = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;

  RecordedFrames() = default;
  RecordedFrames(const RecordedFrames& other) { *this = other; }
  RecordedFrames& operator=(const RecordedFrames& other);
  ~RecordedFrames() { Release(); }

  // Grows the storage to exactly n frames; on failure empties and answers null.
  RecordedMatrix* Reserve(uint32_t n);
  // Stores one frame, zero-filling any frames skipped; false when it cannot grow.
  bool Store(uint32_t index, const float* matrix);
  void Release();
  // Empties the record and lends it `room` frames at `slice`, inside a block
  // that `block` keeps alive.
  void Borrow(const std::shared_ptr<RecordedMatrix>& block, RecordedMatrix* slice, uint32_t room,
              const std::shared_ptr<FrameStorageGate>& gate = nullptr);

  RecordedMatrix& operator[](size_t i) { return data[i]; }
  const RecordedMatrix& operator[](size_t i) const { return data[i]; }

 private:
  // Before the first write into a borrowed slice.
  void AwaitSlice() {
    if (gate_ && !gate_->open.load(std::memory_order_acquire)) gate_->Wait();
  }

  std::shared_ptr<RecordedMatrix> block_;  // set while data lies in a shared block
  std::shared_ptr<FrameStorageGate> gate_;  // with block_, when its pages are being mapped
};

class MotionRecorder {
 public:
  struct Bone {
    float vertexScale = 1.0f;
    float translationTolerance1 = 0.0f;
    float translationTolerance2 = 0.0f;
    float rotationTolerance1 = 0.0f;
    float rotationTolerance2 = 0.0f;
    RecordedFrames frames;
    AlignedArray<Vec4> translations;  // scaled x, y, z and 0
    AlignedArray<Vec4> rotations;     // Euler degrees x, y, z, continuous, and 0
    AlignedArray<uint8_t> keepTranslation[3];
    AlignedArray<uint8_t> keepRotation[3];
    uint32_t nonFiniteFrames = 0;  // frames Convert found not finite
    uint32_t firstNonFiniteFrame = 0;

    // Stores the matrix of one frame, growing the array when needed.
    void SetFrame(uint32_t index, const float* matrix);
    // Fills translations, rotations and the six keep arrays from the
    // frames, counting its work on `meter`: false, the arrays unfinished,
    // once the meter finds its ceiling passed.
    bool Convert(CeilingMeter& meter);
  };

  SharedHandle<PMXModel> model;
  int32_t frameCount = 0;
  SharedHandle<Bone> rootRecord;
  AlignedArray<SharedHandle<Bone>> bones;   // one per model bone, file order
  AlignedArray<SharedHandle<Bone>> active;  // records that hold frames

  MotionRecorder() = default;
  ~MotionRecorder();
  MotionRecorder(const MotionRecorder&) = delete;
  MotionRecorder& operator=(const MotionRecorder&) = delete;

  void Setup(const XMLConfig& config, const SharedHandle<PMXModel>& model, int32_t frameCount);
  // Null when the index lies outside the records.
  SharedHandle<Bone> GetBone(int32_t index) const;
  // Converts every active record and the root record on the global job
  // queue (or `queue`), the calling thread taking part, every thread reading
  // `ceiling` as it goes; returns when all are done: true, or false once the
  // ceiling is passed (the records are then unfinished).
  bool ReduceKeys(const CpuCeiling& ceiling);
  bool ReduceKeys(LibKW::CachedPararellThreadQueue& queue, const CpuCeiling& ceiling);
  // Job body: converts items first .. first + count - 1 (item i below the
  // active count is active[i], the last item the root record), counting the
  // work on `meter`: false once the meter finds its ceiling passed, the
  // item under way then unfinished and the items after it untouched.
  bool ReduceRange(uint32_t first, uint32_t count, CeilingMeter& meter);

  // The frame that becomes the next key when the line from the last key to
  // the candidate no longer stands in for the frames between; -1 otherwise.
  static int32_t FindNextKey(const AlignedArray<Vec4>& values, int axis, int32_t last, int32_t candidate,
                             float tolerance1, float tolerance2);

 private:
  // One line for the frames Convert found not finite, naming the first.
  void ReportNonFiniteFrames() const;
  void JoinStorageToucher();
  std::thread storageToucher_;  // maps the shared block's pages while the warm-up runs
};

// Slope and intercept of the line through (x1, y1) and (x0, y0); a vertical
// line has the slope 2^127 and the intercept x0.
void MakeLine(float x1, float y1, float x0, float y0, float& slope, float& intercept);

// Euler angles of a rotation made continuous with the previous frame's.
Vec4 UnwrapEuler(const Matrix3& m, const Vec4& previous);

}  // namespace VELDRUN
