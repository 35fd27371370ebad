// Model-level pose evaluation: pose reset, bone morphs, forward kinematics
// with the IK chains at their moments, the hand-over to the rigid bodies
// before a physics step and the read-back after it, the physics rebuild and
// the warm-up at the start of a motion.
#include "mmd/model/PMXModel.h"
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

void PMXModel::ResetMorphs() {
  for (auto& b : bones) {
    b->morphTranslation = Vec4();
    b->morphRotation = IdentityQuaternion();
  }
  for (auto& m : morphs) m->weight = 0.0f;
}

void PMXModel::ApplyMorphs() {
  for (auto& b : bones) {
    b->morphTranslation = Vec4();
    b->morphRotation = IdentityQuaternion();
  }
  for (auto& m : morphs)
    if (m->morphType == kMorphBone) PMXMorph::ApplyBoneMorph(*m);
}

void PMXModel::ResetPose() {
  for (auto& b : sortedBones) b->ResetPoseState();
  for (auto& b : ikLinkBones) {
    b->motionTranslation = Vec4();
    b->motionRotation = IdentityQuaternion();
  }
}

void PMXModel::UpdatePass() {
  for (auto& b : sortedBones) b->MarkDependency();
  for (auto& b : sortedBones) b->updated = 0;
  for (auto& b : sortedBones) b->UpdateIfNeeded();
  for (auto& b : sortedBones) b->dependencyChanged = b->dependencyVisited = b->updated = 0;
}

void PMXModel::UpdateLayers(int32_t phase) {
  if (phase == 0) {
    for (auto& b : sortedBones) b->UpdateIfNeeded();
    UpdatePass();
  } else {
    auto afterPhysics = [](const PMXBone& b) { return (b.flags & kBoneAfterPhysics) != 0; };
    for (auto& b : sortedBones)
      if (afterPhysics(*b)) b->MarkAfterPhysics();
    for (auto& b : sortedBones)
      if (afterPhysics(*b)) b->UpdateIfNeeded();
    for (auto& b : sortedBones)
      if (afterPhysics(*b)) b->afterPhysicsDependent = b->afterPhysicsVisited = 0;
    for (auto& b : sortedBones)
      if (afterPhysics(*b)) b->MarkDependency();
    for (auto& b : sortedBones)
      if (afterPhysics(*b)) b->updated = 0;
    for (auto& b : sortedBones)
      if (afterPhysics(*b)) b->UpdateIfNeeded();
    for (auto& b : sortedBones)
      if (afterPhysics(*b)) b->dependencyChanged = b->dependencyVisited = b->updated = 0;
  }
  for (auto& b : sortedBones) {
    // Phase 0 updates every bone but solves only the chains of its own
    // bones; after-physics chains wait for phase 1.
    if (((b->flags & kBoneAfterPhysics) != 0) != (phase != 0)) continue;
    if (!b->ik || b->ik->disabled) continue;
    if (fileType == kFileTypePMX) {
      PMXIK::SolvePMX(*b->ik);
    } else {
      PMXIK::SolvePMD(*b->ik);
    }
    UpdatePass();
  }
}

void PMXModel::UpdateBones() {
  UpdatePoseBeforePhysics();
  PushPoseToBodies();
}

void PMXModel::UpdatePoseBeforePhysics() {
  if (fileType == kFileTypePMD) {
    for (auto& b : sortedBones) b->UpdateIfNeeded();
    UpdatePass();
    for (auto& ik : ikList) PMXIK::SolvePMD(*ik);
    UpdatePass();
  } else {
    UpdateLayers(0);
  }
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

bool PMXModel::IsAncestorOrSelf(const PMXBone* a, const PMXBone* b) {
  // The walk is bounded: a damaged hierarchy must not loop forever.
  const uint32_t limit = a && a->model ? a->model->bones.count + 2 : 1u << 16;
  for (uint32_t steps = 0; a && steps < limit; ++steps) {
    if (a == b) return true;
    a = a->parentBone.get();
  }
  return false;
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

void PMXModel::SetupPhysics() {
  for (auto& joint : joints) joint->DestroyConstraint();
  for (auto& body : rigidBodies) body->DestroyBody();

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
