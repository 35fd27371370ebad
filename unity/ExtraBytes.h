#pragma once
// The .extra.bytes side file beside the FBX output: per vertex the MMD
// skinning record and edge scale, with position, normal and UV in the model
// file's coordinates so that the importer can match the vertices.
#include <string>

#include "core/XMLConfig.h"
#include "mmd/model/PMXModel.h"

namespace VELDRUN {

// Writes the file at path (the system's bytes; the run names it
// <output>.extra.bytes); false, after "[Error] Can't write <path>", when it
// could not be written.
bool WriteExtraBytes(const PMXModel& model, const XMLConfig& config, const std::string& path);

}  // namespace VELDRUN
