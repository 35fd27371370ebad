#pragma once
// The .anim.bytes side file beside each motion: the motion's morph tracks
// for the importer on the Unity side (bone animation goes into the FBX).
#include <string>

#include "core/CpuCeiling.h"
#include "mmd/motion/VMDMotion.h"
#include "platform/OutputSet.h"

namespace VELDRUN {

// Writes the file as the output at path (the system's bytes; the run names
// it beside the motion file), held in `outputs` until the run commits them;
// false, after the one line of PrintOutputNotWritten, when it could not be written,
// and false without a line when the ceiling was passed first.
bool WriteAnimBytes(const VMDMotion& motion, const std::string& path, Platform::OutputSet& outputs,
                    const CpuCeiling& ceiling);

}  // namespace VELDRUN
