// Rigid bodies: the Bullet objects made from the file record and the
// configuration, read back from Bullet; freeze list; refusals and rebuild.
#include <gtest/gtest.h>

#include <functional>

#include "core/PoseMath.h"
#include "mmd/physics/RigidBodySync.h"
#include "tests/mmd/physics/physics_rig.h"
#include "tests/fixtures/Rows.h"
#include "tests/fixtures/TextSupport.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace {

// Bones: 0 centre, 1 upper body, 2 head, 3 hair (under the head), 4 leg.
// Bodies: 0 head sphere following its bone, 1 simulated hair box, 2 leg
// capsule simulated with alignment, 3 a sphere without bone, 4 a sphere
// whose bone index names no bone.
PmxModel BodyModel() {
  PmxModel m = RigModel("bodies");
  // The parent indices chain hair under head, head under upper body and upper body under centre,
  // while leg hangs straight under centre. The freeze cases depend on these chains.
  m.bones = {RigBone("センター", 0, 0, 0, -1), RigBone("上半身", 0, 10, 0, 0), RigBone("頭", 0, 15, 0, 1),
             RigBone("髪", 1, 14, 0, 2), RigBone("足", 2, 5, 0, 0)};
  const float headPos[3] = {0, 15.5f, 0};
  PmxRigidBody head = RigBody("頭", 2, 0, 1, 0, 0, headPos, 0);
  // Mode 0 ignores this mass, and the test reads back an inverse mass of 0.
  head.mass = 3;
  const float hairPos[3] = {1, 14, 0.5f};
  PmxRigidBody hair = RigBody("髪", 3, 1, 1, 0.5f, 2, hairPos, 1);
  hair.rotation[0] = 0.2f;
  hair.rotation[1] = 0.3f;
  hair.rotation[2] = 0.4f;
  // A mass of 2 gives the inverse mass 0.5 checked later. The dampings 0.8 and 0.6 are the values
  // that the settings cases scale.
  hair.mass = 2;
  hair.linearDamping = 0.8f;
  hair.angularDamping = 0.6f;
  hair.restitution = 0.25f;
  hair.friction = 0.75f;
  // Group 3 becomes Bullet filter group 1 << 3 = 8. The mask 0xFFF0 reads back as the signed
  // 16-bit value it packs into.
  hair.group = 3;
  hair.mask = 0xFFF0;
  const float legPos[3] = {2, 4, 0};
  PmxRigidBody leg = RigBody("足", 4, 2, 0.5f, 2, 0, legPos, 2);
  // Group 15 becomes the top bit 0x8000, which matches only when compared as int16.
  leg.group = 15;
  leg.mask = 0x7FFF;
  const float nowhere[3] = {0, 1, 0};
  // Bone index -1 falls back to the first bone with noBone set. Index 99 names no bone, so that
  // body gets no Bullet objects while the model still loads.
  PmxRigidBody loose = RigBody("loose", -1, 0, 0.5f, 0, 0, nowhere, 1);
  PmxRigidBody lost = RigBody("lost", 99, 0, 0.5f, 0, 0, nowhere, 1);
  // The head is a radius-1 sphere in mode 0 on bone 2; hair is a 1 x 0.5 x 2 half-extent box in
  // mode 1 on bone 3; leg is a capsule of radius 0.5 and height 2 in mode 2 on bone 4. The tests
  // below read these values back from Bullet.
  m.bodies = {head, hair, leg, loose, lost};
  return m;
}

// Compares a Bullet basis with a Matrix3 cell by cell and reports the failing row and column.
void ExpectBasis(const btMatrix3x3& basis, const Matrix3& rows) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(basis[r][c], rows.at(r, c), 1e-6f) << r << "," << c;
}

// Compares any btVector3, an origin or half extents alike, against three floats within 1e-5.
void ExpectOrigin(const btVector3& o, float x, float y, float z) {
  EXPECT_NEAR(o.x(), x, 1e-5f);
  EXPECT_NEAR(o.y(), y, 1e-5f);
  EXPECT_NEAR(o.z(), z, 1e-5f);
}

}  // namespace

