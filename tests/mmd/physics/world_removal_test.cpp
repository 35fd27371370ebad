// A model's physics torn down, its bodies and joints taken out of the world
// at once, leaves the world as taking them out one by one does.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "mmd/physics/BulletObjects.h"
#include "tests/fixtures/BodiesModel.h"
#include "tests/fixtures/LoadSupport.h"
#include "tests/mmd/physics/physics_rig.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace world_removal_test {

// What a model's bodies and joints leave behind in a world they share with
// another model: the other's pairs (named by model and body, sorted), then
// its objects and constraints in the world's order.
struct WorldLeft {
  std::multiset<std::string> pairs;
  std::vector<std::string> objects;
  std::vector<std::string> constraints;
};

WorldLeft LeftBehind(bool atOnce) {
  XMLConfig config = DefaultPhysicsConfig();
  auto world = std::make_shared<PhysicsWorld>();
  world->Create(config);
  SharedHandle<PMXModel> models[2] = {std::make_shared<PMXModel>(), std::make_shared<PMXModel>()};
  for (int m = 0; m < 2; ++m) {
    FileBuffer bytes = BufferOf(WritePmx(m ? CrowdedBodiesModel(3, 4) : CrowdedBodiesModel(4, 5)));
    QuietStdout quiet;
    EXPECT_TRUE(PMXImporter::LoadBuffer(*models[m], config, WideString(u"/nonexistent/pairs.pmx"), bytes, true,
                                        world));
    EXPECT_TRUE(models[m]->EnterPhysicsWorld(CpuCeiling()));
  }
  // Both models stand on the origin: their bodies overlap each other's.
  for (int i = 0; i < 3; ++i) world->DynamicsWorld()->stepSimulation(world->fixedTimeStep, 1, world->fixedTimeStep);
  if (atOnce) {
    models[0]->TearDownPhysics();
  } else {
    for (auto& joint : models[0]->joints) joint->DestroyConstraint();
    for (auto& body : models[0]->rigidBodies) body->DestroyBody();
  }
  for (auto& body : models[0]->rigidBodies) EXPECT_EQ(body->bulletObjects, nullptr);
  for (auto& joint : models[0]->joints) EXPECT_EQ(joint->bulletObjects, nullptr);
  auto name = [&models](const btCollisionObject* object) -> std::string {
    const auto* body = static_cast<const PMXRigidBody*>(object->getUserPointer());
    if (!body) return "floor";
    return (body->model == models[0].get() ? "a" : "b") + std::to_string(body->index);
  };
  WorldLeft left;
  const btBroadphasePairArray& pairs =
      world->DynamicsWorld()->getBroadphase()->getOverlappingPairCache()->getOverlappingPairArray();
  for (int i = 0; i < pairs.size(); ++i) {
    const std::string a = name(static_cast<const btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject));
    const std::string b = name(static_cast<const btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject));
    left.pairs.insert(std::min(a, b) + "-" + std::max(a, b));
  }
  const btCollisionObjectArray& objects = world->DynamicsWorld()->getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i) left.objects.push_back(name(objects[i]));
  for (int i = 0; i < world->DynamicsWorld()->getNumConstraints(); ++i)
    left.constraints.push_back(name(&world->DynamicsWorld()->getConstraint(i)->getRigidBodyA()));
  for (auto& model : models) model->Clear();
  EXPECT_EQ(world->DynamicsWorld()->getBroadphase()->getOverlappingPairCache()->getNumOverlappingPairs(), 0);
  EXPECT_EQ(world->DynamicsWorld()->getNumCollisionObjects(), 1);
  EXPECT_EQ(world->DynamicsWorld()->getNumConstraints(), 0);
  return left;
}

// Tearing a model's physics down leaves what removing its joints
// and bodies one by one leaves: the other model's pairs among its own bodies
// and with the floor, its objects and constraints in the same order, nothing
// of the model's.
TEST(BodyPairs, TakenOutAtOnceAsOneByOne) {
  const WorldLeft oneByOne = LeftBehind(false);
  const WorldLeft atOnce = LeftBehind(true);
  EXPECT_EQ(atOnce.pairs, oneByOne.pairs);
  EXPECT_EQ(atOnce.objects, oneByOne.objects);
  EXPECT_EQ(atOnce.constraints, oneByOne.constraints);
  EXPECT_GT(atOnce.pairs.size(), 12u);
  EXPECT_EQ(atOnce.objects.size(), 13u);
  EXPECT_GT(atOnce.constraints.size(), 9u);
  for (const std::string& pair : atOnce.pairs) EXPECT_EQ(pair.find('a'), std::string::npos) << pair;
}

}  // namespace world_removal_test
