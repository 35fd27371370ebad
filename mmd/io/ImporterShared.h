#pragma once
// Steps both model readers share: making indices from the file safe to use,
// the bone set-up that follows the bone section and the rigid-body and joint
// fields both formats store alike.
#include <cstdint>

#include "core/CpuCeiling.h"
#include "core/FileBuffer.h"
#include "core/XMLConfig.h"
#include "mmd/io/ModelReader.h"
#include "mmd/io/PMXImporter.h"
#include "mmd/model/PMXModel.h"

namespace VELDRUN {

inline bool InRange(int32_t index, uint32_t count) { return index >= 0 && static_cast<uint32_t>(index) < count; }

// Clears the model; returns false for the reader to pass on.
inline bool ClearAndFail(PMXModel& model) {
  model.Clear();
  return false;
}

// Prints the overflow warning (format with one %d, the position) for every
// index not below the vertex count and collapses each triangle holding one
// onto vertex 0. False when there are indices but no vertex to point at.
bool MakeIndicesSafe(PMXModel& model, const char* overflowFormat);

// Keeps every material's index range inside the index list.
void ClampMaterialRanges(PMXModel& model);

// Vertex weights naming a bone the model lacks are dropped from skinning.
void DropMissingDeformBones(PMXModel& model);

// Re-parents to the root every bone whose parent chain loops.
void BreakParentLoops(PMXModel& model);

// The bone section's reads of the run's CPU ceiling: a model's bones are
// made and read with a console line each, tens of thousands a second, so
// a model of many takes seconds before their mapping. The ceiling is read
// once about a millisecond's worth has come since the last read, and only
// then: a small model's bones never read it.
class BoneSectionMeter {
 public:
  BoneSectionMeter(const PMXModel& model, const CpuCeiling& ceiling, ModelReader& reader)
      : model_(model),
        ceiling_(ceiling),
        reader_(reader),
        meter_(ceiling, kWorkPerCeilingRead, CeilingMeter::FirstRead::AfterAStrideUnstopped) {}
  // One bone made, or one read; false once the ceiling is passed, after
  // the line of the stop, with the reader's `stopped` set.
  bool Made() { return Count(kMadeWork); }
  bool Read() { return Count(kReadWork); }

 private:
  // In units of about a nanosecond.
  static constexpr uint64_t kMadeWork = 1024;
  static constexpr uint64_t kReadWork = 2048;
  static constexpr uint64_t kWorkPerCeilingRead = uint64_t{1} << 20;

  bool Count(uint64_t work);

  const PMXModel& model_;
  const CpuCeiling& ceiling_;
  ModelReader& reader_;
  CeilingMeter meter_;
};

// After the evaluation list is filled: evaluation indices, offsets from the
// parents, weighted-vertex counts, the Mecanim mapping and the first pose.
// False, after the line of the stop, once the mapping passes `ceiling`.
bool FinishBones(PMXModel& model, const XMLConfig& config, const CpuCeiling& ceiling);

// A rigid body's fields from its position to its type.
void ReadRigidBodyPhysics(ModelReader& r, PMXRigidBody& body);

// A joint's fields from its position to its springs.
void ReadJointFrameAndLimits(ModelReader& r, PMXJoint& joint);

// The end of a model's reading once its records are read: refused, after
// the refusal's line, when its IK needs more than a pose may spend (the
// preparation poses the model); otherwise its values limited (`scrubbed`
// the reads that replaced values) and the model prepared.
ModelLoad FinishRead(PMXModel& model, const XMLConfig& config, const ScrubbedValues& scrubbed);

}  // namespace VELDRUN