TEST(PhysicsBody, CreatedBodiesReadBackFromBullet) {
  PhysicsRig rig;
  // On failure, printing rig.output shows the messages from the load.
  ASSERT_TRUE(rig.Load(BodyModel())) << rig.output;
  PMXModel& m = *rig.model;
  ASSERT_EQ(m.rigidBodies.count, 5u);
  // Every body with a bone is in the world next to the floor.
  EXPECT_EQ(rig.Dynamics()->getNumCollisionObjects(), 1 + 4);

  PMXRigidBody& head = *m.rigidBodies[0];
  ASSERT_NE(BulletBody(head), nullptr);
  EXPECT_EQ(WorldOf(head), rig.Dynamics());
  EXPECT_EQ(BulletBody(head)->getInvMass(), 0.0f);  // mode 0: mass 0 whatever the record
  EXPECT_TRUE(BulletBody(head)->getCollisionFlags() & btCollisionObject::CF_KINEMATIC_OBJECT);
  EXPECT_NE(dynamic_cast<PMXKinematicMotionState*>(BulletMotionState(head)), nullptr);
  // The user pointer leads from the Bullet body back to its PMXRigidBody.
  EXPECT_EQ(BulletBody(head)->getUserPointer(), &head);
  EXPECT_EQ(BulletBody(head)->getActivationState(), DISABLE_DEACTIVATION);
  // The head record sets no group or mask here, and they read back as group 1 and mask -1.
  EXPECT_EQ(BulletBody(head)->getBroadphaseHandle()->m_collisionFilterGroup, 1);
  EXPECT_EQ(BulletBody(head)->getBroadphaseHandle()->m_collisionFilterMask, -1);  // 0xFFFF as 16 bits
  ASSERT_EQ(BulletShape(head)->getShapeType(), SPHERE_SHAPE_PROXYTYPE);
  EXPECT_FLOAT_EQ(static_cast<btSphereShape*>(BulletShape(head))->getRadius(), 1.0f);
  // Bone global times the local transform: the head at rest.
  ExpectOrigin(BulletBody(head)->getWorldTransform().getOrigin(), 0, 15.5f, 0);
  // The bone leads: what Bullet writes into the state is not kept.
  btMotionState* headState = BulletMotionState(head);
  // Writing a far-off pose into the kinematic state and reading it back shows that the
  // bone-derived pose wins, still at y 15.5.
  headState->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(7, 8, 9)));
  btTransform led;
  headState->getWorldTransform(led);
  ExpectOrigin(led.getOrigin(), 0, 15.5f, 0);

  PMXRigidBody& hair = *m.rigidBodies[1];
  ASSERT_NE(BulletBody(hair), nullptr);
  EXPECT_FLOAT_EQ(BulletBody(hair)->getInvMass(), 0.5f);
  EXPECT_FALSE(BulletBody(hair)->getCollisionFlags() & btCollisionObject::CF_KINEMATIC_OBJECT);
  // Simulated bodies get the simple motion state instead of the kinematic one that the head uses.
  EXPECT_NE(dynamic_cast<PMXSimpleMotionState*>(BulletMotionState(hair)), nullptr);
  EXPECT_FLOAT_EQ(BulletBody(hair)->getLinearDamping(), 0.8f);
  EXPECT_FLOAT_EQ(BulletBody(hair)->getAngularDamping(), 0.6f);
  EXPECT_FLOAT_EQ(BulletBody(hair)->getRestitution(), 0.25f);
  EXPECT_FLOAT_EQ(BulletBody(hair)->getFriction(), 0.75f);
  EXPECT_EQ(BulletBody(hair)->getBroadphaseHandle()->m_collisionFilterGroup, 8);
  EXPECT_EQ(BulletBody(hair)->getBroadphaseHandle()->m_collisionFilterMask, static_cast<int16_t>(0xFFF0));
  ASSERT_EQ(BulletShape(hair)->getShapeType(), BOX_SHAPE_PROXYTYPE);
  btVector3 half = static_cast<btBoxShape*>(BulletShape(hair))->getHalfExtentsWithMargin();
  ExpectOrigin(half, 1, 0.5f, 2);
  // Inertia of a 2 x 1 x 4 box of mass 2.
  btVector3 inertia = BulletBody(hair)->getLocalInertia();
  // Box inertia about x is mass/12 × (y² + z²) with full sizes 1 and 4: 2/12 × 17 ≈ 2.833.
  EXPECT_NEAR(inertia.x(), 2.0f / 12.0f * (1 + 16), 1e-3f);
  // CCD on by default: the smallest half extent, the threshold in model units.
  EXPECT_FLOAT_EQ(BulletBody(hair)->getCcdSweptSphereRadius(), 0.5f);
  // The ccdThresholdScaled case doubles the threshold setting and reads back 25, so this value
  // scales linearly with that setting.
  EXPECT_FLOAT_EQ(BulletBody(hair)->getCcdMotionThreshold(), 12.5f);
  EXPECT_FLOAT_EQ(BulletBody(hair)->getLinearSleepingThreshold(), 0.8f);  // sleeping on: Bullet's own
  // Start transform: file rotation with X and Y negated (Ry Rx Rz), position
  // with Z negated, both kept relative to the bone.
  ExpectBasis(BulletBody(hair)->getWorldTransform().getBasis(), JointBasisFromEuler(MakeVec4(-0.2f, -0.3f, 0.4f)));
  ExpectOrigin(BulletBody(hair)->getWorldTransform().getOrigin(), 1, 14, -0.5f);
  EXPECT_FLOAT_EQ(hair.localTransform.origin.z, -0.5f);
  EXPECT_EQ(hair.useForceAngularVelocityLimit, 1);
  EXPECT_EQ(hair.useForceAngularAccelerationLimit, 1);
  EXPECT_FLOAT_EQ(hair.forceAngularVelocityLimit, 600.0f);
  EXPECT_FLOAT_EQ(hair.linearVelocityLimit, 10.0f);
  EXPECT_FLOAT_EQ(hair.angularVelocityLimit, -1.0f);
  EXPECT_FLOAT_EQ(hair.shapeScale, 1.0f);
  // The colliderBias case shows rigidBodyAdditionalColliderBias replacing this 0.99 with 0.5.
  EXPECT_FLOAT_EQ(hair.collider.bias, 0.99f);

  PMXRigidBody& leg = *m.rigidBodies[2];
  ASSERT_NE(BulletBody(leg), nullptr);
  ASSERT_EQ(BulletShape(leg)->getShapeType(), CAPSULE_SHAPE_PROXYTYPE);
  EXPECT_FLOAT_EQ(static_cast<btCapsuleShape*>(BulletShape(leg))->getRadius(), 0.5f);
  EXPECT_FLOAT_EQ(static_cast<btCapsuleShape*>(BulletShape(leg))->getHalfHeight(), 1.0f);
  EXPECT_FLOAT_EQ(BulletBody(leg)->getCcdSweptSphereRadius(), 0.5f);
  EXPECT_EQ(BulletBody(leg)->getBroadphaseHandle()->m_collisionFilterGroup, static_cast<int16_t>(0x8000));
  EXPECT_EQ(BulletBody(leg)->getBroadphaseHandle()->m_collisionFilterMask, 0x7FFF);
  // Mode 2 keeps the record's mass. The leg's mass is not set here and reads back as inverse mass
  // 1.
  EXPECT_EQ(BulletBody(leg)->getInvMass(), 1.0f);

  // Bone index -1: the first bone, flagged as no bone of its own.
  PMXRigidBody& loose = *m.rigidBodies[3];
  EXPECT_EQ(loose.noBone, 1);
  EXPECT_EQ(loose.bone, m.bones[0]);
  EXPECT_NE(BulletBody(loose), nullptr);

  // A bone index beyond the bones: no Bullet objects, and the model loads.
  PMXRigidBody& lost = *m.rigidBodies[4];
  // An out-of-range bone index leaves bone empty and every Bullet pointer null, yet the load above
  // still succeeded.
  EXPECT_FALSE(lost.bone);
  EXPECT_EQ(BulletBody(lost), nullptr);
  EXPECT_EQ(BulletShape(lost), nullptr);
  EXPECT_EQ(BulletMotionState(lost), nullptr);
  EXPECT_EQ(WorldOf(lost), nullptr);
}

