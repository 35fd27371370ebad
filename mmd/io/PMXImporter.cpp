#include "mmd/io/PMXImporter.h"

#include "core/Console.h"
#include "core/Paths.h"
#include "platform/Files.h"

namespace VELDRUN {

bool PMXImporter::Load(PMXModel& model, const XMLConfig& config, const WideString& path, bool physicsEnabled,
                       const SharedHandle<PhysicsWorld>& physicsWorld) {
  model.Clear();
  FileBuffer reader;
  {
    // Only regular files: opening a FIFO or a device could block or never end.
    if (!Platform::IsRegularFile(path.str())) return false;
    FileHandle file;
    if (!file.Open(path, "rb")) return false;
    if (!reader.ReadAll(file)) return false;
  }
  return LoadBuffer(model, config, path, reader, physicsEnabled, physicsWorld);
}

bool PMXImporter::LoadBuffer(PMXModel& model, const XMLConfig& config, const WideString& path, FileBuffer& reader,
                             bool physicsEnabled, const SharedHandle<PhysicsWorld>& physicsWorld) {
  model.Clear();
  reader.readPosition = 0;
  reader.failed = false;

  model.globalSettings.CopyFrom(config.globalSettings);
  model.bulletPhysics.CopyFrom(config.bulletPhysics);
  model.path = path;
  model.folder = PathDirectory(path);
  model.physicsEnabled = physicsEnabled ? 1 : 0;
  model.SetPhysicsWorld(physicsWorld);

  model.SetRootBone(std::make_shared<PMXBone>(&model));
  model.SetTextureLoader(std::make_shared<PMXTextureLoader>());

  WideString ext = ToLowerAscii(PathExtension(path));
  bool result = false;
  if (ext == u".pmd") {
    result = ReadPMD(model, config, reader);
    if (result) ReadPMDSideFile(model);
  } else if (ext == u".pmx") {
    result = ReadPMX(model, config, reader);
  } else {
    ConsolePrintW(u"Unknown extension. %s", path.c_str());
    result = false;
  }
  reader.Free();
  return result;
}

}  // namespace VELDRUN
