#pragma once
// The files a run reads, names or executes besides its outputs, gathered
// once before the bake: the old project folder beside the output loses
// none of them (ChooseSideFolder before the bake, and the folder's removal
// once the new FBX is in place, which tells them by identity).
#include <string>
#include <vector>

#include "core/CpuCeiling.h"
#include "mmd/model/PMXModel.h"
#include "platform/Folders.h"

namespace VELDRUN {

// Each file once (by its identity, a link's own too), as the system's bytes.
struct RunFiles {
  std::vector<std::string> read;      // the inputs: model, motions, settings files read
  std::vector<std::string> named;     // the textures, sphere maps and toons the model names, and read, that exist
  std::vector<std::string> executed;  // the converter
  // Of all of these: the file a path leads to and the entry at the path
  // (a link itself); then the code the process runs (AddLoadedCode).
  Platform::FileIdentities identities;
};

// The run's files: its `inputs` (the system's bytes), the files the
// model's textures name as its model XML does (in the model's folder) and
// those it read to tell a format, when they exist, and the converter.
// Reads the ceiling, since a model can name millions: false once the run
// has passed it, `files` then partial.
bool GatherRunFiles(const PMXModel& model, const std::vector<std::string>& inputs, const CpuCeiling& ceiling,
                    RunFiles& files);

// Adds the code the process runs now, the plug-ins the FBX manager loaded
// included, to the identities.
void AddLoadedCode(RunFiles& files);

}  // namespace VELDRUN
