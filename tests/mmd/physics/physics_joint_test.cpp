// Joints: the spring constraint's frames, mirrored limits and springs read
// back from Bullet; missing bodies; frozen bodies; refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/PoseMath.h"
#include "tests/fixtures/ConsoleCapture.h"
#include "tests/mmd/physics/physics_rig.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace {

// Bones 0 (anchor) and 1 below it; body 0 follows bone 0, body 1 simulated
// on bone 1; one joint between them.
PmxModel JointModel() {
  // Bone 1 is offset in z, and body 1 is turned about y, so the joint frames must handle both the
  // mirroring and a rotation.
  PmxModel m = RigModel("joints");
  m.bones = {RigBone("anchor", 0, 10, 0, -1), RigBone("hanging", 0, 8, 0.5f, 0)};
  const float a[3] = {0, 10, 0};
  const float b[3] = {0, 8, 0.5f};
  m.bodies = {RigBody("anchor", 0, 0, 0.5f, 0, 0, a, 0), RigBody("hanging", 1, 1, 0.5f, 0.5f, 0.5f, b, 1)};
  m.bodies[1].rotation[1] = 0.5f;
  PmxJoint j;
  j.name = "joint";
  j.bodyA = 0;
  j.bodyB = 1;
  // The joint sits at (0, 9, 0.25), between the two bodies.
  j.position[1] = 9;
  j.position[2] = 0.25f;
  j.rotation[0] = 0.3f;
  j.rotation[1] = -0.2f;
  j.rotation[2] = 0.1f;
  // The z rotation limits of 4 and 5 lie beyond pi, so the read-back shows Bullet's wrap of them.
  const float posLower[3] = {-1, -2, -0.5f}, posUpper[3] = {1, 2, 3};
  const float rotLower[3] = {-0.1f, -0.2f, 4.0f}, rotUpper[3] = {0.4f, 0.5f, 5.0f};
  for (int i = 0; i < 3; ++i) {
    j.positionLower[i] = posLower[i];
    j.positionUpper[i] = posUpper[i];
    j.rotationLower[i] = rotLower[i];
    j.rotationUpper[i] = rotUpper[i];
  }
  // Only translation y and rotation z get springs, which is constraint degrees 1 and 3 + 2 = 5.
  j.springPosition[1] = 50;
  j.springRotation[2] = 7;
  m.joints = {j};
  return m;
}

// Narrows a double matrix to float rows, leaving w at its default.
Matrix3 Rows(double m[3][3]) {
  Matrix3 r;
  for (int i = 0; i < 3; ++i) r.row[i] = MakeVec4(float(m[i][0]), float(m[i][1]), float(m[i][2]));
  return r;
}

// Plain row-by-column product of a and b; out must not alias either input.
void Multiply(double a[3][3], double b[3][3], double out[3][3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
}

void ExpectVector(const btVector3& v, float x, float y, float z, float tolerance = 1e-5f) {
  EXPECT_NEAR(v.x(), x, tolerance);
  EXPECT_NEAR(v.y(), y, tolerance);
  EXPECT_NEAR(v.z(), z, tolerance);
}

}  // namespace

// The expected basis is Ry·Rx·Rz in doubles, compared element by element, with every w lane zero.
TEST(PhysicsJoint, BasisIsYThenXThenZ) {
  const double x = 0.4, y = -0.9, z = 1.3;
  double rx[3][3] = {{1, 0, 0}, {0, std::cos(x), -std::sin(x)}, {0, std::sin(x), std::cos(x)}};
  double ry[3][3] = {{std::cos(y), 0, std::sin(y)}, {0, 1, 0}, {-std::sin(y), 0, std::cos(y)}};
  double rz[3][3] = {{std::cos(z), -std::sin(z), 0}, {std::sin(z), std::cos(z), 0}, {0, 0, 1}};
  double yx[3][3], yxz[3][3];
  Multiply(ry, rx, yx);
  Multiply(yx, rz, yxz);
  Matrix3 expect = Rows(yxz);
  Matrix3 got = JointBasisFromEuler(MakeVec4(float(x), float(y), float(z)));
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got.at(r, c), expect.at(r, c), 1e-6f) << r << "," << c;
    EXPECT_EQ(got.row[r].w, 0.0f);
  }
  // Not the Z-Y-X order of the Euler helper.
  Matrix3 zyx;
  // Element (0, 1) of the Z-Y-X helper differs by more than 0.01 for these angles, so the check
  // tells the two orders apart.
  EulerToMatrix3(zyx, float(x), float(y), float(z));
  EXPECT_GT(std::fabs(zyx.at(0, 1) - got.at(0, 1)), 0.01f);
}

