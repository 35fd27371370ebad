// A bone that inherits from a bone later in evaluation order: the update
// pass brings that bone up to date first, unless IK or physics fixed it in
// this frame, so the inheriting bone never lags a frame behind.
#include <gtest/gtest.h>

#include <functional>

#include "core/PoseMath.h"
#include "mmd/model/PMXModel.h"
#include "tests/fixtures/Rows.h"
#include "tests/mmd/pose/pose_rig.h"

namespace VELDRUN::pose_dependency_rows_test {

using namespace rig;
using Testing::ForEachRow;

struct DependencyRow {
  const char* name;
  std::function<void(Rig&)> fix;  // what fixes bone 1 before the update
  float inheritor, dependency;    // bone 0's and bone 1's turn afterwards, degrees
};

TEST(PoseDependency, LaterDependencyIsUpdatedFirst) {
  const DependencyRow rows[] = {
      {"a dependency behind in order is brought up to date", [](Rig&) {}, 60, 50},
      {"a dependency IK fixed stands",
       [](Rig& r) { r.Bone(1).SetLocalRotation(AxisAngle(0, 0, 1, 5)); }, 15, 5},
      {"a dependency physics fixed stands",
       [](Rig& r) {
         PoseTransform fromBody;
         fromBody.rotation = QuaternionToMatrix3(AxisAngle(0, 0, 1, 5));
         r.Bone(1).SetGlobalFromBody(fromBody);
       },
       15, 5},
  };
  ForEachRow(rows, [](const DependencyRow& row) {
    // Bone 0 inherits bone 1's rotation, bone 1 bone 2's, each at rate 1;
    // their own motions turn 10, 20 and 30 degrees about Z.
    Rig r;
    r.Add(u"inheritor", V(0, 0, 0));
    r.Add(u"dependency", V(1, 0, 0));
    r.Add(u"source", V(2, 0, 0));
    r.Inherit(0, 1, 1.0f, kBoneInheritRotation);
    r.Inherit(1, 2, 1.0f, kBoneInheritRotation);
    const float motion[] = {10, 20, 30};
    for (int i = 0; i < 3; ++i) r.Bone(i).motionRotation = AxisAngle(0, 0, 1, motion[i]);
    for (auto& b : r.model->sortedBones) b->ResetPoseState();
    row.fix(r);
    r.model->UpdatePoseBeforePhysics();
    EXPECT_NEAR(TurnDegrees(r.Bone(2).localRotation, 2), 30.0f, 1e-3f);
    EXPECT_NEAR(TurnDegrees(r.Bone(1).localRotation, 2), row.dependency, 1e-3f);
    EXPECT_NEAR(TurnDegrees(r.Bone(0).localRotation, 2), row.inheritor, 1e-3f);
  });
}

}  // namespace VELDRUN::pose_dependency_rows_test
