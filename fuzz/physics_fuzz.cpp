// Fuzz target: a model (PMX, or PMD by its magic) loaded with its rigid
// bodies and joints, then the first frames of a walk baked with physics on,
// as a conversion bakes its motions: the start from the rest pose, one
// second of settling and three frames, once the physics work is counted and
// found within a fuzz input's share.
#include <btBulletDynamicsCommon.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/ConfigChain.h"
#include "core/ConfigLimits.h"
#include "fuzz/FuzzInput.h"
#include "mmd/bake/Bake.h"
#include "mmd/bake/PhysicsBudget.h"
#include "mmd/bake/RunBudget.h"
#include "mmd/physics/PhysicsWorld.h"
#include "tests/fixtures/BodiesModel.h"
#include "tests/fixtures/VmdWriter.h"

namespace {

using namespace VELDRUN;

XMLConfig PhysicsConfig() { return Testing::ShortPhysicsBakeConfig(2); }

// The physics work one input may bake: a run's ceiling is minutes, an
// input's about a second (10 million passes, at most 0.6 s at the dearest
// rows' 60 ns a pass). Heavier models (hundreds of overlapping bodies) are
// left out as a run with a ceiling of a second would refuse them.
constexpr uint64_t kFuzzPhysicsWorkLimit = 10000000ull;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Bullet spends most of a small model's run clearing a new world's pools,
  // so one world serves every input; each model must leave it as empty as
  // it found it, the floor alone.
  static const std::vector<uint8_t> walk = Testing::WriteVmd(Testing::SampleWalkMotion());
  static const SharedHandle<PhysicsWorld> world = [] {
    auto w = std::make_shared<PhysicsWorld>();
    w->Create(PhysicsConfig());
    return w;
  }();
  XMLConfig config = PhysicsConfig();

  FileBuffer buffer;
  Fuzz::FillBuffer(buffer, data, size);
  const bool pmd = size >= 3 && std::memcmp(data, "Pmd", 3) == 0;
  {
    PMXModel model;
    if (PMXImporter::LoadBuffer(model, config, pmd ? u"/nonexistent/fuzz.pmd" : u"/nonexistent/fuzz.pmx", buffer,
                                true, world)) {
      ApplyVertexScaleForHeight(config, model.boundingBoxSize.y);
      FileBuffer motionBytes;
      Fuzz::FillBuffer(motionBytes, walk.data(), walk.size());
      AlignedArray<SharedHandle<VMDMotion>> motions;
      motions.PushBack(std::make_shared<VMDMotion>());
      const CpuCeiling ceiling;
      if (CheckVertexScaleLimit(config.globalSettings.vertexScale) && motions[0]->Parse(motionBytes, ceiling) &&
          EstimateRun(model, motions, config, ceiling).physics.total <= kFuzzPhysicsWorkLimit) {
        model.SetupPhysics(ceiling);
        PhysicsAllowance unbounded;
        BakeMotion(model, *motions[0], config, {}, unbounded, ceiling);
      }
    }
    model.TearDownPhysics();
    model.Clear();
  }
  if (world->DynamicsWorld()->getNumCollisionObjects() != 1 || world->DynamicsWorld()->getNumConstraints() != 0) {
    std::fprintf(stderr, "physics_fuzz: the model left %d bodies and %d joints in the world\n",
                 world->DynamicsWorld()->getNumCollisionObjects() - 1, world->DynamicsWorld()->getNumConstraints());
    std::abort();
  }
  return 0;
}
