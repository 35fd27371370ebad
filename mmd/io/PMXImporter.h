#pragma once
// mmd/io: the readers of model (PMX, PMD) and motion (VMD) files and the
// steps that finish a freshly read model.
// Model loading: PMXImporter::Load reads a PMX or PMD file into a PMXModel.
#include <cstdint>

#include "core/FileBuffer.h"
#include "core/WideString.h"
#include "mmd/model/PMXModel.h"

namespace VELDRUN {

class CpuCeiling;

// How a model's load ended: read and prepared; not read (the file could
// not be opened or read, or a line said why); read whole and refused
// before it is prepared, the line of the refusal said (the work its IK
// asks of every pose: preparing it poses the model once); or stopped at
// the run's CPU ceiling, the line of the stop said.
enum class ModelLoad { Loaded, NotRead, Refused, Stopped };

class PMXImporter {
 public:
  // Clears the model, reads the file, copies the configuration and
  // dispatches by extension (".pmx", ".pmd"). True when the model was read
  // and prepared. Held to a CPU ceiling of its own, as long as a run's.
  static bool Load(PMXModel& model, const XMLConfig& config, const WideString& path, bool physicsEnabled,
                   const SharedHandle<PhysicsWorld>& physicsWorld);
  // Load within the run's `ceiling`, telling a model refused, or stopped
  // at the ceiling, from one not read.
  static ModelLoad LoadFile(PMXModel& model, const XMLConfig& config, const WideString& path, bool physicsEnabled,
                            const SharedHandle<PhysicsWorld>& physicsWorld, const CpuCeiling& ceiling);
  // Load's work after the file is read into a buffer.
  static bool LoadBuffer(PMXModel& model, const XMLConfig& config, const WideString& path, FileBuffer& reader,
                         bool physicsEnabled, const SharedHandle<PhysicsWorld>& physicsWorld);

  // The readers; their bones' reading and mapping read `ceiling`.
  static ModelLoad ReadPMX(PMXModel& model, const XMLConfig& config, FileBuffer& reader, const CpuCeiling& ceiling);
  static ModelLoad ReadPMD(PMXModel& model, const XMLConfig& config, FileBuffer& reader, const CpuCeiling& ceiling);
  // Material names from the side file beside a PMD model; never fails.
  static void ReadPMDSideFile(PMXModel& model);
};

}  // namespace VELDRUN
