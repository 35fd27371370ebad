/*
 * Solves IK chains by cyclic coordinate descent: in each iteration every link, from link 0 up, is
 * turned so that the target bone points toward the IK bone's position as seen from that link, each
 * turn capped by the chain's constraint angle. PMD chains restrict isLimitAngleX bones to an X
 * turn, while PMX chains apply each link's own angle limits. Both paths then apply muscle limits
 * for isAnkle and isLeg bones from the model's settings. A knee lock narrows the knee range on the
 * first iteration when the goal and the target lie at close distances from the last link.
 * IKSolveWork bounds the cost of one solve in the same loop terms.
 */
#include "mmd/pose/IKSolver.h"

#include <algorithm>
#include <cmath>

#include "core/PoseMath.h"

namespace VELDRUN {
namespace {

// Half a degree, and π minus it, in radians: the ends of the knee X range in StepPMD.
constexpr float kHalfDegree = 0.008726646f;
constexpr float kPiMinusHalfDegree = 3.1328660948202014f;
constexpr float kEulerCap = 3.0717795f;  // 176 degrees
// A damaged file can ask for two billion rounds; real models use at most a
// few hundred.
constexpr int32_t kMaxIterations = 1024;

// Hip angles have no configuration key; they always take these values.
constexpr double kHipUpperX = 176.0, kHipLowerX = 86.0, kHipInnerY = 45.0, kHipOuterY = 90.0, kHipInnerZ = 30.0,
                 kHipOuterZ = 90.0;

// A null model reads a defaults block that is built once, on first use.
const GlobalSettingsBlock& SettingsOf(const PMXModel* model) {
  if (model) return model->globalSettings;
  static const GlobalSettingsBlock defaults = [] {
    GlobalSettingsBlock b;
    b.ApplyDefaults();
    return b;
  }();
  return defaults;
}

bool NearZero(float v) { return std::fabs(v) < kZeroThreshold; }
float Sign(float v) { return v >= 0.0f ? 1.0f : -1.0f; }
Vec4 QuaternionFromEuler(float x, float y, float z) {
  Matrix3 m;
  EulerToMatrix3(m, x, y, z);
  return Matrix3ToQuaternion(m);
}

// State shared by the steps of one solve; only iteration 0 reflects out-of-range angles and
// narrows the knee range.
struct Frame {
  PMXIK& ik;
  PMXBone* target;
  bool kneeLock;
  float kneeFactor;
  int iteration;
  bool First() const { return iteration == 0; }
};

void StepPMD(const Frame& f, PMXBone& bone, const Vec4& cross, float half) {
  // isLimitAngleX bones turn only about ±X; the resulting X angle is then clamped to [0.5°, π] and
  // replaced by a pure X rotation. With knee lock on the first iteration, a factor of 0.25 narrows
  // this to about [0.79, 2.36] radians, and at 0.5 the range closes near π/2.
  if (bone.isLimitAngleX) {
    Vec4 axis = MakeVec4(Sign(cross.x), 0, 0);
    bone.ApplyIKRotation(QuaternionFromAxisAngle(axis, half * 2.0f));
    float a = Matrix3EulerX(QuaternionToMatrix3(bone.localRotation));
    float lo = kHalfDegree, hi = kPi;
    if (f.First() && f.kneeLock) {
      float k = f.kneeFactor * kPiMinusHalfDegree;
      if (!(k > 0.0f)) k = 0.0f;
      lo = k + kHalfDegree;
      hi = kPi - k;
    }
    a = ClampWithReflection(a, lo, hi, f.First());
    Vec4 mlo, mhi;
    GetMuscleLimits(bone, mlo, mhi);
    a = ClampFloat(a, mlo.x, mhi.x);
    Vec4 r = QuaternionFromAxisAngle(MakeVec4(1, 0, 0), a);
    bone.ApplyIKRotation(QuaternionMultiply(QuaternionConjugate(bone.localRotation), r));
    return;
  }
  float len = Vec3Length(cross);
  // Opposite directions give a zero cross product and no axis, so the link is left as it is for
  // this round.
  if (!(len > kZeroThreshold)) return;
  bone.ApplyIKRotation(QuaternionFromAxisAngle(Vec3Scale(cross, 1.0f / len), half * 2.0f));
  ApplyMuscleLimits(bone);
}

void StepPMX(const Frame& f, PMXIKLink& link, PMXBone& bone, const Vec4& cross, float half) {
  if (!link.hasAngularLimit) {
    float len = Vec3Length(cross);
    if (!(len > kZeroThreshold)) return;
    bone.ApplyIKRotation(QuaternionFromAxisAngle(Vec3Scale(cross, 1.0f / len), half * 2.0f));
    ApplyMuscleLimits(bone);
    return;
  }
  Vec4 lo = link.lowerLimit, hi = link.upperLimit;
  // A limit with only one non-zero axis pins the turn to that axis; limits that are all near zero
  // count as X-only, because onlyX is tested first.
  bool onlyX = NearZero(lo.y) && NearZero(lo.z) && NearZero(hi.y) && NearZero(hi.z);
  bool onlyY = !onlyX && NearZero(lo.x) && NearZero(lo.z) && NearZero(hi.x) && NearZero(hi.z);
  bool onlyZ = !onlyX && !onlyY && NearZero(lo.x) && NearZero(lo.y) && NearZero(hi.x) && NearZero(hi.y);
  Vec4 axis;
  if (onlyX) {
    axis = MakeVec4(Sign(cross.x), 0, 0);
  } else if (onlyY) {
    axis = MakeVec4(0, Sign(cross.y), 0);
  } else if (onlyZ) {
    axis = MakeVec4(0, 0, Sign(cross.z));
  } else {
    float len = Vec3Length(cross);
    if (!(len > kZeroThreshold)) return;
    axis = Vec3Scale(cross, 1.0f / len);
  }
  Vec4 v = QuaternionMultiply(bone.localRotation, QuaternionFromAxisAngle(axis, half * 2.0f));
  Matrix3 r = QuaternionToMatrix3(v);
  // The narrowing works on copies of the link limits, so it lasts only for this call.
  if (f.kneeLock && f.First() && bone.isLimitAngleX) NarrowLimitRange(lo, hi, f.kneeFactor);
  Vec4 mlo, mhi;
  GetMuscleLimits(bone, mlo, mhi);
  bool reflect = f.First();
  if (onlyX) {
    float a = ClampWithReflection(Matrix3EulerX(r), lo.x, hi.x, reflect);
    v = QuaternionFromAxisAngle(MakeVec4(1, 0, 0), ClampFloat(a, mlo.x, mhi.x));
  } else if (onlyY) {
    float a = ClampWithReflection(Matrix3EulerY(r), lo.y, hi.y, reflect);
    v = QuaternionFromAxisAngle(MakeVec4(0, 1, 0), ClampFloat(a, mlo.y, mhi.y));
  } else if (onlyZ) {
    float a = ClampWithReflection(Matrix3EulerZ(r), lo.z, hi.z, reflect);
    v = QuaternionFromAxisAngle(MakeVec4(0, 0, 1), ClampFloat(a, mlo.z, mhi.z));
  } else {
    Vec4 e = MatrixToEulerZYX(r);
    // The first axis, in x, y, z order, whose limit lies within ±π is capped to ±176 degrees
    // before the limit clamp; z is capped when neither x nor y qualifies.
    if (lo.x >= -kPi && hi.x <= kPi) {
      e.x = ClampFloat(e.x, -kEulerCap, kEulerCap);
    } else if (lo.y >= -kPi && hi.y <= kPi) {
      e.y = ClampFloat(e.y, -kEulerCap, kEulerCap);
    } else {
      e.z = ClampFloat(e.z, -kEulerCap, kEulerCap);
    }
    e.x = ClampWithReflection(e.x, lo.x, hi.x, reflect);
    e.y = ClampWithReflection(e.y, lo.y, hi.y, reflect);
    e.z = ClampWithReflection(e.z, lo.z, hi.z, reflect);
    ClampEulerToLimits(e, mlo, mhi);
    v = QuaternionFromEuler(e.x, e.y, e.z);
  }
  bone.ApplyIKRotation(QuaternionMultiply(QuaternionConjugate(bone.localRotation), v));
}

void Solve(PMXIK& ik, bool pmx) {
  PMXBone* dest = ik.bone.get();
  PMXBone* target = ik.target.get();
  uint32_t n = ik.ikLinkList.count;
  if (!dest || !target || n == 0) return;
  const GlobalSettingsBlock& gs = SettingsOf(ik.model);
  bool keep = gs.keepIKTargetBoneFlag != 0;
  bool kneeLock = gs.enableIKInnerLockKneeFlag != 0;

  float kneeFactor = 0.0f;
  // The knee factor is computed once from the starting pose, and only when some link is flagged
  // isLimitAngleX.
  if (kneeLock) {
    bool hasKnee = false;
    for (const PMXIKLink& link : ik.ikLinkList) hasKnee = hasKnee || (link.bone && link.bone->isLimitAngleX);
    if (hasKnee)
      kneeFactor = IKKneeLockFactor(ik, static_cast<float>(gs.innerLockKneeRatioL),
                                    static_cast<float>(gs.innerLockKneeRatioU),
                                    static_cast<float>(gs.innerLockKneeScale)) *
                   static_cast<float>(gs.innerLockKneeClamp);
  }

  if (keep) {
    // Refreshes the globals from the last link down to link 0, then the target, before any
    // position is read.
    for (uint32_t i = n; i-- > 0;)
      if (PMXBone* b = ik.ikLinkList[i].bone.get()) b->UpdateGlobalFromLocal();
    target->UpdateGlobalFromLocal();
  }
  // The goal position is read once and held for every iteration.
  Vec4 goal = dest->globalMatrix.origin;
  Vec4 saved = target->localRotation;

  Frame frame{ik, target, kneeLock, kneeFactor, 0};
  int32_t iterations = ik.iteration < kMaxIterations ? ik.iteration : kMaxIterations;
  for (int it = 0; it < iterations; ++it) {
    frame.iteration = it;
    bool changed = false;
    for (uint32_t i = 0; i < n; ++i) {
      PMXIKLink& link = ik.ikLinkList[i];
      PMXBone* bone = link.bone.get();
      if (!bone) continue;
      // Goal and target are expressed in the link's own frame, so the cross product is a local
      // rotation axis.
      PoseTransform inv = PoseInverse(bone->globalMatrix);
      Vec4 g = PoseTransformPoint(inv, goal);
      Vec4 t = PoseTransformPoint(inv, target->globalMatrix.origin);
      float gl = Vec3Length(g), tl = Vec3Length(t);
      // A goal or target sitting on the link's origin has no direction, so that link is skipped.
      if (!(gl > kZeroThreshold) || !(tl > kZeroThreshold)) continue;
      g = Vec3Scale(g, 1.0f / gl);
      t = Vec3Scale(t, 1.0f / tl);
      Vec4 d = Vec3Sub(g, t);
      // Nearly equal directions need no turn; when no link turns during an iteration, the loop
      // stops early.
      if (Vec3Dot(d, d) < 1e-13f) continue;
      changed = true;
      Vec4 cross = Vec3Cross(t, g);
      // The angle acos(t . g), taken as atan2(|t x g|, t . g): in floats the
      // dot product of directions a few 1e-4 apart rounds to 1 and the chain
      // would stall short of the goal.
      double cx = static_cast<double>(t.y) * g.z - static_cast<double>(t.z) * g.y;
      double cy = static_cast<double>(t.z) * g.x - static_cast<double>(t.x) * g.z;
      double cz = static_cast<double>(t.x) * g.y - static_cast<double>(t.y) * g.x;
      double dot = static_cast<double>(t.x) * g.x + static_cast<double>(t.y) * g.y + static_cast<double>(t.z) * g.z;
      float angle = static_cast<float>(std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), dot));
      // Link i turns at most 2·cap: with constraintAngle 0.1, link 0 turns at most 0.4 radians and
      // link 2 at most 1.2.
      float cap = ik.constraintAngle * static_cast<float>(2 * i + 2);
      float half = angle * 0.5f;
      if (cap < half) half = cap;
      if (pmx) {
        StepPMX(frame, link, *bone, cross, half);
      } else {
        StepPMD(frame, *bone, cross, half);
      }
      // Links i down to 0, then the target, are refreshed so that the next link reads positions
      // that include this turn.
      for (uint32_t j = i + 1; j-- > 0;)
        if (PMXBone* b = ik.ikLinkList[j].bone.get()) b->UpdateGlobalFromLocal();
      target->UpdateGlobalFromLocal();
    }
    if (!changed) break;
  }

