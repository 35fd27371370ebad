#pragma once
// The lines that say an output of the run was not written, in one place for
// every writer of the run: the side files, the FBX save, the driver's check
// of the output folders and its commit. Each is one line naming the file or
// the folder and the cause, so that a run that cannot write an output ends
// with the real reason and nothing else.
#include <string>

namespace VELDRUN {
namespace Platform {
class OutputSet;
}

// The one line of an output at path (the system's bytes) that could not be
// written: "[Error] Can't write <path>: <cause>", the cause the system's text
// for the errno `cause` (EIO's when 0).
void PrintCantWrite(const std::string& path, int cause);

// The one line of an output folder (the system's bytes) that cannot take
// files: "[Error] Can't write in the output folder <folder>: <cause>", the
// cause as above.
void PrintOutputFolderRefused(const std::string& folder, int cause);

// The one line of the output at target (the system's bytes; its folder
// opened in `outputs`) that could not be written for `cause`: the folder's
// line, with the folder's own cause, when that folder can no longer take
// files (removed, replaced or made read-only since it was opened), which is
// then why; else the file's line.
void PrintOutputNotWritten(const Platform::OutputSet& outputs, const std::string& target, int cause);

}  // namespace VELDRUN
