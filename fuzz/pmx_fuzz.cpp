// Fuzz target: a PMX model read and prepared as a conversion loads it.
#include <cstddef>
#include <cstdint>

#include "core/XMLConfig.h"
#include "fuzz/FuzzInput.h"
#include "mmd/io/PMXImporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace VELDRUN;
  static XMLConfig* config = [] {
    auto* c = new XMLConfig();
    c->globalSettings.ApplyDefaults();
    c->bulletPhysics.ApplyDefaults();
    return c;
  }();
  FileBuffer buffer;
  Fuzz::FillBuffer(buffer, data, size);
  PMXModel model;
  PMXImporter::LoadBuffer(model, *config, u"/nonexistent/fuzz.pmx", buffer, false, {});
  return 0;
}
