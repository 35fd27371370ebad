// Many joints between the same two bodies: the pair goes on each body's
// list of bodies it never collides with once, whatever the number of joints
// (Bullet scans that list for every pair at every step), and it leaves the
// list with the last of those joints.
#include <gtest/gtest.h>

#include <string>

#include "tests/mmd/physics/physics_rig.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace joint_pairs_test {

// Two simulated boxes overlapping on the floor, each on its own bone,
// joined by `joints` joints, and a third box, touching the second, joined
// to nothing.
PmxModel PairModel(int joints) {
  PmxModel m = RigModel("pair");
  m.bones = {RigBone("a", 0, 1, 0, -1), RigBone("b", 0.5f, 1, 0, -1), RigBone("c", 1.2f, 1, 0, -1)};
  const float at[3][3] = {{0, 1, 0}, {0.5f, 1, 0}, {1.2f, 1, 0}};
  for (int i = 0; i < 3; ++i) m.bodies.push_back(RigBody(std::string(1, char('a' + i)), i, 1, 0.4f, 0.4f, 0.4f, at[i], 1));
  for (int i = 0; i < joints; ++i) {
    PmxJoint j;
    j.name = "j" + std::to_string(i);
    j.bodyA = i % 2;  // both ways round
    j.bodyB = 1 - i % 2;
    j.position[0] = 0.25f;
    j.position[1] = 1;
    m.joints.push_back(j);
  }
  return m;
}

// Whether the dispatcher holds a manifold with contacts between x and y.
bool Touching(const btCollisionDispatcher& dispatcher, const btCollisionObject* x, const btCollisionObject* y) {
  for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
    const btPersistentManifold* m = const_cast<btCollisionDispatcher&>(dispatcher).getManifoldByIndexInternal(i);
    const bool ours = (m->getBody0() == x && m->getBody1() == y) || (m->getBody0() == y && m->getBody1() == x);
    if (ours && m->getNumContacts() > 0) return true;
  }
  return false;
}

}  // namespace joint_pairs_test

TEST(JointPairs, ThePairIsIgnoredOnceWhateverItsJoints) {
  for (const int joints : {1, 2, 40}) {
    SCOPED_TRACE(joints);
    PhysicsRig rig;
    ASSERT_TRUE(rig.Load(joint_pairs_test::PairModel(joints)));
    PMXModel& model = *rig.model;
    model.SetupPhysics(rig.ceiling);
    btRigidBody* a = BulletBody(*model.rigidBodies[0]);
    btRigidBody* b = BulletBody(*model.rigidBodies[1]);
    btRigidBody* c = BulletBody(*model.rigidBodies[2]);
    ASSERT_TRUE(a && b && c);
    ASSERT_EQ(rig.Dynamics()->getNumConstraints(), joints);
    EXPECT_EQ(a->getNumObjectsWithoutCollision(), 1);
    EXPECT_EQ(b->getNumObjectsWithoutCollision(), 1);
    EXPECT_EQ(c->getNumObjectsWithoutCollision(), 0);
    EXPECT_EQ(a->getObjectWithoutCollision(0), b);
    EXPECT_EQ(b->getObjectWithoutCollision(0), a);
    // Overlapping, the joined pair never touches; the free box does.
    for (int i = 0; i < 3; ++i) rig.world->StepOnce();
    EXPECT_FALSE(joint_pairs_test::Touching(*rig.world->Dispatcher(), a, b));
    EXPECT_TRUE(joint_pairs_test::Touching(*rig.world->Dispatcher(), b, c));

    // The pair stays ignored while one joint is left, and no longer after.
    for (int i = 0; i + 1 < joints; ++i) model.joints[i]->DestroyConstraint();
    EXPECT_EQ(a->getNumObjectsWithoutCollision(), 1);
    EXPECT_EQ(b->getNumObjectsWithoutCollision(), 1);
    model.joints[joints - 1]->DestroyConstraint();
    EXPECT_EQ(a->getNumObjectsWithoutCollision(), 0);
    EXPECT_EQ(b->getNumObjectsWithoutCollision(), 0);
    EXPECT_TRUE(a->checkCollideWith(b));

    // Rebuilt and torn down at once: nothing is left on the lists.
    model.SetupPhysics(rig.ceiling);
    a = BulletBody(*model.rigidBodies[0]);
    EXPECT_EQ(a->getNumObjectsWithoutCollision(), 1);
    model.TearDownPhysics();
    model.SetupPhysics(rig.ceiling);
    a = BulletBody(*model.rigidBodies[0]);
    EXPECT_EQ(a->getNumObjectsWithoutCollision(), 1);
    // The world's end takes the joints out with their bodies.
    rig.world->Destroy();
    EXPECT_EQ(a->getNumObjectsWithoutCollision(), 0);
  }
}
