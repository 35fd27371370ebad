#pragma once
// The lines that say an output of the run was not written, in one place for
// every writer of the run: the side files, the FBX save, the driver's check
// of the outputs before the bake and its commit. Each is one line naming
// the file or the folder and the cause, so that a run that cannot write an
// output ends with the real reason and nothing else.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/OutputSet.h"

namespace VELDRUN {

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

// The lines of an output that a failed commit could not give back its old
// state (a file system that turned read-only meanwhile): the new file that
// stays at its name or under its temporary name, and where the old one is
// kept, so that the user can mend it by hand: one line a file.
void PrintNotPutBack(const Platform::OutputSet::NotPutBack& output);

// What the run does with a file: the reason the lines below give for a
// folder that holds it.
enum class RunFileUse : uint8_t {
  kReads,     // the model, a motion, a settings file
  kNames,     // a texture, sphere map or toon the model names
  kExecutes,  // the converter itself
  kWrites,    // an output
};

// The line of the side folder of an older FBX project (the system's
// bytes) that the run keeps because it holds `file`, one the run uses so.
void PrintSideFolderKept(const std::string& folder, const std::string& file, RunFileUse use);

// The line of that folder when the run did not remove it whole once the
// new FBX was in place (see OutputSet::RemoveFolderAt): why, and where what
// is left of it lies; nothing when it went or was not there. A removal
// stopped was stopped by the run's ceiling (`atCeiling`), else by a signal
// that asked the run to end; a file kept is one the run uses.
void PrintSideFolderLeft(const std::string& folder, const Platform::OutputSet::FolderRemoval& removal,
                         bool atCeiling);

// Why the run's outputs are refused before the bake. Paths are the
// system's bytes.
struct OutputRefusal {
  enum class Why {
    kNone,
    kPathNamesAFolder,     // path: the output path as configured
    kNoBaseName,           // path: the output
    kPathTooLong,          // path: the output; limit: the bytes the system takes
    kTooFewDescriptors,    // count: the files needed, limit: those left, extra: those to write with
    kFolderRefused,        // path: the folder; cause: the errno
    kNameTooLong,          // path: the output; limit: the bytes its folder takes
    kFolderAtOutput,       // path: the output
    kReplacesInput,        // path: the output; other: the input
    kWrittenTwice,         // path: the output named twice
    kOneFile,              // path, other: two outputs that are one file
    kNoMemoryToList,       // count: the outputs
  };
  Why why = Why::kNone;
  std::string path;
  std::string other;
  size_t count = 0;
  size_t limit = 0;
  size_t extra = 0;
  int cause = 0;

  explicit operator bool() const { return why != Why::kNone; }
};

// The one line of a refusal ("[Error] ..."); nothing for kNone.
void PrintOutputRefusal(const OutputRefusal& refusal);

}  // namespace VELDRUN
