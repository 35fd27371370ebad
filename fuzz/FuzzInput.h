#pragma once
// The fuzzer's bytes as the whole-file buffer the readers take.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/FileBuffer.h"
#include "core/XMLConfig.h"
#include "mmd/io/PMXImporter.h"

namespace VELDRUN::Fuzz {

// Empty input stays an empty buffer, as an empty file reads.
inline void FillBuffer(FileBuffer& buffer, const uint8_t* data, size_t size) {
  if (size == 0 || size > 0xFFFFFFFFu) return;
  if (uint8_t* bytes = buffer.Resize(static_cast<uint32_t>(size))) std::memcpy(bytes, data, size);
}

// Reads and prepares a model as a conversion does; `name` picks the format by
// its extension. The configuration is made once: only its defaults matter.
inline void LoadModel(const uint8_t* data, size_t size, const char16_t* name) {
  static XMLConfig* config = [] {
    auto* c = new XMLConfig();
    c->globalSettings.ApplyDefaults();
    c->bulletPhysics.ApplyDefaults();
    return c;
  }();
  FileBuffer buffer;
  FillBuffer(buffer, data, size);
  PMXModel model;
  PMXImporter::LoadBuffer(model, *config, name, buffer, false, {});
}

}  // namespace VELDRUN::Fuzz
