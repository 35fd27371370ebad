// Per-step exchange between rigid bodies and their bones, with the drift,
// velocity and turn limits that keep simulated bodies near their bones.
#include "mmd/physics/RigidBodySync.h"

#include <cmath>

#include "core/PoseMath.h"
#include "mmd/model/PMXModel.h"
#include "mmd/physics/BulletObjects.h"
#include "mmd/physics/PhysicsWorld.h"

namespace VELDRUN {
namespace {

// A rotation acting on column vectors holds the frame's axis c in world space as its column c.
Vec4 RotationColumn(const Matrix3& m, int c) { return MakeVec4(m.at(0, c), m.at(1, c), m.at(2, c)); }

void SetColumns(Matrix3& m, const Vec4& x, const Vec4& y, const Vec4& z) {
  m.row[0] = MakeVec4(x.x, y.x, z.x);
  m.row[1] = MakeVec4(x.y, y.y, z.y);
  m.row[2] = MakeVec4(x.z, y.z, z.z);
}

// Q mirrored about P, then P about that: the axis two steps ahead at the
// rate of the last step; returns its cosine against P.
float TwoStepsAheadCosine(const Vec4& p, const Vec4& q) {
  const Vec4 r = Vec3Sub(Vec3Scale(p, 2.0f * Vec3Dot(p, q)), q);
  const Vec4 e = Vec3Sub(Vec3Scale(r, 2.0f * Vec3Dot(r, p)), p);
  // For unit p and q at angle θ this equals 2(p·q)² − 1 = cos 2θ: axes 30 degrees apart give p·q ≈
  // 0.866 and a result of 0.5.
  return Vec3Dot(p, e);
}

}  // namespace

void PMXKinematicMotionState::getWorldTransform(btTransform& out) const {
  out = ToBtTransform(bone ? PoseMultiply(bone->globalMatrix, offset) : offset);
}

btTransform ToBtTransform(const PoseTransform& t) {
  const Matrix3& r = t.rotation;
  // Both types store the basis by rows, so the rows are copied in order with no transpose.
  btMatrix3x3 basis(r.row[0].x, r.row[0].y, r.row[0].z, r.row[1].x, r.row[1].y, r.row[1].z, r.row[2].x, r.row[2].y,
                    r.row[2].z);
  return btTransform(basis, btVector3(t.origin.x, t.origin.y, t.origin.z));
}

PoseTransform FromBtTransform(const btTransform& t) {
  PoseTransform p;
  const btMatrix3x3& basis = t.getBasis();
  for (int i = 0; i < 3; ++i) {
    const btVector3& row = basis[i];
    p.rotation.row[i] = MakeVec4(row.x(), row.y(), row.z());
  }
  const btVector3& o = t.getOrigin();
  p.origin = MakeVec4(o.x(), o.y(), o.z());
  return p;
}

Vec4 RotateTowards(const Vec4& p, const Vec4& c, float a, float b) {
  if (a <= 0.01f) return p;
  const float t = b / a;
  const float u = std::sqrt(t * t - b * b);
  const float v = std::sqrt(1.0f - b * b) / u;
  const Vec4 bp = Vec3Scale(p, b);
  return Vec3Add(bp, Vec3Scale(Vec3Sub(Vec3Scale(c, t), bp), v));
}

void PMXRigidBody::SyncToBone() {
  if (!bone || noBone) return;
  btRigidBody* body = BulletBody(*this);
  // Runs only while physics is off for the body: the body is put where the bone places it, and
  // velocities and forces are cleared so that no earlier motion carries into the next step.
  if (rigidBodyType == 0 || freezed || !physicsOff || !body) return;
  const PoseTransform t = PoseMultiply(bone->globalMatrix, localTransform);
  body->setLinearVelocity(btVector3(0.0f, 0.0f, 0.0f));
  body->setAngularVelocity(btVector3(0.0f, 0.0f, 0.0f));
  body->clearForces();
  body->setCenterOfMassTransform(ToBtTransform(t));
}

void PMXRigidBody::AlignBeforeStep() {
  btRigidBody* body = BulletBody(*this);
  if (!body || !bone || noBone || !model) return;
  if (rigidBodyType == 0 || freezed || physicsOff) return;
  PoseTransform b = FromBtTransform(body->getWorldTransform());
  PoseTransform t = PoseMultiply(b, inverseLocalTransform);
  const BulletPhysicsSettings& s = model->bulletPhysics;
  // When the bone is pulled back toward its rest offset, the body moves along with it and is
  // written back to Bullet.
  if (LimitBoneDistance(b, t, static_cast<float>(s.rigidBodyPreBoneAlignmentLimitLength),
                        static_cast<float>(s.rigidBodyPreBoneAlignmentLossRate))) {
    body->setCenterOfMassTransform(ToBtTransform(b));
  }
  bone->SetGlobalFromBody(t);
}

void PMXRigidBody::CaptureBodyTransform() {
  // PullAfterStep and FinishStep work on this snapshot, not on the Bullet body.
  if (const btRigidBody* body = BulletBody(*this)) bodyTransformSnapshot = FromBtTransform(body->getWorldTransform());
}

void PMXRigidBody::PullAfterStep(float dt) {
  if (!bone || noBone || !model) return;
  if (rigidBodyType == 0 || freezed) return;
  if (physicsOff) {
    // Switched off: the bone follows its parent and the motion again.
    bone->UpdateTransform();
    return;
  }
  PoseTransform t = PoseMultiply(bodyTransformSnapshot, inverseLocalTransform);
  // The velocity clamp acts on the Bullet body. The distance and turn limits edit the snapshot
  // together with t, and writeBackBody has FinishStep push the edited snapshot to Bullet.
  ClampVelocities();
  const BulletPhysicsSettings& s = model->bulletPhysics;
  if (LimitBoneDistance(bodyTransformSnapshot, t, static_cast<float>(s.rigidBodyPostBoneAlignmentLimitLength),
                        static_cast<float>(s.rigidBodyPostBoneAlignmentLossRate))) {
    writeBackBody = 1;
  }
  if (LimitAngularVelocity(bodyTransformSnapshot, t, dt)) writeBackBody = 1;
  bone->SetGlobalFromBody(t);
}

void PMXRigidBody::FinishStep() {
  if (!model) return;
  // Each flag is cleared as it is served, so one request acts only once.
  if (writeBackBody) {
    writeBackBody = 0;
    if (btRigidBody* body = BulletBody(*this)) body->setCenterOfMassTransform(ToBtTransform(bodyTransformSnapshot));
  }
  if (refreshBone) {
    refreshBone = 0;
    // A body without a bone of its own never drives the bone it was given.
    if (bone && !noBone) bone->SetGlobalFromBody(PoseMultiply(bodyTransformSnapshot, inverseLocalTransform));
  }
}

void PMXRigidBody::ClampVelocities() {
  btRigidBody* body = BulletBody(*this);
  if (!body || !model) return;
  // A negative limit switches the clamp off. Each component is clamped on its own, so the speed
  // can reach √3·l; a limit of 10 with InverseModelScale 2 gives l = 20.
  if (linearVelocityLimit >= 0.0f) {
    const float l = InverseModelScale(model) * linearVelocityLimit;
    const btVector3& v = body->getLinearVelocity();
    body->setLinearVelocity(btVector3(ClampFloat(v.x(), -l, l), ClampFloat(v.y(), -l, l), ClampFloat(v.z(), -l, l)));
  }
  if (angularVelocityLimit >= 0.0f) {
    const float a = angularVelocityLimit * kRadiansPerDegree;
    const btVector3& w = body->getAngularVelocity();
    body->setAngularVelocity(btVector3(ClampFloat(w.x(), -a, a), ClampFloat(w.y(), -a, a), ClampFloat(w.z(), -a, a)));
  }
}

bool PMXRigidBody::LimitBoneDistance(PoseTransform& x, PoseTransform& t, float limitLength, float lossRate) {
  if (!model || !bone || !bone->parentBone) return false;
  const float k = 1.0f - ClampFloat(lossRate, 0.0f, 1.0f);
  const float s = InverseModelScale(model);
  const PoseTransform& parent = bone->parentBone->globalMatrix;
  const Vec4 rest = bone->parentOffset;
  // t's origin in the parent's frame, with the transpose inverting the parent rotation; d is its
  // drift from parentOffset.
  const Vec4 local = Matrix3Apply(Matrix3Transpose(parent.rotation), Vec3Sub(t.origin, parent.origin));
  const Vec4 d = Vec3Sub(local, rest);
  const float length = Vec3Length(d);
  const float allowed = s * limitLength;
  // A zero drift is never too long (a negative limit would divide by it).
  if (allowed >= length || !(length > 0.0f)) return false;
  // The drift is cut to the allowed length and then scaled by 1 − lossRate: allowed 0.5, drift 2
  // and lossRate 0.2 leave a drift of 0.4, and lossRate 1 puts the bone at rest.
  const Vec4 pulled = Vec3Add(rest, Vec3Scale(d, k * (allowed / length)));
  const Vec4 origin = Vec3Add(parent.origin, Matrix3Apply(parent.rotation, pulled));
  // x shifts by the same world offset as t, so the body keeps its place relative to the bone;
  // rotations are untouched.
  x.origin = Vec3Add(x.origin, Vec3Sub(origin, t.origin));
  t.origin = origin;
  return true;
}

bool PMXRigidBody::LimitAngularVelocity(PoseTransform& x, PoseTransform& t, float dt) {
  if (!model || !bone || useForceAngularVelocityLimit == 0 || !(dt > 0.0f)) return false;
  if (!bone->parentBone || !bone->hasPreviousPhysics) return false;
  // c is the cosine of the largest turn allowed in dt; only the bone's X and Z axes are compared
  // with those of the previous physics pose.
  const float c = std::cos(forceAngularVelocityLimit * kRadiansPerDegree * dt);
  const PoseTransform previous = Matrix4ToPose(bone->previousPhysicsMatrix);
  const Vec4 px = RotationColumn(previous.rotation, 0), pz = RotationColumn(previous.rotation, 2);
  const Vec4 cx = RotationColumn(t.rotation, 0), cz = RotationColumn(t.rotation, 2);

  float ax = c, az = c;
  if (useForceAngularAccelerationLimit != 0 && bone->hasOlderPhysics) {
    // Allow up to twice the last step's turn (at most 90 degrees) when that
    // is more than the configured turn.
    const PoseTransform older = Matrix4ToPose(bone->olderPhysicsMatrix);
    const float bx = TwoStepsAheadCosine(px, RotationColumn(older.rotation, 0));
    const float bz = TwoStepsAheadCosine(pz, RotationColumn(older.rotation, 2));
    if (bx < c) ax = bx > 0.0f ? bx : 0.0f;
    if (bz < c) az = bz > 0.0f ? bz : 0.0f;
  }

  const float dx = Vec3Dot(px, cx), dz = Vec3Dot(pz, cz);
  bool limited = false;
  Vec4 nx = cx, nz = cz;
  // An axis that turned farther than allowed is replaced by the previous axis, turned exactly the
  // allowed angle toward it.
  if (ax > dx) {
    nx = RotateTowards(px, cx, dx, ax);
    limited = true;
  }
  if (az > dz) {
    nz = RotateTowards(pz, cz, dz, az);
    limited = true;
  }
  if (!limited) return false;

  Vec4 y = Vec3Cross(nz, nx);
  // Keeps nx exactly and keeps Z only as far as it is orthogonal to nx; nearly parallel axes give
  // no frame, so the previous rotation is kept.
  if (Vec3Length(y) >= 0.01f) {
    y = Vec3Normalize(y);
    SetColumns(t.rotation, nx, y, Vec3Cross(nx, y));
  } else {
    t.rotation = previous.rotation;
  }
  // The body's rotation follows from body = bone · localTransform; its origin stays as already
  // set.
  x.rotation = Matrix3Multiply(t.rotation, localTransform.rotation);
  return true;
}

}  // namespace VELDRUN
