#pragma once
// The program's entry: one conversion from the command line to the exit code.
#include <cstdint>

#include "core/AlignedArray.h"
#include "core/CpuCeiling.h"
#include "core/WideString.h"

namespace VELDRUN {

constexpr int kExitSuccess = 0;
constexpr int kExitBadInput = 1;      // no arguments, unreadable model or motion, no FBX manager
// An output file or a folder for one could not be written, or the FBX scene
// could not be made.
constexpr int kExitOutputFailed = 2;

// The command line as the entry reads it.
struct CommandLine {
  WideString exeArgument;     // argument 0 exactly as typed
  WideString modelPath;       // first .pmd/.pmx argument
  WideString outputArgument;  // value after -o
  WideString addConfigPath;   // value after -conf
  bool addConfigGiven = false;  // -conf with a value, even an empty one
  AlignedArray<WideString> motionPaths;  // every .vmd argument, in order
  bool waitFlag = false;
};

// Walks every argument; index 0 is the program itself and only becomes
// exeArgument. Unknown arguments are ignored without a message.
CommandLine ParseCommandLine(const AlignedArray<WideString>& args);

// The run's CPU ceiling under a process CPU limit that ends the run at
// limitEndsAtNs: kRunCpuCeilingNs, or less when the limit comes earlier (one
// set before the run, such as by `ulimit -t`), so that the ceiling stops the
// run first, a second (or a quarter of the limit) before it.
uint64_t RunCeilingNs(uint64_t limitEndsAtNs);

// Runs one conversion within the CPU ceiling of RunCeilingNs since the
// process started, with the process's CPU limit a second past it as the
// backstop (Platform::InstallCpuLimit); returns the process exit code, for
// the process to end with at once: what the run holds (the model, the
// scene) is not freed.
int RunConversion(const AlignedArray<WideString>& args);
// The same within `ceiling`: past it the run stops with one line, exit
// code 1 and nothing written. Everything the run held is freed.
int RunConversionWithin(const AlignedArray<WideString>& args, const CpuCeiling& ceiling);

}  // namespace VELDRUN
