// The model's read-back after a physics step keeps each simulated bone's
// physics history: a body switched off by the motion keeps its bone's pose
// unblended, a simulated one blends it with the step before, and without
// physics or without a time step the history stays as it was.
#include <gtest/gtest.h>

#include <cstring>

#include "core/PoseMath.h"
#include "mmd/model/PMXModel.h"
#include "tests/fixtures/Rows.h"
#include "tests/mmd/physics/physics_rig.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace physics_history_rows_test {

// An anchor following its bone and a tail bone two below it with a
// simulated box.
PmxModel TailModel() {
  PmxModel m = RigModel("history");
  m.bones = {RigBone("anchor", 0, 10, 0, -1), RigBone("tail", 0, 8, 0, 0)};
  const float a[3] = {0, 10, 0}, b[3] = {0, 7.5f, 0};
  m.bodies = {RigBody("anchor", 0, 0, 0.5f, 0, 0, a, 0), RigBody("tail", 1, 1, 0.3f, 0.5f, 0.3f, b, 1)};
  return m;
}

bool SameMatrix(const Matrix4& a, const Matrix4& b) { return std::memcmp(a.m, b.m, sizeof a.m) == 0; }

struct HistoryRow {
  const char* name;
  uint8_t physicsEnabled;
  float dt;
  uint8_t physicsOff;
  bool takesHistory;  // the earlier result moves to the older slot
  bool blends;        // the pose is averaged with the earlier result
};

TEST(PhysicsHistory, ReadBackKeepsOrBlendsEachBonesResult) {
  const HistoryRow rows[] = {
      {"switched off: kept unblended", 1, 1.0f / 60.0f, 1, true, false},
      {"simulated: blended at the touched rate", 1, 1.0f / 60.0f, 0, true, true},
      {"physics disabled: history untouched", 0, 1.0f / 60.0f, 0, false, false},
      {"no time step: history untouched", 1, 0.0f, 0, false, false},
  };
  ForEachRow(rows, [](const HistoryRow& row) {
    PhysicsRig rig;
    ASSERT_TRUE(rig.Load(TailModel())) << rig.output;
    rig.Step();
    PMXModel& m = *rig.model;
    PMXBone& tail = *m.bones[1];
    PMXRigidBody& body = *m.rigidBodies[1];
    // Only a touched body blends: the flag must reach the bone.
    m.bulletPhysics.rigidBodyAntiJitterRate = 0.0;
    m.bulletPhysics.rigidBodyAntiJitterRateOnKinematic = 1.0;
    m.bulletPhysics.rigidBodyIsAdditionalCollider = 0;
    // An earlier result one unit to the side: a blend lands halfway to it.
    PoseTransform earlier = tail.globalMatrix;
    earlier.origin.x += 1.0f;
    const Matrix4 earlierMatrix = PoseToMatrix4(earlier);
    tail.previousPhysicsMatrix = earlierMatrix;
    tail.hasPreviousPhysics = 1;
    tail.hasOlderPhysics = 0;

    m.physicsEnabled = row.physicsEnabled;
    body.physicsOff = row.physicsOff;
    rig.StepBodies();
    body.touchedByCollider = 1;
    m.SyncPhysics(row.dt);

    EXPECT_EQ(tail.hasPreviousPhysics, 1);
    if (!row.takesHistory) {
      EXPECT_EQ(tail.hasOlderPhysics, 0);
      EXPECT_TRUE(SameMatrix(tail.previousPhysicsMatrix, earlierMatrix));
      EXPECT_EQ(body.touchedByCollider, 1);
      return;
    }
    EXPECT_EQ(tail.hasOlderPhysics, 1);
    EXPECT_TRUE(SameMatrix(tail.olderPhysicsMatrix, earlierMatrix));
    const Vec4 unblended = Matrix4ToPose(tail.previousPhysicsMatrix).origin;
    if (row.blends) {
      EXPECT_NEAR(tail.globalMatrix.origin.x, 0.5f * (unblended.x + earlier.origin.x), 1e-5f);
      EXPECT_EQ(body.touchedByCollider, 0);
    } else {
      // Its bone follows the anchor at rest, and that pose is what is kept.
      EXPECT_TRUE(SameMatrix(tail.previousPhysicsMatrix, PoseToMatrix4(tail.globalMatrix)));
      EXPECT_NEAR(tail.globalMatrix.origin.x, 0.0f, 1e-6f);
      EXPECT_NEAR(tail.globalMatrix.origin.y, 8.0f, 1e-6f);
      EXPECT_EQ(body.touchedByCollider, 1);
    }
  });
}

}  // namespace physics_history_rows_test
