#include "mmd/bake/MotionRecorder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <vector>

#include "core/Console.h"
#include "core/JobQueue.h"
#include "core/TextConvert.h"
#include "mmd/model/PMXModel.h"
#include "platform/Memory.h"

namespace VELDRUN {
namespace {

constexpr float kVerticalSlope = 1.7014118e38f;  // 2^127
constexpr size_t kHugePage = size_t{2} << 20;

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

// What the search from the last key would answer for a candidate, worked
// out from figures carried along as frames are added, so that a stretch
// without keys costs a step per frame rather than a search per candidate.
// Whatever it cannot settle goes through the search; the keys are the search's.
//
// Flat lines (MakeLine's answer for a candidate at the key's value) put each
// frame at a distance that does not depend on the candidate; those are taken
// with the search's own float arithmetic, so flat candidates are exact.
//
// Other lines go by slope: frame j stays within t of the lines whose slope
// lies in [(d - t) / k, (d + t) / k], d and k its distance from the key in
// value and frames. No key: the slope is inside every frame's outer range
// and, for every two frames in a row, inside the inner range of one of them
// (their hull less the gap between them, if any; the gaps still inside the
// window are listed). Key: outside some outer range, or outside both inner
// ranges of a pair.
//
// Inside counts only with a margin wider than the rounding of the float
// line, a distance, so a slope margin of it over k. The fit ranges are cut
// in advance by a reserve distance that starts at a 64th of the tolerance
// and doubles, up to half of it, when a candidate needs more. They are made
// for a stretch only when the plain ranges, with a margin not divided by k,
// leave a candidate unsettled; the plain ranges also prove keys.
class SlopeBounds {
 public:
  enum class Verdict { Search, NoKey, Key };

  // bounded: the slope figures hold (see BoundsApply); the flat ones always do.
  SlopeBounds(const AlignedArray<Vec4>& values, int axis, float tolerance1, float tolerance2, bool bounded)
      : values_(values),
        axis_(axis),
        bounded_(bounded),
        t1_(tolerance1),
        t2_(tolerance2),
        t_(std::min(tolerance1, tolerance2)),
        outer_(tolerance2) {
    SetReserve(1.0 / 64);
  }

  void Restart(int32_t key) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    key_ = key;
    added_ = key;
    keyValue_ = Component(values_[key], axis_);
    lo_ = lowOuter_ = lowPairs_ = -inf;
    hi_ = highOuter_ = highPairs_ = inf;
    largest_ = std::fabs(static_cast<double>(keyValue_));
    flatKey_ = flatOver_ = false;
    fitted_ = false;
  }

  // NoKey when the search to the candidate would find no key, Key when it
  // would, Search when that is not settled.
  Verdict Judge(int32_t candidate) {
    for (; added_ + 1 < candidate; ++added_) Add(added_ + 1);
    float slope, intercept;
    MakeLine(static_cast<float>(candidate), Component(values_[candidate], axis_), static_cast<float>(key_), keyValue_,
             slope, intercept);
    // Equal values differ at most in the sign of a zero, which no distance sees.
    if (slope == 0.0f && intercept == keyValue_) return flatKey_ ? Verdict::Key : Verdict::NoKey;
    if (!bounded_ || HugeBits(slope) || !std::isfinite(intercept)) return Verdict::Search;
    const double s = slope;
    const double b = std::fabs(static_cast<double>(intercept));
    // Rounding of the float line (product, sum and intercept, each at most
    // half an ulp) and of the ranges in double, with room to spare.
    const double margin = 0x1p-21 * (std::fabs(s) * candidate + b + std::fabs(static_cast<double>(keyValue_))) +
                          0x1p-40 * (largest_ + t_);
    if (s >= lo_ + margin && s <= hi_ - margin) return Verdict::NoKey;
    // Beyond a tolerance by more than its own rounding too, so that the
    // float distance cannot come out equal to it.
    const bool outerLimits = std::isfinite(outer_);  // no frame lies beyond an infinite one
    if (outerLimits) {
      const double beyond = margin + 0x1p-20 * outer_ + 0x1p-40 * outer_;
      if (s <= lowOuter_ - beyond || s >= highOuter_ + beyond) return Verdict::Key;
    }
    const double beyondInner = margin + 0x1p-20 * t_ + 0x1p-40 * t_;
    if (s <= lowPairs_ - beyondInner || s >= highPairs_ + beyondInner) return Verdict::Key;

    // The float line's distance from a frame differs from the exact line's
    // by at most u (|s| key + 2 |s| j + 2 |intercept|) and a little, u the
    // unit roundoff; the ranges' own rounding in double comes on top. The
    // outer reserve is the same share of a larger tolerance, so it suffices
    // when the inner one does.
    const double needed = 0x1p-24 * (1 + 0x1p-20) * (3 * std::fabs(s) * candidate + 2 * b) + 0x1p-140 +
                          0x1p-39 * (largest_ + 2 * t_);
    if (needed > reserve_ && share_ < 0.5) {
      SetReserve(std::min(0.5, std::max(2 * share_, 2 * needed / t_)));
      fitted_ = false;
    }
    if (needed > reserve_) return Verdict::Search;
    if (!fitted_) Fit();
    if (outerLimits && !(s >= fitLowOuter_ && s <= fitHighOuter_)) return Verdict::Search;
    if (s >= fitLo_ && s <= fitHi_) return Verdict::NoKey;
    if (s >= fitLowPairs_ && s <= fitHighPairs_ && !InGap(s)) return Verdict::NoKey;
    return Verdict::Search;
  }

