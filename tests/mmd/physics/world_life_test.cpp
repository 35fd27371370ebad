// A world whose content goes while a model's bodies and joints are in it:
// a second Create, a Destroy, or the last reference to the world going
// first. The model's objects are taken out before the world goes, so the
// model's next rebuild, its steps and its own end never reach a freed world.
#include <gtest/gtest.h>

#include <functional>

#include "mmd/physics/BulletObjects.h"
#include "tests/fixtures/BodiesModel.h"
#include "tests/fixtures/Rows.h"
#include "tests/mmd/physics/physics_rig.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace world_life_test {

struct LifeCase {
  const char* name;
  std::function<void(PhysicsRig&)> end;  // what happens to the world
  bool rebuilt;                          // a new world takes the model again
};

// The model's bodies and joints that are in a world, and in which.
int InWorld(const PMXModel& model, const btDiscreteDynamicsWorld* world) {
  int count = 0;
  for (const auto& body : model.rigidBodies) count += body && WorldOf(*body) ? (WorldOf(*body) == world ? 1 : 1000) : 0;
  for (const auto& joint : model.joints) count += joint && WorldOf(*joint) ? (WorldOf(*joint) == world ? 1 : 1000) : 0;
  return count;
}

}  // namespace world_life_test

using world_life_test::InWorld;
using world_life_test::LifeCase;

TEST(PhysicsWorldLife, TheModelLeavesAWorldThatGoes) {
  const LifeCase cases[] = {
      {"CreatedAgain", [](PhysicsRig& rig) { rig.world->Create(rig.config); }, true},
      {"Destroyed", [](PhysicsRig& rig) { rig.world->Destroy(); }, false},
      {"DestroyedThenCreated",
       [](PhysicsRig& rig) {
         rig.world->Destroy();
         rig.world->Create(rig.config);
       },
       true},
      // The model lets its world go and the world's last reference with it.
      {"LastReferenceGone",
       [](PhysicsRig& rig) {
         rig.model->SetPhysicsWorld(nullptr);
         rig.world.reset();
       },
       false},
  };
  ForEachRow(cases, [&](const LifeCase& c) {
    PhysicsRig rig;
    ASSERT_TRUE(rig.Load(BodiesModel()));
    const int members = static_cast<int>(rig.model->rigidBodies.count + rig.model->joints.count);
    ASSERT_EQ(InWorld(*rig.model, rig.Dynamics()), members);
    for (int i = 0; i < 3; ++i) rig.world->StepFrame();

    c.end(rig);
    // Out of every world, their Bullet objects kept.
    EXPECT_EQ(InWorld(*rig.model, nullptr), 0);
    for (const auto& body : rig.model->rigidBodies) EXPECT_NE(BulletBody(*body), nullptr);

    rig.model->SetupPhysics(rig.ceiling);
    if (c.rebuilt) {
      EXPECT_EQ(InWorld(*rig.model, rig.Dynamics()), members);
      // The floor and the model's bodies; the joints between them.
      EXPECT_EQ(rig.Dynamics()->getNumCollisionObjects(), static_cast<int>(rig.model->rigidBodies.count) + 1);
      EXPECT_EQ(rig.Dynamics()->getNumConstraints(), static_cast<int>(rig.model->joints.count));
      for (int i = 0; i < 3; ++i) rig.world->StepFrame();
    } else {
      EXPECT_EQ(InWorld(*rig.model, nullptr), 0);
    }
    rig.model->Clear();
  });
}
