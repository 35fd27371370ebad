// Whole simulations: a ball on the floor, a hanging chain, the sample model
// and real models over many steps, determinism and repeated rebuilds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>

#include "core/PoseMath.h"
#include "tests/fixtures/RealData.h"
#include "tests/mmd/physics/physics_rig.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace {

PmxModel BallModel() {
  PmxModel m = RigModel("ball");
  m.bones = {RigBone("ball", 0, 5, 0, -1)};
  const float at[3] = {0, 5, 0};
  m.bodies = {RigBody("ball", 0, 0, 1, 0, 0, at, 1)};
  return m;
}

// An anchor following its bone and a chain of five capsules along +x below
// it, each joined at its bone to the one before, hair-style.
PmxModel ChainModel() {
  PmxModel m = RigModel("chain");
  m.bones.push_back(RigBone("anchor", 0, 20.5f, 0, -1));
  const float a[3] = {0, 20.5f, 0};
  m.bodies.push_back(RigBody("anchor", 0, 0, 0.3f, 0, 0, a, 0));
  m.bodies.back().mask = 0xFFFD;
  for (int k = 1; k <= 5; ++k) {
    m.bones.push_back(RigBone("link" + std::to_string(k), float(k - 1), 20, 0, k - 1));
    const float at[3] = {float(k) - 0.5f, 20, 0};
    PmxRigidBody b = RigBody("link" + std::to_string(k), k, 2, 0.2f, 0.6f, 0, at, 1);
    b.rotation[2] = 1.5707964f;  // capsule axis along x
    b.group = 1;
    b.mask = 0xFFFC;
    m.bodies.push_back(b);
    PmxJoint j;
    j.name = "link" + std::to_string(k);
    j.bodyA = k - 1;
    j.bodyB = k;
    j.position[0] = float(k - 1);
    j.position[1] = 20;
    for (int i = 0; i < 3; ++i) {
      j.rotationLower[i] = -3.0f;
      j.rotationUpper[i] = 3.0f;
    }
    m.joints.push_back(j);
  }
  return m;
}

bool AllFinite(const PMXModel& m) {
  for (auto& body : m.rigidBodies) {
    if (!BulletBody(*body)) continue;
    if (!FiniteTransform(FromBtTransform(BulletBody(*body)->getWorldTransform()))) return false;
  }
  for (auto& bone : m.bones)
    if (!FiniteTransform(bone->globalMatrix)) return false;
  return true;
}

std::string SamplePath() { return std::string(VELDRUN_SOURCE_DIR) + "/samples/mannequin.pmx"; }

}  // namespace

TEST(PhysicsSim, BallComesToRestOnTheFloor) {
  for (int floor : {1, 0}) {
    SCOPED_TRACE(floor);
    PhysicsRig rig;
    rig.config.bulletPhysics.worldAddFloorPlane = floor;
    ASSERT_TRUE(rig.Load(BallModel()));
    btRigidBody* ball = BulletBody(*rig.model->rigidBodies[0]);
    for (int i = 0; i < 300; ++i) rig.world->StepFrame();
    const float y = ball->getWorldTransform().getOrigin().y();
    if (floor) {
      EXPECT_NEAR(y, 1.0f, 0.05f);
      EXPECT_LT(ball->getLinearVelocity().length(), 0.1f);
    } else {
      EXPECT_LT(y, -100.0f);
    }
  }
}

TEST(PhysicsSim, ChainHangsBelowItsAnchor) {
  PhysicsRig rig;
  ASSERT_TRUE(rig.Load(ChainModel())) << rig.output;
  EXPECT_EQ(rig.Dynamics()->getNumConstraints(), 5);
  PMXModel& m = *rig.model;
  for (int i = 0; i < 300; ++i) rig.Step();
  ASSERT_TRUE(AllFinite(m));
  const Vec4 top = m.bones[1]->globalMatrix.origin;
  EXPECT_NEAR(top.y, 20.0f, 0.2f);  // held at the anchor
  float lastY = top.y;
  for (int k = 2; k <= 5; ++k) {
    const Vec4 o = m.bones[uint32_t(k)]->globalMatrix.origin;
    EXPECT_LT(o.y, lastY - 0.5f) << k;  // each link lower than the one before
    EXPECT_LT(std::fabs(o.x), 1.5f) << k;
    lastY = o.y;
  }
  EXPECT_LT(lastY, 20.0f - 3.0f);
  // The bodies carry their bones: link 5's body centre half a link below it.
  btVector3 end = BulletBody(*m.rigidBodies[5])->getWorldTransform().getOrigin();
  EXPECT_LT(end.y(), lastY);
  EXPECT_GT(end.y(), lastY - 1.0f);
}

