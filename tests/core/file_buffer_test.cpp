/*
 * Tests FileBuffer and FileHandle against real files in a fresh temporary directory made for each
 * test. The fixture's Write creates a file and records its path, and TearDown deletes every
 * recorded path before removing the directory. The tests expect ReadFile to load a whole file from
 * a wide path with readPosition 0, and to fail on empty, missing, directory, empty-path and
 * unopened FIFO inputs. FileHandle's Size is expected to keep the read position, and Resize to
 * zero-fill.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/FileBuffer.h"
#include "core/Paths.h"
#include "core/TextConvert.h"

using namespace VELDRUN;

namespace {

class FileBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array and not a
    // literal.
    char templ[] = "/tmp/veldrun-filebuffer-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    // Recorded files go first because rmdir only removes an empty directory.
    for (const std::string& f : created_) std::remove(f.c_str());
    rmdir(dir_.c_str());
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    // The path is recorded even if fopen failed; removing a missing file then just fails quietly.
    created_.push_back(path);
    return path;
  }
  static WideString Wide(const std::string& utf8) { return Utf8ToWide(utf8.data(), static_cast<int64_t>(utf8.size())); }

  std::string dir_;
  std::vector<std::string> created_;
};

TEST_F(FileBufferTest, ReadsWholeFiles) {
  FileBuffer buffer;
  EXPECT_TRUE(buffer.ReadFile(Wide(Write("short.bin", std::string("\x01\x00\x02", 3)))));
  ASSERT_EQ(buffer.bytes.count, 3u);
  EXPECT_EQ(buffer.bytes[2], 2);
  EXPECT_EQ(buffer.readPosition, 0);
  EXPECT_FALSE(buffer.failed);
  buffer.Free();
  EXPECT_EQ(buffer.bytes.data, nullptr);
  // A Japanese file name; a backslash is part of the name, not a folder break.
  std::string path = Write("右腕.vmd", "abc");
  EXPECT_TRUE(buffer.ReadFile(Wide(dir_ + "/右腕.vmd")));
  EXPECT_EQ(buffer.bytes.count, 3u);
  // On this platform the backslash is not a separator, so this names a file in /tmp that does not
  // exist.
  EXPECT_FALSE(buffer.ReadFile(Wide(dir_ + "\\右腕.vmd")));
  Write("a\\右腕.vmd", "abcd");
  EXPECT_TRUE(buffer.ReadFile(Wide(dir_ + "/a\\右腕.vmd")));
  EXPECT_EQ(buffer.bytes.count, 4u);
  (void)path;
}

TEST_F(FileBufferTest, EmptyMissingAndSpecialFilesFail) {
  FileBuffer buffer;
  EXPECT_FALSE(buffer.ReadFile(Wide(Write("empty.bin", ""))));
  EXPECT_EQ(buffer.bytes.count, 0u);
  EXPECT_FALSE(buffer.ReadFile(Wide(dir_ + "/missing.bin")));
  EXPECT_FALSE(buffer.ReadFile(Wide(dir_)));
  EXPECT_FALSE(buffer.ReadFile(WideString(u"")));
  // A FIFO with no writer must neither block nor read.
  std::string fifo = dir_ + "/pipe.pmx";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Recorded so TearDown removes the FIFO and the directory can be emptied.
  created_.push_back(fifo);
  EXPECT_FALSE(buffer.ReadFile(Wide(fifo)));
  FileHandle none;
  EXPECT_FALSE(buffer.ReadAll(none));
}

TEST_F(FileBufferTest, HandleSizeKeepsThePosition) {
  FileHandle file;
  ASSERT_TRUE(file.Open(Wide(Write("ten.bin", "0123456789")), "rb"));
  // One byte is read before Size, so the next read shows whether Size restored the position.
  ASSERT_EQ(std::fgetc(file.file), '0');
  EXPECT_EQ(file.Size(), 10u);
  EXPECT_EQ(std::fgetc(file.file), '1');
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(file.file, nullptr);
  // A second Close and a Size on a closed handle both give 0.
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(file.Size(), 0u);
}

TEST_F(FileBufferTest, ResizeZeroFills) {
  FileBuffer buffer;
  uint8_t* p = buffer.Resize(8);
  ASSERT_NE(p, nullptr);
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(p[i], 0);
  EXPECT_EQ(buffer.Resize(0), nullptr);
}

}  // namespace
