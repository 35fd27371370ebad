#include "mmd/MotionRecorder.h"

#include <sys/mman.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <limits>

#include "core/JobQueue.h"
#include "mmd/PMXModel.h"

namespace VELDRUN {
namespace {

constexpr float kVerticalSlope = 1.7014118e38f;  // 2^127
constexpr size_t kHugePage = size_t{2} << 20;
constexpr float kDegreesPerRadian = 57.29578f;

bool HugeBits(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return ((bits >> 24) & 0x7Fu) == 0x7Fu;
}

bool Small(float v) { return v >= -kZeroThreshold && v <= kZeroThreshold; }

float Component(const Vec4& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
float& Component(Vec4& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

Matrix3 RotationPart(const RecordedMatrix& r) {
  Matrix3 m;
  for (int row = 0; row < 3; ++row) {
    m.row[row].x = r.m[4 * row + 0];
    m.row[row].y = r.m[4 * row + 1];
    m.row[row].z = r.m[4 * row + 2];
    m.row[row].w = 0.0f;
  }
  return m;
}

// True when the scan would keep no frame between the first and the last:
// every value equal and finite, so every line is flat through them and no
// deviation exceeds a non-negative tolerance.
bool ConstantChannel(const AlignedArray<Vec4>& values, int axis, float t1, float t2) {
  if (0.0f > t1 || 0.0f > t2) return false;
  float first = Component(values[0], axis);
  if (!std::isfinite(first)) return false;
  for (uint32_t i = 1; i < values.count; ++i)
    if (!(Component(values[i], axis) == first)) return false;
  return true;
}

// The slopes from the last key that keep every frame between it and the
// candidate within a tolerance of the line: each frame j narrows them to
// [(d - t) / k, (d + t) / k] with d its distance in value and k in frames
// from the key. A candidate whose line slope lies inside, with a margin
// wider than the rounding of the float line the search evaluates, cannot
// yield a key, so the search over the frames between is skipped. Bounds of
// the same kind for the outer tolerance tell when some frame lies beyond it
// for sure: the search would end in a key before the candidate, so that key
// is taken without the search. Any other candidate goes through the search
// itself. The keys are the search's.
class SlopeBounds {
 public:
  enum class Verdict { Search, NoKey, Key };

  SlopeBounds(const AlignedArray<Vec4>& values, int axis, float tolerance, float outer)
      : values_(values), axis_(axis), t_(tolerance), outer_(outer) {}

  void Restart(int32_t key) {
    key_ = key;
    added_ = key;
    keyValue_ = Component(values_[key], axis_);
    lo_ = lowOuter_ = -std::numeric_limits<double>::infinity();
    hi_ = highOuter_ = std::numeric_limits<double>::infinity();
    largest_ = std::fabs(static_cast<double>(keyValue_));
  }

  // NoKey when no frame strictly between the key and the candidate lies
  // further than the tolerance from the line the search draws to it; Key
  // when one lies further than the outer tolerance; else Search.
  Verdict Judge(int32_t candidate) {
    for (; added_ + 1 < candidate; ++added_) Add(added_ + 1);
    float slope, intercept;
    MakeLine(static_cast<float>(candidate), Component(values_[candidate], axis_), static_cast<float>(key_), keyValue_,
             slope, intercept);
    if (HugeBits(slope) || !std::isfinite(intercept)) return Verdict::Search;
    const double s = slope;
    // Rounding of the float line (product, sum and intercept, each at most
    // half an ulp) and of the bounds in double, with room to spare.
    const double margin = 0x1p-21 * (std::fabs(s) * candidate + std::fabs(static_cast<double>(intercept)) +
                                     std::fabs(static_cast<double>(keyValue_))) +
                          0x1p-40 * (largest_ + t_);
    if (lo_ <= hi_ && s >= lo_ + margin && s <= hi_ - margin) return Verdict::NoKey;
    // Beyond the outer tolerance by more than its own rounding too, so that
    // the float distance cannot come out equal to it.
    const double beyond = margin + 0x1p-20 * outer_ + 0x1p-40 * outer_;
    if (s <= lowOuter_ - beyond || s >= highOuter_ + beyond) return Verdict::Key;
    return Verdict::Search;
  }

 private:
  void Add(int32_t j) {
    const double v = Component(values_[j], axis_);
    const double d = v - static_cast<double>(keyValue_);
    const double k = static_cast<double>(j - key_);
    lo_ = std::max(lo_, (d - t_) / k);
    hi_ = std::min(hi_, (d + t_) / k);
    lowOuter_ = std::max(lowOuter_, (d - outer_) / k);
    highOuter_ = std::min(highOuter_, (d + outer_) / k);
    largest_ = std::max(largest_, std::fabs(v));
  }

  const AlignedArray<Vec4>& values_;
  int axis_;
  double t_;
  double outer_;
  int32_t key_ = 0;
  int32_t added_ = 0;
  float keyValue_ = 0.0f;
  double lo_ = 0.0, hi_ = 0.0, lowOuter_ = 0.0, highOuter_ = 0.0, largest_ = 0.0;
};

// The bounds hold for finite values, frame numbers that floats hold exactly
// and a tolerance both limits share.
bool BoundsApply(const AlignedArray<Vec4>& values, int axis, float t1, float t2) {
  const float t = std::min(t1, t2);
  if (!(t >= 0.0f) || !std::isfinite(t) || values.count >= (1u << 24)) return false;
  for (const Vec4& v : values)
    if (!std::isfinite(Component(v, axis))) return false;
  return true;
}

// Storage for `matrices` frames. A block of a huge page or more is aligned to
// one and offered to the kernel for huge pages (advice only). Null when the
// size is absurd or the allocation fails.
std::shared_ptr<RecordedMatrix> AllocateFrameBlock(uint64_t matrices) {
  const uint64_t bytes = matrices * sizeof(RecordedMatrix);
  if (matrices == 0 || matrices > (uint64_t{1} << 34)) return nullptr;
  const size_t align = bytes >= kHugePage ? kHugePage : kStorageAlignment;
  const size_t rounded = (static_cast<size_t>(bytes) + align - 1) & ~(align - 1);
  void* p = std::aligned_alloc(align, rounded);
  if (!p) return nullptr;
#ifdef MADV_HUGEPAGE
  if (align == kHugePage) madvise(p, rounded, MADV_HUGEPAGE);
#endif
  return std::shared_ptr<RecordedMatrix>(static_cast<RecordedMatrix*>(p), [](RecordedMatrix* q) { std::free(q); });
}

void MarkKeys(const AlignedArray<Vec4>& values, int axis, float t1, float t2, AlignedArray<uint8_t>& keep) {
  int32_t n = static_cast<int32_t>(values.count);
  keep.Release();
  if (!keep.ResizeFill(values.count, 0)) return;
  if (ConstantChannel(values, axis, t1, t2)) {
    keep[0] = 1;
    keep[n - 1] = 1;
    return;
  }
  const bool bounded = BoundsApply(values, axis, t1, t2);
  SlopeBounds bounds(values, axis, std::min(t1, t2), t2);
  int32_t last = 0;
  if (bounded) bounds.Restart(0);
  for (int32_t i = 0; i < n; ++i) {
    if (i == 0) {
      keep[0] = 1;
    } else if (i > last + 1) {
      const SlopeBounds::Verdict verdict = bounded ? bounds.Judge(i) : SlopeBounds::Verdict::Search;
      // A frame beyond the outer tolerance ends the search in a key right
      // before the candidate.
      int32_t k = verdict == SlopeBounds::Verdict::NoKey ? -1
                  : verdict == SlopeBounds::Verdict::Key
                      ? i - 1
                      : MotionRecorder::FindNextKey(values, axis, last, i, t1, t2);
      if (k != -1) {
        keep[k] = 1;
        last = k;
        if (bounded) bounds.Restart(k);
      }
    }
    if (i == n - 1) keep[i] = 1;
  }
}

}  // namespace

void MakeLine(float x1, float y1, float x0, float y0, float& slope, float& intercept) {
  float dx = x1 - x0;
  float dy = y1 - y0;
  if (Small(dx)) {
    if (Small(dy)) {
      slope = 0.0f;
      intercept = 0.0f;
    } else {
      slope = kVerticalSlope;
      intercept = x0;
    }
    return;
  }
  if (Small(dy)) {
    slope = 0.0f;
    intercept = y0;
    return;
  }
  slope = dy / dx;
  intercept = y0 - slope * x0;
}

Vec4 UnwrapEuler(const Matrix3& m, const Vec4& previous) {
  Vec4 decomposed = MatrixToEulerXYZ(m);
  Vec4 result = decomposed;
  for (int axis = 0; axis < 3; ++axis) {
    float c = Component(decomposed, axis);
    float q = Component(previous, axis);
    float w = WrapAngle(q);
    float d = std::fabs(w - c);
    float e = c;
    if ((d < 1.5707964f || static_cast<double>(d) > 4.71238911151886) && c != q) {
      // Each loop also ends when a step no longer changes the angle, which
      // only a runaway previous angle could cause.
      if (c > q + 1.9634955f) {
        e = c - 6.2831855f;
        while (e > q + 1.9634955f) {
          float next = e - 6.2831855f;
          if (next == e) break;
          e = next;
        }
      } else if (c < q - 1.9634955f) {
        e = c + 6.2831855f;
        while (e < q - 1.9634955f) {
          float next = e + 6.2831855f;
          if (next == e) break;
          e = next;
        }
      }
    }
    Component(result, axis) = std::fabs(c - e) >= 0.00017453292f ? e : c;
  }
  result.w = 0.0f;
  return result;
}

RecordedFrames& RecordedFrames::operator=(const RecordedFrames& other) {
  if (this == &other) return *this;
  Release();
  if (other.count != 0 && Reserve(other.count)) {
    std::memcpy(static_cast<void*>(data), other.data, other.count * sizeof(RecordedMatrix));
    count = other.count;
  }
  return *this;
}

RecordedMatrix* RecordedFrames::Reserve(uint32_t n) {
  if (capacity >= n) return data;
  auto* fresh = static_cast<RecordedMatrix*>(AlignedAlloc(static_cast<size_t>(n) * sizeof(RecordedMatrix)));
  if (!fresh) {
    Release();
    return nullptr;
  }
  if (count) std::memcpy(static_cast<void*>(fresh), data, count * sizeof(RecordedMatrix));
  const uint32_t kept = count;
  Release();
  data = fresh;
  count = kept;
  capacity = n;
  return data;
}

RecordedMatrix* RecordedFrames::Resize(uint32_t n) {
  if (n > count) {
    if (!Reserve(n)) return nullptr;
    std::memset(static_cast<void*>(data + count), 0, (n - count) * sizeof(RecordedMatrix));
  }
  count = n;
  return n ? data : nullptr;
}

bool RecordedFrames::Store(uint32_t index, const float* matrix) {
  if (index >= count) {
    if (index == 0xFFFFFFFFu || !Reserve(index + 1)) return false;
    // Only frames skipped over are zero-filled; this one is written below.
    std::memset(static_cast<void*>(data + count), 0, (index - count) * sizeof(RecordedMatrix));
    count = index + 1;
  }
  std::memcpy(data[index].m, matrix, sizeof(RecordedMatrix));
  return true;
}

void RecordedFrames::Release() {
  if (block_)
    block_.reset();
  else
    AlignedFree(data);
  data = nullptr;
  count = capacity = 0;
}

void RecordedFrames::Borrow(const std::shared_ptr<RecordedMatrix>& block, RecordedMatrix* slice, uint32_t room) {
  Release();
  block_ = block;
  data = slice;
  capacity = room;
}

void MotionRecorder::Bone::SetFrame(uint32_t index, const float* matrix) { frames.Store(index, matrix); }

void MotionRecorder::Bone::Convert() {
  uint32_t n = frames.count;
  if (n == 0) return;
  if (!translations.Resize(n) || !rotations.Resize(n)) return;
  float s = vertexScale;
  for (uint32_t i = 0; i < n; ++i) {
    const RecordedMatrix& r = frames[i];
    translations[i] = {r.m[12] * s, r.m[13] * s, r.m[14] * s, 0.0f};
    Matrix3 m = RotationPart(r);
    rotations[i] = i == 0 ? MatrixToEulerXYZ(m) : UnwrapEuler(m, rotations[i - 1]);
  }
  for (Vec4& r : rotations) {
    r.x = r.x * kDegreesPerRadian;
    r.y = r.y * kDegreesPerRadian;
    r.z = r.z * kDegreesPerRadian;
    r.w = 0.0f;
  }
  for (int a = 0; a < 3; ++a)
    MarkKeys(translations, a, translationTolerance1, translationTolerance2, keepTranslation[a]);
  for (int a = 0; a < 3; ++a) MarkKeys(rotations, a, rotationTolerance1, rotationTolerance2, keepRotation[a]);
}

int32_t MotionRecorder::FindNextKey(const AlignedArray<Vec4>& values, int axis, int32_t last, int32_t candidate,
                                    float tolerance1, float tolerance2) {
  if (candidate == last || candidate == last + 1) return -1;
  float slope, intercept;
  MakeLine(static_cast<float>(candidate), Component(values[candidate], axis), static_cast<float>(last),
           Component(values[last], axis), slope, intercept);
  bool vertical = HugeBits(slope);
  bool previousOver = false;
  for (int32_t j = last + 1; j < candidate; ++j) {
    float predicted = vertical ? kVerticalSlope : slope * static_cast<float>(j) + intercept;
    float g = std::fabs(predicted - Component(values[j], axis));
    if (g > tolerance2) return candidate - 1;
    if (g > tolerance1) {
      if (previousOver) return candidate - 1;
      previousOver = true;
    } else {
      previousOver = false;
    }
  }
  return -1;
}

MotionRecorder::~MotionRecorder() {
  active.Release();
  bones.Release();
  rootRecord.reset();
  model.reset();
}

void MotionRecorder::Setup(const XMLConfig& config, const SharedHandle<PMXModel>& newModel, int32_t frames) {
  model.reset();
  model = newModel;
  frameCount = frames;
  const GlobalSettingsBlock& g = config.globalSettings;
  float parameters[5] = {static_cast<float>(g.vertexScale), static_cast<float>(g.animKeyTranslationEpsilon1),
                         static_cast<float>(g.animKeyTranslationEpsilon2),
                         static_cast<float>(g.animKeyRotationEpsilon1), static_cast<float>(g.animKeyRotationEpsilon2)};
  if (!model || !model->rootBone) return;
  uint32_t room = frames >= 0 ? static_cast<uint32_t>(frames) + 1 : 0;
  // One block for the frames of every record; without it each reserves its own.
  const std::shared_ptr<RecordedMatrix> block =
      room ? AllocateFrameBlock((static_cast<uint64_t>(model->bones.count) + 1) * room) : nullptr;
  uint64_t slot = 0;
  auto makeRecord = [&]() {
    SharedHandle<Bone> record = std::make_shared<Bone>();
    record->vertexScale = parameters[0];
    record->translationTolerance1 = parameters[1];
    record->translationTolerance2 = parameters[2];
    record->rotationTolerance1 = parameters[3];
    record->rotationTolerance2 = parameters[4];
    if (block)
      record->frames.Borrow(block, block.get() + slot++ * room, room);
    else
      record->frames.Reserve(room);
    return record;
  };
  rootRecord = makeRecord();
  bones.Release();
  bones.Reserve(model->bones.count);
  for (uint32_t i = 0; i < model->bones.count; ++i) bones.PushBack(makeRecord());
}

SharedHandle<MotionRecorder::Bone> MotionRecorder::GetBone(int32_t index) const {
  if (index < 0 || static_cast<uint32_t>(index) >= bones.count) return nullptr;
  return bones[index];
}

void MotionRecorder::ReduceKeys() { ReduceKeys(LibKW::GlobalThreadQueue()); }

void MotionRecorder::ReduceKeys(LibKW::CachedPararellThreadQueue& queue) {
  active.Release();
  for (const SharedHandle<Bone>& b : bones)
    if (b && b->frames.count != 0) active.PushBack(b);
  // Records differ widely in cost, so they are not cut into fixed slices:
  // every worker, and this thread instead of only waiting, takes the next
  // record nobody has taken. Each record is converted by one thread alone,
  // so the result does not depend on who takes what.
  const uint32_t items = active.count + 1;
  std::atomic<uint32_t> next{0};
  auto take = [this, &next, items](uint32_t, uint32_t) {
    for (uint32_t i = next.fetch_add(1, std::memory_order_relaxed); i < items;
         i = next.fetch_add(1, std::memory_order_relaxed))
      ReduceRange(i, 1);
  };
  queue.Run(take, queue.WorkerCount());
  take(0, 0);
  queue.WaitAll();
}

void MotionRecorder::ReduceRange(uint32_t first, uint32_t count) {
  for (uint32_t i = first; i < first + count; ++i) {
    Bone* record = i < active.count ? active[i].get() : rootRecord.get();
    // A recorder whose set-up stopped early has no root record.
    if (record) record->Convert();
  }
}

}  // namespace VELDRUN
