// Fuzz target: an FBX file (text, binary or encrypted) opened from memory
// through the field reader, every section, field and value read back.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fbx/io/FbxFieldIO.h"

namespace fbx_field_fuzz {

// Enough to reach every shape of field; keeps a file of thousands of
// same-named fields from timing out on the walk's own lookups.
constexpr int kMaxFieldsPerBlock = 512;
constexpr int kMaxDepth = 64;

void ReadValues(FbxFieldIO& io) {
  int count = 0;
  for (int guard = 0; io.FieldReadGetCount() > 0 && guard < 4096; ++guard) {
    switch (io.FieldReadGetType()) {
      case 'd': io.FieldReadArrayD(count); break;
      case 'f': io.FieldReadArrayF(count); break;
      case 'i': io.FieldReadArrayI(count); break;
      case 'l': io.FieldReadArrayLL(count); break;
      case 'b': io.FieldReadArrayB(count); break;
      case 'c': io.FieldReadArrayUC(count); break;
      case 'h': io.FieldReadArrayS16(count); break;
      case 'a': io.FieldReadArrayD(count); break;
      case 'R': io.FieldReadR(&count); break;
      case 'S': io.FieldReadS(); break;
      case 'T': io.FieldReadT(); break;
      case 'F':
      case 'D': io.FieldReadD(); break;
      case 'L': io.FieldReadLL(); break;
      default: io.FieldReadI(); break;
    }
  }
}

void ReadBlock(FbxFieldIO& io, int depth) {
  std::map<std::string, int> seen;
  const int fields = io.FieldGetCount();
  for (int i = 0; i < fields && i < kMaxFieldsPerBlock; ++i) {
    const char* name = io.FieldGetName(i);
    if (!name) continue;
    const std::string key(name);
    if (!io.FieldReadBegin(key.c_str(), seen[key]++)) continue;
    ReadValues(io);
    if (io.FieldReadIsBlock() && depth < kMaxDepth && io.FieldReadBlockBegin()) {
      ReadBlock(io, depth + 1);
      io.FieldReadBlockEnd();
    }
    io.FieldReadEnd();
  }
}

}  // namespace fbx_field_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<unsigned char> block(data, data + size);
  FbxStatus status;
  FbxFieldIO io(&status);
  io.SetFbx7Mode(true);
  FbxHeaderInfo info;
  if (io.ProjectOpenOnMemory(block.empty() ? nullptr : block.data(), block.size(), nullptr, false, true, &info)) {
    fbx_field_fuzz::ReadBlock(io, 0);
    for (int s = 1; s < io.GetSectionCount() && s < 8; ++s) {
      if (io.SelectSection(s)) fbx_field_fuzz::ReadBlock(io, 0);
    }
  }
  io.CloseFile();
  return 0;
}
