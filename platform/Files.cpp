#include "platform/Files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "platform/TextCodec.h"

namespace VELDRUN::Platform {

std::string NativePath(const std::u16string& path) {
  std::string native = Utf16ToUtf8(path);
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return native;
}

std::FILE* OpenFile(const std::u16string& path, const char* mode) {
  if (path.empty()) return nullptr;
  return std::fopen(NativePath(path).c_str(), mode);
}

bool IsRegularFile(const std::u16string& path) {
  struct stat st;
  if (path.empty() || ::stat(NativePath(path).c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode);
}

std::u16string ExecutablePath() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::u16string();
  return Utf8ToUtf16(buf, static_cast<size_t>(n));
}

std::u16string TempDirectory() {
  const char* dir = std::getenv("TMPDIR");
  std::string d = (dir && *dir) ? dir : "/tmp";
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return Utf8ToUtf16(d);
}

unsigned ProcessorCount() { return std::thread::hardware_concurrency(); }

}  // namespace VELDRUN::Platform
