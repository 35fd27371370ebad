#pragma once
// The .anim.bytes side file beside each motion: the motion's morph tracks
// for the importer on the Unity side (bone animation goes into the FBX).
#include "core/WideString.h"
#include "mmd/motion/VMDMotion.h"

namespace VELDRUN {

// The motion's path without its extension, then ".anim.bytes".
WideString AnimBytesPath(const VMDMotion& motion);

// Writes the file; false, after "[Error] Can't write <path>", when it could
// not be written (an existing file is then left as it was).
bool WriteAnimBytes(const VMDMotion& motion);

}  // namespace VELDRUN
