// A plug-in candidate is measured before the loader maps it: only a whole
// ELF shared object of this machine passes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ElfCheck.h"
#include "tests/fixtures/ChunkReader.h"
#include "tests/fixtures/XmlConfigWriter.h"

using VELDRUN::Platform::IsCompleteElfObject;
using VELDRUN::Testing::TestFolder;

namespace elf_check_test {

// A shared object this process has mapped (the C library).
std::string MappedSharedObject() {
  // Each line of this process's memory map that names a mapped file carries its path from the
  // first '/' onward.
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const size_t at = line.find('/');
    // The first line naming libc.so gives the path; with none, the empty string returned makes the
    // test's assertion stop it.
    if (at != std::string::npos && line.find("libc.so") != std::string::npos) return line.substr(at);
  }
  return {};
}

TEST(ElfCheck, OnlyWholeObjectsOfThisMachinePass) {
  const std::string real = MappedSharedObject();
  ASSERT_FALSE(real.empty());
  const std::vector<uint8_t> whole = VELDRUN::Testing::ReadFileBytes(real);
  // More than 4096 bytes, so the cuts at 40 bytes, 1024 bytes and half the size all fall inside
  // the file.
  ASSERT_GT(whole.size(), 4096u);
  // Copies the whole object and overwrites bytes at one header offset, so each case differs from
  // the installed file in one field only.
  auto patched = [&](size_t offset, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> copy = whole;
    std::memcpy(copy.data() + offset, bytes.data(), bytes.size());
    return copy;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool complete;
  };
  const Case cases[] = {
      {"the object as installed", whole, true},
      {"cut inside its loadable segments", std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2),
       false},
      {"cut after the program headers", std::vector<uint8_t>(whole.begin(), whole.begin() + 1024), false},
      {"cut inside the file header", std::vector<uint8_t>(whole.begin(), whole.begin() + 40), false},
      {"the other word size", patched(4, {1}), false},
      {"the other byte order", patched(5, {2}), false},
      {"an executable, not a shared object", patched(16, {2, 0}), false},
      {"another machine", patched(18, {183, 0}), false},
      {"program headers beyond the end", patched(32, {0xFF, 0xFF, 0xFF, 0x7F}), false},
      {"not ELF at all", {'h', 'e', 'l', 'l', 'o', '\n'}, false},
      {"empty", {}, false},
  };
  TestFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case is written to the same name, replacing the one before, so the check reads a file
    // from disk, as the loader would.
    const std::string path = dir.Write("candidate.so", c.bytes);
    EXPECT_EQ(IsCompleteElfObject(path.c_str()), c.complete);
  }
  // A name that does not exist and a folder both fail the check.
  EXPECT_FALSE(IsCompleteElfObject(dir.File("missing.so").c_str()));
  EXPECT_FALSE(IsCompleteElfObject(dir.path().c_str()));
}

}  // namespace elf_check_test
