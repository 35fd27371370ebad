// Fuzz target: a PMX model read and prepared as a conversion loads it.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VELDRUN::Fuzz::LoadModel(data, size, u"/nonexistent/fuzz.pmx");
  return 0;
}
