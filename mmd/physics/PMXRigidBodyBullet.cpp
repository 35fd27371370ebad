// Bullet objects of a rigid body: local transform, default limits, shape,
// motion state and body, made into their owner, RigidBodyObjects.
#include <memory>
#include <utility>

#include "core/PoseMath.h"
#include "mmd/model/PMXModel.h"
#include "mmd/physics/BulletObjects.h"
#include "mmd/physics/PhysicsWorld.h"
#include "mmd/physics/RigidBodySync.h"

namespace VELDRUN {

// The inverse of vertexScale times importScale, or 1 without a model or when that product is at or
// below kZeroThreshold; for example, scales 0.1 and 0.5 give 0.05 and so 20.
float InverseModelScale(const PMXModel* model) {
  if (!model) return 1.0f;
  const double scale = model->globalSettings.vertexScale * model->globalSettings.importScale;
  if (scale > static_cast<double>(kZeroThreshold)) return static_cast<float>(1.0 / scale);
  return 1.0f;
}

// A rate of exactly 1 returns the value untouched; otherwise the product is taken in double, so
// 0.5 at rate 2 gives 1.0.
float ScaleByRate(float value, double rate) {
  if (rate != 1.0) return static_cast<float>(static_cast<double>(value) * rate);
  return value;
}

namespace {

// A damping below 1 loses the given share of itself; a limit of 0 or more
// caps it.
float DampingAfterLossAndLimit(float damping, double lossRate, double limit) {
  // Loss applies only below 1, and a loss rate above 1 keeps nothing rather than flipping the
  // sign. For example, 0.5 with loss 0.2 becomes 0.4, and a limit of 0.3 then caps it at 0.3; a
  // negative limit leaves it uncapped.
  if (lossRate > 0.0 && damping < 1.0f) {
    const double keep = 1.0 - lossRate;
    damping = static_cast<float>(damping * (keep > 0.0 ? keep : 0.0));
  }
  if (limit >= 0.0) {
    const float cap = static_cast<float>(limit);
    if (cap < damping) damping = cap;
  }
  return damping;
}

}  // namespace

// Rotations are built one axis at a time and composed as (Y·X)·Z; reordering them changes the
// basis whenever two angles are nonzero. Joints and body local transforms share this.
Matrix3 JointBasisFromEuler(const Vec4& euler) {
  Matrix3 rx, ry, rz;
  EulerToMatrix3(rx, euler.x, 0.0f, 0.0f);
  EulerToMatrix3(ry, 0.0f, euler.y, 0.0f);
  EulerToMatrix3(rz, 0.0f, 0.0f, euler.z);
  return Matrix3Multiply(Matrix3Multiply(ry, rx), rz);
}

// The inverse is kept so later code need not recompute it; the method always reports success.
bool PMXRigidBody::ComputeLocalTransform() {
  localTransform.rotation = JointBasisFromEuler(rotation);
  localTransform.origin = MakeVec4(position.x, position.y, position.z);
  inverseLocalTransform = PoseInverse(localTransform);
  return true;
}

// A negative field means the record left it unset and takes the model's setting; a value of 0 or
// more is kept. Without a model nothing changes.
void PMXRigidBody::ApplyDefaultLimits() {
  if (!model) return;
  const BulletPhysicsSettings& s = model->bulletPhysics;
  if (useForceAngularVelocityLimit < 0) useForceAngularVelocityLimit = s.rigidBodyIsUseForceAngularVelocityLimit;
  if (useForceAngularAccelerationLimit < 0)
    useForceAngularAccelerationLimit = s.rigidBodyIsUseForceAngularAccelerationLimit;
  if (forceAngularVelocityLimit < 0)
    forceAngularVelocityLimit = static_cast<float>(s.rigidBodyForceAngularVelocityLimit);
  if (linearVelocityLimit < 0) linearVelocityLimit = static_cast<float>(s.rigidBodyLinearVelocityLimit);
  if (angularVelocityLimit < 0) angularVelocityLimit = static_cast<float>(s.rigidBodyAngularVelocityLimit);
  if (shapeScale < 0) shapeScale = static_cast<float>(s.rigidBodyShapeScale);
}

namespace {

float Smallest3(float x, float y, float z) {
  float m = x < y ? x : y;
  return m < z ? m : z;
}

}  // namespace

bool PMXRigidBody::CreateBody() {
  if (BulletBody(*this) || WorldOf(*this) || !model) return false;
  ApplyDefaultLimits();
  const BulletPhysicsSettings& s = model->bulletPhysics;
  collider.bias = static_cast<float>(s.rigidBodyAdditionalColliderBias);

  // A scale still negative, because the setting itself is negative, counts as 1.
  const float scale = shapeScale < 0.0f ? 1.0f : shapeScale;
  scaledSize = MakeVec4(scale * size.x, scale * size.y, scale * size.z);
  RigidBodyObjects& objects = BulletObjectsFor(*this);
  // An existing shape is kept and reused rather than rebuilt.
  if (!objects.Shape()) {
    switch (shapeType) {
      case kRigidShapeSphere:
        objects.SetShape(std::make_unique<btSphereShape>(scaledSize.x));
        break;
      case kRigidShapeBox:
        objects.SetShape(std::make_unique<btBoxShape>(btVector3(scaledSize.x, scaledSize.y, scaledSize.z)));
        break;
      case kRigidShapeCapsule:
        // The capsule takes x as its radius and y as its height.
        objects.SetShape(std::make_unique<btCapsuleShape>(scaledSize.x, scaledSize.y));
        break;
      default:
        return false;
    }
  }
  if (!model->rootBone) return false;
  // A body whose bone index names no bone has nothing to follow or drive:
  // it stays without Bullet objects and the model loads on.
  if (!bone) {
    // The shape made above is dropped, so the record keeps no Bullet objects.
    objects.SetShape(nullptr);
    return true;
  }
  btCollisionShape* shape = objects.Shape();

  // Type 0 or frozen bodies follow their bone through the kinematic motion state. Dynamic ones
  // start at the local offset plus the bone and root origins, with the local rotation.
  const bool kinematic = rigidBodyType == 0 || freezed != 0;
  PoseTransform start;
  start.rotation = localTransform.rotation;
  const Vec4& rootOrigin = model->rootBone->globalMatrix.origin;
  start.origin = MakeVec4(localTransform.origin.x + bone->origin.x + rootOrigin.x,
                          localTransform.origin.y + bone->origin.y + rootOrigin.y,
                          localTransform.origin.z + bone->origin.z + rootOrigin.z);
  std::unique_ptr<btMotionState> motionState;
  if (kinematic) motionState = std::make_unique<PMXKinematicMotionState>(bone, localTransform);
  else motionState = std::make_unique<PMXSimpleMotionState>(ToBtTransform(start));

  float bodyMass = 0.0f;
  btVector3 inertia(0.0f, 0.0f, 0.0f);
  // A mass of zero gives Bullet a static body with zero inertia.
  if (shape && rigidBodyType != 0 && mass != 0.0f) {
    bodyMass = ScaleByRate(mass, s.rigidBodyMassRate);
    shape->calculateLocalInertia(bodyMass, inertia);
  }

  btRigidBody::btRigidBodyConstructionInfo info(bodyMass, motionState.get(), shape, inertia);
  info.m_linearDamping = ScaleByRate(linearDamping, s.rigidBodyLinearDampingRate);
  info.m_angularDamping = ScaleByRate(angularDamping, s.rigidBodyAngularDampingRate);
  info.m_restitution = ScaleByRate(restitution, s.rigidBodyRestitutionRate);
  info.m_friction = ScaleByRate(friction, s.rigidBodyFrictionRate);
  info.m_additionalDamping = s.rigidBodyIsAdditionalDamping != 0;

  // Rates apply first; loss and limit then act on the scaled values.
  info.m_linearDamping =
      DampingAfterLossAndLimit(info.m_linearDamping, s.rigidBodyLinearDampingLossRate, s.rigidBodyLinearDampingLimit);
  info.m_angularDamping = DampingAfterLossAndLimit(info.m_angularDamping, s.rigidBodyAngularDampingLossRate,
                                                   s.rigidBodyAngularDampingLimit);

  auto body = std::make_unique<btRigidBody>(info);
  // Lets Bullet callbacks reach this record from the body.
  body->setUserPointer(this);
  if (kinematic) body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
  if (s.rigidBodyIsUseCcd != 0) {
    float radius = scaledSize.x;
    // Sphere and capsule use their radius, and a box uses its smallest half extent.
    if (shapeType == kRigidShapeBox) radius = Smallest3(scaledSize.x, scaledSize.y, scaledSize.z);
    body->setCcdSweptSphereRadius(radius);
    body->setCcdMotionThreshold(InverseModelScale(model) * static_cast<float>(s.rigidBodyCcdMotionThreshold));
  }
  // Zero thresholds keep bodies from sleeping by velocity; DISABLE_DEACTIVATION below keeps every
  // body active either way.
  if (s.rigidBodyIsEnableSleeping == 0) body->setSleepingThresholds(0.0f, 0.0f);
  body->setActivationState(DISABLE_DEACTIVATION);
  // The earlier check that there was no body meets SetBody's rule of none before.
  objects.SetBody(std::move(motionState), std::move(body));
  return true;
}

}  // namespace VELDRUN
