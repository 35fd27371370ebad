// The bake of one motion: warm-up, settling and every frame in sub-steps,
// each step held to the run's physics bounds and CPU ceiling.
#include "mmd/bake/Bake.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "core/Console.h"
#include "core/CpuCeiling.h"
#include "core/TextConvert.h"
#include "mmd/bake/MotionController.h"
#include "mmd/bake/PhysicsBudget.h"
#include "mmd/bake/PhysicsStepGuard.h"
#include "mmd/bake/PoseAhead.h"
#include "mmd/physics/PhysicsWorld.h"

namespace VELDRUN {

bool BakeProgress::Due(int32_t index) {
  if (lines_ == 0) {
    lines_ = 1;
    return true;
  }
  const double threshold = static_cast<double>(span_) / 20.0 * static_cast<double>(lines_);
  if (static_cast<double>(index) < static_cast<double>(static_cast<int64_t>(threshold))) return false;
  ++lines_;
  return true;
}

namespace {

// The frames to bake: all, or the debug range of the configuration.
void SetBakeFrames(BakeRange& range, const VMDMotion& motion, const XMLConfig& config) {
  // The last frame stays below the largest int so that the frame loop ends.
  const int32_t last = static_cast<int32_t>(std::min<uint32_t>(motion.lastFrame, kLargestBakeFrame));
  static_assert(kLargestBakeFrame == static_cast<uint32_t>(std::numeric_limits<int32_t>::max() - 1));
  range.begin = 0;
  range.end = last;
  const GlobalSettingsBlock& g = config.globalSettings;
  if (g.debugAnimEndFrame != 0 && g.debugAnimEndFrame >= g.debugAnimBeginFrame) {
    // A negative begin would bake copies of frame 0 (and can overflow the
    // frame count): the range starts at 0 at the earliest.
    range.begin = std::max(0, std::min(g.debugAnimBeginFrame, last));
    range.end = std::max(range.begin, std::min(g.debugAnimEndFrame, last));
  }
}

}  // namespace

BakeBudget EstimateBake(const PMXModel& model, const VMDMotion& motion, const XMLConfig& config) {
  BakeBudget budget;
  budget.lastFrame = motion.lastFrame;
  budget.frameFits = motion.lastFrame <= kLargestBakeFrame;
  BakeRange range;
  SetBakeFrames(range, motion, config);
  budget.frames = static_cast<uint64_t>(range.FrameCount());
  // Per frame and record: the matrix, translation and rotation (four floats
  // each), six keep flags and one curve key.
  constexpr uint64_t kBytesPerFrame = sizeof(RecordedMatrix) + 2 * 4 * sizeof(float) + 6 + 24;
  const uint64_t records = static_cast<uint64_t>(model.bones.count) + 1;
  budget.bytes = budget.frames * records * kBytesPerFrame;
  const int64_t awake = config.globalSettings.animAwakeWaitingTime;
  if (awake > 0) budget.settleFrames = 2 * static_cast<uint64_t>(awake) * 30 + 1;
  budget.subSteps = static_cast<uint64_t>(std::max(BakeRate(model, config) / 30, 1));
  return budget;
}

int32_t BakeRate(const PMXModel& model, const XMLConfig& config) {
  const int32_t rate =
      model.physicsWorld ? model.physicsWorld->framePerSecond : config.bulletPhysics.framePerSecond;
  return rate >= 1 ? rate : 60;
}

BakeRange ComputeBakeRange(const PMXModel& model, const VMDMotion& motion, const XMLConfig& config) {
  BakeRange range;
  SetBakeFrames(range, motion, config);
  const int32_t rate = BakeRate(model, config);
  range.rate = rate;
  range.subSteps = rate / 30;
  if (range.subSteps < 1) {
    range.subSteps = 1;
    ConsolePrint("Unsupported FramePerSecond %d", rate);
  }
  range.dt = 1.0f / static_cast<float>(rate);
  return range;
}

namespace {

constexpr float kFrameStep = 1.0f / 30.0f;

// The evaluation steps of one bake as they go: each one's physics added up
// and reported to the callbacks, and the one answer to whether the bake
// goes on: no Bullet step refused by the guard, which charges the run's
// physics meter with every step it lets go, and the run's CPU ceiling not
// passed.
class BakeSteps {
 public:
  // From the model's world as it now stands (after its rebuild) to the
  // bake's end.
  BakeSteps(PMXModel& model, const VMDMotion& motion, const BakeCallbacks& callbacks, PhysicsAllowance& physics,
            const CpuCeiling& ceiling)
      : model_(model), motion_(motion), callbacks_(callbacks), ceiling_(ceiling), guard_(model, physics, ceiling) {}

  // One step on the pose the model holds: the world stepped (a whole 1/30 s
  // frame, or one fixed step), the bodies back to the bones after
  // `step.dt`, the step reported. True while the bake goes on.
  bool Step(bool wholeFrame, const BakeStep& step) {
    if (PhysicsWorld* world = model_.physicsWorld.get()) Add(wholeFrame ? world->StepFrame() : world->StepOnce());
    model_.SyncPhysics(step.dt);
    Report(step);
    return GoesOn();
  }
  // What steps the model took itself did.
  void Add(const PhysicsStepResult& result) { taken_ += result; }
  void Report(const BakeStep& step) const {
    if (callbacks_.step) callbacks_.step(model_, step);
  }
  // True once the guard refused a step.
  bool Refused() const { return taken_.stoppedByGate; }
  // Reads the ceiling: true while no step was refused and the run is within it.
  bool GoesOn() const { return !Refused() && !ceiling_.Passed(); }
  const CpuCeiling& Ceiling() const { return ceiling_; }

