/*
 * Builds the generated vertex morph from two configured bones. MakeAxis turns the bones' global
 * origins into an axis with a unit sideways direction and checks the radius. Displace weights each
 * vertex by a profile across that axis, a cosine falloff along it and a clamped front factor, then
 * moves the vertex along Z only. CreateOppaiMorph builds the axis once and runs Displace over the
 * stored vertices, keeping only those that move. OppaiDisplacement rebuilds the axis for a single
 * position.
 */
#include "mmd/export/GeneratedMorph.h"

#include <cmath>

#include "core/Console.h"
#include "core/PoseMath.h"

namespace VELDRUN {
namespace {

// The axis from bone1's origin to bone2's: dir and side are unit vectors, delta is the full span
// and length its magnitude, from which the falloff radius is derived.
struct OppaiAxis {
  Vec4 p1;
  Vec4 dir;
  Vec4 side;
  Vec4 delta;  // P2 - P1
  float length = 0;
};

// The body axis between the two bones; false when the bones coincide, the
// axis runs along Z (no sideways direction) or the radius is not positive,
// where the profile would divide by zero.
bool MakeAxis(const PMXBone& bone1, const PMXBone& bone2, float radius, OppaiAxis& axis) {
  axis.p1 = bone1.globalMatrix.origin;
  axis.delta = Vec3Sub(bone2.globalMatrix.origin, axis.p1);
  axis.length = Vec3Length(axis.delta);
  // The negated comparison also rejects a NaN length, so dir is never scaled by an infinite or NaN
  // factor.
  if (!(axis.length > kZeroThreshold) || !std::isfinite(axis.length)) return false;
  axis.dir = Vec3Scale(axis.delta, 1.0f / axis.length);
  Vec4 side = Vec3Cross(axis.dir, MakeVec4(0, 0, 0.5f));
  float sl = Vec3Length(side);
  if (!(sl > kZeroThreshold)) return false;
  axis.side = Vec3Scale(side, 1.0f / sl);
  // This is the same R that Displace computes, so with the same radius Displace never divides by a
  // zero or non-finite radius.
  float r = axis.length * 0.5f * radius;
  return r > kZeroThreshold && std::isfinite(r);
}

// Weight across the axis for an angle a below π. Profile 0 is a raised cosine, 1 at a = 0 falling
// to 0 at π. Profile 1 mixes it with a 1 − cos 2a term, giving 0.4 at a = 0 and 0.8 at π/2.
// Profile 2 is 1.4 times the raised cosine scaled by 0.3 + 0.7·|sin a|. Any other profile value
// gives 0, so no vertex moves.
float Profile(int32_t profile, float a) {
  if (a >= kPi) return 0.0f;
  auto c = [](float v) { return static_cast<float>(std::cos(static_cast<double>(v))); };
  auto s = [](float v) { return static_cast<float>(std::sin(static_cast<double>(v))); };
  switch (profile) {
    case 0:
      return (c(a) + 1.0f) * 0.5f;
    case 1:
      return (1.0f - c(2.0f * a)) * 0.3f + (c(a) + 1.0f) * 0.2f;
    case 2:
      return (c(a) + 1.0f) * 0.7f * (std::fabs(s(a)) * 0.7f + 0.3f);
    default:
      return 0.0f;
  }
}

// center places the falloff's centre as a fraction of delta from p1, so 0.5 is the midpoint.
// Distances across and along the axis are scaled so that R maps to π, where both factors reach 0.
// Example: length 2 and radius 1 give R = 1, so a vertex 0.5 to the side sits at a = π/2.
bool Displace(const OppaiAxis& axis, const Vec4& position, int32_t profile, float power, float center,
              float radius, Vec4& displaced) {
  Vec4 c = Vec3Add(axis.p1, Vec3Scale(axis.delta, center));
  Vec4 r = Vec3Sub(position, c);
  float R = axis.length * 0.5f * radius;
  float a = std::fabs(Vec3Dot(axis.side, r)) / R * kPi;
  float b = std::fabs(Vec3Dot(axis.dir, r)) / R * kPi;
  float across = Profile(profile, a);
  float along = b < kPi ? (static_cast<float>(std::cos(static_cast<double>(b))) + 1.0f) * 0.5f : 0.0f;
  float front = 2.0f * (0.5f * r.z);
  front = front < 0.0f ? 0.0f : (front > 1.0f ? 1.0f : front);
  float g = front * along * across;
  // A weight at or below the threshold counts as no movement, so the caller leaves that vertex out
  // of the morph.
  if (!(g > kZeroThreshold)) return false;
  // Only Z changes, by half the weight times power.
  displaced = MakeVec4(position.x, position.y, position.z + 0.5f * g * power);
  return true;
}

}  // namespace

bool OppaiDisplacement(const PMXBone& bone1, const PMXBone& bone2, const Vec4& position, int32_t profile,
                       float power, float center, float radius, Vec4& displaced) {
  OppaiAxis axis;
  if (!MakeAxis(bone1, bone2, radius, axis)) return false;
  return Displace(axis, position, profile, power, center, radius, displaced);
}

bool CreateOppaiMorph(PMXMorph& morph, int32_t index, const XMLConfig& config) {
  // The morph is reset before any check, so on a false return it is left in its reset state; its
  // model pointer must already be set.
  morph.Reset();
  PMXModel* model = morph.model;
  if (!model) return false;
  const GlobalSettingsBlock& gs = config.globalSettings;
  SharedHandle<PMXBone> bone1 = model->FindBone(gs.morphOppaiBoneName1);
  SharedHandle<PMXBone> bone2 = model->FindBone(gs.morphOppaiBoneName2);
  if (!bone1 || !bone2) {
    if (!bone1)
      ConsolePrintW(u"[Warning] Not found morphOppaiBoneName1 %s. Skip create morphOppai.",
                    gs.morphOppaiBoneName1.c_str());
    if (!bone2)
      ConsolePrintW(u"[Warning] Not found morphOppaiBoneName2 %s. Skip create morphOppai.",
                    gs.morphOppaiBoneName2.c_str());
    return false;
  }
  int32_t profile = gs.morphOppaiTanimaMethod;
  float power = static_cast<float>(gs.morphOppaiPower);
  float center = static_cast<float>(gs.morphOppaiCenter);
  float radius = static_cast<float>(gs.morphOppaiRaidus);
  OppaiAxis axis;
  // The axis is built once here and reused for every vertex, rather than rebuilt for each vertex
  // through OppaiDisplacement.
  if (!MakeAxis(*bone1, *bone2, radius, axis)) {
    ConsolePrintW(u"[Warning] morphOppaiBoneName1 %s and morphOppaiBoneName2 %s give no usable axis. Skip create "
                  u"morphOppai.",
                  gs.morphOppaiBoneName1.c_str(), gs.morphOppaiBoneName2.c_str());
    return false;
  }

  morph.nameJp = WideString(u"おっぱい");
  morph.nameEn = WideString(u"Oppai");
  morph.morphCategory = 4;
  morph.morphType = kMorphVertex;
  morph.index = index;
  morph.indexList.Release();
  // The loop count is limited to the positions actually stored, so it never reads past the end of
  // positions.
  uint32_t n = model->numVertex;
  if (model->positions.count < n) n = model->positions.count;
  morph.indexList.Reserve(n);
  morph.offsetList.Reserve(n);
  for (uint32_t v = 0; v < n; ++v) {
    const Vec4& p = model->positions[v];
    Vec4 moved;
    if (!Displace(axis, p, profile, power, center, radius, moved)) continue;
    morph.indexList.PushBack(static_cast<int32_t>(v));
    // Offsets are stored relative to the rest position; since only Z moves, their x and y are
    // always zero.
    morph.offsetList.PushBack(MakeVec4(moved.x - p.x, moved.y - p.y, moved.z - p.z));
  }
  return true;
}

}  // namespace VELDRUN