// Each case loads a fresh rig, changes the model's settings or the hair record, rebuilds only the
// hair body and checks what comes out.
TEST(PhysicsBody, SettingsAdjustMassDampingAndShape) {
  struct Case {
    const char* name;
    std::function<void(BulletPhysicsSettings&, PMXRigidBody&)> set;
    std::function<void(const PMXRigidBody&)> check;
  } cases[] = {
      {"massRate", [](BulletPhysicsSettings& s, PMXRigidBody&) { s.rigidBodyMassRate = 2.0; },
       [](const PMXRigidBody& b) { EXPECT_FLOAT_EQ(BulletBody(b)->getInvMass(), 0.25f); }},
      {"dampingRates",
       [](BulletPhysicsSettings& s, PMXRigidBody&) {
         // Rates multiply the record's values: damping 0.8 × 0.5 = 0.4 and 0.6 × 0.5 = 0.3,
         // restitution 0.25 × 2 = 0.5, and friction 0.75 × 0 = 0.
         s.rigidBodyLinearDampingRate = 0.5;
         s.rigidBodyAngularDampingRate = 0.5;
         s.rigidBodyRestitutionRate = 2.0;
         s.rigidBodyFrictionRate = 0.0;
       },
       [](const PMXRigidBody& b) {
         EXPECT_FLOAT_EQ(BulletBody(b)->getLinearDamping(), 0.4f);
         EXPECT_FLOAT_EQ(BulletBody(b)->getAngularDamping(), 0.3f);
         EXPECT_FLOAT_EQ(BulletBody(b)->getRestitution(), 0.5f);
         EXPECT_FLOAT_EQ(BulletBody(b)->getFriction(), 0.0f);
       }},
      {"linearLoss", [](BulletPhysicsSettings& s, PMXRigidBody&) { s.rigidBodyLinearDampingLossRate = 0.5; },
       [](const PMXRigidBody& b) {
         // A linear loss of 0.5 takes 0.8 down to 0.4 and leaves the angular damping at its record
         // value 0.6.
         EXPECT_FLOAT_EQ(BulletBody(b)->getLinearDamping(), 0.4f);
         EXPECT_FLOAT_EQ(BulletBody(b)->getAngularDamping(), 0.6f);
       }},
      {"lossKeepsFullDamping",
       [](BulletPhysicsSettings& s, PMXRigidBody& b) {
         s.rigidBodyLinearDampingLossRate = 0.5;
         s.rigidBodyAngularDampingLossRate = 2.0;  // at most all of it
         b.linearDamping = 1.0f;
       },
       [](const PMXRigidBody& b) {
         // A damping of exactly 1 keeps its full value under loss. An angular loss rate of 2 on
         // 0.6 goes down to 0 and not below.
         EXPECT_FLOAT_EQ(BulletBody(b)->getLinearDamping(), 1.0f);
         EXPECT_FLOAT_EQ(BulletBody(b)->getAngularDamping(), 0.0f);
       }},
      {"angularLimit", [](BulletPhysicsSettings& s, PMXRigidBody&) { s.rigidBodyAngularDampingLimit = 0.3; },
       [](const PMXRigidBody& b) {
         // The limit caps angular damping 0.6 at 0.3 and leaves linear damping 0.8 alone.
         EXPECT_FLOAT_EQ(BulletBody(b)->getAngularDamping(), 0.3f);
         EXPECT_FLOAT_EQ(BulletBody(b)->getLinearDamping(), 0.8f);
       }},
      {"linearLimitAfterLoss",
       [](BulletPhysicsSettings& s, PMXRigidBody&) {
         s.rigidBodyLinearDampingLossRate = 0.25;
         // After a 0.25 loss on 0.8, the result equals the 0.5 limit.
         s.rigidBodyLinearDampingLimit = 0.5;
       },
       [](const PMXRigidBody& b) { EXPECT_FLOAT_EQ(BulletBody(b)->getLinearDamping(), 0.5f); }},
      {"shapeScale",
       [](BulletPhysicsSettings& s, PMXRigidBody& b) {
         s.rigidBodyShapeScale = 2.0;
         // A negative per-body scale defers to the settings scale 2. The half extents 1, 0.5, 2
         // become 2, 1, 4 in scaledSize while size keeps the record, and the CCD radius, the
         // smallest half extent, goes from 0.5 to 1.
         b.shapeScale = -1.0f;
       },
       [](const PMXRigidBody& b) {
         ExpectOrigin(static_cast<btBoxShape*>(BulletShape(b))->getHalfExtentsWithMargin(), 2, 1, 4);
         EXPECT_FLOAT_EQ(b.scaledSize.z, 4.0f);
         EXPECT_FLOAT_EQ(b.size.z, 2.0f);
         EXPECT_FLOAT_EQ(BulletBody(b)->getCcdSweptSphereRadius(), 1.0f);
       }},
      {"unsetScaleIsOne",
       [](BulletPhysicsSettings& s, PMXRigidBody& b) {
         s.rigidBodyShapeScale = -1.0;
         // With both scales negative the factor is 1, so the record's half extents stay as they
         // are.
         b.shapeScale = -1.0f;
       },
       [](const PMXRigidBody& b) {
         ExpectOrigin(static_cast<btBoxShape*>(BulletShape(b))->getHalfExtentsWithMargin(), 1, 0.5f, 2);
         EXPECT_FLOAT_EQ(b.scaledSize.y, 0.5f);
       }},
      {"perBodyScaleWins",
       [](BulletPhysicsSettings& s, PMXRigidBody& b) {
         s.rigidBodyShapeScale = 2.0;
         // A positive per-body scale of 0.5 overrides the settings scale 2, so half extent x of 1
         // becomes 0.5.
         b.shapeScale = 0.5f;
       },
       [](const PMXRigidBody& b) { EXPECT_FLOAT_EQ(b.scaledSize.x, 0.5f); }},
      {"noSleepingNoCcd",
       [](BulletPhysicsSettings& s, PMXRigidBody&) {
         // Turning both off zeroes the two sleeping thresholds and both CCD values.
         s.rigidBodyIsEnableSleeping = 0;
         s.rigidBodyIsUseCcd = 0;
       },
       [](const PMXRigidBody& b) {
         EXPECT_EQ(BulletBody(b)->getLinearSleepingThreshold(), 0.0f);
         EXPECT_EQ(BulletBody(b)->getAngularSleepingThreshold(), 0.0f);
         EXPECT_EQ(BulletBody(b)->getCcdSweptSphereRadius(), 0.0f);
         EXPECT_EQ(BulletBody(b)->getCcdMotionThreshold(), 0.0f);
       }},
      {"ccdThresholdScaled",
       [](BulletPhysicsSettings& s, PMXRigidBody&) { s.rigidBodyCcdMotionThreshold = 2.0; },
       [](const PMXRigidBody& b) { EXPECT_FLOAT_EQ(BulletBody(b)->getCcdMotionThreshold(), 25.0f); }},
      {"colliderBias", [](BulletPhysicsSettings& s, PMXRigidBody&) { s.rigidBodyAdditionalColliderBias = 0.5; },
       [](const PMXRigidBody& b) { EXPECT_FLOAT_EQ(b.collider.bias, 0.5f); }},
  };
  ForEachRow(cases, [&](const Case& c) {
    PhysicsRig rig;
    ASSERT_TRUE(rig.Load(BodyModel()));
    PMXModel& m = *rig.model;
    PMXRigidBody& hair = *m.rigidBodies[1];
    // The body is destroyed first because CreateBody refuses while a body exists in a world. The
    // rebuild then reads the changed settings and record.
    hair.DestroyBody();
    c.set(m.bulletPhysics, hair);
    ASSERT_TRUE(hair.CreateBody());
    ASSERT_NE(BulletBody(hair), nullptr);
    c.check(hair);
  });
}