  if (keep) {
    // With keep set, the target's own rotation is restored after the chain has moved.
    target->SetLocalRotation(saved);
    target->UpdateGlobalFromLocal();
  }
}

}  // namespace

void PMXIK::SolvePMD(PMXIK& ik) { Solve(ik, false); }
void PMXIK::SolvePMX(PMXIK& ik) { Solve(ik, true); }

uint64_t IKSolveWork(const PMXIK& ik) {
  const uint64_t n = ik.ikLinkList.count;
  if (!ik.bone || !ik.target || n == 0) return 0;
  // Counts of zero or less give no iterations, as in Solve; counts above kMaxIterations are
  // counted as kMaxIterations.
  const uint64_t iterations = ik.iteration <= 0 ? 0 : static_cast<uint64_t>(std::min(ik.iteration, kMaxIterations));
  // Link i updates links 0..i and the target: n(n+1)/2 + n per iteration.
  // n is below 2^32, so n(n+1) still fits; the product with the iterations
  // may not.
  const uint64_t perIteration = n * (n + 1) / 2 + n + kIKStepWork * n;
  // Both ends of the keep-target pass: the links and the target, twice.
  const uint64_t keep = 2 * (n + 1);
  // iterations·perIteration + keep fits exactly when perIteration ≤ (UINT64_MAX − keep) /
  // iterations, floor division included; otherwise the estimate saturates. keep is counted whether
  // or not the setting is on, since settings are not read here.
  if (iterations != 0 && perIteration > (UINT64_MAX - keep) / iterations) return UINT64_MAX;
  return iterations * perIteration + keep;
}

