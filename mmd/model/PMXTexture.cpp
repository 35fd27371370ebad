/*
 * Turns a model's texture paths into texture entries. Initialize picks the format from the
 * extension. For .sph and .spa sphere maps it resolves the file, falling back to a
 * case-insensitive name match in its folder, and sniffs the file's first 18 bytes. The loader
 * keeps one entry per path, with a map from path to list position so that a repeated path returns
 * the existing entry.
 */
#include "mmd/model/PMXTexture.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/Paths.h"
#include "platform/Files.h"
#include "platform/Folders.h"

namespace VELDRUN {
namespace {

bool IsRegularNative(const std::string& native) { return Platform::IsRegularFileNative(native); }

// Only ASCII A to Z are lowered; every other byte, multibyte UTF-8 included, passes through
// unchanged.
std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return text;
}

// Models are authored on Windows, where file names ignore case: when the
// exact name is missing, the folder is searched for a regular file whose name
// matches ignoring ASCII case (the smallest such name when several do).
std::string ResolveNativePath(const std::string& native) {
  if (IsRegularNative(native)) return native;
  size_t slash = native.find_last_of('/');
  // A slash at position 0 keeps "/" as the folder. With no slash the current folder is searched,
  // e.g. "tex.bmp" looks in "." for names such as "TEX.BMP".
  std::string dir = slash == std::string::npos ? std::string(".") : native.substr(0, slash == 0 ? 1 : slash);
  std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
  // A path ending in a slash names no file, so there is nothing to match.
  if (name.empty()) return std::string();
  std::string wanted = LowerAscii(name);
  std::vector<std::string> names;
  if (!Platform::ListFolder(dir, names)) return std::string();
  std::string best;
  for (const std::string& candidate : names) {
    if (LowerAscii(candidate) != wanted) continue;
    // Candidates keep the input's shape: bare names when the input had no folder, and no doubled
    // slash under the root.
    std::string full = (slash == std::string::npos) ? candidate : dir + (dir == "/" ? "" : "/") + candidate;
    if (!IsRegularNative(full)) continue;
    // The byte-wise smallest match wins, so the result does not depend on the listing order.
    if (best.empty() || full < best) best = full;
  }
  return best;
}

// TGA header check: no colour map, and either greyscale (type 3 or 11) at 8 bits or true colour
// (type 2 or 10) at 16, 24 or 32 bits. The origin bits of byte 17 must give bottom-left or
// top-left.
bool IsSupportedTga(const uint8_t* h) {
  if (h[1] != 0) return false;
  bool depthOk = false;
  if (h[2] == 3 || h[2] == 11) depthOk = h[16] == 8;
  else if (h[2] == 2 || h[2] == 10) depthOk = h[16] == 16 || h[16] == 24 || h[16] == 32;
  if (!depthOk) return false;
  int origin = (h[17] >> 4) & 3;
  return origin == 0 || origin == 2;
}

}  // namespace

NarrowString SniffImageFormat(const WideString& filePath, std::string* opened) {
  std::string native = ResolveNativePath(Platform::NativePath(filePath.str()));
  if (native.empty()) return NarrowString();
  std::FILE* file = std::fopen(native.c_str(), "rb");
  if (!file) return NarrowString();
  // *opened is set as soon as the file opens, even if the header then proves too short or unknown.
  if (opened) *opened = native;
  uint8_t h[18];
  size_t got = std::fread(h, 1, sizeof h, file);
  std::fclose(file);
  if (got < sizeof h) return NarrowString();
  if (h[0] == 0x42 && h[1] == 0x4D) return NarrowString("bmp");
  if (h[0] == 0xFF && h[1] == 0xD8) return NarrowString("jpg");
  // TGA has no signature, so it is recognised from header fields; a PNG never passes here because
  // its second byte is nonzero.
  if (IsSupportedTga(h)) return NarrowString("tga");
  static const uint8_t kPng[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (std::memcmp(h, kPng, 8) == 0) return NarrowString("png");
  return NarrowString();
}

void PMXTexture::Initialize(const WideString& textureFolder, const WideString& texturePath) {
  path = texturePath;
  folder = textureFolder;
  // All derived fields are cleared first, so a re-initialised entry keeps nothing from an earlier
  // path.
  format = NarrowString();
  isSphere = 0;
  isAdditiveSphere = 0;
  fileRead.clear();
  // The extension is compared ignoring ASCII case, so "A.PNG" maps to png without reading the
  // file.
  WideString ext = ToLowerAscii(PathExtension(path));
  static const struct {
    const char16_t* ext;
    const char* format;
  } kKnown[] = {{u".bmp", "bmp"}, {u".png", "png"}, {u".tga", "tga"}, {u".jpg", "jpg"}};
  for (const auto& k : kKnown) {
    if (ext == k.ext) {
      format = NarrowString(k.format);
      return;
    }
  }
  if (ext == u".sph" || ext == u".spa") {
    isSphere = 1;
    isAdditiveSphere = ext == u".spa" ? 1 : 0;
    // A sphere extension names no image format, so the file itself is opened and sniffed; fileRead
    // records the resolved name.
    format = SniffImageFormat(FilePath(), &fileRead);
  }
}

WideString PMXTexture::FilePath() const {
  // Texture names are written on Windows: their backslashes separate folders.
  return PathJoin(folder, WideString(Platform::SeparatorsOfWindowsName(path.str())));
}

SharedHandle<PMXTexture> PMXTextureLoader::GetOrCreate(const WideString& folder, const WideString& path) {
  std::u16string key = path.str();
  auto found = byPath_.find(key);
  // A cached index at or beyond the count is ignored; a new entry is then created and the path is
  // remapped to it.
  if (found != byPath_.end() && static_cast<uint32_t>(found->second) < textures.count) return textures[found->second];
  auto texture = std::make_shared<PMXTexture>();
  texture->Initialize(folder, path);
  // If the append fails the texture is still returned but not cached, so the same path creates a
  // fresh entry next time.
  if (!textures.PushBack(texture)) return texture;
  byPath_[key] = static_cast<int32_t>(textures.count - 1);
  return texture;
}

SharedHandle<PMXTexture> PMXTextureLoader::Get(int32_t index) const {
  // A negative index becomes a huge unsigned value, so it also returns empty.
  if (static_cast<uint32_t>(index) >= textures.count) return {};
  return textures[static_cast<uint32_t>(index)];
}

int32_t PMXTextureLoader::IndexOf(const PMXTexture* texture) const {
  if (!texture) return -1;
  // Linear scan by address, because byPath_ is keyed by path and cannot find an entry by its
  // pointer.
  for (uint32_t i = 0; i < textures.count; ++i) {
    if (textures[i].get() == texture) return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace VELDRUN