// Each case puts one entry on the configuration's freeze list before the model loads.
TEST(PhysicsBody, FreezeListMakesSimulatedBodiesFollowTheirBones) {
  struct Case {
    const char* bone;
    int32_t recursively;
    bool hairFrozen;
    bool legFrozen;
  } cases[] = {
      {"上半身", 1, true, false},   // everything below the upper body
      {"上半身", -1, true, false},  // unset counts as recursive
      {"上半身", 0, false, false},  // only bodies on that very bone
      {"髪", 0, true, false},
      {"センター", 1, true, true},
      {"頭", 1, true, false},  // the head body follows its bone anyway
      {"none", 1, false, false},
  };
  // The hair's chain runs hair, head, upper body, centre, and the leg's runs leg, centre. A
  // recursive upper body entry reaches hair only. A non-recursive entry reaches only bodies on
  // that exact bone. Centre reaches both, and an unknown name reaches neither.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bone) + " " + std::to_string(c.recursively));
    PhysicsRig rig;
    FreezeEntry entry;
    entry.boneName = Wide(c.bone);
    entry.recursively = c.recursively;
    rig.config.freezeRigidBodyList.PushBack(entry);
    ASSERT_TRUE(rig.Load(BodyModel()));
    PMXModel& m = *rig.model;
    EXPECT_EQ(m.rigidBodies[0]->freezed, 0);  // a following body is never frozen
    PMXRigidBody& hair = *m.rigidBodies[1];
    PMXRigidBody& leg = *m.rigidBodies[2];
    EXPECT_EQ(hair.freezed != 0, c.hairFrozen);
    EXPECT_EQ(hair.physicsOff != 0, c.hairFrozen);
    EXPECT_EQ(leg.freezed != 0, c.legFrozen);
    ASSERT_NE(BulletBody(hair), nullptr);
    EXPECT_EQ((BulletBody(hair)->getCollisionFlags() & btCollisionObject::CF_KINEMATIC_OBJECT) != 0, c.hairFrozen);
    // A frozen body gets the kinematic flag and the kinematic motion state, like a mode 0 body.
    EXPECT_EQ(dynamic_cast<PMXKinematicMotionState*>(BulletMotionState(hair)) != nullptr, c.hairFrozen);
    // The mass follows the record even when frozen.
    EXPECT_FLOAT_EQ(BulletBody(hair)->getInvMass(), 0.5f);
  }
}

