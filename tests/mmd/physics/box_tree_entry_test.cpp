// The chain Bullet's box tree grows into as bodies in a row enter the
// world, counted from the records before they enter it and checked against
// the tree Bullet then builds; and a world that holds the bodies out until
// its rebuild.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <string>

#include "mmd/physics/BodyPairs.h"
#include "mmd/physics/BoxTreeEntry.h"
#include "tests/mmd/physics/physics_rig.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace box_tree_entry_test {

// The model read into a world that holds its bodies out.
struct HeldOutRig {
  XMLConfig config = DefaultPhysicsConfig();
  SharedHandle<PhysicsWorld> world = std::make_shared<PhysicsWorld>();
  SharedHandle<PMXModel> model = std::make_shared<PMXModel>();

  bool Load(const PmxModel& desc) {
    world->Create(config);
    world->bodiesHeldOut = true;
    const std::vector<uint8_t> bytes = WritePmx(desc);
    FileBuffer buffer;
    buffer.Resize(static_cast<uint32_t>(bytes.size()));
    std::memcpy(buffer.bytes.data, bytes.data(), bytes.size());
    testing::internal::CaptureStdout();
    const bool ok =
        PMXImporter::LoadBuffer(*model, config, WideString(u"/nonexistent/tree.pmx"), buffer, true, world);
    testing::internal::GetCapturedStdout();
    return ok;
  }

  ~HeldOutRig() {
    model->Clear();
    model.reset();
    world.reset();
  }
};

// Depth of a node below the root of its tree.
uint64_t DepthOf(const btDbvtNode* node) {
  uint64_t depth = 0;
  for (; node->parent; node = node->parent) ++depth;
  return depth;
}

// The bodies entered one by one as the model enters them; for each, the
// depth of the leaf its own one took the place of (its new leaf's less one):
// the links it walked down.
uint64_t WalkedLinks(PMXModel& model, PhysicsWorld& world) {
  uint64_t walked = 0;
  for (auto& body : model.rigidBodies) {
    const auto group = static_cast<int16_t>(static_cast<uint16_t>(1u << (body->collisionGroupID & 31)));
    BulletObjectsFor(*body).AddToWorld(world, group, static_cast<int16_t>(body->collisionMask));
    const auto* proxy = static_cast<const btDbvtProxy*>(BulletBody(*body)->getBroadphaseHandle());
    const uint64_t depth = DepthOf(proxy->leaf);
    walked += depth > 0 ? depth - 1 : 0;
  }
  return walked;
}

struct ChainCase {
  const char* name;
  PmxModel model;
  bool floor;
  uint64_t links;  // counted ahead
  bool whole;      // all that Bullet walks (every body in the row)
};

void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

class ChainedEntry : public ::testing::TestWithParam<ChainCase> {};

// The count is what Bullet surely walks: never more than its tree then
// shows, and for a row all of it.
TEST_P(ChainedEntry, CountedAheadAsBulletWalksIt) {
  const ChainCase& c = GetParam();
  HeldOutRig rig;
  rig.config.bulletPhysics.worldAddFloorPlane = c.floor ? 1 : 0;
  ASSERT_TRUE(rig.Load(c.model));
  ASSERT_EQ(rig.world->DynamicsWorld()->getNumCollisionObjects(), c.floor ? 1 : 0);
  const uint64_t counted = CountChainedEntryLinks(*rig.model);
  EXPECT_EQ(counted, c.links);
  rig.world->bodiesHeldOut = false;
  const uint64_t walked = WalkedLinks(*rig.model, *rig.world);
  EXPECT_LE(counted, walked);
  if (c.whole) {
    EXPECT_EQ(counted, walked);
  }
  // Once they are in, none is left to enter.
  EXPECT_EQ(CountChainedEntryLinks(*rig.model), 0u);
}

// A row of 300 boxes: 300 x 299 / 2 links below the floor, 299 x 298 / 2
// without it.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ChainedEntry,
    ::testing::Values(ChainCase{"Row", BoxRowModel(300, 1.0f), true, 44850, true},
                      ChainCase{"RowTouching", BoxRowModel(300, 0.5f), true, 44850, true},
                      ChainCase{"RowBackwards", BoxRowModel(300, -1.0f), true, 44850, true},
                      ChainCase{"AllAtOneSpot", BoxRowModel(300, 0.0f), true, 44850, true},
                      ChainCase{"RowWithoutFloor", BoxRowModel(300, 1.0f), false, 44551, true},
                      // Bars on a grid, shifted back and forth along x every
                      // seven: a row of the first seven only.
                      ChainCase{"Grid", ThinBarsModel(300, 0.5f), true, 21, false}),
    [](const ::testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });

// Held out, the bodies stay out of the world as the model is read and count
// as in it; the rebuild puts every one in once the world lets them.
TEST(HeldOutBodies, EnterWithTheRebuild) {
  HeldOutRig rig;
  ASSERT_TRUE(rig.Load(BodiesModel()));
  const uint32_t bodies = rig.model->rigidBodies.count;
  ASSERT_GT(bodies, 0u);
  EXPECT_EQ(rig.world->DynamicsWorld()->getNumCollisionObjects(), 1);
  EXPECT_EQ(rig.world->DynamicsWorld()->getNumConstraints(), 0);
  EXPECT_EQ(EveryPairInWorld(*rig.model).pairs, uint64_t{bodies} * (bodies - 1) / 2);
  rig.model->SetupPhysics();
  EXPECT_EQ(rig.world->DynamicsWorld()->getNumCollisionObjects(), 1);
  rig.world->bodiesHeldOut = false;
  rig.model->SetupPhysics();
  EXPECT_EQ(rig.world->DynamicsWorld()->getNumCollisionObjects(), static_cast<int>(bodies) + 1);
  EXPECT_EQ(rig.world->DynamicsWorld()->getNumConstraints(), static_cast<int>(rig.model->joints.count));
  EXPECT_EQ(EveryPairInWorld(*rig.model).pairs, uint64_t{bodies} * (bodies - 1) / 2);
}

}  // namespace box_tree_entry_test
