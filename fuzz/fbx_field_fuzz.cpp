// Fuzz target: an FBX file (text, binary or encrypted) opened from memory
// through the field reader, every section, field and value read back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fbx/io/FbxFieldIO.h"
#include "tests/fixtures/FbxFieldWalk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<unsigned char> block(data, data + size);
  FbxStatus status;
  FbxFieldIO io(&status);
  io.SetFbx7Mode(true);
  FbxHeaderInfo info;
  if (io.ProjectOpenOnMemory(block.empty() ? nullptr : block.data(), block.size(), nullptr, false, true, &info)) {
    VELDRUN::Testing::ReadFieldBlock(io);
    for (int s = 1; s < io.GetSectionCount() && s < 8; ++s) {
      if (io.SelectSection(s)) VELDRUN::Testing::ReadFieldBlock(io);
    }
  }
  io.CloseFile();
  return 0;
}
