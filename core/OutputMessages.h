#pragma once
// The lines that say an output of the run was not written, in one place for
// every writer of the run: the side files, the FBX save, the driver's check
// of the output folders and its commit.
#include <string>

namespace VELDRUN {

// The two lines of an output at path (the system's bytes) that could not be
// written: "[Error] Can't write <path>", then "[Error] <cause>", the cause the
// system's text for the errno `cause` (EIO's when 0).
void PrintCantWrite(const std::string& path, int cause);

// The one line of an output folder (the system's bytes) that cannot take
// files: "[Error] Can't write in the output folder <folder>: <cause>".
void PrintOutputFolderRefused(const std::string& folder, int cause);

}  // namespace VELDRUN
