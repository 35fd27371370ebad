#pragma once
// The fuzzer's bytes as the whole-file buffer the readers take.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/FileBuffer.h"

namespace VELDRUN::Fuzz {

// Empty input stays an empty buffer, as an empty file reads.
inline void FillBuffer(FileBuffer& buffer, const uint8_t* data, size_t size) {
  if (size == 0 || size > 0xFFFFFFFFu) return;
  if (uint8_t* bytes = buffer.Resize(static_cast<uint32_t>(size))) std::memcpy(bytes, data, size);
}

}  // namespace VELDRUN::Fuzz