  // The bake stopped at `frame` after one line: the step refused for its
  // memory, or the run past its ceiling (found after a step or by the
  // guard's count).
  BakeResult StopAt(int32_t frame) const {
    if (guard_.RefusedForMemory()) {
      guard_.PrintStop(motion_, frame);
    } else {
      PrintCeilingStop(ceiling_, "Motion", motion_.path, "at frame " + std::to_string(frame));
    }
    return BakeResult::Stopped;
  }
  // Every frame baked: a warning when a body's state was not finite.
  BakeResult Finished() const {
    if (taken_.bodiesPutBack > 0) {
      ConsolePrint("[Warning] Motion %s: %llu times a rigid body's simulated state was not finite; it was put back "
                   "at rest where its step began.",
                   WideToUtf8(motion_.path).c_str(), static_cast<unsigned long long>(taken_.bodiesPutBack));
    }
    return BakeResult::Finished;
  }

 private:
  PMXModel& model_;
  const VMDMotion& motion_;
  const BakeCallbacks& callbacks_;
  const CpuCeiling& ceiling_;
  PhysicsStepResult taken_;
  StepGuard guard_;
};

// From the rest pose into the first frame's pose, bodies following, then
// settling on it (the motion is not evaluated again). False when the bake
// is to stop there.
bool WarmUpAndSettle(PMXModel& model, MotionController& controller, const XMLConfig& config,
                     const BakeRange& range, BakeSteps& steps) {
  const int32_t first = range.begin;
  const auto time = static_cast<double>(first);
  controller.Evaluate(time);
  steps.Add(model.BeginWarmUp());
  steps.Report(BakeStep{BakePhase::BeginWarmUp, 0, first, time, 0.0f, kFrameStep});
  // The ceiling is read from the warm-up's first step on.
  if (!steps.Refused()) {
    steps.Add(model.WarmUp(config, [&](int32_t i, float t) {
      steps.Report(BakeStep{BakePhase::WarmUp, i, first, time, t, kFrameStep});
      return !steps.Ceiling().Passed();
    }));
  }
  if (!steps.GoesOn()) return false;
  const int64_t awake = config.globalSettings.animAwakeWaitingTime;
  const int64_t holds = awake > 0 ? awake * 30 + 1 : 0;
  for (int64_t i = 0; i < holds; ++i) {
    model.ResetPose();
    model.ApplyMorphs();
    model.UpdateBones();
    if (!steps.Step(true, BakeStep{BakePhase::Hold, static_cast<int32_t>(i), first, time, 0.0f, kFrameStep}))
      return false;
  }
  return true;
}

// Every frame of the range in sub-steps, each frame handed to the callbacks
// after its last; the progress lines on the way.
BakeResult BakeFrames(PMXModel& model, MotionController& controller, const BakeRange& range,
                      const BakeCallbacks& callbacks, BakeSteps& steps) {
  BakeProgress progress(range.end - range.begin);
  int32_t lastReported = range.begin - 1;
  // The pose before physics of the coming sub-steps is worked out on
  // another thread while this one runs the physics.
  std::unique_ptr<PoseAhead> ahead;
  if (range.end > range.begin && PoseAhead::Supported(model))
    ahead = std::make_unique<PoseAhead>(model, controller, range);
  for (int32_t i = range.begin; i <= range.end; ++i) {
    const int32_t j = i - range.begin;
    if (progress.Due(j) && callbacks.progress) {
      callbacks.progress(i, range.end);
      lastReported = i;
    }
    for (int32_t k = 0; k < range.subSteps; ++k) {
      const double x = range.SubStepFrame(i, k);
      const PoseAheadSlot* slot = ahead ? ahead->Next() : nullptr;
      if (slot) {
        ahead->Load(model, controller, *slot);
        ahead->Release();
        model.PushPoseToBodies();
      } else {
        model.ResetPose();
        controller.Evaluate(x);
        model.ApplyMorphs();
        model.UpdateBones();
      }
      if (!steps.Step(false, BakeStep{BakePhase::SubStep, k, i, x, 0.0f, range.dt})) return steps.StopAt(i);
    }
    if (callbacks.frame) callbacks.frame(model, BakeFrame{i, j, &range});
  }
  if (callbacks.progress && lastReported != range.end) callbacks.progress(range.end, range.end);
  return steps.Finished();
}

}  // namespace

BakeResult BakeMotion(PMXModel& model, VMDMotion& motion, const XMLConfig& config, const BakeCallbacks& callbacks,
                      PhysicsAllowance& physics, const CpuCeiling& ceiling) {
  MotionController controller(config, &model, &motion, ceiling);
  if (!controller.Bound()) {
    PrintCeilingStop(ceiling, "Motion", motion.path, "as its tracks are matched to the model's bones and morphs");
    return BakeResult::Stopped;
  }
  if (!model.SetupPhysics(ceiling)) {
    PrintCeilingStop(ceiling, "Motion", motion.path, "as the rigid bodies enter the physics world");
    return BakeResult::Stopped;
  }
  model.ResetMorphs();
  const BakeRange range = ComputeBakeRange(model, motion, config);
  BakeSteps steps(model, motion, callbacks, physics, ceiling);
  if (callbacks.begin) callbacks.begin(model, range);
  if (!WarmUpAndSettle(model, controller, config, range, steps)) return steps.StopAt(range.begin);
  return BakeFrames(model, controller, range, callbacks, steps);
}

}  // namespace VELDRUN
