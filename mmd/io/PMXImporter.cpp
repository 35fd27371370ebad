/*
 * Load, LoadFile and LoadBuffer all end in LoadFromBuffer. It resets the model and the reader,
 * copies the configuration, the path and the physics world, installs a fresh root bone and texture
 * loader, and dispatches to the PMD or PMX reader by the lower-cased extension. LoadFile first
 * reads the whole file into memory. Load and LoadBuffer create their own CpuCeiling and reduce the
 * outcome to a bool.
 */
#include "mmd/io/PMXImporter.h"

#include "core/Console.h"
#include "core/CpuCeiling.h"
#include "core/Paths.h"
#include "platform/Files.h"

namespace VELDRUN {

namespace {

// LoadBuffer, telling a model refused from one not read.
ModelLoad LoadFromBuffer(PMXModel& model, const XMLConfig& config, const WideString& path, FileBuffer& reader,
                         bool physicsEnabled, const SharedHandle<PhysicsWorld>& physicsWorld,
                         const CpuCeiling& ceiling) {
  model.Clear();
  // Rewinding and clearing the failure flag lets a buffer that was read before be parsed again
  // from its start.
  reader.readPosition = 0;
  reader.failed = false;

  model.globalSettings.CopyFrom(config.globalSettings);
  model.bulletPhysics.CopyFrom(config.bulletPhysics);
  model.path = path;
  model.folder = PathDirectory(path);
  model.physicsEnabled = physicsEnabled ? 1 : 0;
  model.SetPhysicsWorld(physicsWorld);

  // The root bone must exist before bones are read, because PMD bones without a parent are hung on
  // it. Materials and toons fetch their textures through the new loader.
  model.SetRootBone(std::make_shared<PMXBone>(&model));
  model.SetTextureLoader(std::make_shared<PMXTextureLoader>());

  // Lower-casing lets ".PMD" and ".Pmx" match. Any other extension leaves the result NotRead.
  WideString ext = ToLowerAscii(PathExtension(path));
  ModelLoad result = ModelLoad::NotRead;
  if (ext == u".pmd") {
    result = PMXImporter::ReadPMD(model, config, reader, ceiling);
    // The side file of material names is read only after a full PMD load.
    if (result == ModelLoad::Loaded) PMXImporter::ReadPMDSideFile(model);
  } else if (ext == u".pmx") {
    result = PMXImporter::ReadPMX(model, config, reader, ceiling);
  } else {
    ConsolePrintW(u"Unknown extension. %s", path.c_str());
  }
  // Every outcome reaches this line, so the buffer is freed whether or not the model loaded.
  reader.Free();
  return result;
}

}  // namespace

bool PMXImporter::Load(PMXModel& model, const XMLConfig& config, const WideString& path, bool physicsEnabled,
                       const SharedHandle<PhysicsWorld>& physicsWorld) {
  // Each call builds its own ceiling.
  const CpuCeiling ceiling;
  return LoadFile(model, config, path, physicsEnabled, physicsWorld, ceiling) == ModelLoad::Loaded;
}

ModelLoad PMXImporter::LoadFile(PMXModel& model, const XMLConfig& config, const WideString& path, bool physicsEnabled,
                                const SharedHandle<PhysicsWorld>& physicsWorld, const CpuCeiling& ceiling) {
  model.Clear();
  FileBuffer reader;
  {
    // Only regular files: opening a FIFO or a device could block or never end.
    if (!Platform::IsRegularFile(path.str())) return ModelLoad::NotRead;
    FileHandle file;
    if (!file.Open(path, "rb")) return ModelLoad::NotRead;
    // Each early return leaves the model in the cleared state set above.
    if (!reader.ReadAll(file)) return ModelLoad::NotRead;
  }
  return LoadFromBuffer(model, config, path, reader, physicsEnabled, physicsWorld, ceiling);
}

bool PMXImporter::LoadBuffer(PMXModel& model, const XMLConfig& config, const WideString& path, FileBuffer& reader,
                             bool physicsEnabled, const SharedHandle<PhysicsWorld>& physicsWorld) {
  const CpuCeiling ceiling;
  return LoadFromBuffer(model, config, path, reader, physicsEnabled, physicsWorld, ceiling) == ModelLoad::Loaded;
}

}  // namespace VELDRUN
