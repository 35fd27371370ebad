#pragma once
// mmd/physics: the rigid bodies and joints in the Bullet world, their
// exchange with the bones at every step and the additional collider.
// The Bullet dynamics world of the model with its fixed frame rate and
// optional floor. Bullet's classes are only named here: a file that works
// on them includes Bullet's headers itself.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

class btDefaultCollisionConfiguration;
class btDiscreteDynamicsWorld;
class btRigidBody;
class btCollisionDispatcher;
struct btDbvtBroadphase;
class btSequentialImpulseConstraintSolver;
class btStaticPlaneShape;
struct btDefaultMotionState;

namespace VELDRUN {

class CpuCeiling;
class XMLConfig;
class PMXModel;
class RigidBodyObjects;
class JointObjects;

// What one call that steps the world did: whether the step gate refused a
// step (the world does not move then; a gate that refused once is expected to
// refuse the rest) and how many times a simulated body was put back at rest
// after its state stopped being finite (see PutBackDivergedBodies). A bake
// adds up the results of its steps.
struct PhysicsStepResult {
  bool stoppedByGate = false;
  uint64_t bodiesPutBack = 0;

  PhysicsStepResult& operator+=(const PhysicsStepResult& other) {
    stoppedByGate = stoppedByGate || other.stoppedByGate;
    bodiesPutBack += other.bodiesPutBack;
    return *this;
  }
};

// Everything here is owned and deleted by the world itself; the model's
// bodies and constraints are only added to the dynamics world, by their
// owners (BulletObjects), which the world knows: before its content goes it
// takes them out, and their owners keep them in no world. The world must
// outlive the handle of its step gate.
class PhysicsWorld {
 public:
  // Both out of line: the Bullet classes are complete only there.
  PhysicsWorld();
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // Builds the world from the bulletPhysics keys; any previous content goes
  // first.
  void Create(const XMLConfig& config);
  // One 1/30-second frame in steps of the fixed step; nothing without a
  // dynamics world. Returns what the steps did.
  PhysicsStepResult StepFrame();
  // One Bullet step of the fixed step (a bake's sub-step); nothing without a
  // dynamics world. Returns what it did.
  PhysicsStepResult StepOnce();
  // Takes the model's bodies and joints out, removes the floor and deletes
  // everything; frame rate and step become 0.
  void Destroy();

  // Asked before every Bullet step, the bodies that follow their bones
  // already at the bones' pose: false skips that step.
  using StepGate = std::function<bool(btDiscreteDynamicsWorld& world)>;
  class StepGateHandle;
  // Installs `gate` for as long as the returned handle lives. A world holds
  // one gate: while one is installed, as for an empty gate, nothing is
  // installed and the handle returned is empty. The steps the gate lets go
  // read the run's `ceiling` (outliving the handle) as the broadphase moves
  // each body's box, as it finds the pairs whose boxes meet and as each
  // pair is tested for contacts: bodies a motion moves far among bodies
  // that meet along every axis make one step seconds long. Past it, the
  // step goes on without finding more pairs or testing more of them
  // (bodies and joints as they were): the run is to stop after it.
  StepGateHandle InstallStepGate(StepGate gate, const CpuCeiling& ceiling);
  // True when no gate is installed or the installed one lets this step of
  // `world` (this world's dynamics world) go.
  bool StepAllowed(btDiscreteDynamicsWorld& world) const;

  // The Bullet objects, null when not created. No dynamics world: no physics.
  btDiscreteDynamicsWorld* DynamicsWorld() const;
  btCollisionDispatcher* Dispatcher() const;
  btRigidBody* FloorBody() const { return floorBody_.get(); }

  int32_t framePerSecond = 0;
  float fixedTimeStep = 0;

 private:
  friend class RigidBodyObjects;
  friend class JointObjects;
  class GuardedWorld;    // the dynamics world with the gate and the put-back
  class StepDispatcher;  // Bullet's dispatcher, its pairs' tests read against a step's ceiling
  using BodyPair = std::pair<const btRigidBody*, const btRigidBody*>;  // in address order
  struct BodyPairHash {
    size_t operator()(const BodyPair& pair) const;
  };

  // A joint between a and b enters or leaves the world: the two never
  // collide while a joint joins them. Each body lists the other once
  // however many joints there are (Bullet scans those lists for every pair
  // at every step).
  void LinkJoint(btRigidBody& a, btRigidBody& b);
  void UnlinkJoint(btRigidBody& a, btRigidBody& b);

  // Deleted by Destroy in reverse order.
  std::unique_ptr<btDefaultCollisionConfiguration> collisionConfiguration_;
  std::unique_ptr<StepDispatcher> dispatcher_;
  std::unique_ptr<btDbvtBroadphase> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<GuardedWorld> dynamicsWorld_;
  std::unique_ptr<btStaticPlaneShape> floorShape_;
  std::unique_ptr<btDefaultMotionState> floorMotionState_;
  std::unique_ptr<btRigidBody> floorBody_;
  // The owners whose bodies and joints are in the dynamics world; each
  // enters and leaves with its object.
  std::unordered_set<RigidBodyObjects*> bodyOwners_;
  std::unordered_set<JointObjects*> jointOwners_;
  // The joints in the world between each two bodies.
  std::unordered_map<BodyPair, uint32_t, BodyPairHash> jointsBetween_;
  StepGate stepGate_;
  // The installed gate's ceiling, read by the steps it lets go: set from
  // the reference InstallStepGate takes with the gate and cleared with it
  // (a pointer only to be re-seated), null exactly while no gate is in.
  const CpuCeiling* stepCeiling_ = nullptr;
};

// Holds a world's step gate; the gate goes when the handle does.
class PhysicsWorld::StepGateHandle {
 public:
  StepGateHandle() = default;
  ~StepGateHandle() { Release(); }
  StepGateHandle(StepGateHandle&& other) noexcept : world_(other.world_) { other.world_ = nullptr; }
  StepGateHandle& operator=(StepGateHandle&& other) noexcept;
  StepGateHandle(const StepGateHandle&) = delete;
  StepGateHandle& operator=(const StepGateHandle&) = delete;

  // True when this handle holds an installed gate.
  explicit operator bool() const { return world_ != nullptr; }
  // Takes the gate out of its world now; the handle is empty afterwards.
  void Release();

 private:
  friend class PhysicsWorld;
  explicit StepGateHandle(PhysicsWorld* world) : world_(world) {}
  PhysicsWorld* world_ = nullptr;
};

// After each Bullet step: a simulated body whose transform or velocities are
// no longer finite (a stiff enough spring overflows in one step) goes back,
// at rest, to the transform its motion state held when the step began, or
// to the identity if that is not finite either. Left as it was, the body's
// box would overlap every other and each of its pairs would run the
// narrow phase to its iteration limit at every later step.
// Returns the bodies put back; a finite world is left untouched.
uint32_t PutBackDivergedBodies(btDiscreteDynamicsWorld& world);

}  // namespace VELDRUN
