/*
 * Checks the effective settings against the ranges in which a conversion stays bounded, and prints
 * one error line for each value outside its range. Integers carry their own inclusive low and high
 * bounds. Reals only have to be finite and no larger in magnitude than kLargestMagnitude, so their
 * entries hold just a key and a value. CheckConfigLimits builds both tables from the merged record
 * and runs every entry; CheckVertexScaleLimit runs the real check on one derived value.
 */
#include "core/ConfigLimits.h"

#include <cmath>
#include <cstdint>

#include "core/Console.h"

namespace VELDRUN {
namespace {

// Frame rates above this run more than 40 physics steps per motion frame.
constexpr int32_t kLargestFrameRate = 1200;
// Bullet solver passes per step; its own default is 10.
constexpr int32_t kLargestSolverIterations = 1000;
// Warm-up and settling take 60 steps per second of it.
constexpr int32_t kLargestAwakeSeconds = 600;
// Scales, rates, angles and tolerances: far beyond any model's, and small
// enough that a scaled float stays finite.
constexpr double kLargestMagnitude = 1.0e6;

// One integer setting with the inclusive range it must fall in; key is the name the error line
// prints.
struct IntLimit {
  const char* key;
  int32_t value;
  int32_t low;
  int32_t high;
};

// One real setting: its range is the same for every key, so only the name and the value are kept.
struct RealLimit {
  const char* key;
  double value;
};

// Both ends are inclusive: with low 1 and high 1200, a frame rate of 1200 passes and 0 prints
// "[Error] framePerSecond 0 is outside 1 to 1200."
bool CheckInt(const IntLimit& limit) {
  if (limit.value >= limit.low && limit.value <= limit.high) return true;
  ConsolePrint("[Error] %s %d is outside %d to %d.", limit.key, limit.value, limit.low, limit.high);
  return false;
}

bool CheckReal(const RealLimit& limit) {
  if (std::isfinite(limit.value) && std::fabs(limit.value) <= kLargestMagnitude) return true;
  ConsolePrint("[Error] %s %g is outside %g to %g.", limit.key, limit.value, -kLargestMagnitude, kLargestMagnitude);
  return false;
}

}  // namespace

bool CheckConfigLimits(const XMLConfig& config) {
  const GlobalSettingsBlock& g = config.globalSettings;
  const BulletPhysicsSettings& b = config.bulletPhysics;
  // INT32_MIN as the low bound leaves only the upper bound in force for the solver iterations and
  // the warm-up time.
  const IntLimit ints[] = {
      {"framePerSecond", b.framePerSecond, 1, kLargestFrameRate},
      {"worldSolverInfoNumIterations", b.worldSolverInfoNumIterations, INT32_MIN, kLargestSolverIterations},
      {"animAwakeWaitingTime", g.animAwakeWaitingTime, INT32_MIN, kLargestAwakeSeconds},
  };
  const RealLimit reals[] = {
      {"vertexScale", g.vertexScale},
      {"vertexScaleByHeight", g.vertexScaleByHeight},
      {"importScale", g.importScale},
      {"innerLockKneeClamp", g.innerLockKneeClamp},
      {"innerLockKneeRatioU", g.innerLockKneeRatioU},
      {"innerLockKneeRatioL", g.innerLockKneeRatioL},
      {"innerLockKneeScale", g.innerLockKneeScale},
      {"muscleFootUpperXAngle", g.muscleFootUpperXAngle},
      {"muscleFootLowerXAngle", g.muscleFootLowerXAngle},
      {"muscleFootInnerYAngle", g.muscleFootInnerYAngle},
      {"muscleFootOuterYAngle", g.muscleFootOuterYAngle},
      {"muscleFootInnerZAngle", g.muscleFootInnerZAngle},
      {"muscleFootOuterZAngle", g.muscleFootOuterZAngle},
      {"morphOppaiPower", g.morphOppaiPower},
      {"morphOppaiCenter", g.morphOppaiCenter},
      {"morphOppaiRaidus", g.morphOppaiRaidus},
      {"animKeyTranslationEpsilon1", g.animKeyTranslationEpsilon1},
      {"animKeyTranslationEpsilon2", g.animKeyTranslationEpsilon2},
      {"animKeyRotationEpsilon1", g.animKeyRotationEpsilon1},
      {"animKeyRotationEpsilon2", g.animKeyRotationEpsilon2},
      {"gravityScale", b.gravityScale},
      {"rigidBodyCcdMotionThreshold", b.rigidBodyCcdMotionThreshold},
      {"rigidBodyShapeScale", b.rigidBodyShapeScale},
      {"rigidBodyMassRate", b.rigidBodyMassRate},
      {"rigidBodyLinearDampingRate", b.rigidBodyLinearDampingRate},
      {"rigidBodyAngularDampingRate", b.rigidBodyAngularDampingRate},
      {"rigidBodyRestitutionRate", b.rigidBodyRestitutionRate},
      {"rigidBodyFrictionRate", b.rigidBodyFrictionRate},
      {"rigidBodyAntiJitterRate", b.rigidBodyAntiJitterRate},
      {"rigidBodyAntiJitterRateOnKinematic", b.rigidBodyAntiJitterRateOnKinematic},
      {"rigidBodyPreBoneAlignmentLimitLength", b.rigidBodyPreBoneAlignmentLimitLength},
      {"rigidBodyPreBoneAlignmentLossRate", b.rigidBodyPreBoneAlignmentLossRate},
      {"rigidBodyPostBoneAlignmentLimitLength", b.rigidBodyPostBoneAlignmentLimitLength},
      {"rigidBodyPostBoneAlignmentLossRate", b.rigidBodyPostBoneAlignmentLossRate},
      {"rigidBodyLinearDampingLossRate", b.rigidBodyLinearDampingLossRate},
      {"rigidBodyLinearDampingLimit", b.rigidBodyLinearDampingLimit},
      {"rigidBodyAngularDampingLossRate", b.rigidBodyAngularDampingLossRate},
      {"rigidBodyAngularDampingLimit", b.rigidBodyAngularDampingLimit},
      {"rigidBodyLinearVelocityLimit", b.rigidBodyLinearVelocityLimit},
      {"rigidBodyAngularVelocityLimit", b.rigidBodyAngularVelocityLimit},
      {"rigidBodyForceAngularVelocityLimit", b.rigidBodyForceAngularVelocityLimit},
      {"rigidBodyAdditionalColliderBias", b.rigidBodyAdditionalColliderBias},
      {"jointRootAdditionalLimitAngle", b.jointRootAdditionalLimitAngle},
  };
  // Each check is called before the && so that every entry is tested and reported. With fine on
  // the left, the first failure would skip the lines for all later entries, and the result would
  // stay false.
  bool fine = true;
  for (const IntLimit& limit : ints) fine = CheckInt(limit) && fine;
  for (const RealLimit& limit : reals) fine = CheckReal(limit) && fine;
  return fine;
}

// The entry is built in place, so the derived scale is judged and named exactly as the configured
// vertexScale is.
bool CheckVertexScaleLimit(double vertexScale) { return CheckReal({"vertexScale", vertexScale}); }

}  // namespace VELDRUN
