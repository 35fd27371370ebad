// A bake whose physics overflows: a spring far stiffer than any model's on
// a free axis takes its bodies' state past the floats in one step. Left so,
// each such body's box overlaps every other and every pair runs the narrow
// phase to its iteration limit at every later step; a 21 KB model took
// minutes over a short walk. The world puts such a body back at rest and the
// bake says so.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/XMLConfig.h"
#include "mmd/bake/Bake.h"
#include "mmd/bake/PhysicsBudget.h"
#include "mmd/io/PMXImporter.h"
#include "mmd/physics/PhysicsWorld.h"
#include "tests/fixtures/BodiesModel.h"
#include "tests/fixtures/ConsoleCapture.h"
#include "tests/fixtures/LoadSupport.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/VmdWriter.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace {

bool Finite(const btVector3& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

// Simulated bodies of the world whose transform or velocities are not
// finite. A body that follows its bone may carry a solver's non-finite
// velocity between steps; Bullet works it out anew from the bone before the
// next one.
int DivergedBodies(const btDiscreteDynamicsWorld& world) {
  int count = 0;
  const btCollisionObjectArray& objects = world.getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i) {
    const btRigidBody* body = btRigidBody::upcast(objects[i]);
    if (!body || body->isStaticOrKinematicObject()) continue;
    const btTransform& t = body->getWorldTransform();
    const btMatrix3x3& b = t.getBasis();
    if (!Finite(t.getOrigin()) || !Finite(b[0]) || !Finite(b[1]) || !Finite(b[2]) ||
        !Finite(body->getLinearVelocity()) || !Finite(body->getAngularVelocity()))
      ++count;
  }
  return count;
}

}  // namespace

TEST(BakeDiverged, OverflowingBodiesGoBackAtRestAndTheBakeSaysSo) {
  XMLConfig config = ShortPhysicsBakeConfig(10);

  PmxModel desc = BodiesModel();
  PmxJoint& stiff = desc.joints[19];
  stiff.positionLower[2] = 4.4e-39f;  // above its upper limit: a free axis
  for (int i = 0; i < 3; ++i) stiff.springPosition[i] = stiff.springRotation[i] = 1e9f;

  auto world = std::make_shared<PhysicsWorld>();
  world->Create(config);
  PMXModel model;
  FileBuffer pmx = BufferOf(WritePmx(desc));
  bool loaded = false;
  Captured([&] {
    loaded = PMXImporter::LoadBuffer(model, config, WideString(u"/nonexistent/stiff.pmx"), pmx, true, world);
  });
  ASSERT_TRUE(loaded);
  VMDMotion motion;
  FileBuffer vmd = BufferOf(WriteVmd(SampleWalkMotion()));
  ASSERT_TRUE(motion.Parse(vmd, CpuCeiling()));
  motion.path = u"/nonexistent/walk.vmd";

  int steps = 0, divergedSteps = 0;
  BakeCallbacks callbacks;
  callbacks.step = [&](PMXModel& m, const BakeStep&) {
    ++steps;
    if (DivergedBodies(*m.physicsWorld->DynamicsWorld()) > 0) ++divergedSteps;
  };
  PhysicsAllowance unbounded;
  const std::string output = Captured([&] { BakeMotion(model, motion, config, callbacks, unbounded, CpuCeiling()); });
  model.Clear();

  EXPECT_GT(steps, 60);
  EXPECT_EQ(divergedSteps, 0);
  const std::string line = "[Warning] Motion /nonexistent/walk.vmd: ";
  const size_t at = output.find(line);
  ASSERT_NE(at, std::string::npos) << output;
  // The count the steps returned to the bake.
  EXPECT_GT(std::strtoull(output.c_str() + at + line.size(), nullptr, 10), 0u) << output;
  EXPECT_NE(output.find(" times a rigid body's simulated state was not finite; it was put back at rest"),
            std::string::npos)
      << output;
}
