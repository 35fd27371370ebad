#pragma once
// The .anim.bytes side file beside each motion: the motion's morph tracks
// for the importer on the Unity side (bone animation goes into the FBX).
#include <string>

#include "mmd/motion/VMDMotion.h"

namespace VELDRUN {

// Writes the file at path (the system's bytes; the run names it beside the
// motion file); false, after "[Error] Can't write <path>", when it could
// not be written (an existing file is then left as it was).
bool WriteAnimBytes(const VMDMotion& motion, const std::string& path);

}  // namespace VELDRUN