float IKKneeLockFactor(const PMXIK& ik, float ratioL, float ratioU, float scale) {
  if (ik.ikLinkList.count == 0) return 0.0f;
  const PMXBone* root = ik.ikLinkList[ik.ikLinkList.count - 1].bone.get();
  if (!root || !ik.bone || !ik.target) return 0.0f;
  Vec4 rp = root->globalMatrix.origin;
  Vec4 dg = Vec3Sub(ik.bone->globalMatrix.origin, rp);
  Vec4 de = Vec3Sub(ik.target->globalMatrix.origin, rp);
  // T and E are the squared distances from the last link to the goal and to the target. With the
  // goal nearer, v rises from 0 at T/E = 1 − ratioL to 1 at T/E = 1; for example ratioL 0.2 and T
  // = 0.9E give 0.5. With the goal farther, v falls from 1 at T = E to 0 at T = E(1 + ratioU). A
  // ratio of 0 gives v = 0 without a division.
  float T = Vec3Dot(dg, dg);
  float E = Vec3Dot(de, de);
  if (E <= kZeroThreshold) return 0.0f;
  float v = 0.0f;
  if (E > T) {
    float u = T / E;
    if (u > 1.0f - ratioL) v = (u - (1.0f - ratioL)) / ratioL;
  } else if (T - E < E * ratioU) {
    v = 1.0f - (T - E) / (E * ratioU);
  }
  float s = v * scale;
  // A negative or NaN product gives 0, and the result never exceeds 1.
  if (!(s >= 0.0f)) return 0.0f;
  return s < 1.0f ? s : 1.0f;
}

