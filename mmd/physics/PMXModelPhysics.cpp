// The physics side of the model's pose driver: the hand-over to the rigid
// bodies before a physics step and the read-back after it, the physics
// rebuild, the warm-up at the start of a motion and the bodies' and joints'
// entry into the world.
#include <cstdint>

#include "mmd/model/PMXModel.h"
#include "mmd/physics/BulletObjects.h"
#include "mmd/physics/PhysicsWorld.h"
#include "mmd/physics/RigidBodyCollider.h"

namespace VELDRUN {
namespace {

constexpr float kPoseFrameStep = 1.0f / 30.0f;  // 0.033333335

bool IsSimulated(const PMXRigidBody& body) { return body.rigidBodyType != 0 && !body.freezed; }

// One step of PhysicsWorld::StepFrame: frame rate / 30 Bullet steps.
void StepWorldFrame(PMXModel& model) {
  if (model.physicsWorld) model.physicsWorld->StepFrame();
}

}  // namespace

// Group 1 << (group & 31) and the record's mask, both as the 16-bit values
// the model format stores.
void PMXModel::AddRigidBodiesToWorld() {
  if (!physicsWorld || !physicsWorld->dynamicsWorld) return;
  btDiscreteDynamicsWorld* dynamics = physicsWorld->dynamicsWorld;
  for (auto& body : rigidBodies) {
    if (!body || !BulletBody(*body) || WorldOf(*body)) continue;
    const auto group = static_cast<int16_t>(static_cast<uint16_t>(1u << (body->collisionGroupID & 31)));
    const auto mask = static_cast<int16_t>(static_cast<uint16_t>(body->collisionMask));
    BulletObjectsFor(*body).AddToWorld(*dynamics, group, mask);
  }
}

// Joints whose bodies follow their bones for this motion stay out.
void PMXModel::AddJointsToWorld() {
  if (!physicsWorld || !physicsWorld->dynamicsWorld) return;
  btDiscreteDynamicsWorld* dynamics = physicsWorld->dynamicsWorld;
  for (auto& joint : joints) {
    if (!joint || !BulletConstraint(*joint) || WorldOf(*joint)) continue;
    if (joint->rigidBodyA && joint->rigidBodyA->physicsOff) continue;
    if (joint->rigidBodyB && joint->rigidBodyB->physicsOff) continue;
    // The two bodies of a joint do not collide with each other: the joint
    // holds them where the model placed them, often overlapping, and a
    // contact pushing them apart would fight it at every step.
    BulletObjectsFor(*joint).AddToWorld(*dynamics);
  }
}

void PMXModel::UpdateBones() {
  UpdatePoseBeforePhysics();
  PushPoseToBodies();
}

void PMXModel::PushPoseToBodies() {
  if (!physicsEnabled) return;
  for (auto& body : rigidBodies) body->SyncToBone();
  for (auto& body : simulatedBodies) body->AlignBeforeStep();
}

void PMXModel::SyncPhysics(float dt) {
  if (physicsEnabled && dt > 0.0f) {
    for (auto& body : rigidBodies) body->CaptureBodyTransform();
    for (auto& body : simulatedBodies) body->PullAfterStep(dt);
    if (bulletPhysics.rigidBodyIsAdditionalCollider != 0) RunAdditionalCollider(*this);
    for (auto& body : simulatedBodies) body->FinishStep();
    for (auto& body : simulatedBodies) {
      if (!body->bone || body->noBone || !IsSimulated(*body)) continue;
      if (body->physicsOff) {
        body->bone->KeepPhysicsResult();
      } else {
        body->bone->BlendPhysicsResult(body->touchedByCollider != 0);
        body->touchedByCollider = 0;
      }
    }
  }
  if (fileType == kFileTypePMX) UpdateLayers(1);
  for (auto& b : sortedBones) b->UpdateSkinningMatrix();
}

void PMXModel::BuildSimulatedBodies() {
  simulatedBodies.Release();
  for (auto& body : rigidBodies)
    if (IsSimulated(*body) && body->bone) simulatedBodies.PushBack(body);
  const uint32_t n = simulatedBodies.count;
  if (n < 2) return;
  // Bodies of root-level bones first, and a body whose bone is an ancestor
  // of another body's bone before that body. The exchanges are kept exactly
  // as they are: the body order steers the simulation's result.
  for (uint32_t p = 0; p + 1 < n; ++p) {
    if (simulatedBodies[p]->bone->originalParentBoneID < 0) continue;
    for (uint32_t j = p + 1; j < n; ++j) {
      const PMXBone* at = simulatedBodies[p]->bone.get();
      const PMXBone* later = simulatedBodies[j]->bone.get();
      if (later->originalParentBoneID < 0) {
        std::swap(simulatedBodies[p], simulatedBodies[j]);
        break;
      }
      if (IsAncestorOrSelf(at, later)) std::swap(simulatedBodies[p], simulatedBodies[j]);
    }
  }
}

void PMXModel::TearDownPhysics() {
  TakeOutOfWorld(joints, rigidBodies);
  for (auto& joint : joints)
    if (joint) joint->DestroyConstraint();
  for (auto& body : rigidBodies)
    if (body) body->DestroyBody();
}

void PMXModel::SetupPhysics() {
  TearDownPhysics();

  for (auto& b : sortedBones) {
    b->InitPose();
    b->ResetPoseState();
  }
  for (auto& b : sortedBones) b->UpdateIfNeeded();
  for (auto& b : sortedBones) b->updated = 0;

  for (auto& body : rigidBodies) body->CreateBody();
  AddRigidBodiesToWorld();
  for (auto& joint : joints) joint->CreateConstraint();
  AddJointsToWorld();
}

void PMXModel::BeginWarmUp() {
  ResetPose();
  for (auto& b : bones) b->BeginWarmUpBlend();
  UpdateBones();
  if (physicsEnabled) StepWorldFrame(*this);
  SyncPhysics(kPoseFrameStep);
}

void PMXModel::WarmUp(const XMLConfig& config, const std::function<void(int32_t step, float t)>& onStep) {
  // 64 bits: a huge configured time must not wrap around.
  const int64_t frames = static_cast<int64_t>(config.globalSettings.animAwakeWaitingTime) * 30;
  for (int64_t i = 0; i < frames; ++i) {
    ResetPose();
    const float t = static_cast<float>(i) / static_cast<float>(frames - 1);
    for (auto& b : sortedBones) {
      const PMXRigidBody* body = b->rigidBody.get();
      if (physicsEnabled && body && body->rigidBodyType != 0 && !body->physicsOff && !body->freezed) continue;
      b->ApplyWarmUpBlend(t);
    }
    UpdateBones();
    StepWorldFrame(*this);
    SyncPhysics(kPoseFrameStep);
    if (onStep) onStep(static_cast<int32_t>(i), t);
  }
}

}  // namespace VELDRUN