TEST(PhysicsJoint, ConstraintFramesLimitsAndSprings) {
  PhysicsRig rig;
  ASSERT_TRUE(rig.Load(JointModel())) << rig.output;
  PMXModel& m = *rig.model;
  PMXJoint& joint = *m.joints[0];
  ASSERT_NE(BulletConstraint(joint), nullptr);
  EXPECT_EQ(WorldOf(joint), rig.Dynamics());
  EXPECT_EQ(rig.Dynamics()->getNumConstraints(), 1);
  btGeneric6DofSpringConstraint& c = *BulletConstraint(joint);
  EXPECT_EQ(&c.getRigidBodyA(), BulletBody(*m.rigidBodies[0]));
  EXPECT_EQ(&c.getRigidBodyB(), BulletBody(*m.rigidBodies[1]));

  // Both frames put the joint at its place in the model (Z negated) with its
  // rotation (X and Y negated).
  const Matrix3 basis = JointBasisFromEuler(MakeVec4(-0.3f, 0.2f, 0.1f));
  // Each body's world transform times its frame offset must give the same joint frame. Its basis
  // comes from (0.3, -0.2, 0.1) with x and y negated.
  for (const btTransform& placed : {c.getRigidBodyA().getWorldTransform() * c.getFrameOffsetA(),
                                    c.getRigidBodyB().getWorldTransform() * c.getFrameOffsetB()}) {
    ExpectVector(placed.getOrigin(), 0, 9, -0.25f);
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(placed.getBasis()[r][k], basis.at(r, k), 1e-5f);
  }

  // Translation limits mirrored in Z; rotation limits mirrored as angles and
  // brought into -pi..pi by Bullet.
  btVector3 v;
  // Translation: z is mirrored and its bounds swap, so -0.5..3 becomes -3..0.5. Rotation: x and y
  // are mirrored (x -0.1..0.4 becomes -0.4..0.1), and z stays 4..5 less 2π.
  c.getLinearLowerLimit(v);
  ExpectVector(v, -1, -2, -3);
  c.getLinearUpperLimit(v);
  ExpectVector(v, 1, 2, 0.5f);
  c.getAngularLowerLimit(v);
  ExpectVector(v, -0.4f, -0.5f, 4.0f - 6.2831853f);
  c.getAngularUpperLimit(v);
  ExpectVector(v, 0.1f, 0.2f, 5.0f - 6.2831853f);

  // Springs are enabled only where a stiffness was set, and each stiffness is read back unchanged.
  const bool springs[6] = {false, true, false, false, false, true};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(c.isSpringEnabled(i), springs[i]) << i;
  EXPECT_FLOAT_EQ(c.getStiffness(1), 50.0f);
  EXPECT_FLOAT_EQ(c.getStiffness(5), 7.0f);
}

// Each missing body index gives one warning line, A before B, and -1 is reported like any other
// index.
TEST(PhysicsJoint, MissingBodiesWarnAndBuildNothing) {
  struct Case {
    int32_t a, b;
    const char* lines;
  } cases[] = {
      {0, 99, "PMXJoint: Warning: Not found RigidBody 99\n"},
      {77, 99, "PMXJoint: Warning: Not found RigidBody 77\nPMXJoint: Warning: Not found RigidBody 99\n"},
      {-1, 1, "PMXJoint: Warning: Not found RigidBody -1\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.lines);
    PmxModel desc = JointModel();
    desc.joints[0].bodyA = k.a;
    desc.joints[0].bodyB = k.b;
    desc.rigidBodyIndexSize = 1;
    PhysicsRig rig;
    // A joint with missing bodies does not fail the load; it only stays without a constraint.
    ASSERT_TRUE(rig.Load(desc));  // the load goes on
    EXPECT_NE(rig.output.find(k.lines), std::string::npos) << rig.output;
    EXPECT_EQ(BulletConstraint(*rig.model->joints[0]), nullptr);
    EXPECT_EQ(rig.Dynamics()->getNumConstraints(), 0);
    // Again at every rebuild.
    rig.Rebuild();
    // Rebuild captures only the joint creation output, so the output is exactly the warnings
    // again.
    EXPECT_EQ(rig.output, k.lines);
  }
}

// Freezing the hanging bone's body still builds the constraint but keeps it out of the world.
TEST(PhysicsJoint, FrozenBodyKeepsItsJointOutOfTheWorld) {
  PhysicsRig rig;
  FreezeEntry entry;
  entry.boneName = WideString(u"hanging");
  entry.recursively = 0;
  rig.config.freezeRigidBodyList.PushBack(entry);
  ASSERT_TRUE(rig.Load(JointModel()));
  PMXJoint& joint = *rig.model->joints[0];
  EXPECT_NE(BulletConstraint(joint), nullptr);
  EXPECT_EQ(WorldOf(joint), nullptr);
  EXPECT_EQ(rig.Dynamics()->getNumConstraints(), 0);
}

TEST(PhysicsJoint, RefusalsAndRebuild) {
  PhysicsRig rig;
  ASSERT_TRUE(rig.Load(JointModel()));
  PMXModel& m = *rig.model;
  PMXJoint& joint = *m.joints[0];
  // A second creation is refused while a constraint exists. The later second destroy must be
  // harmless.
  EXPECT_FALSE(joint.CreateConstraint());  // exists
  joint.DestroyConstraint();
  EXPECT_EQ(BulletConstraint(joint), nullptr);
  EXPECT_EQ(WorldOf(joint), nullptr);
  EXPECT_EQ(rig.Dynamics()->getNumConstraints(), 0);
  joint.DestroyConstraint();

  // A body without its Bullet body: refused, silently.
  m.rigidBodies[1]->DestroyBody();
  // It starts true so that a false result proves the call returned false.
  bool created = true;
  const std::string out = Captured([&] { created = joint.CreateConstraint(); });
  EXPECT_FALSE(created);
  EXPECT_EQ(out, "");
  EXPECT_EQ(BulletConstraint(joint), nullptr);

  // Rebuilds put back exactly one body set and one constraint.
  for (int i = 0; i < 3; ++i) {
    // Each rebuild leaves one constraint and three collision objects: the two bodies and one more
    // world object, not duplicates.
    rig.Rebuild();
    EXPECT_NE(BulletConstraint(joint), nullptr);
    EXPECT_EQ(rig.Dynamics()->getNumConstraints(), 1);
    EXPECT_EQ(rig.Dynamics()->getNumCollisionObjects(), 3);
  }
  // Reset leaves nothing in the world.
  joint.Reset();
  // Reset takes the constraint out of the world and sets the target body index back to -1.
  EXPECT_EQ(rig.Dynamics()->getNumConstraints(), 0);
  EXPECT_EQ(joint.targetRigidBodyIDA, -1);
}
