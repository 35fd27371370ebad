#pragma once
// A model loaded into its own physics world, and a small driver of the
// physics sub-step in the bake's order (bones at rest, then the model's own
// hand-over to the bodies, one Bullet step and the model's read-back).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/CpuCeiling.h"
#include "core/TextConvert.h"
#include "core/XMLConfig.h"
#include "mmd/io/PMXImporter.h"
#include "mmd/model/PMXModel.h"
#include "mmd/physics/BulletObjects.h"
#include "mmd/physics/PhysicsWorld.h"
#include "mmd/physics/RigidBodyCollider.h"
#include "mmd/physics/RigidBodySync.h"
#include "tests/fixtures/BodiesModel.h"
#include "tests/fixtures/BoneModel.h"
#include "tests/fixtures/ConsoleCapture.h"
#include "tests/fixtures/PmxWriter.h"

namespace VELDRUN::Testing {

inline XMLConfig DefaultPhysicsConfig() {
  XMLConfig config;
  config.globalSettings.ApplyDefaults();
  config.bulletPhysics.ApplyDefaults();
  return config;
}

struct PhysicsRig {
  XMLConfig config = DefaultPhysicsConfig();
  SharedHandle<PhysicsWorld> world;
  SharedHandle<PMXModel> model;
  std::string output;  // console lines of the load
  CpuCeiling ceiling;  // what the bodies' entry into the world reads

  PhysicsRig() = default;
  PhysicsRig(const PhysicsRig&) = delete;
  PhysicsRig& operator=(const PhysicsRig&) = delete;
  // The model goes before the world its bodies are in.
  ~PhysicsRig() { Release(); }

  void Release() {
    if (model) model->Clear();
    model.reset();
    world.reset();
  }

  bool LoadBytes(const std::vector<uint8_t>& bytes, bool withWorld = true) {
    Release();
    if (withWorld) {
      world = std::make_shared<PhysicsWorld>();
      world->Create(config);
    }
    model = std::make_shared<PMXModel>();
    FileBuffer buffer;
    if (!bytes.empty()) {
      buffer.Resize(static_cast<uint32_t>(bytes.size()));
      std::memcpy(buffer.bytes.data, bytes.data(), bytes.size());
    }
    bool ok = false;
    output = Captured([&] {
      ok = PMXImporter::LoadBuffer(*model, config, WideString(u"/nonexistent/physics.pmx"), buffer, true, world);
    });
    if (ok) Enter();
    return ok;
  }
  bool Load(const PmxModel& desc, bool withWorld = true) { return LoadBytes(WritePmx(desc), withWorld); }

  bool LoadFile(const std::string& path) {
    Release();
    world = std::make_shared<PhysicsWorld>();
    world->Create(config);
    model = std::make_shared<PMXModel>();
    bool ok = false;
    output = Captured([&] {
      ok = PMXImporter::Load(*model, config, Utf8ToWide(path.data(), static_cast<int64_t>(path.size())), true, world);
    });
    if (ok) Enter();
    return ok;
  }

  // The model read, its bodies and joints enter the world, as the driver
  // lets them in after its checks.
  void Enter() {
    EXPECT_TRUE(model->EnterPhysicsWorld(ceiling));
    BuildSimulated();
  }

  // Simulated bodies: simulated mode, not frozen, with a bone; a parent's
  // body before its children's (file order is enough for the rigs here).
  void BuildSimulated() {
    model->simulatedBodies.Release();
    for (auto& body : model->rigidBodies)
      if (body->rigidBodyType != 0 && !body->freezed && body->bone) model->simulatedBodies.PushBack(body);
  }

  btDiscreteDynamicsWorld* Dynamics() const { return world ? world->DynamicsWorld() : nullptr; }

  void UpdateBonesAtRest() {
    for (auto& b : model->sortedBones) b->ResetPoseState();
    for (auto& b : model->sortedBones) b->UpdateIfNeeded();
    for (auto& b : model->sortedBones) b->dependencyChanged = b->dependencyVisited = b->updated = 0;
  }

  // Deletes and recreates every Bullet object of the model.
  void Rebuild() {
    for (auto& joint : model->joints) joint->DestroyConstraint();
    for (auto& body : model->rigidBodies) body->DestroyBody();
    for (auto& b : model->sortedBones) b->InitPose();
    UpdateBonesAtRest();
    for (auto& body : model->rigidBodies) body->CreateBody();
    output = Captured([&] {
      for (auto& joint : model->joints) joint->CreateConstraint();
    });
    EXPECT_TRUE(model->EnterPhysicsWorld(ceiling));
  }

  // One physics sub-step with the bones at rest pose (no motion): the
  // model's own hand-over to the bodies, one Bullet step and the model's
  // read-back (limits, additional collider, physics history, the
  // after-physics bones and the skinning matrices).
  void Step() {
    StepBodies();
    model->SyncPhysics(world->fixedTimeStep);
  }
  // The sub-step up to the read-back, for a test that reads back itself.
  void StepBodies() {
    UpdateBonesAtRest();
    model->PushPoseToBodies();
    const float dt = world->fixedTimeStep;
    world->DynamicsWorld()->stepSimulation(dt, 1, dt);
  }
};

inline bool FiniteTransform(const PoseTransform& t) {
  const float* f = &t.rotation.row[0].x;
  for (int i = 0; i < 16; ++i)
    if (!std::isfinite(f[i])) return false;
  return true;
}

// An empty model with the one triangle the reader wants.
inline PmxModel RigModel(const std::string& name) {
  PmxModel m;
  m.name = name;
  m.vertices.resize(3);
  m.indices = {0, 1, 2};
  return m;
}

}  // namespace VELDRUN::Testing
