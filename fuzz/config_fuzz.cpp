// Fuzz target: a configuration file read, merged over another and given
// its defaults, as the configuration chain does with each file it finds.
#include <cstddef>
#include <cstdint>

#include "core/ConfigChain.h"
#include "core/ConfigXmlScanner.h"
#include "core/XMLConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace VELDRUN;
  NarrowString text;
  text.AssignChars(reinterpret_cast<const char*>(data), size);
  if (text.size() != size) return 0;
  XMLConfig read;
  XmlScanner scanner;
  scanner.Open(StringSlice::FromString(text));
  read.ReadDocument(scanner);
  XMLConfig config;
  config.Merge(read);
  ApplyDefaultsAndForcedFlags(config);
  ApplyVertexScaleForHeight(config, 20.0f);
  return 0;
}