TEST(PhysicsBody, RefusalsDestroyAndRecreate) {
  PhysicsRig rig;
  ASSERT_TRUE(rig.Load(BodyModel()));
  PMXModel& m = *rig.model;
  PMXRigidBody& hair = *m.rigidBodies[1];
  // This count includes the floor, so the destroy and enter steps are checked against it as
  // differences.
  const int objects = rig.Dynamics()->getNumCollisionObjects();

  EXPECT_FALSE(hair.CreateBody());  // exists and is in a world
  hair.DestroyBody();
  EXPECT_EQ(BulletBody(hair), nullptr);
  EXPECT_EQ(BulletShape(hair), nullptr);
  EXPECT_EQ(BulletMotionState(hair), nullptr);
  EXPECT_EQ(WorldOf(hair), nullptr);
  // Destroying also takes the body out of its world, which leaves one collision object fewer.
  EXPECT_EQ(rig.Dynamics()->getNumCollisionObjects(), objects - 1);
  hair.DestroyBody();  // twice is harmless

  // CreateBody builds the Bullet objects but leaves world membership to EnterPhysicsWorld.
  ASSERT_TRUE(hair.CreateBody());
  EXPECT_EQ(WorldOf(hair), nullptr);  // not added by the body itself
  EXPECT_EQ(rig.Dynamics()->getNumCollisionObjects(), objects - 1);
  EXPECT_TRUE(m.EnterPhysicsWorld(rig.ceiling));
  EXPECT_EQ(WorldOf(hair), rig.Dynamics());
  EXPECT_EQ(rig.Dynamics()->getNumCollisionObjects(), objects);
  EXPECT_TRUE(m.EnterPhysicsWorld(rig.ceiling));  // already in: added once
  EXPECT_EQ(rig.Dynamics()->getNumCollisionObjects(), objects);

  // Another shape type: refused, nothing made.
  hair.DestroyBody();
  // Shapes 0 to 2 are sphere, box and capsule in the model above. Shape 3 is refused and nothing
  // is built.
  hair.shapeType = 3;
  EXPECT_FALSE(hair.CreateBody());
  EXPECT_EQ(BulletShape(hair), nullptr);
  EXPECT_EQ(BulletBody(hair), nullptr);
  hair.shapeType = kRigidShapeBox;

  // Without the model's root bone: refused.
  SharedHandle<PMXBone> root = m.rootBone;
  // The root handle is kept aside so it can be restored, after which CreateBody succeeds again.
  m.rootBone.reset();
  EXPECT_FALSE(hair.CreateBody());
  EXPECT_EQ(BulletBody(hair), nullptr);
  m.rootBone = root;
  EXPECT_TRUE(hair.CreateBody());
  EXPECT_NE(BulletBody(hair), nullptr);

  // Without a model: refused.
  PMXRigidBody orphan;
  // A default PMXRigidBody belongs to no model, so creation fails and leaves no body.
  EXPECT_FALSE(orphan.CreateBody());
  EXPECT_EQ(BulletBody(orphan), nullptr);
}

