#pragma once
// mmd/bake: playing a motion on the model frame by frame, with the threads
// that work ahead of the bake and the recorder of its frames.
// The bake of one motion: the model is played frame by frame with its pose
// evaluation, IK and rigid-body physics, and every finished frame is handed
// to a callback (the converter's records it into the scene).
#include <cstdint>
#include <functional>
#include <string>

#include "core/CpuCeiling.h"
#include "core/XMLConfig.h"
#include "mmd/bake/MotionRecorder.h"
#include "mmd/model/PMXModel.h"
#include "mmd/motion/VMDMotion.h"

namespace VELDRUN {

// The frames of a bake and the physics sub-steps of each.
struct BakeRange {
  int32_t begin = 0;
  int32_t end = 0;
  int32_t rate = 60;      // physics steps per second
  int32_t subSteps = 1;   // physics steps per motion frame
  float dt = 1.0f / 60;  // seconds per physics step

  // Frames recorded, begin and end included.
  int32_t FrameCount() const { return end - begin + 1; }
  // The motion frame that sub-step k of frame i evaluates: past the first
  // frame the sub-steps of frame i end on i.
  double SubStepFrame(int32_t i, int32_t k) const {
    if (i == begin || subSteps < 2) return static_cast<double>(i);
    return static_cast<double>(i - 1) + static_cast<double>(k + 1) / subSteps;
  }
};

// One finished frame: `frame` is the motion frame, `index` = frame - begin
// the recording index.
struct BakeFrame {
  int32_t frame = 0;
  int32_t index = 0;
  const BakeRange* range = nullptr;
};

enum class BakePhase : int32_t { BeginWarmUp, WarmUp, Hold, SubStep };

// One evaluation step of the bake, reported after its physics sync. time is
// the motion frame evaluated (sub-steps only); t the warm-up blend (warm-up
// only); dt the physics step handed to the sync.
struct BakeStep {
  BakePhase phase = BakePhase::SubStep;
  int32_t step = 0;  // index within the phase; the sub-step within its frame
  int32_t frame = 0;
  double time = 0;
  float t = 0;
  float dt = 0;
};

struct BakeCallbacks {
  // Called before the first evaluation with the range to bake.
  std::function<void(PMXModel& model, const BakeRange& range)> begin;
  // Called once per frame after its last sub-step.
  std::function<void(PMXModel& model, const BakeFrame& frame)> frame;
  // Called with (frame, end) on the first frame, about every twentieth of
  // the range, and on the end frame.
  std::function<void(int32_t frame, int32_t end)> progress;
  // Called after every evaluation step, warm-up and hold steps included.
  std::function<void(PMXModel& model, const BakeStep& step)> step;
};

// Sub-steps a second: the world's frame rate, or the configured one without
// a world; 60 when that is below 1.
int32_t BakeRate(const PMXModel& model, const XMLConfig& config);

// The frame range and sub-steps for a motion: all frames, or the debug
// range of the configuration, at BakeRate. Prints "Unsupported
// FramePerSecond %d" below 30.
BakeRange ComputeBakeRange(const PMXModel& model, const VMDMotion& motion, const XMLConfig& config);

// The largest last frame a bake takes: frame numbers and recording indices
// are ints, and the frame loop steps one past the end.
constexpr uint32_t kLargestBakeFrame = 0x7FFFFFFEu;

// What a motion's bake will hold, known before it starts.
struct BakeBudget {
  uint32_t lastFrame = 0;  // the motion's last frame
  bool frameFits = true;   // lastFrame is at most kLargestBakeFrame
  uint64_t frames = 0;     // frames recorded (the debug range applied)
  uint64_t bytes = 0;      // recorder storage and a share of the curves
  // Whole 1/30 s frames of warm-up and settling after the warm-up's first
  // pose: 2 x animAwakeWaitingTime x 30 + 1, none without a warm-up time.
  uint64_t settleFrames = 0;
  uint64_t subSteps = 1;  // poses and Bullet steps of each frame: BakeRate / 30, at least 1
};

// The frames of the bake of this motion, its warm-up and sub-steps, and the
// memory its recording needs: every frame of every record (the file bones and the root) as a matrix, its
// translation, rotation and keep flags, and one curve key per frame and
// record (the kept keys are fewer in all but the roughest motions).
BakeBudget EstimateBake(const PMXModel& model, const VMDMotion& motion, const XMLConfig& config);

// The run's meter of the physics its bakes may spend (PhysicsBudget.h).
struct PhysicsAllowance;

// How a bake ended: every frame baked, or stopped after one line (a step
// the physics memory could not hold, or the run past its CPU ceiling), its
// frames then of no use.
enum class BakeResult : uint8_t { Finished, Stopped };

// Bakes one motion: physics rebuild, binding, warm-up from the rest pose,
// settling, then every frame in sub-steps of motion evaluation, bone
// morphs, forward kinematics with IK, one physics step and the bodies back
// to the bones. Before every Bullet step the pairs of bodies that touch are
// counted where the bodies stand: a step that would take the world's bytes
// past the allowance's bytesLimit is not taken, and the bake stops after a
// line naming the motion and the frame (Stopped); without
// physics.countSteps the steps are charged without a count (see
// PhysicsAllowance). After every warm-up, settling and sub-step the run's
// CPU ceiling is read; past it the bake stops the same way, after that
// step: the ceiling is the one bound on its time. `physics` is charged in
// place as the bake goes: its rebuild, then every step taken, whatever ends
// the bake.
BakeResult BakeMotion(PMXModel& model, VMDMotion& motion, const XMLConfig& config, const BakeCallbacks& callbacks,
                      PhysicsAllowance& physics, const CpuCeiling& ceiling);

// Decides when a "%d/%d" progress line is due: on the first frame and each
// time the recording index reaches the next twentieth of the range.
class BakeProgress {
 public:
  // frameSpan = end - begin.
  explicit BakeProgress(int32_t frameSpan) : span_(frameSpan) {}
  // index = frame - begin, in increasing order. True when a line is due.
  bool Due(int32_t index);

 private:
  int32_t span_;
  int32_t lines_ = 0;
};

}  // namespace VELDRUN
