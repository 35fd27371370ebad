// The chain Bullet's box tree grows into as bodies in a row enter the
// world, counted from the records before they enter it and checked against
// the tree Bullet then builds; and the bodies' entry into the world as a
// step of its own, after the model is read.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <string>
#include <vector>

#include "core/CpuCeiling.h"
#include "mmd/physics/BodyPairs.h"
#include "mmd/physics/BoxTreeEntry.h"
#include "tests/fixtures/ConsoleCapture.h"
#include "tests/fixtures/PassedCeiling.h"
#include "tests/fixtures/Rows.h"
#include "tests/mmd/physics/physics_rig.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace box_tree_entry_test {

// The model read, its bodies and joints built outside the world.
struct ReadRig {
  XMLConfig config = DefaultPhysicsConfig();
  SharedHandle<PhysicsWorld> world = std::make_shared<PhysicsWorld>();
  SharedHandle<PMXModel> model = std::make_shared<PMXModel>();

  bool Load(const PmxModel& desc) {
    world->Create(config);
    const std::vector<uint8_t> bytes = WritePmx(desc);
    FileBuffer buffer;
    buffer.Resize(static_cast<uint32_t>(bytes.size()));
    std::memcpy(buffer.bytes.data, bytes.data(), bytes.size());
    bool ok = false;
    Captured([&] {
      ok = PMXImporter::LoadBuffer(*model, config, WideString(u"/nonexistent/tree.pmx"), buffer, true, world);
    });
    return ok;
  }

