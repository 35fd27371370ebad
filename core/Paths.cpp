/*
 * Splits and joins UTF-16 paths on '/' only. The folder part ends at the last slash, and the
 * extension search stops at that slash, so a dot in a folder name never counts.
 */
#include "core/Paths.h"

#include "platform/Files.h"

namespace VELDRUN {
namespace {

// Index of the slash that ends the folder part; -1 when there is none. A
// backslash is an ordinary character of a file name.
int32_t LastSeparator(const WideString& path) {
  WideStringIterator it(path, static_cast<int32_t>(path.size()));
  return it.FindCharReverse(u'/');
}

// Index of the extension's dot within the file name, or -1.
int32_t ExtensionDot(const WideString& path) {
  int32_t len = static_cast<int32_t>(path.size());
  // Scanning back from the end, "a/b.tar.gz" gives the dot before "gz", "a.b/c" gives -1, and
  // ".rc" gives 0, so the whole name is its extension.
  for (int32_t i = len - 1; i >= 0; --i) {
    char16_t c = path[static_cast<size_t>(i)];
    if (c == u'.') return i;
    if (c == u'/') return -1;
  }
  return -1;
}

}  // namespace

WideString PathDirectory(const WideString& path) {
  int32_t sep = LastSeparator(path);
  WideString out;
  // No slash gives an empty folder; "/x" gives an empty one too, since the slash at index 0 is
  // dropped.
  if (sep >= 0) out.AssignRange(path, {0, sep});
  return out;
}

WideString PathFileName(const WideString& path) {
  int32_t sep = LastSeparator(path);
  if (sep < 0) return path;
  WideString out;
  out.AssignRange(path, {sep + 1, -1});
  return out;
}

WideString PathJoin(const WideString& directory, const WideString& name) {
  if (directory.empty()) return name;
  if (name.empty()) return directory;
  WideString out(directory);
  char16_t last = directory[directory.size() - 1];
  // A slash is added only when the folder does not already end with one, so "a/" and "b" make
  // "a/b".
  if (last != u'/') out += u'/';
  out += name;
  return out;
}

WideString PathExtension(const WideString& path) {
  int32_t dot = ExtensionDot(path);
  WideString out;
  if (dot >= 0) out.AssignRange(path, {dot, -1});
  return out;
}

WideString PathRemoveExtension(const WideString& path) {
  int32_t dot = ExtensionDot(path);
  if (dot < 0) return path;
  WideString out;
  out.AssignRange(path, {0, dot});
  return out;
}

WideString ToLowerAscii(const WideString& text) {
  WideString out(text);
  for (uint32_t i = 0; i < out.size(); ++i) {
    // Only A to Z change, each moved by the 32 code units between the ASCII cases.
    if (out.data[i] >= u'A' && out.data[i] <= u'Z') out.data[i] = static_cast<char16_t>(out.data[i] + 32);
  }
  return out;
}

WideString GetModuleDirectory() { return PathDirectory(WideString(Platform::ExecutablePath())); }

WideString GetTempDirectory() { return WideString(Platform::TempDirectory()); }

}  // namespace VELDRUN
