// Fuzz target: a VMD motion parsed into its tracks and keys.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzInput.h"
#include "mmd/motion/VMDMotion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace VELDRUN;
  FileBuffer buffer;
  Fuzz::FillBuffer(buffer, data, size);
  VMDMotion motion;
  motion.Parse(buffer, CpuCeiling());
  return 0;
}