 private:
  struct Range {
    double lo, hi;
  };

  void Add(int32_t j) {
    const float value = Component(values_[j], axis_);
    // The flat line's distance, as the search computes it.
    const float g = std::fabs((0.0f * static_cast<float>(j) + keyValue_) - value);
    if (g > t2_ || (g > t1_ && flatOver_)) flatKey_ = true;
    flatOver_ = g > t1_;
    if (!bounded_) return;
    const double v = value;
    const double d = v - static_cast<double>(keyValue_);
    // One rounding more than a division, well within the margins.
    const double perFrame = 1.0 / static_cast<double>(j - key_);
    const Range r{(d - t_) * perFrame, (d + t_) * perFrame};
    lo_ = std::max(lo_, r.lo);
    hi_ = std::min(hi_, r.hi);
    lowOuter_ = std::max(lowOuter_, (d - outer_) * perFrame);
    highOuter_ = std::min(highOuter_, (d + outer_) * perFrame);
    largest_ = std::max(largest_, std::fabs(v));
    if (j > key_ + 1) {
      lowPairs_ = std::max(lowPairs_, std::min(previous_.lo, r.lo));
      highPairs_ = std::min(highPairs_, std::max(previous_.hi, r.hi));
    }
    previous_ = r;
    if (fitted_) AddFit(j, d, perFrame);
  }

  void SetReserve(double share) {
    share_ = share;
    fit_ = t_ - share * t_;
    reserve_ = t_ - fit_;
    outerFit_ = std::isfinite(outer_) ? outer_ - share * outer_ : outer_;
  }

  // The fit ranges of the frames added so far, from scratch; kept up from
  // then on. Stretches that the plain ranges settle never need them.
  void Fit() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    fitLo_ = fitLowOuter_ = fitLowPairs_ = -inf;
    fitHi_ = fitHighOuter_ = fitHighPairs_ = inf;
    gaps_.clear();
    for (int32_t j = key_ + 1; j <= added_; ++j)
      AddFit(j, static_cast<double>(Component(values_[j], axis_)) - static_cast<double>(keyValue_),
             1.0 / static_cast<double>(j - key_));
    fitted_ = true;
  }

  // d and perFrame: frame j's distance from the key in value, one over that in frames.
  void AddFit(int32_t j, double d, double perFrame) {
    const Range fit{(d - fit_) * perFrame, (d + fit_) * perFrame};
    fitLo_ = std::max(fitLo_, fit.lo);
    fitHi_ = std::min(fitHi_, fit.hi);
    fitLowOuter_ = std::max(fitLowOuter_, (d - outerFit_) * perFrame);
    fitHighOuter_ = std::min(fitHighOuter_, (d + outerFit_) * perFrame);
    if (j > key_ + 1) {
      const Range& p = previousFit_;
      fitLowPairs_ = std::max(fitLowPairs_, std::min(p.lo, fit.lo));
      fitHighPairs_ = std::min(fitHighPairs_, std::max(p.hi, fit.hi));
      if (p.hi < fit.lo)
        AddGap({p.hi, fit.lo});
      else if (fit.hi < p.lo)
        AddGap({fit.hi, p.lo});
    }
    previousFit_ = fit;
  }

