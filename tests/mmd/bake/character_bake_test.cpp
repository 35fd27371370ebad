// What the bakes of a character's motions are charged: the work checked
// before the run is a figure the bakes spend at least and at most twice
// over, and each bake is charged what it counts, so the order of the
// motions changes nothing.
#include <gtest/gtest.h>

#include <vector>

#include "core/ConfigChain.h"
#include "core/XMLConfig.h"
#include "mmd/bake/Bake.h"
#include "mmd/bake/PhysicsBudget.h"
#include "mmd/bake/RunBudget.h"
#include "mmd/physics/BodyPairs.h"
#include "tests/fixtures/CharacterModel.h"
#include "tests/fixtures/LoadSupport.h"
#include "tests/fixtures/RecorderBake.h"
#include "tests/fixtures/TextSupport.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace character_bake_test {

struct CharacterRun : BakeScene {
  bool loaded = false;

  // The character with dances of `frames` each, a one-second warm-up; the
  // vertex scale stays the default one, whatever the model's height.
  explicit CharacterRun(const std::vector<uint32_t>& frames) {
    ApplyDefaultsAndForcedFlags(config);
    config.globalSettings.animAwakeWaitingTime = 1;
    loaded = LoadModel(WideString(u"/nonexistent/c.pmx"), WritePmx(CharacterBodiesModel()));
    for (size_t i = 0; i < frames.size() && loaded; ++i)
      loaded = AddMotion(WriteVmd(CharacterDance(frames[i], static_cast<uint32_t>(i))), WideString(u"d.vmd"));
    const CpuCeiling ceiling;
    if (loaded) loaded = model->SetupPhysics(ceiling);
  }

  // Bakes the motions in `order` within `physics`; the outcome of each.
  std::vector<BakeResult> Bake(const std::vector<uint32_t>& order, PhysicsAllowance& physics) {
    std::vector<BakeResult> outcomes;
    QuietStdout quiet;
    for (uint32_t i : order)
      outcomes.push_back(BakeMotion(*model, *motions[i], config, {}, physics,
                                    CpuCeiling()));
    return outcomes;
  }
};

// Three short motions and a long one, every step counted: in either order
// every bake completes, charged about the same. The charge checked before
// the run is at most what the bakes count, and at least half of it.
TEST(CharacterBake, ChargedWhatItCountsWhateverTheOrder) {
  CharacterRun run({10, 10, 10, 300});
  ASSERT_TRUE(run.loaded);
  ASSERT_EQ(run.model->rigidBodies.count, 210u);
  ASSERT_EQ(run.model->joints.count, 229u);
  const uint64_t rebuild = uint64_t{run.model->rigidBodies.count} * run.model->rigidBodies.count;

  const CpuCeiling ceiling;
  const RunEstimate estimate = EstimateRun(*run.model, run.motions, run.config, ceiling);
  PhysicsAllowance bound;
  ASSERT_TRUE(bound.countSteps);

  PhysicsAllowance longFirst = bound, shortsFirst = bound;
  longFirst.workDone = shortsFirst.workDone = rebuild;  // the driver's rebuild
  const std::vector<BakeResult> done(4, BakeResult::Finished);
  EXPECT_EQ(run.Bake({3, 0, 1, 2}, longFirst), done);
  EXPECT_EQ(run.Bake({0, 1, 2, 3}, shortsFirst), done);
  // Each bake starts from what the one before left in the world, so the
  // counts differ a little, not by what a worst case would add.
  EXPECT_NEAR(static_cast<double>(longFirst.workDone), static_cast<double>(shortsFirst.workDone),
              0.1 * static_cast<double>(longFirst.workDone));

  // What the run counted, against what was checked before it.
  EXPECT_LE(estimate.physics.total, longFirst.workDone);
  EXPECT_LE(longFirst.workDone, 2 * estimate.physics.total);
}

}  // namespace character_bake_test
