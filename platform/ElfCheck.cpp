/*
 * Checks, before a shared object is loaded, that the file is a regular ELF shared object built for
 * this process's word size, byte order and machine, and that its header tables and the file bytes
 * of each loadable segment fit inside the file's size. The constants chosen at compile time fix
 * what this machine means. Within does the bounds arithmetic without overflow, ReadAt reads
 * fixed-size structures at an offset, and FileDescriptor closes the descriptor on every return
 * path. Any failure to open, stat or read gives false.
 */
#include "platform/ElfCheck.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace VELDRUN::Platform {
namespace {

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
using ElfHeader = Elf64_Ehdr;
using ProgramHeader = Elf64_Phdr;
constexpr unsigned char kClass = ELFCLASS64;
#else
using ElfHeader = Elf32_Ehdr;
using ProgramHeader = Elf32_Phdr;
constexpr unsigned char kClass = ELFCLASS32;
#endif

#if defined(__x86_64__)
constexpr uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr uint16_t kMachine = EM_386;
#elif defined(__arm__)
constexpr uint16_t kMachine = EM_ARM;
#else
constexpr uint16_t kMachine = EM_NONE;
#endif

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kByteOrder = ELFDATA2LSB;
#else
constexpr unsigned char kByteOrder = ELFDATA2MSB;
#endif

// A table of count entries of size bytes at offset lies within the file.
bool Within(uint64_t offset, uint64_t count, uint64_t size, uint64_t fileSize) {
  if (count == 0) return true;
  // Dividing before multiplying keeps count * size from wrapping: with fileSize 1000 and size 56,
  // the quotient is 17, so a count of 18 is rejected. A zero size with a nonzero count is refused,
  // which also avoids dividing by zero.
  if (size == 0 || count > fileSize / size) return false;
  // The subtraction comes only after offset <= fileSize, so it cannot wrap.
  return offset <= fileSize && count * size <= fileSize - offset;
}

bool ReadAt(int fd, void* out, size_t bytes, uint64_t offset) {
  // A short read counts as failure, and pread leaves the file offset where it was.
  return ::pread(fd, out, bytes, static_cast<off_t>(offset)) == static_cast<ssize_t>(bytes);
}

class FileDescriptor {
 public:
  // O_NOFOLLOW makes the open fail when the last component is a symbolic link, so a link is never
  // checked.
  explicit FileDescriptor(const char* path) : fd_(::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW)) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

bool IsCompleteElfObject(const char* path) {
  if (!path) return false;
  const FileDescriptor file(path);
  struct stat info;
  // fstat runs on the descriptor that was opened, so the file whose size is measured is the same
  // one whose bytes are read.
  if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const auto fileSize = static_cast<uint64_t>(info.st_size);
  ElfHeader header;
  if (fileSize < sizeof header || !ReadAt(file.get(), &header, sizeof header, 0)) return false;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != kClass ||
      header.e_ident[EI_DATA] != kByteOrder || header.e_ident[EI_VERSION] != EV_CURRENT ||
      header.e_type != ET_DYN || header.e_machine != kMachine || header.e_ehsize != sizeof header) {
    return false;
  }
  // A file with no program headers is refused. Section headers may be absent, because a count of 0
  // passes Within.
  if (header.e_phentsize != sizeof(ProgramHeader) || header.e_phnum == 0 ||
      !Within(header.e_phoff, header.e_phnum, header.e_phentsize, fileSize) ||
      !Within(header.e_shoff, header.e_shnum, header.e_shentsize, fileSize)) {
    return false;
  }
  for (uint16_t i = 0; i < header.e_phnum; ++i) {
    ProgramHeader segment;
    if (!ReadAt(file.get(), &segment, sizeof segment, header.e_phoff + uint64_t{i} * header.e_phentsize)) return false;
    if (segment.p_type == PT_LOAD &&
        (segment.p_offset > fileSize || segment.p_filesz > fileSize - segment.p_offset)) {
      return false;
    }
  }
  return true;
}

}  // namespace VELDRUN::Platform