  // A gap matters only while it reaches into the fit window, which only
  // narrows.
  bool Outside(const Range& gap) const {
    return gap.hi <= std::max(fitLowOuter_, fitLowPairs_) || gap.lo >= std::min(fitHighOuter_, fitHighPairs_);
  }
  void AddGap(const Range& gap) {
    if (!Outside(gap)) gaps_.push_back(gap);
  }

  // True when the slope lies in a gap between the fit ranges of a pair;
  // drops the gaps that left the window.
  bool InGap(double s) {
    bool in = false;
    for (size_t i = 0; i < gaps_.size();) {
      const Range& gap = gaps_[i];
      if (Outside(gap)) {
        gaps_[i] = gaps_.back();
        gaps_.pop_back();
        continue;
      }
      if (s > gap.lo && s < gap.hi) in = true;
      ++i;
    }
    return in;
  }

  const AlignedArray<Vec4>& values_;
  int axis_;
  bool bounded_;
  float t1_, t2_;
  double t_;
  double outer_;
  double share_ = 0.0;     // the reserve as a share of the tolerance
  double reserve_ = 0.0;   // the inner tolerance less fit_
  double fit_ = 0.0;       // the inner tolerance cut by the reserve
  double outerFit_ = 0.0;  // the outer tolerance cut by the same share
  int32_t key_ = 0;
  int32_t added_ = 0;
  float keyValue_ = 0.0f;
  bool flatKey_ = false, flatOver_ = false;
  bool fitted_ = false;  // the fit figures cover the frames added
  double largest_ = 0.0;
  // Intersections of the frames' inner and outer ranges, and the hull every
  // pair's inner ranges keep to; then the same for the fit ranges.
  double lo_ = 0.0, hi_ = 0.0, lowOuter_ = 0.0, highOuter_ = 0.0, lowPairs_ = 0.0, highPairs_ = 0.0;
  double fitLo_ = 0.0, fitHi_ = 0.0, fitLowOuter_ = 0.0, fitHighOuter_ = 0.0, fitLowPairs_ = 0.0,
         fitHighPairs_ = 0.0;
  Range previous_{0.0, 0.0}, previousFit_{0.0, 0.0};
  std::vector<Range> gaps_;
};

// The slope figures hold for finite values, frame numbers that floats hold
// exactly and non-negative tolerances.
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
  if (align == kHugePage) Platform::AdviseHugePages(p, rounded);
  return std::shared_ptr<RecordedMatrix>(static_cast<RecordedMatrix*>(p), [](RecordedMatrix* q) { std::free(q); });
}

