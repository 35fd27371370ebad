#pragma once
// The .extra.bytes side file beside the FBX output: per vertex the MMD
// skinning record and edge scale, with position, normal and UV in the model
// file's coordinates so that the importer can match the vertices.
#include <string>

#include "core/CpuCeiling.h"
#include "core/XMLConfig.h"
#include "mmd/model/PMXModel.h"
#include "platform/OutputSet.h"

namespace VELDRUN {

// Writes the file as the output at path (the system's bytes; the run names
// it <output>.extra.bytes), held in `outputs` until the run commits them;
// false, after the one line of PrintOutputNotWritten, when it could not be written,
// and false without a line when the ceiling was passed first.
bool WriteExtraBytes(const PMXModel& model, const XMLConfig& config, const std::string& path,
                     Platform::OutputSet& outputs, const CpuCeiling& ceiling);

}  // namespace VELDRUN
