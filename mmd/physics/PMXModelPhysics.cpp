// The physics side of the model's pose driver: the hand-over to the rigid
// bodies before a physics step and the read-back after it, the physics
// rebuild, the warm-up at the start of a motion and the bodies' and joints'
// entry into the world, a step of its own: the readers build the bodies and
// joints outside the world, and the driver lets them in once its checks of
// the run have passed.
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/CpuCeiling.h"
#include "mmd/model/PMXModel.h"
#include "mmd/physics/BulletObjects.h"
#include "mmd/physics/PhysicsWorld.h"
#include "mmd/physics/RigidBodyCollider.h"

namespace VELDRUN {
namespace {

constexpr float kPoseFrameStep = 1.0f / 30.0f;  // 0.033333335

bool IsSimulated(const PMXRigidBody& body) { return body.rigidBodyType != 0 && !body.freezed; }

// The bones of the simulated bodies and every bone above them, numbered in
// the order of a depth-first walk down the parent tree: a bone's span of
// numbers holds the spans of every bone below it, so whether one bone is
// another's ancestor is two comparisons however deep the chain.
class SimulatedBoneTree {
 public:
  struct Span {
    uint32_t enter = 0;  // first number of the bone's subtree (its own)
    uint32_t leave = 0;  // last number of the bone's subtree
    uint8_t rootLevel = 0;
  };

  // False when the spans would not answer as IsAncestorOrSelf does: a
  // parent chain that meets itself, or one longer than that walk looks.
  bool Build(const std::vector<const PMXBone*>& bones) {
    // Each bone climbs until it meets a bone already numbered.
    std::vector<uint32_t> parent;  // kNone for a top bone
    std::vector<uint32_t> walk;    // the climb that numbered the bone
    for (uint32_t w = 0; w < bones.size(); ++w) {
      uint32_t below = kNone;
      for (const PMXBone* bone = bones[w]; bone; bone = bone->parentBone.get()) {
        const auto [it, added] = ids_.emplace(bone, static_cast<uint32_t>(parent.size()));
        if (below != kNone) parent[below] = it->second;
        if (!added) {
          if (walk[it->second] == w) return false;  // this climb's own bone again: a loop
          break;
        }
        parent.push_back(kNone);
        walk.push_back(w);
        nodes_.push_back(bone);
        below = it->second;
      }
    }
    const uint32_t count = static_cast<uint32_t>(nodes_.size());
    std::vector<uint32_t> firstChild(count, kNone), nextSibling(count, kNone);
    std::vector<uint32_t> tops;
    for (uint32_t i = count; i-- > 0;) {
      if (parent[i] == kNone) {
        tops.push_back(i);
      } else {
        nextSibling[i] = firstChild[parent[i]];
        firstChild[parent[i]] = i;
      }
    }
    // Depth-first with a list, not recursion: a chain can be as deep as the
    // model has bones.
    spans_.assign(count, Span{});
    std::vector<uint32_t> depth(count, 0);
    std::vector<uint32_t> stack;
    uint32_t number = 0;
    for (const uint32_t top : tops) {
      depth[top] = 1;
      stack.push_back(top);
      spans_[top].enter = number++;
      while (!stack.empty()) {
        const uint32_t at = stack.back();
        const uint32_t child = firstChild[at];
        if (child == kNone) {
          spans_[at].leave = number - 1;
          stack.pop_back();
          continue;
        }
        firstChild[at] = nextSibling[child];
        depth[child] = depth[at] + 1;
        spans_[child].enter = number++;
        stack.push_back(child);
      }
    }
    for (uint32_t i = 0; i < count; ++i) {
      spans_[i].rootLevel = nodes_[i]->originalParentBoneID < 0 ? 1 : 0;
      if (depth[i] > WalkLimit(*nodes_[i])) return false;
    }
    return true;
  }

  Span SpanOf(const PMXBone* bone) const { return spans_[ids_.at(bone)]; }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;

  // The bones IsAncestorOrSelf looks at above and including `bone`.
  static uint64_t WalkLimit(const PMXBone& bone) {
    return bone.model ? uint64_t{bone.model->bones.count} + 2 : uint64_t{1} << 16;
  }