// False, with the marks unfinished, when `meter` found the run's ceiling
// passed: a search is counted by the frames it looks at.
bool MarkKeys(const AlignedArray<Vec4>& values, int axis, float t1, float t2, AlignedArray<uint8_t>& keep,
              CeilingMeter& meter) {
  int32_t n = static_cast<int32_t>(values.count);
  keep.Release();
  // Keys that cannot be stored would be lost without a word: the run ends.
  if (!keep.ResizeFill(values.count, 0)) Platform::ExitOutOfMemory();
  if (ConstantChannel(values, axis, t1, t2)) {
    keep[0] = 1;
    keep[n - 1] = 1;
    return !meter.Passed(values.count);
  }
  SlopeBounds bounds(values, axis, t1, t2, BoundsApply(values, axis, t1, t2));
  int32_t last = 0;
  bounds.Restart(0);
  for (int32_t i = 0; i < n; ++i) {
    if (i == 0) {
      keep[0] = 1;
    } else if (i > last + 1) {
      const SlopeBounds::Verdict verdict = bounds.Judge(i);
      const bool search = verdict != SlopeBounds::Verdict::NoKey && verdict != SlopeBounds::Verdict::Key;
      if (meter.Passed(search ? static_cast<uint64_t>(i - last) : 1)) return false;
      // A frame beyond the outer tolerance ends the search in a key right
      // before the candidate.
      int32_t k = verdict == SlopeBounds::Verdict::NoKey ? -1
                  : verdict == SlopeBounds::Verdict::Key
                      ? i - 1
                      : MotionRecorder::FindNextKey(values, axis, last, i, t1, t2);
      if (k != -1) {
        keep[k] = 1;
        last = k;
        bounds.Restart(k);
      }
    }
    if (i == n - 1) keep[i] = 1;
  }
  return true;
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
    if ((d < kHalfPi || static_cast<double>(d) > 4.71238911151886) && c != q) {
      // Each loop also ends when a step no longer changes the angle, which
      // only a runaway previous angle could cause.
      if (c > q + 1.9634955f) {
        e = c - kTwoPi;
        while (e > q + 1.9634955f) {
          float next = e - kTwoPi;
          if (next == e) break;
          e = next;
        }
      } else if (c < q - 1.9634955f) {
        e = c + kTwoPi;
        while (e < q - 1.9634955f) {
          float next = e + kTwoPi;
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

bool RecordedFrames::Store(uint32_t index, const float* matrix) {
  AwaitSlice();
  if (index >= count) {
    if (index == 0xFFFFFFFFu || !Reserve(index + 1)) return false;
    // Only frames skipped over are zero-filled; this one is written below.
    std::uninitialized_value_construct_n(data + count, index - count);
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
  gate_.reset();
  data = nullptr;
  count = capacity = 0;
}

void RecordedFrames::Borrow(const std::shared_ptr<RecordedMatrix>& block, RecordedMatrix* slice, uint32_t room,
                            const std::shared_ptr<FrameStorageGate>& gate) {
  Release();
  block_ = block;
  gate_ = gate;
  data = slice;
  capacity = room;
}

// A frame that cannot be stored for want of memory would leave its bone
// without curves: the run ends instead of writing a scene with keys
// missing. The one index no count can reach is refused as before.
void MotionRecorder::Bone::SetFrame(uint32_t index, const float* matrix) {
  if (!frames.Store(index, matrix) && index != 0xFFFFFFFFu) Platform::ExitOutOfMemory();
}

bool MotionRecorder::Bone::Convert(CeilingMeter& meter) {
  uint32_t n = frames.count;
  if (n == 0) return true;
  if (!translations.Resize(n) || !rotations.Resize(n)) Platform::ExitOutOfMemory();
  float s = vertexScale;
  auto finite = [](const Vec4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
  for (uint32_t i = 0; i < n; ++i) {
    if (meter.Passed()) return false;
    const RecordedMatrix& r = frames[i];
    translations[i] = {r.m[12] * s, r.m[13] * s, r.m[14] * s, 0.0f};
    Matrix3 m = RotationPart(r);
    rotations[i] = i == 0 ? MatrixToEulerXYZ(m) : UnwrapEuler(m, rotations[i - 1]);
    // A pose the physics or a chain of inherited translations blew past
    // what a float holds keeps the frame before (the rest for the first),
    // so that no curve carries an infinite or NaN key.
    if (!finite(translations[i]) || !finite(rotations[i])) {
      if (nonFiniteFrames++ == 0) firstNonFiniteFrame = i;
      translations[i] = i == 0 ? Vec4() : translations[i - 1];
      rotations[i] = i == 0 ? Vec4() : rotations[i - 1];
    }
  }
  for (Vec4& r : rotations) {
    r.x = r.x * kDegreesPerRadian;
    r.y = r.y * kDegreesPerRadian;
    r.z = r.z * kDegreesPerRadian;
    r.w = 0.0f;
  }
  for (int a = 0; a < 3; ++a)
    if (!MarkKeys(translations, a, translationTolerance1, translationTolerance2, keepTranslation[a], meter))
      return false;
  for (int a = 0; a < 3; ++a)
    if (!MarkKeys(rotations, a, rotationTolerance1, rotationTolerance2, keepRotation[a], meter)) return false;
  return true;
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

void MotionRecorder::JoinStorageToucher() {
  if (storageToucher_.joinable()) storageToucher_.join();
}

MotionRecorder::~MotionRecorder() {
  JoinStorageToucher();
  active.Release();
  bones.Release();
  rootRecord.reset();
  model.reset();
}

void MotionRecorder::Setup(const XMLConfig& config, const SharedHandle<PMXModel>& newModel, int32_t frames) {
  JoinStorageToucher();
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
  // The block's pages are written once on a helper while the warm-up runs,
  // rather than faulted in by the bake's stores one after another; the
  // records' writes wait for it.
  std::shared_ptr<FrameStorageGate> gate;
  if (block) {
    gate = std::make_shared<FrameStorageGate>();
    const size_t bytes =
        static_cast<size_t>((static_cast<uint64_t>(model->bones.count) + 1) * room) * sizeof(RecordedMatrix);
    try {
      storageToucher_ = std::thread([block, gate, bytes] {
        volatile char* at = reinterpret_cast<volatile char*>(block.get());
        for (size_t offset = 0; offset < bytes; offset += 4096) at[offset] = 0;
        gate->Open();
      });
    } catch (...) {
      gate->Open();  // no helper: the stores map the pages themselves
    }
  }
  uint64_t slot = 0;
  auto makeRecord = [&]() {
    SharedHandle<Bone> record = std::make_shared<Bone>();
    record->vertexScale = parameters[0];
    record->translationTolerance1 = parameters[1];
    record->translationTolerance2 = parameters[2];
    record->rotationTolerance1 = parameters[3];
    record->rotationTolerance2 = parameters[4];
    if (block)
      record->frames.Borrow(block, block.get() + slot++ * room, room, gate);
    else if (room && !record->frames.Reserve(room))
      Platform::ExitOutOfMemory();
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

bool MotionRecorder::ReduceKeys(const CpuCeiling& ceiling) { return ReduceKeys(LibKW::GlobalThreadQueue(), ceiling); }

bool MotionRecorder::ReduceKeys(LibKW::CachedPararellThreadQueue& queue, const CpuCeiling& ceiling) {
  active.Release();
  for (const SharedHandle<Bone>& b : bones)
    if (b && b->frames.count != 0) active.PushBack(b);
  // Records differ widely in cost, so they are not cut into fixed slices:
  // every worker, and this thread instead of only waiting, takes the next
  // record nobody has taken. Each record is converted by one thread alone,
  // so the result does not depend on who takes what. Past the ceiling every
  // thread leaves its record unfinished and takes no other.
  const uint32_t items = active.count + 1;
  std::atomic<uint32_t> next{0};
  std::atomic<bool> stopped{false};
  auto take = [this, &next, &stopped, items, &ceiling](uint32_t, uint32_t) {
    CeilingMeter meter(ceiling);
    for (uint32_t i = next.fetch_add(1, std::memory_order_relaxed); i < items;
         i = next.fetch_add(1, std::memory_order_relaxed)) {
      if (!ReduceRange(i, 1, meter)) {
        stopped.store(true, std::memory_order_relaxed);
        return;
      }
    }
  };
  queue.Run(take, queue.WorkerCount());
  take(0, 0);
  queue.WaitAll();
  if (stopped.load(std::memory_order_relaxed)) return false;
  ReportNonFiniteFrames();
  return true;
}

void MotionRecorder::ReportNonFiniteFrames() const {
  uint32_t frames = 0, records = 0;
  const Bone* first = nullptr;
  int32_t firstBone = -1;
  for (uint32_t i = 0; i <= bones.count; ++i) {
    const Bone* b = i < bones.count ? bones[i].get() : rootRecord.get();
    if (!b || !b->nonFiniteFrames) continue;
    frames += b->nonFiniteFrames;
    ++records;
    if (!first) {
      first = b;
      firstBone = i < bones.count ? static_cast<int32_t>(i) : -1;
    }
  }
  if (!first) return;
  NarrowString name("root");
  if (firstBone >= 0 && model && static_cast<uint32_t>(firstBone) < model->bones.count &&
      model->bones[static_cast<uint32_t>(firstBone)])
    name = WideToUtf8(model->bones[static_cast<uint32_t>(firstBone)]->nameJp);
  ConsolePrint("MotionRecorder: Warning: %u frames of %u bones were not finite and keep the frame before; the first, "
               "bone %d (%s) at frame %u.",
               frames, records, firstBone, name.c_str(), first->firstNonFiniteFrame);
}

bool MotionRecorder::ReduceRange(uint32_t first, uint32_t count, CeilingMeter& meter) {
  for (uint32_t item = first; item < first + count; ++item) {
    Bone* record = item < active.count ? active[item].get() : rootRecord.get();
    // A recorder whose set-up stopped early has no root record.
    if (record && !record->Convert(meter)) return false;
  }
  return true;
}

}  // namespace VELDRUN