float ClampWithReflection(float value, float lower, float upper, bool reflect) {
  // Mirrors about the crossed bound when reflect is set and the mirror stays in range, else
  // clamps. With range [0, π], −0.3 gives 0.3 when reflected and 0 otherwise; −4 mirrors to 4,
  // which is past π, so it clamps to 0.
  if (value < lower) {
    float m = 2.0f * lower - value;
    return (reflect && m <= upper) ? m : lower;
  }
  if (value > upper) {
    float m = 2.0f * upper - value;
    return (reflect && m >= lower) ? m : upper;
  }
  return value;
}

void NarrowLimitRange(Vec4& lower, Vec4& upper, float k) {
  for (int c = 0; c < 3; ++c) {
    float& lo = lower[c];
    float& hi = upper[c];
    // Each end moves inward by k times the width: width 2 and k 0.25 move both ends by 0.5. A
    // product that is not above zero, or NaN, leaves the range as it is.
    float d = (hi - lo) * k;
    if (!(d > 0.0f)) d = 0.0f;
    lo += d;
    hi -= d;
  }
}

bool GetMuscleLimits(const PMXBone& bone, Vec4& lower, Vec4& upper) {
  // The ±2π defaults leave any angle alone and go with a false return. Ankle settings win over the
  // fixed hip values when a bone carries both flags. X spans [−upper, lower], so the hip gets
  // [−176°, 86°]; the Y and Z ranges are mirrored between left and right bones.
  lower = MakeVec4(-kTwoPi, -kTwoPi, -kTwoPi);
  upper = MakeVec4(kTwoPi, kTwoPi, kTwoPi);
  if (!bone.model) return false;
  const GlobalSettingsBlock& gs = bone.model->globalSettings;
  double ux, lx, iy, oy, iz, oz;
  if (gs.enableIKMuscleFootFlag != 0 && bone.isAnkle) {
    ux = gs.muscleFootUpperXAngle;
    lx = gs.muscleFootLowerXAngle;
    iy = gs.muscleFootInnerYAngle;
    oy = gs.muscleFootOuterYAngle;
    iz = gs.muscleFootInnerZAngle;
    oz = gs.muscleFootOuterZAngle;
  } else if (gs.enableIKMuscleHipFlag != 0 && bone.isLeg) {
    ux = kHipUpperX;
    lx = kHipLowerX;
    iy = kHipInnerY;
    oy = kHipOuterY;
    iz = kHipInnerZ;
    oz = kHipOuterZ;
  } else {
    return false;
  }
  auto rad = [](double deg) { return static_cast<float>(deg) * kRadiansPerDegree; };
  lower.x = -rad(ux);
  upper.x = rad(lx);
  if (bone.isLeft) {
    lower.y = -rad(iy);
    upper.y = rad(oy);
    lower.z = -rad(iz);
    upper.z = rad(oz);
  } else {
    lower.y = -rad(oy);
    upper.y = rad(iy);
    lower.z = -rad(oz);
    upper.z = rad(iz);
  }
  return true;
}