  ~ReadRig() {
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
  ReadRig rig;
  rig.config.bulletPhysics.worldAddFloorPlane = c.floor ? 1 : 0;
  ASSERT_TRUE(rig.Load(c.model));
  ASSERT_EQ(rig.world->DynamicsWorld()->getNumCollisionObjects(), c.floor ? 1 : 0);
  const uint64_t counted = CountChainedEntryLinks(*rig.model);
  EXPECT_EQ(counted, c.links);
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

// The collision objects of the world, in its order.
std::vector<const btCollisionObject*> ObjectsOf(const PhysicsWorld& world) {
  const btCollisionObjectArray& objects = world.DynamicsWorld()->getCollisionObjectArray();
  return std::vector<const btCollisionObject*>(&objects[0], &objects[0] + objects.size());
}

// The floor, then every body with its Bullet objects in model order: the
// order the steps read them in, which the written bytes follow.
std::vector<const btCollisionObject*> FloorThenBodies(const ReadRig& rig) {
  std::vector<const btCollisionObject*> expected{rig.world->FloorBody()};
  for (const auto& body : rig.model->rigidBodies) expected.push_back(BulletBody(*body));
  return expected;
}

// Read, the bodies and joints are built but stay out of the world, and
// count as in it; entering puts every body in, in model order, then the
// joints, once; each rebuild takes them out and puts them back the same way.
TEST(WorldEntry, BodiesEnterAfterTheReadingInModelOrder) {
  ReadRig rig;
  ASSERT_TRUE(rig.Load(BodiesModel()));
  const uint32_t bodies = rig.model->rigidBodies.count;
  ASSERT_GT(bodies, 0u);
  ASSERT_GT(rig.model->joints.count, 0u);
  EXPECT_EQ(rig.world->DynamicsWorld()->getNumCollisionObjects(), 1);
  EXPECT_EQ(rig.world->DynamicsWorld()->getNumConstraints(), 0);
  for (const auto& body : rig.model->rigidBodies) ASSERT_NE(BulletBody(*body), nullptr);
  EXPECT_EQ(EveryPairInWorld(*rig.model).pairs, uint64_t{bodies} * (bodies - 1) / 2);

  const CpuCeiling ceiling;
  for (int entry = 0; entry < 2; ++entry) {
    SCOPED_TRACE(entry);
    EXPECT_TRUE(rig.model->EnterPhysicsWorld(ceiling));
    EXPECT_EQ(ObjectsOf(*rig.world), FloorThenBodies(rig));
    EXPECT_EQ(rig.world->DynamicsWorld()->getNumConstraints(), static_cast<int>(rig.model->joints.count));
  }
  EXPECT_EQ(EveryPairInWorld(*rig.model).pairs, uint64_t{bodies} * (bodies - 1) / 2);
  EXPECT_TRUE(rig.model->SetupPhysics(ceiling));
  EXPECT_EQ(ObjectsOf(*rig.world), FloorThenBodies(rig));
  EXPECT_EQ(rig.world->DynamicsWorld()->getNumConstraints(), static_cast<int>(rig.model->joints.count));
}

// A run past its ceiling lets no more bodies in, nor out at a rebuild: the
// entry and the leaving read it after each kBodiesPerCeilingRead bodies,
// and answer false, the rest left where they were. A few bodies are never
// stopped: they take no time.
TEST(WorldEntry, StopsOnceTheCeilingIsPassed) {
  constexpr uint32_t kRead = kBodiesPerCeilingRead;
  ReadRig rig;
  ASSERT_TRUE(rig.Load(BoxRowModel(3 * kRead, 1.0f)));
  const PassedCeiling passed(0);
  ASSERT_TRUE(passed.Passed());
  EXPECT_FALSE(rig.model->EnterPhysicsWorld(passed));
  EXPECT_EQ(rig.world->DynamicsWorld()->getNumCollisionObjects(), static_cast<int>(kRead) + 1);
  EXPECT_FALSE(rig.model->SetupPhysics(passed));  // the kRead taken out, then put in again
  EXPECT_EQ(rig.world->DynamicsWorld()->getNumCollisionObjects(), static_cast<int>(kRead) + 1);

  const CpuCeiling within;
  ASSERT_TRUE(rig.model->SetupPhysics(within));
  EXPECT_EQ(rig.world->DynamicsWorld()->getNumCollisionObjects(), static_cast<int>(3 * kRead) + 1);
  EXPECT_FALSE(rig.model->SetupPhysics(passed));
  EXPECT_EQ(rig.world->DynamicsWorld()->getNumCollisionObjects(), static_cast<int>(2 * kRead) + 1);

  ReadRig few;
  ASSERT_TRUE(few.Load(BoxRowModel(kRead, 1.0f)));
  EXPECT_TRUE(few.model->SetupPhysics(passed));
  EXPECT_EQ(few.world->DynamicsWorld()->getNumCollisionObjects(), static_cast<int>(kRead) + 1);
}

// A body entering or leaving a world of many may walk every box in it, a
// chain for bodies in a row: the ceiling is read sooner than every
// kBodiesPerCeilingRead bodies once the walks of those since the last read
// may pass kLinksPerCeilingRead links. 2,000 boxes in a row, a run past its
// ceiling: fewer of them leave before the stop.
TEST(WorldEntry, AWorldOfManyBodiesReadsTheCeilingSooner) {
  constexpr int kBoxes = 2000;
  static_assert(kBoxes * uint64_t{kBodiesPerCeilingRead} > kLinksPerCeilingRead);
  ReadRig rig;
  ASSERT_TRUE(rig.Load(BoxRowModel(kBoxes, 1.0f)));
  const CpuCeiling within;
  ASSERT_TRUE(rig.model->EnterPhysicsWorld(within));
  const PassedCeiling passed(0);
  ASSERT_TRUE(passed.Passed());
  EXPECT_FALSE(rig.model->SetupPhysics(passed));
  const int left = rig.world->DynamicsWorld()->getNumCollisionObjects() - 1;
  EXPECT_GT(left, kBoxes - static_cast<int>(kBodiesPerCeilingRead));
  EXPECT_LT(left, kBoxes);
}

// Past its ceiling, the bodies that leave a world before the first read:
// it comes after kBodiesPerCeilingRead bodies or once their walks reach
// kLinksPerCeilingRead links, whichever is first (600 boxes walk some 600
// links each, 2,000 some 2,000), and each body is charged before it goes.
TEST(WorldEntry, TheFirstReadComesAtItsBodiesOrItsLinksWhicheverIsFirst) {
  const struct {
    const char* name;
    int boxes;
    int leaving;
  } rows[] = {
      {"the bodies first", 600, static_cast<int>(kBodiesPerCeilingRead)},
      {"the links first", 2000, 9},  // 2,002 + ... + 1,995 links, then 1,994 more
  };
  const PassedCeiling passed(0);
  ASSERT_TRUE(passed.Passed());
  ForEachRow(rows, [&](const auto& row) {
    ReadRig rig;
    ASSERT_TRUE(rig.Load(BoxRowModel(row.boxes, 1.0f)));
    const CpuCeiling within;
    ASSERT_TRUE(rig.model->EnterPhysicsWorld(within));
    EXPECT_FALSE(rig.model->SetupPhysics(passed));
    EXPECT_EQ(rig.world->DynamicsWorld()->getNumCollisionObjects() - 1, row.boxes - row.leaving);
  });
}

}  // namespace box_tree_entry_test