TEST(PhysicsSim, IdenticalRunsGiveIdenticalTransforms) {
  auto run = [](std::vector<float>& out) {
    PhysicsRig rig;
    ASSERT_TRUE(rig.Load(ChainModel()));
    for (int i = 0; i < 200; ++i) rig.Step();
    for (auto& bone : rig.model->bones) {
      const float* f = &bone->globalMatrix.rotation.row[0].x;
      out.insert(out.end(), f, f + 16);
    }
    for (auto& body : rig.model->rigidBodies) {
      PoseTransform t = FromBtTransform(BulletBody(*body)->getWorldTransform());
      const float* f = &t.rotation.row[0].x;
      out.insert(out.end(), f, f + 16);
    }
  };
  std::vector<float> first, second;
  run(first);
  run(second);
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
}

TEST(PhysicsSim, SampleModelStepsWithoutNaN) {
  PhysicsRig rig;
  ASSERT_TRUE(rig.LoadFile(SamplePath())) << rig.output;
  PMXModel& m = *rig.model;
  EXPECT_EQ(rig.output.find("Warning"), std::string::npos) << rig.output;
  for (auto& body : m.rigidBodies) EXPECT_NE(BulletBody(*body), nullptr);
  EXPECT_EQ(rig.Dynamics()->getNumConstraints(), static_cast<int>(m.joints.count));
  for (int i = 0; i < 1000; ++i) rig.Step();
  EXPECT_TRUE(AllFinite(m));
  // The hair hangs from the head instead of sticking out.
  for (auto& body : m.simulatedBodies) {
    EXPECT_LE(body->bone->globalMatrix.origin.y, body->bone->origin.y + 0.2f);
  }
}

TEST(PhysicsSim, RealModelsStepWithoutNaN) {
  const std::filesystem::path root = Testing::RealDataFolder();
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no real data";
  int checked = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext != ".pmx" && ext != ".pmd") continue;
    SCOPED_TRACE(entry.path().string());
    PhysicsRig rig;
    if (!rig.LoadFile(entry.path().string())) continue;  // unreadable models are the reader's matter
    EXPECT_EQ(rig.output.find("PMXJoint: Warning"), std::string::npos);
    for (int i = 0; i < 1000; ++i) rig.Step();
    EXPECT_TRUE(AllFinite(*rig.model));
    ++checked;
  }
  if (!checked) GTEST_SKIP() << "no readable model";
}

// Rebuilding the Bullet objects once per motion leaks nothing (the leak
// check of the sanitizer build) and keeps one set of objects in the world.
TEST(PhysicsSim, RepeatedRebuildsKeepOneSetOfObjects) {
  PhysicsRig rig;
  ASSERT_TRUE(rig.LoadFile(SamplePath()));
  const int objects = rig.Dynamics()->getNumCollisionObjects();
  const int constraints = rig.Dynamics()->getNumConstraints();
  for (int cycle = 0; cycle < 50; ++cycle) {
    rig.Rebuild();
    for (int i = 0; i < 5; ++i) rig.Step();
    ASSERT_EQ(rig.Dynamics()->getNumCollisionObjects(), objects);
    ASSERT_EQ(rig.Dynamics()->getNumConstraints(), constraints);
  }
  EXPECT_TRUE(AllFinite(*rig.model));
  // Tear-down in the driver's order: model first, then the world.
  rig.Release();
}

// Sizes and masses the reader takes unscrubbed: nothing crashes or hangs.
TEST(PhysicsSim, HostileBodyValuesNeitherCrashNorHang) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  PmxModel desc = ChainModel();
  const float sizes[][3] = {{nan, nan, nan}, {inf, 1, 1}, {-1, -2, -3}, {1e30f, 1e30f, 1e-30f}, {0, 0, 0}};
  const float masses[] = {nan, -1, inf, 1e30f, 0};
  for (int k = 1; k <= 5; ++k) {
    PmxRigidBody& b = desc.bodies[size_t(k)];
    b.shape = uint8_t(k % 3);
    for (int i = 0; i < 3; ++i) b.size[i] = sizes[k - 1][i];
    b.mass = masses[k - 1];
    b.linearDamping = k == 2 ? nan : 0.5f;
    b.mask = 0xFFFF;  // everything touches everything, the collider included
  }
  desc.bodies[0].size[0] = 5;
  PhysicsRig rig;
  ASSERT_TRUE(rig.Load(desc));
  for (int i = 0; i < 120; ++i) rig.Step();
  rig.Rebuild();
  for (int i = 0; i < 10; ++i) rig.Step();
}

