#pragma once
// The model's texture list: one entry per distinct path, in order of first use.
#include <cstdint>
#include <string>
#include <unordered_map>

#include "mmd/model/PMXTypes.h"

namespace VELDRUN {

class PMXTexture {
 public:
  PMXTexture() = default;
  PMXTexture(const PMXTexture&) = delete;
  PMXTexture& operator=(const PMXTexture&) = delete;

  // Stores path and folder and decides the format (sniffing sphere maps).
  void Initialize(const WideString& textureFolder, const WideString& texturePath);
  // The file the path names: the path in the folder, its backslashes
  // (written on Windows) taken as separators.
  WideString FilePath() const;

  WideString path;     // as the model file gives it; the identity
  NarrowString format; // "bmp", "png", "tga", "jpg" or empty
  WideString folder;
  uint8_t isSphere = 0;
  uint8_t isAdditiveSphere = 0;
  // The file read to tell a sphere map's format, found as its name is
  // ignoring case (the system's bytes); empty when none was read.
  std::string fileRead;
};

class PMXTextureLoader {
 public:
  PMXTextureLoader() = default;
  PMXTextureLoader(const PMXTextureLoader&) = delete;
  PMXTextureLoader& operator=(const PMXTextureLoader&) = delete;

  // The entry with exactly this path, or a new one appended.
  SharedHandle<PMXTexture> GetOrCreate(const WideString& folder, const WideString& path);
  // The entry at the index; empty when not below the count (as unsigned).
  SharedHandle<PMXTexture> Get(int32_t index) const;
  // Position of an entry in the list, -1 when absent.
  int32_t IndexOf(const PMXTexture* texture) const;

  AlignedArray<SharedHandle<PMXTexture>> textures;

 private:
  std::unordered_map<std::u16string, int32_t> byPath_;
};

// Image format of a file from its first 18 bytes; empty when unknown or
// unreadable. Only regular files are opened; *opened (when given) gets the
// one that was, as the system's bytes.
NarrowString SniffImageFormat(const WideString& filePath, std::string* opened = nullptr);

}  // namespace VELDRUN
