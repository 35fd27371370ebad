#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/Files.h"

namespace VELDRUN::Platform {

AtomicFile::~AtomicFile() { Discard(); }

bool AtomicFile::Open(const std::u16string& targetPath) {
  Discard();
  targetPath_ = NativePath(targetPath);
  if (targetPath_.empty()) return false;
  std::string::size_type slash = targetPath_.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : targetPath_.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? targetPath_ : targetPath_.substr(slash + 1);
  std::vector<char> templ(dir.begin(), dir.end());
  std::string suffix = "." + name + ".tmpXXXXXX";
  templ.insert(templ.end(), suffix.begin(), suffix.end());
  templ.push_back('\0');
  int fd = ::mkstemp(templ.data());
  if (fd < 0) return false;
  // mkstemp creates 0600; give the file the usual permissions for a new file.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    ::close(fd);
    ::unlink(templ.data());
    return false;
  }
  tempPath_ = templ.data();
  failed_ = false;
  return true;
}

bool AtomicFile::Write(const void* data, size_t size) {
  if (!file_) return false;
  if (size && std::fwrite(data, 1, size, file_) != size) failed_ = true;
  return !failed_;
}

bool AtomicFile::Commit() {
  if (!file_) return false;
  bool ok = !failed_ && std::fflush(file_) == 0 && !std::ferror(file_);
  ok = (std::fclose(file_) == 0) && ok;
  file_ = nullptr;
  if (ok && std::rename(tempPath_.c_str(), targetPath_.c_str()) != 0) ok = false;
  if (!ok) ::unlink(tempPath_.c_str());
  tempPath_.clear();
  return ok;
}

void AtomicFile::Discard() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!tempPath_.empty()) {
    ::unlink(tempPath_.c_str());
    tempPath_.clear();
  }
}

bool WriteFileAtomically(const std::u16string& path, const void* data, size_t size) {
  AtomicFile file;
  if (!file.Open(path)) return false;
  file.Write(data, size);
  return file.Commit();
}

}  // namespace VELDRUN::Platform