// A joint holds its two bodies where the model placed them, often
// overlapping (hair roots sink into the head). Were the two bodies to
// collide, the contact would push them apart and the joint pull them back at
// every step, and a held pose would never rest.
TEST(PhysicsSim, JointedBodiesThatOverlapRestInAHeldPose) {
  PmxModel m = RigModel("overlap");
  m.bones = {RigBone("head", 0, 20, 0, -1), RigBone("hair", 0.6f, 20.3f, 0, 0)};
  const float headAt[3] = {0, 20.5f, 0};
  const float hairAt[3] = {0.6f, 19.6f, 0.1f};  // its top sinks into the head
  m.bodies = {RigBody("head", 0, 2, 0.5f, 1.0f, 0, headAt, 0), RigBody("hair", 1, 2, 0.2f, 1.2f, 0, hairAt, 2)};
  m.bodies[1].group = 1;  // both masks let the groups collide
  m.bodies[1].mass = 3;
  m.bodies[1].linearDamping = m.bodies[1].angularDamping = 0.999f;
  PmxJoint j;
  j.name = "hair";
  j.bodyA = 0;
  j.bodyB = 1;
  j.position[0] = 0.6f;
  j.position[1] = 20.3f;
  const float limits[3] = {0.4f, 0.05f, 0.4f};
  for (int i = 0; i < 3; ++i) {
    j.rotationLower[i] = -limits[i];
    j.rotationUpper[i] = limits[i];
  }
  m.joints = {j};

  PhysicsRig rig;
  ASSERT_TRUE(rig.Load(m)) << rig.output;
  const PMXBone& hair = *rig.model->bones[1];
  for (int i = 0; i < 400; ++i) rig.Step();
  const PoseTransform settled = hair.globalMatrix;
  float turn = 0, shift = 0;
  for (int i = 0; i < 120; ++i) {
    rig.Step();
    const PoseTransform& now = hair.globalMatrix;
    float trace = 0;
    for (int r = 0; r < 3; ++r) trace += Vec3Dot(now.rotation.row[r], settled.rotation.row[r]);
    turn = std::max(turn, std::acos(std::clamp((trace - 1) / 2, -1.0f, 1.0f)) * 57.29578f);
    shift = std::max(shift, Vec3Length(Vec3Sub(now.origin, settled.origin)));
  }
  // Within the key reduction's tolerances (degrees, model units).
  EXPECT_LT(turn, 0.02f);
  EXPECT_LT(shift, 0.002f);
  // And the joint keeps the hair on its bone.
  EXPECT_LT(Vec3Length(Vec3Sub(hair.globalMatrix.origin, MakeVec4(0.6f, 20.3f, 0))), 0.01f);
}

// The put-back alone: a diverged body goes to where its motion state holds
// it (the identity when that is not finite either), at rest; a finite body
// keeps every bit of its state.
TEST(PhysicsSim, PutBackTouchesOnlyDivergedBodies) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    btVector3 velocity;
    btVector3 origin;
    btVector3 held;  // the motion state's origin
    btVector3 expected;
  };
  const Case cases[] = {
      {"velocity", btVector3(nan, 0, 0), btVector3(1, 2, 3), btVector3(4, 5, 6), btVector3(4, 5, 6)},
      {"origin", btVector3(0, 1, 0), btVector3(inf, 2, 3), btVector3(4, 5, 6), btVector3(4, 5, 6)},
      {"held too", btVector3(0, 1, 0), btVector3(nan, 2, 3), btVector3(nan, 5, 6), btVector3(0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsWorld world;
    world.Create(DefaultPhysicsConfig());
    btSphereShape shape(1.0f);
    btDefaultMotionState heldState(btTransform(btQuaternion::getIdentity(), c.held));
    btDefaultMotionState keptState(btTransform(btQuaternion::getIdentity(), btVector3(9, 9, 9)));
    btRigidBody diverged(1.0f, &heldState, &shape, btVector3(1, 1, 1));
    btRigidBody kept(1.0f, &keptState, &shape, btVector3(1, 1, 1));
    world.DynamicsWorld()->addRigidBody(&diverged);
    world.DynamicsWorld()->addRigidBody(&kept);
    diverged.setWorldTransform(btTransform(btQuaternion::getIdentity(), c.origin));
    diverged.setLinearVelocity(c.velocity);
    diverged.setAngularVelocity(btVector3(0, 0, 3));
    kept.setWorldTransform(btTransform(btQuaternion(0.1f, 0.2f, 0.3f), btVector3(7, 8, 9)));
    kept.setLinearVelocity(btVector3(1, 2, 3));
    kept.setAngularVelocity(btVector3(0.5f, 0, 0));
    const btTransform keptBefore = kept.getWorldTransform();

    EXPECT_EQ(PutBackDivergedBodies(*world.DynamicsWorld()), 1u);
    EXPECT_EQ(diverged.getWorldTransform().getOrigin(), c.expected);
    EXPECT_EQ(diverged.getLinearVelocity(), btVector3(0, 0, 0));
    EXPECT_EQ(diverged.getAngularVelocity(), btVector3(0, 0, 0));
    EXPECT_EQ(std::memcmp(&kept.getWorldTransform(), &keptBefore, sizeof keptBefore), 0);
    EXPECT_EQ(kept.getLinearVelocity(), btVector3(1, 2, 3));
    EXPECT_EQ(PutBackDivergedBodies(*world.DynamicsWorld()), 0u);

    world.DynamicsWorld()->removeRigidBody(&diverged);
    world.DynamicsWorld()->removeRigidBody(&kept);
  }
}
