#pragma once
// The converter run in-process through the driver's top-level function, for
// the tests that set hooks, modules or a ceiling of their own around a run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/Entry.h"
#include "core/AlignedArray.h"
#include "core/CpuCeiling.h"
#include "core/TextConvert.h"
#include "core/WideString.h"
#include "tests/fixtures/ConsoleCapture.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace VELDRUN::Testing {

// The command line of the converter on `args` (after its own name, which
// stands in `dir`).
inline AlignedArray<WideString> CommandOf(const TestFolder& dir, const std::vector<std::string>& args) {
  AlignedArray<WideString> wide;
  wide.PushBack(Utf8ToWideString(NarrowString(dir.File("veldrun").c_str())));
  for (const std::string& a : args) wide.PushBack(Utf8ToWideString(NarrowString(a.c_str())));
  return wide;
}

// The converter on `args` in-process within `ceiling`: its exit code, its
// console in `out`.
inline int ConvertInProcess(const TestFolder& dir, const std::vector<std::string>& args, const CpuCeiling& ceiling,
                            std::string& out) {
  const AlignedArray<WideString> command = CommandOf(dir, args);
  ConsoleCapture console;
  const int code = RunConversionWithin(command, ceiling);
  out = console.Take();
  return code;
}

}  // namespace VELDRUN::Testing