  std::unordered_map<const PMXBone*, uint32_t> ids_;
  std::vector<const PMXBone*> nodes_;
  std::vector<Span> spans_;
};

bool IsRootLevel(const SimulatedBoneTree::Span& span) { return span.rootLevel != 0; }
bool IsRootLevel(const PMXBone* bone) { return bone->originalParentBoneID < 0; }

// The simulated bodies' order as positions into `items`: for each position
// in turn, a later body of a root-level bone is exchanged in and ends the
// position, and a later body whose bone is the one at the position or above
// it (isAncestorOrSelf(at, later)) is exchanged in and the scan goes on.
template <typename Item, typename AncestorOrSelf>
std::vector<uint32_t> OrderAncestorsFirst(std::vector<Item>& items, AncestorOrSelf isAncestorOrSelf) {
  const uint32_t n = static_cast<uint32_t>(items.size());
  std::vector<uint32_t> order(n);
  for (uint32_t i = 0; i < n; ++i) order[i] = i;
  for (uint32_t p = 0; p + 1 < n; ++p) {
    if (IsRootLevel(items[p])) continue;
    for (uint32_t j = p + 1; j < n; ++j) {
      if (IsRootLevel(items[j])) {
        std::swap(items[p], items[j]);
        std::swap(order[p], order[j]);
        break;
      }
      if (isAncestorOrSelf(items[p], items[j])) {
        std::swap(items[p], items[j]);
        std::swap(order[p], order[j]);
      }
    }
  }
  return order;
}

// One step of PhysicsWorld::StepFrame: frame rate / 30 Bullet steps.
PhysicsStepResult StepWorldFrame(PMXModel& model) {
  return model.physicsWorld ? model.physicsWorld->StepFrame() : PhysicsStepResult();
}

}  // namespace

// Group 1 << (group & 31) and the record's mask, both as the 16-bit values
// the model format stores. Joints whose bodies follow their bones for this
// motion stay out.
bool PMXModel::EnterPhysicsWorld(const CpuCeiling& ceiling) {
  if (!physicsWorld || !physicsWorld->DynamicsWorld()) return true;
  CeilingMeter meter = WorldEntryMeter(ceiling);
  for (auto& body : rigidBodies) {
    if (!body || !BulletBody(*body) || WorldOf(*body)) continue;
    const auto inWorld = static_cast<uint64_t>(physicsWorld->DynamicsWorld()->getNumCollisionObjects());
    if (meter.PassedBefore(WorldEntryUnits(inWorld))) return false;
    const auto group = static_cast<int16_t>(static_cast<uint16_t>(1u << (body->collisionGroupID & 31)));
    const auto mask = static_cast<int16_t>(static_cast<uint16_t>(body->collisionMask));
    BulletObjectsFor(*body).AddToWorld(*physicsWorld, group, mask);
  }
  for (auto& joint : joints) {
    if (!joint || !BulletConstraint(*joint) || WorldOf(*joint)) continue;
    if (joint->rigidBodyA && joint->rigidBodyA->physicsOff) continue;
    if (joint->rigidBodyB && joint->rigidBodyB->physicsOff) continue;
    // The two bodies of a joint do not collide with each other: the joint
    // holds them where the model placed them, often overlapping, and a
    // contact pushing them apart would fight it at every step.
    BulletObjectsFor(*joint).AddToWorld(*physicsWorld);
  }
  return true;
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
  std::vector<const PMXBone*> bones(n);
  for (uint32_t i = 0; i < n; ++i) bones[i] = simulatedBodies[i]->bone.get();
  SimulatedBoneTree tree;
  std::vector<uint32_t> order;
  if (tree.Build(bones)) {
    // The same exchanges on flat records: the walk-order intervals answer
    // IsAncestorOrSelf without walking.
    std::vector<SimulatedBoneTree::Span> spans(n);
    for (uint32_t i = 0; i < n; ++i) spans[i] = tree.SpanOf(bones[i]);
    order = OrderAncestorsFirst(spans, [](const SimulatedBoneTree::Span& at, const SimulatedBoneTree::Span& later) {
      return later.enter <= at.enter && at.leave <= later.leave;
    });
  } else {
    order = OrderAncestorsFirst(bones, [](const PMXBone* at, const PMXBone* later) {
      return IsAncestorOrSelf(at, later);
    });
  }
  AlignedArray<SharedHandle<PMXRigidBody>> sorted;
  sorted.Reserve(n);
  for (const uint32_t i : order) sorted.PushBack(simulatedBodies[i]);
  simulatedBodies = std::move(sorted);
}

void PMXModel::TearDownPhysics() {
  TakeOutOfWorld(joints, rigidBodies);
  for (auto& joint : joints)
    if (joint) joint->DestroyConstraint();
  for (auto& body : rigidBodies)
    if (body) body->DestroyBody();
}

void PMXModel::RebuildPhysics() {
  TearDownPhysics();

  for (auto& b : sortedBones) {
    b->InitPose();
    b->ResetPoseState();
  }
  for (auto& b : sortedBones) b->UpdateIfNeeded();
  for (auto& b : sortedBones) b->updated = 0;

  for (auto& body : rigidBodies) body->CreateBody();
  for (auto& joint : joints) joint->CreateConstraint();
}

bool PMXModel::SetupPhysics(const CpuCeiling& ceiling) {
  // Out of the world first, where that can take as long as entering it.
  if (!TakeOutOfWorld(joints, rigidBodies, ceiling)) return false;
  RebuildPhysics();
  return EnterPhysicsWorld(ceiling);
}

PhysicsStepResult PMXModel::BeginWarmUp() {
  ResetPose();
  for (auto& b : bones) b->BeginWarmUpBlend();
  UpdateBones();
  PhysicsStepResult taken;
  if (physicsEnabled) taken = StepWorldFrame(*this);
  SyncPhysics(kPoseFrameStep);
  return taken;
}

PhysicsStepResult PMXModel::WarmUp(const XMLConfig& config,
                                   const std::function<bool(int32_t step, float t)>& onStep) {
  PhysicsStepResult taken;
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
    taken += StepWorldFrame(*this);
    SyncPhysics(kPoseFrameStep);
    if (onStep && !onStep(static_cast<int32_t>(i), t)) break;
    if (taken.stoppedByGate) break;
  }
  return taken;
}

}  // namespace VELDRUN