void ClampEulerToLimits(Vec4& angles, const Vec4& lower, const Vec4& upper) {
  angles.x = ClampFloat(angles.x, lower.x, upper.x);
  angles.y = ClampFloat(angles.y, lower.y, upper.y);
  angles.z = ClampFloat(angles.z, lower.z, upper.z);
}

void ApplyMuscleLimits(PMXBone& bone) {
  Vec4 lo, hi;
  // Bones with no muscle limits skip the Euler round trip and keep their rotation exactly.
  if (!GetMuscleLimits(bone, lo, hi)) return;
  Vec4 e = MatrixToEulerZYX(QuaternionToMatrix3(bone.localRotation));
  ClampEulerToLimits(e, lo, hi);
  Vec4 v = QuaternionFromEuler(e.x, e.y, e.z);
  bone.ApplyIKRotation(QuaternionMultiply(QuaternionConjugate(bone.localRotation), v));
}

Vec4 MatrixToEulerZYX(const Matrix3& r) {
  // R[2][0] is clamped so that rounding just past ±1 cannot make asin return NaN; the identity
  // gives (0, 0, 0).
  float s = ClampFloat(r.at(2, 0), -1.0f, 1.0f);
  float y = -static_cast<float>(std::asin(static_cast<double>(s)));
  float c = static_cast<float>(std::cos(static_cast<double>(y)));
  if (!(c > 1e-6f)) {
    // Gimbal lock: put the whole turn into x with z = 0.
    // R[2][0] = 1 means y = -90 degrees: row 0 = (0, -sin x, -cos x).
    float x = s > 0.0f ? static_cast<float>(std::atan2(-static_cast<double>(r.at(0, 1)), r.at(1, 1)))
                       : static_cast<float>(std::atan2(static_cast<double>(r.at(0, 1)), r.at(1, 1)));
    return MakeVec4(x, s > 0.0f ? -1.5707964f : 1.5707964f, 0.0f);
  }
  float x = static_cast<float>(std::atan2(static_cast<double>(r.at(2, 1) / c), static_cast<double>(r.at(2, 2) / c)));
  float z = static_cast<float>(std::atan2(static_cast<double>(r.at(1, 0) / c), static_cast<double>(r.at(0, 0) / c)));
  return MakeVec4(x, y, z);
}

}  // namespace VELDRUN