TEST(PhysicsBody, UnknownShapeFailsTheLoad) {
  PmxModel desc = BodyModel();
  // The same shape 3 set in the file record fails the whole load, unlike an out-of-range bone
  // index.
  desc.bodies[1].shape = 3;
  PhysicsRig rig;
  EXPECT_FALSE(rig.Load(desc));
}

TEST(PhysicsBody, LoadWithoutWorldKeepsBodiesOut) {
  PhysicsRig rig;
  // Passing false loads without entering the world. Bodies and joints are still built, but WorldOf
  // stays null for each.
  ASSERT_TRUE(rig.Load(BodyModel(), false));
  for (auto& body : rig.model->rigidBodies) EXPECT_EQ(WorldOf(*body), nullptr);
  EXPECT_NE(BulletBody(*rig.model->rigidBodies[1]), nullptr);
  for (auto& joint : rig.model->joints) EXPECT_EQ(WorldOf(*joint), nullptr);
}

TEST(PhysicsBody, ScaleHelpers) {
  PMXModel model;
  // 1 over vertexScale × importScale: 8 × 0.01 = 0.08 gives 12.5. A null model, a zero product or
  // a product as small as 1e-9 gives 1.
  EXPECT_EQ(InverseModelScale(nullptr), 1.0f);
  EXPECT_EQ(InverseModelScale(&model), 1.0f);  // unset scales: product 0
  model.globalSettings.vertexScale = 8.0;
  model.globalSettings.importScale = 0.01;
  EXPECT_FLOAT_EQ(InverseModelScale(&model), 12.5f);
  model.globalSettings.vertexScale = 1e-9;
  model.globalSettings.importScale = 1.0;
  EXPECT_EQ(InverseModelScale(&model), 1.0f);
  // ScaleByRate multiplies the value by the rate: 0.3 × 2 = 0.6 and 0.3 × 0 = 0, and a rate of 1
  // returns the value exactly.
  EXPECT_EQ(ScaleByRate(0.3f, 1.0), 0.3f);
  EXPECT_FLOAT_EQ(ScaleByRate(0.3f, 2.0), 0.6f);
  EXPECT_FLOAT_EQ(ScaleByRate(0.3f, 0.0), 0.0f);
}

TEST(PhysicsBody, LocalTransformIsRelativeToTheBone) {
  PMXRigidBody body;
  body.rotation = MakeVec4(0.1f, -0.4f, 0.7f);
  body.position = MakeVec4(1, 2, 3);
  // ComputeLocalTransform fills both localTransform and its inverse. Their product must be the
  // identity within 1e-6.
  EXPECT_TRUE(body.ComputeLocalTransform());
  PoseTransform product = PoseMultiply(body.localTransform, body.inverseLocalTransform);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(product.rotation.at(r, c), r == c ? 1.0f : 0.0f, 1e-6f);
  EXPECT_NEAR(product.origin.x, 0.0f, 1e-6f);
  EXPECT_NEAR(product.origin.y, 0.0f, 1e-6f);
  EXPECT_NEAR(product.origin.z, 0.0f, 1e-6f);
  // Unlike z, the position's y is not negated, so it stays exactly 2.
  EXPECT_EQ(body.localTransform.origin.y, 2.0f);
}
