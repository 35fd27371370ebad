// veldrun: converts a MikuMikuDance model and its motions for Unity.
#include <cstring>

#include "cli/AllocationFailures.h"
#include "cli/Entry.h"
#include "core/TextConvert.h"

int main(int argc, char** argv) {
  using namespace VELDRUN;
  InstallAllocationFailureExits();
  // Arguments arrive as the bytes the shell passed: UTF-8, and a file name
  // that is not (Shift_JIS names from archives) keeps its bytes.
  AlignedArray<WideString> args;
  for (int i = 0; i < argc; ++i) {
    args.PushBack(PathBytesToWide(argv[i], static_cast<int64_t>(std::strlen(argv[i]))));
  }
  return RunConversion(args);
}
